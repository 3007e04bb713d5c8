#include "ViewLink.h"

#include "Exceptions.h"
#include "Varnel.h"
#include "VarnelWidget.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace varnel {

namespace {

constexpr std::size_t kNone = std::size_t(-1);
constexpr int kMaxChanges = 64;  // taken by one link in one outermost call

// Whether the viewer's axes cannot follow its parameters: the fault its next drawing reports.
bool AxesFail(TViewer& viewer)
{
    try {
        viewer.UpdateAxes();
        return false;
    } catch (const EMathError&) {
        return true;
    }
}

}  // namespace

// The propagation of this thread: the links with requests, in the order they got them.
struct ViewLink::Round {
    std::deque<ViewLink*> queue;  // each link once; null where it was destroyed meanwhile
    bool running = false;
    std::uint64_t serial = 0;     // counts the outermost calls
    std::exception_ptr error;     // the first a handler raised

    void Keep(std::exception_ptr raised)
    {
        if (!error)
            error = std::move(raised);
    }
};

ViewLink::Round& ViewLink::ThisThread()
{
    static thread_local Round round;
    return round;
}

ViewLink::~ViewLink()
{
    if (queued_)
        for (ViewLink*& link : ThisThread().queue)
            if (link == this)
                link = nullptr;
}


void ViewLink::Add(TVarnel& control)
{
    if (const auto found = index_.find(&control); found != index_.end()) {
        if (members_[found->second].Live())
            return;
        // A destroyed member's address, now another control's.
        members_[found->second].control = nullptr;
        ++removed_;
        index_.erase(found);
    }
    if (!InOwnCall() && members_.size() >= compactAt_)
        Compact();
    const std::size_t first = FirstLive();
    const Key key{&control, nextSerial_++, members_.size()};
    members_.push_back({&control, key.serial, control.Viewer().Follow([this, key] { Changed(key); }), false});
    index_[&control] = key.slot;
    if (first == kNone) {
        view_ = ViewOf(control);
        return;
    }
    // The first member may have changed unseen (a setter whose axes failed tells no one); during
    // this link's own sweep it may simply not be reached yet.
    Member& head = members_[first];
    if (!InOwnCall() && !head.changed && !Agrees(ViewOf(*head.control))) {
        requests_.push_back({{head.control, head.serial, first}, false});
        head.changed = true;
    }
    requests_.push_back({key, true});
    Schedule();
}

void ViewLink::Add(VarnelWidget& widget) { Add(widget.control()); }

void ViewLink::Remove(TVarnel& control)
{
    const auto found = index_.find(&control);
    if (found == index_.end())
        return;
    // Emptied, not erased: a sweep running further up the stack goes on by index.
    Member& member = members_[found->second];
    member.follow.Cancel();
    member.control = nullptr;
    member.changed = false;
    ++removed_;
    index_.erase(found);
    if (!InOwnCall() && removed_ > members_.size() / 2)
        Compact();
}

int ViewLink::Count() const
{
    return int(std::count_if(members_.begin(), members_.end(), [](const Member& m) { return m.Live(); }));
}

void ViewLink::Changed(const Key& member)
{
    if (member.control == setting_)
        return;
    const std::size_t k = Find(member);
    if (k == kNone || members_[k].changed)
        return;  // not a member any more, or already waiting
    requests_.push_back({{member.control, member.serial, k}, false});
    members_[k].changed = true;
    Schedule();
}

void ViewLink::Schedule()
{
    Round& round = ThisThread();
    if (!queued_) {
        round.queue.push_back(this);
        queued_ = true;
    }
    if (!round.running)
        RunQueue(round);
}

void ViewLink::RunQueue(Round& round)
{
    round.running = true;
    ++round.serial;
    try {
        while (!round.queue.empty()) {
            ViewLink* const link = round.queue.front();
            round.queue.pop_front();
            if (link) {
                link->queued_ = false;
                link->Propagate(round);
            }
        }
    } catch (...) {
        // Only the link's own bookkeeping gets here (out of memory): leave no link waiting forever.
        for (ViewLink* link : round.queue)
            if (link) {
                link->queued_ = false;
                link->requests_.clear();
                for (Member& m : link->members_)
                    m.changed = false;
            }
        round.queue.clear();
        round.running = false;
        round.error = nullptr;
        throw;
    }
    round.running = false;
    if (std::exception_ptr error = std::exchange(round.error, nullptr))
        std::rethrow_exception(error);
}

