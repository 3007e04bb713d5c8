// libFuzzer target: graphs of linked views whose handlers misbehave. The bytes drive up to six
// views and four links through up to 64 steps: setter calls (Zoom too, whose faults leave a
// view's axes stale), Add and Remove, links and views made and destroyed, and new OnChange
// handlers, each of which, for a number of its calls or for all, clamps a parameter of its own
// view, sets one of any view, adds or removes a member, makes or destroys a link, destroys a view
// or throws (a std::runtime_error or an int). After each step:
// - nothing escaped but a handler's own exception, the links' error for handlers that undo each
//   other's changes, or a floating-point fault; and a handler that threw made the step raise;
// - every link counts exactly the members the steps gave it, less the destroyed views;
// - after a step that raised nothing, with every view's axes current, the members of every link
//   agree on what it carries;
// - otherwise, with the handlers quiet and the default Zoom back, one change at a member of each link
//   makes them all agree again: no link is left stuck.
// Anything else aborts, and so does any memory fault under the sanitizers.
#include "ByteReader.h"
#include "ExtendedSupport.h"
#include "PrimitiveFuzz.h"

#include "Exceptions.h"
#include "Varnel.h"
#include "ViewLink.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

using namespace varnel;

namespace {

constexpr int kViews = 6;
constexpr int kLinks = 4;
constexpr int kSteps = 64;
const std::string kHandlerError = "A handler failed on purpose";
const std::string kUndoError = "The handlers of linked views keep undoing each other's changes";

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "link fuzz: %s\n", what);
    std::abort();
}

using Reader = ByteReader;

// Angles and sizes: ordinary ones, ones far out, a denormal; none makes the axes of a view with
// the default Zoom overflow.
Extended Value(std::uint8_t b)
{
    static const std::array<Extended, 16> values = {0,  30, -45, 90,   180,  7.5_x, -1e-300_x, 1e300_x,
                                                    360, -720, 1, -1, 0.25_x, 1e-4940_x, 45,      10};
    return values[b % values.size()];
}

// The default, ones whose focal factor overflows the axes of most sizes, 0 and a plain one.
Extended ZoomValue(std::uint8_t b)
{
    static const std::array<Extended, 6> values = {1e-20_x, 1e-4931_x, 0.5_x, 0.0_x, 1e-4940_x, 1.5_x};
    return values[b % values.size()];
}

constexpr int kCarried[] = {ViewLink::Longitude, ViewLink::Latitude, ViewLink::Size};

Extended Get(const TViewer& v, int p) { return p == 0 ? v.Longitude() : p == 1 ? v.Latitude() : v.Size(); }

void Put(TViewer& v, int p, Extended value)
{
    if (p == 0)
        v.SetLongitude(value);
    else if (p == 1)
        v.SetLatitude(value);
    else
        v.SetSize(value);
}

struct Action {
    std::uint8_t kind = 0, a = 0, b = 0, c = 0;
    int remaining = 0;  // calls left that act; negative: all
};

class World {
public:
    ~World()
    {
        quiet_ = true;
        if (linksFirst_)
            for (auto& link : links_)
                link.reset();
        else
            for (auto& view : views_)
                view.reset();
    }

    void Run(Reader& in)
    {
        for (int k = 0; k < kViews; ++k)
            if (in.Byte() & 1)
                MakeView(k);
        for (int step = 0; step < kSteps && !in.AtEnd(); ++step)
            Step(in);
        linksFirst_ = in.Byte() & 1;
    }

private:
    void MakeView(int k)
    {
        views_[std::size_t(k)] = std::make_unique<TVarnel>();
        views_[std::size_t(k)]->Viewer().SetOnChange([this, k](TObject*) { Handle(k); });
    }

    void DestroyView(int k)
    {
        for (std::set<int>& members : members_)
            members.erase(k);
        views_[std::size_t(k)].reset();
    }

    void DestroyLink(int b)
    {
        members_[std::size_t(b)].clear();
        links_[std::size_t(b)].reset();
    }

    void MakeLink(int b, int parameters)
    {
        DestroyLink(b);
        links_[std::size_t(b)] = std::make_unique<ViewLink>(parameters);
        parameters_[std::size_t(b)] = parameters;
    }

    // The model first: Add may run handlers that destroy the view or the link.
    void Add(int a, int b)
    {
        if (!views_[std::size_t(a)] || !links_[std::size_t(b)])
            return;
        members_[std::size_t(b)].insert(a);
        links_[std::size_t(b)]->Add(*views_[std::size_t(a)]);
    }

    void Remove(int a, int b)
    {
        if (!views_[std::size_t(a)] || !links_[std::size_t(b)])
            return;
        members_[std::size_t(b)].erase(a);
        links_[std::size_t(b)]->Remove(*views_[std::size_t(a)]);
    }

    TViewer* ViewerOf(int k) { return views_[std::size_t(k)] ? &views_[std::size_t(k)]->Viewer() : nullptr; }

