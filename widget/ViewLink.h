#pragma once
// ViewLink: views that turn together. When the viewer of one member changes, the others take its
// Longitude, Latitude and Size at once (each keeps its own window, Distance and Zoom), through
// their setters, so that each redraws as it would for any change. A link made for fewer of the
// three (say Size alone, for views along the axes that zoom together) carries only those.
//
// A change the link makes itself is not sent on again, so there is no feedback loop. Members
// are not owned: any of them may be destroyed before the link or in the middle of a gesture, and
// the link then forgets it.
//
// Handlers. The members' OnChange handlers (and whatever else follows their viewers) run while the
// link sets them, and may do anything:
// - change a view, linked or not (a member clamping its own longitude, say): the link carries that
//   change afterwards to all its members, the one the first change came from included, so that
//   they agree when the outermost call returns (a change a handler makes while a propagation
//   runs reaches the other members after that handler returns). Handlers that keep undoing each other's changes
//   could never agree: after 64 changes taken within one outermost call a link takes no more
//   there, and that call raises std::runtime_error;
// - add or remove members (one added takes the link's view, one removed is not set again, and
//   no other member misses the change), destroy members or other views, or destroy the link,
//   which then stops at once.
//
// Errors. A member that cannot take the values (its Zoom makes the axes overflow) keeps them
// stored and reports the fault when it next draws. Any other exception from a handler, of any
// type, does not stop the propagation: the other members still take the change, and then the
// first such exception reaches the caller of the outermost call (the setter whose change set the
// propagation off, or Add), the link in order; later ones are dropped. A view whose OnChange threw
// does not pass that change on to its links (the viewer stops before its followers): the next
// change of any member of a link, even one to the link's own view, brings it back in line.
//
// Propagation is iterative, so a chain of views linked neighbour to neighbour may be as long as
// memory allows: a change that reaches a link while another propagation runs on this thread waits
// in a queue, and the outermost propagation takes the waiting links one after another. That queue
// is the one piece of state shared by the links of a thread: the recursion it replaces passes
// through different links (one sets a view, whose change reaches the next link), so no link alone
// can see it. Add and Remove take constant time (amortised), beyond what the new member's own
// change sets off; a change costs one setter call per member and parameter carried.
//
// The toolkit's liveness rule holds here too: the link is a TObject and every loop that calls a
// setter holds a TAliveGuard on it.

#include "WidgetExport.h"

#include "Component.h"
#include "Extended.h"
#include "Followers.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace varnel {

class TVarnel;
class VarnelWidget;

class VARNEL_WIDGET_EXPORT ViewLink : private TObject {
public:
    // The parameters a link carries, to be combined with |.
    enum Parameter { Longitude = 1, Latitude = 2, Size = 4, All = Longitude | Latitude | Size };
    // A link without members that carries parameters (Parameter values combined).
    explicit ViewLink(int parameters = All) : parameters_(parameters) {}
    ~ViewLink() override;

    // The new member takes the view of the link's first member, if there is one. Adding a member
    // twice does nothing.
    void Add(TVarnel& control);
    void Add(VarnelWidget& widget);
    // The control leaves the link, keeping its view; for one that is no member, nothing.
    void Remove(TVarnel& control);
    // Members still alive.
    int Count() const;

private:
    struct View {
        Extended longitude, latitude, size;
    };
    struct Member {
        TVarnel* control;  // null once removed
        std::uint64_t serial;
        TFollowers::TSubscription follow;  // inactive once the control is gone or removed
        bool changed;  // changed by someone else: a request waits, and sweeps leave it alone
        bool Live() const { return control && follow.Active(); }
    };
    // Names a member: the serial tells it from a later member of the same control, the slot is
    // where it was last seen (Compact moves members; the index finds them then).
    struct Key {
        TVarnel* control;
        std::uint64_t serial;
        std::size_t slot;
    };
    // A member's change to carry to the others, or (takesView) a new member to give the link's view.
    struct Request {
        Key member;
        bool takesView;
    };
    struct Round;
    static Round& ThisThread();

    void Changed(const Key& member);
    // Puts the link in the thread's queue; runs the queue unless a propagation runs already. The
    // link may be gone when it returns.
    void Schedule();
    // Runs the queued links until none waits; the first handler error is rethrown at the end.
    static void RunQueue(Round& round);
    void Propagate(Round& round);
    // Sets member k to view_; false when the link was destroyed meanwhile.
    bool Set(std::size_t k, const TAliveGuard& alive, Round& round);
    // Whether a member's change goes to the others in this round: a new view up to the budget
    // above, one equal to the link's view once (that realigns members that missed a change).
    bool MaySweep(Round& round, bool newView);
    std::size_t FirstLive();
    std::size_t Find(const Key& member) const;
    View ViewOf(const TVarnel& control) const;
    bool Agrees(const View& view) const;
    void Compact();

    int parameters_;
    std::vector<Member> members_;  // in order of addition; emptied slots wait for Compact
    std::unordered_map<const TVarnel*, std::size_t> index_;  // live or destroyed members by control
    std::size_t first_ = 0;        // no live member before this slot
    std::size_t removed_ = 0;      // emptied slots
    std::size_t compactAt_ = 16;   // slot count at which Add drops the slots of destroyed controls
    std::uint64_t nextSerial_ = 1;
    View view_{};                  // the link's view: the last one carried (or the first member's)
    std::deque<Request> requests_;
    const TVarnel* setting_ = nullptr;  // the member being set: its own changes are checked after
    bool queued_ = false;          // waits in the thread's queue
    std::uint64_t round_ = 0;      // the outermost call that changesTaken_ and realigned_ are of
    int changesTaken_ = 0;
    bool realigned_ = false;
};

}  // namespace varnel