void ViewLink::Propagate(Round& round)
{
    const TAliveGuard alive(*this);
    while (!requests_.empty()) {
        const Request request = requests_.front();
        requests_.pop_front();
        const std::size_t k = Find(request.member);
        if (k == kNone)
            continue;
        if (request.takesView) {
            if (!Set(k, alive, round))
                return;
            continue;
        }
        members_[k].changed = false;
        // Even a change to the link's view is swept, once a round: a member that missed a
        // change (its OnChange threw, its axes failed) takes the view then.
        const View view = ViewOf(*request.member.control);
        const bool newView = !Agrees(view);
        if (!MaySweep(round, newView))
            continue;
        if (newView)
            view_ = view;
        // By index, re-reading the size: handlers add and remove members meanwhile. A member
        // changed by someone else waits for its own request, which is newer than this view.
        for (std::size_t j = 0; j < members_.size(); ++j)
            if (j != k && !members_[j].changed && !Set(j, alive, round))
                return;
    }
    if (removed_ > members_.size() / 2)
        Compact();
}

bool ViewLink::Set(std::size_t k, const TAliveGuard& alive, Round& round)
{
    if (!members_[k].Live())
        return true;
    TVarnel* const control = members_[k].control;
    TViewer& to = control->Viewer();
    const TAliveGuard viewerAlive(to);
    setting_ = control;
    for (const int parameter : {Longitude, Latitude, Size}) {
        if (!(parameters_ & parameter))
            continue;
        try {
            if (parameter == Longitude)
                to.SetLongitude(view_.longitude);
            else if (parameter == Latitude)
                to.SetLatitude(view_.latitude);
            else
                to.SetSize(view_.size);
        } catch (const EMathError&) {
            // Axes that cannot follow are the member's to report when it draws; the value is stored.
            if (!viewerAlive || !AxesFail(to))
                round.Keep(std::current_exception());
        } catch (...) {
            round.Keep(std::current_exception());
        }
        if (!alive)
            return false;
        if (!viewerAlive || members_[k].control != control) {  // destroyed or removed meanwhile
            setting_ = nullptr;
            return true;
        }
    }
    setting_ = nullptr;
    // A handler may have changed the member meanwhile (clamped it, say): that is carried next.
    Member& member = members_[k];
    if (!member.changed && !Agrees(ViewOf(*control))) {
        requests_.push_back({{control, member.serial, k}, false});
        member.changed = true;
    }
    return true;
}

bool ViewLink::MaySweep(Round& round, bool newView)
{
    if (round_ != round.serial) {
        round_ = round.serial;
        changesTaken_ = 0;
        realigned_ = false;
    }
    if (!newView)
        return !std::exchange(realigned_, true);
    if (changesTaken_ < kMaxChanges) {
        ++changesTaken_;
        return true;
    }
    if (changesTaken_++ == kMaxChanges)
        round.Keep(std::make_exception_ptr(std::runtime_error(
            "The handlers of linked views keep undoing each other's changes: the link stopped after "
            + std::to_string(kMaxChanges))));
    return false;
}

std::size_t ViewLink::Find(const Key& member) const
{
    std::size_t k = member.slot;
    if (k >= members_.size() || members_[k].serial != member.serial) {
        const auto found = index_.find(member.control);
        if (found == index_.end())
            return kNone;
        k = found->second;
    }
    return members_[k].serial == member.serial && members_[k].Live() ? k : kNone;
}

std::size_t ViewLink::FirstLive()
{
    // Slots only die and new ones go to the back, so the first live slot only moves on (until
    // Compact starts over).
    while (first_ < members_.size() && !members_[first_].Live())
        ++first_;
    return first_ < members_.size() ? first_ : kNone;
}

ViewLink::View ViewLink::ViewOf(const TVarnel& control) const
{
    const TViewer& viewer = control.Viewer();
    return {viewer.Longitude(), viewer.Latitude(), viewer.Size()};
}

bool ViewLink::Agrees(const View& view) const
{
    return (!(parameters_ & Longitude) || view.longitude == view_.longitude)
        && (!(parameters_ & Latitude) || view.latitude == view_.latitude)
        && (!(parameters_ & Size) || view.size == view_.size);
}

void ViewLink::Compact()
{
    std::erase_if(members_, [](const Member& m) { return !m.Live(); });
    index_.clear();
    for (std::size_t k = 0; k < members_.size(); ++k)
        index_[members_[k].control] = k;
    first_ = 0;
    removed_ = 0;
    compactAt_ = std::max<std::size_t>(16, 2 * members_.size());
}

}  // namespace varnel