    void Handle(int k)
    {
        Action& act = actions_[std::size_t(k)];
        if (quiet_ || depth_ >= 4 || act.kind % 10 == 0 || act.remaining == 0 || !ViewerOf(k))
            return;
        if (act.remaining > 0)
            --act.remaining;
        ++depth_;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};
        const int a = act.a % kViews, b = act.b % kLinks;
        switch (act.kind % 10) {
        case 1: {  // clamps a parameter of its own view
            TViewer& v = *ViewerOf(k);
            const int p = a % 3;
            const Extended x = Value(act.c & 15), y = Value(act.c >> 4);
            Put(v, p, std::clamp(Get(v, p), std::min(x, y), std::max(x, y)));
            break;
        }
        case 2:
            if (TViewer* v = ViewerOf(a))
                Put(*v, act.c % 3, Value(act.c / 3));
            break;
        case 3:
            Add(a, b);
            break;
        case 4:
            Remove(a, b);
            break;
        case 5:
            DestroyLink(b);
            break;
        case 6:
            DestroyView(a);
            break;
        case 7:
            if (!links_[std::size_t(b)]) {
                MakeLink(b, act.c % 7 + 1);
                Add(k, b);
            }
            break;
        case 8:
            thrown_ = true;
            throw std::runtime_error(kHandlerError);
        default:
            thrown_ = true;
            throw 7;
        }
    }

    void Step(Reader& in)
    {
        const int op = in.Byte() % 9;
        const int a = in.Byte() % kViews, b = in.Byte() % kLinks;
        const std::uint8_t c = in.Byte();
        thrown_ = false;
        bool raised = true;
        try {
            switch (op) {
            case 0:
                if (TViewer* v = ViewerOf(a))
                    Put(*v, b % 3, Value(c));
                break;
            case 1:
                Add(a, b);
                break;
            case 2:
                Remove(a, b);
                break;
            case 3:
                DestroyLink(b);
                break;
            case 4:
                MakeLink(b, c % 7 + 1);
                break;
            case 5:
                DestroyView(a);
                break;
            case 6:
                if (!views_[std::size_t(a)])
                    MakeView(a);
                break;
            case 7: {
                Action& act = actions_[std::size_t(a)];
                act.kind = c;
                act.a = in.Byte();
                act.b = in.Byte();
                act.c = in.Byte();
                const int count = in.Byte() % 10;
                act.remaining = count == 9 ? -1 : count;
                break;
            }
            default:
                if (TViewer* v = ViewerOf(a))
                    v->SetZoom(ZoomValue(c));
                break;
            }
            raised = false;
        } catch (const EMathError&) {
        } catch (const std::runtime_error& error) {
            const std::string what = error.what();
            if (what != kHandlerError && what.rfind(kUndoError, 0) != 0)
                Fail(("an unexpected error: " + what).c_str());
        } catch (int) {
        } catch (...) {
            Fail("an exception of an unexpected type");
        }
        if (thrown_ && !raised)
            Fail("a handler's exception was lost");
        CheckCounts();
        if (raised || AxesFail()) {
            Heal();
            CheckCounts();
        }
        CheckAgreement();
    }

    bool AxesFail()
    {
        for (int k = 0; k < kViews; ++k)
            if (TViewer* v = ViewerOf(k))
                try {
                    v->UpdateAxes();
                } catch (const EMathError&) {
                    return true;
                }
        return false;
    }

    // With the handlers quiet: every view's Zoom back to the default (under which no value of the
    // table overflows), then one change of each parameter a link carries, at one of its members.
    void Heal()
    {
        quiet_ = true;
        try {
            for (int k = 0; k < kViews; ++k)
                if (TViewer* v = ViewerOf(k))
                    v->SetZoom(1e-20_x);
            for (int b = 0; b < kLinks; ++b)
                if (links_[std::size_t(b)] && !members_[std::size_t(b)].empty()) {
                    TViewer& v = *ViewerOf(*members_[std::size_t(b)].begin());
                    for (int p = 0; p < 3; ++p)
                        if (parameters_[std::size_t(b)] & kCarried[p])
                            Put(v, p, Get(v, p) == 12.5_x ? 13.5_x : 12.5_x);
                }
        } catch (const std::exception& error) {
            Fail(("healing raised: " + std::string(error.what())).c_str());
        } catch (...) {
            Fail("healing raised");
        }
        quiet_ = false;
    }

    void CheckCounts()
    {
        for (int b = 0; b < kLinks; ++b)
            if (links_[std::size_t(b)] && links_[std::size_t(b)]->Count() != int(members_[std::size_t(b)].size()))
                Fail("a link counts other members than it was given");
    }

    void CheckAgreement()
    {
        for (int b = 0; b < kLinks; ++b) {
            const std::set<int>& members = members_[std::size_t(b)];
            if (!links_[std::size_t(b)] || members.empty())
                continue;
            const TViewer& first = *ViewerOf(*members.begin());
            for (const int k : members)
                for (int p = 0; p < 3; ++p)
                    if ((parameters_[std::size_t(b)] & kCarried[p]) && Get(*ViewerOf(k), p) != Get(first, p))
                        Fail("the members of a link disagree");
        }
    }

    std::array<std::unique_ptr<TVarnel>, kViews> views_;
    std::array<Action, kViews> actions_;
    std::array<std::unique_ptr<ViewLink>, kLinks> links_;
    std::array<int, kLinks> parameters_{};
    std::array<std::set<int>, kLinks> members_;  // the views each link was given, by slot
    bool quiet_ = false;
    bool thrown_ = false;
    bool linksFirst_ = false;
    int depth_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    World world;
    world.Run(in);
    return 0;
}
