// The view state text: extreme values round-trip bit for bit through the text and a control, and
// bad texts are refused whole, with a reason, leaving the control untouched.
#include "ExtendedSupport.h"
#include "Support.h"
#include "ViewState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace varnel;

namespace {

using L = std::numeric_limits<Extended>;

// Gives the 20 hexadecimal digits the text uses for one value: four for sign and exponent, sixteen
// for the significand. For 21 = 1.3125 * 2^4 the exponent field is 0x3fff + 4 = 0x4003 and the
// significand starts with a8, which makes 4003a800000000000000. Comparing digits tells -0 from +0.
std::string Bits(Extended x)
{
    const ExtendedBits b = Math::Bits(x);
    // Twenty digits and the terminating NUL.
    char out[21];
    std::snprintf(out, sizeof out, "%04x%016llx", unsigned(b.signExponent), static_cast<unsigned long long>(b.significand));
    return out;
}

// The arguments come in the order in which the text lists the values, the window last as minX,
// maxX, minY, maxY. All nine have the same type, so the compiler won't notice two that are
// swapped.
ViewState State(Extended lon, Extended lat, Extended size, Extended distance, Extended zoom, Extended minX, Extended maxX,
                Extended minY, Extended maxY)
{
    ViewState s;
    s.longitude = lon;
    s.latitude = lat;
    s.size = size;
    s.distance = distance;
    s.zoom = zoom;
    s.minX = minX;
    s.maxX = maxX;
    s.minY = minY;
    s.maxY = maxY;
    return s;
}

// A control that can take every state of the table below.
const std::vector<ViewState>& Extremes()
{
    // Built once, on the first call, so the returned reference stays valid. The windows stay
    // measurable on purpose: from -max/4 to max/4 the width is max/2, still in range, while -max
    // to max would overflow. Another window is a single step wide, from 1 to the next value above
    // it, and the parameters include -0 and the smallest denormals.
    static const std::vector<ViewState> states = {
        State(21, 18, 1, 1e20_x, 1e-20_x, -5, 5, -5, 5),
        State(-0.0_x, 0.0_x, -1, L::max(), Math::NextAfter(1e-20_x, 1), -L::max() / 4, L::max() / 4, -1, L::denorm_min()),
        State(L::denorm_min(), -L::denorm_min(), L::min(), L::min(), 0.5_x, -1e-4900_x, Math::NextAfter(-1e-4900_x, 0), 0,
              1e-4900_x),
        State(Math::NextAfter(180, 0), -90, 1e300_x, -L::max(), 1.5_x, 1, Math::NextAfter(1, 2), -1e-4000_x, 1e-4000_x),
        State(1e18_x, 0.1_x, 1e-300_x, 8, 0.5_x, -L::max() / 4, -L::max() / 8, L::max() / 8, L::max() / 4),
        State(3.14159265358979323846264338327950288_x, -1e-4940_x, 7, 0, 1e-4000_x, -2, 3, -4, 5),
    };
    return states;
}

}  // namespace

TEST(ViewStateTest, ExtremeValuesRoundTripBitForBitThroughTheTextAndAControl)
{
    for (const ViewState& s : Extremes()) {
        const std::string text = s.ToText();
        const ViewState parsed = ViewState::Parse(text);
        EXPECT_TRUE(parsed == s) << text;
        // A new control for each state, so that nothing left by the state before can help or
        // hinder this one.
        PlacedView placed;
        try {
            parsed.ApplyTo(placed.view);
        } catch (const std::exception& e) {
            // A state that is refused is reported with its text, and the loop goes on to the other
            // states.
            ADD_FAILURE() << e.what() << "\n" << text;
            continue;
        }
        const ViewState back = ViewState::Of(placed.view);
        EXPECT_TRUE(back == s) << text << "gave back\n" << back.ToText();
        // The text spells out the bits of each value, so this comparison also catches a zero that
        // lost its sign on the way through the control.
        EXPECT_EQ(back.ToText(), text);
    }
}

TEST(ViewStateTest, TheTextIsShortAndReadsAsDocumented)
{
    const std::string text = State(21, 18, 1, 1e20_x, 1e-20_x, -5, 5, -5, 5).ToText();
    // The exact layout: a line with format and version, one line for each of the five parameters,
    // then the window's four values on one line, each line ending in a newline. Texts that were
    // saved earlier depend on it.
    EXPECT_EQ(text, "varnel-view 1\n"
                    "longitude " + Bits(21) + "\n"
                    "latitude " + Bits(18) + "\n"
                    "size " + Bits(1) + "\n"
                    "distance " + Bits(1e20_x) + "\n"
                    "zoom " + Bits(1e-20_x) + "\n"
                    "window " + Bits(-5) + " " + Bits(5) + " " + Bits(-5) + " " + Bits(5) + "\n");
    // A literal, because the expected text above is itself built with Bits: a mistake in the
    // helper would otherwise go unseen.
    EXPECT_EQ(Bits(21), "4003a800000000000000");
    // This text has 248 characters: 14 for the first line, 143 for the five parameters and 91 for
    // the window.
    EXPECT_LT(text.size(), 300u);
}

TEST(ViewStateTest, BadTextsAreRefusedWholeWithAReasonAndNothingChanges)
{
    const std::string good = State(21, 18, 1, 1e20_x, 1e-20_x, -5, 5, -5, 5).ToText();
    // Changes the first occurrence only, and from has to occur in good, or replace throws
    // std::out_of_range. Where a value occurs twice, the pattern carries its surroundings: Bits(5)
    // also stands for maxX, but Bits(5) with the newline after it matches only maxY.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // Both have the exponent field 7fff with all its bits set. A significand of just the top bit
    // is infinity, and a further bit makes it a NaN. With the sign bit the field becomes ffff, as
    // in the case of the negative infinite maxY.
    const std::string nan = "7fffc000000000000000", inf = "7fff8000000000000000";
    // The reason is a part of the expected message, not the whole of it.
    struct Case {
        std::string name, text, reason;
    };
    // Each case damages good in one place, so the line number in the reason shows where parsing
    // stopped. Cutting five characters removes the newline and four digits, which leaves maxY with
    // 16 of its 20. The unnormal has a nonzero exponent but a clear top bit in the significand;
    // the pseudo-denormal has exponent 0 with that bit set. The window's order is strict: MinX
    // equal to MaxX is refused too. The text with a NUL is built with an explicit length, because
    // a plain literal would end at "si".
    const std::vector<Case> cases = {
        {"empty", "", "line 1: the text ends here; it is truncated"},
        {"truncated after the zoom", good.substr(0, good.find("window")), "line 7: the text ends here; it is truncated"},
        {"truncated inside a value", good.substr(0, good.size() - 5), "maxY needs 20 hexadecimal digits"},
        {"another format", "{\"longitude\": 21}", "line 1: not a view state"},
        {"a newer version", replaced("varnel-view 1", "varnel-view 2"),
         "line 1: the text is of version 2; this program reads version 1"},
        {"version zero", replaced("varnel-view 1", "varnel-view 0"), "line 1: the version must be a whole number"},
        {"version not a number", replaced("varnel-view 1", "varnel-view 1a"), "line 1: the version must be a whole number"},
        {"a huge version", replaced("varnel-view 1", "varnel-view 99999999999999999999"),
         "line 1: the version must be a whole number"},
        {"NaN longitude", replaced("longitude " + Bits(21), "longitude " + nan), "line 2: longitude is not a number"},
        {"infinite size", replaced("size " + Bits(1), "size " + inf), "line 4: size is infinite"},
        {"negative infinite maxY", replaced(Bits(5) + "\n", "ffff8000000000000000\n"), "line 7: maxY is infinite"},
        {"an unnormal", replaced("latitude " + Bits(18), "latitude 40032000000000000000"),
         "line 3: latitude is not a canonical extended real"},
        {"a pseudo-denormal", replaced("zoom " + Bits(1e-20_x), "zoom 00008000000000000001"),
         "line 6: zoom is not a canonical extended real"},
        {"not hexadecimal", replaced("size " + Bits(1), "size 3fff800000000000000g"), "line 4: size has a character"},
        {"a short value", replaced("size " + Bits(1), "size 3fff8"), "line 4: size needs 20 hexadecimal digits"},
        {"lines swapped", replaced("longitude", "latitudes"), "line 2: expected \"longitude <value>\""},
        {"two spaces", replaced("size ", "size  "), "line 4: size needs 20 hexadecimal digits"},
        {"an empty window", replaced("window " + Bits(-5) + " " + Bits(5), "window " + Bits(5) + " " + Bits(5)),
         "line 7: MinX should be smaller than MaxX"},
        {"an inverted window", replaced(Bits(-5) + " " + Bits(5) + "\n", Bits(5) + " " + Bits(-5) + "\n"),
         "line 7: MinY should be smaller than MaxY"},
        {"three window values", replaced(" " + Bits(5) + "\n", "\n"), "line 7: the window needs four values"},
        {"five window values", replaced(Bits(5) + "\n", Bits(5) + " " + Bits(6) + "\n"), "line 7: the window needs four values"},
        {"text after the window", good + "colour red\n", "line 8: unexpected text after the window"},
        {"an empty line after the window", good + "\n", "line 8: unexpected text after the window"},
        {"a NUL inside", replaced("size", std::string("si\0e", 4)), "line 4: expected \"size <value>\""},
    };
    for (const Case& c : cases) {
        PlacedView placed;
        // The text good carries longitude 21, so a control at -33 would show it if even the first
        // value of a refused text got through.
        placed.view.Viewer().SetLongitude(-33);
        const ViewState before = ViewState::Of(placed.view);
        // Equal states can't show a change that was made and then undone, so the viewer's
        // generation is compared as well.
        const std::uint64_t generation = placed.view.Viewer().Generation();
        try {
            // The failure is recorded only if both calls return. An exception of another type
            // leaves the loop and fails the whole test.
            ViewState::Parse(c.text).ApplyTo(placed.view);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::invalid_argument& e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can match only at the start, so this checks the
            // prefix.
            EXPECT_EQ(what.rfind("View state, ", 0), 0u) << c.name << ": " << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << c.name << ": " << what;
        }
        EXPECT_TRUE(ViewState::Of(placed.view) == before) << c.name;
        EXPECT_EQ(placed.view.Viewer().Generation(), generation) << c.name;
    }
}

TEST(ViewStateTest, AStateTheControlCannotTakeIsRefusedAndNothingChanges)
{
    struct Case {
        std::string name;
        ViewState state;
        std::string reason;
    };
    // Each state is well-formed but fails in arithmetic. Zoom 0 divides by its sine, which is 0.
    // Size at the maximum is multiplied by a focal factor of about 1 / 1e-20 = 1e20. The window
    // from -max to max has a width of twice the maximum.
    const std::vector<Case> cases = {
        {"Zoom 0", State(10, 10, 1, 1e20_x, 0, -5, 5, -5, 5), "Floating point division by zero"},
        {"axes that overflow", State(10, 10, L::max(), 1e20_x, 1e-20_x, -5, 5, -5, 5), "Floating point overflow"},
        {"a window too wide to measure", State(10, 10, 1, 1e20_x, 1e-20_x, -L::max(), L::max(), -5, 5),
         "Floating point overflow"},
    };
    for (const Case& c : cases) {
        const ViewState parsed = ViewState::Parse(c.state.ToText());  // well-formed: parsing accepts it
        PlacedView placed;
        std::vector<int> followed;
        // The subscription is held in a local so that it lasts through ApplyTo. The follower must
        // not be called even once: a refusal comes before the viewer changes, not after a change
        // that is taken back.
        auto follow = placed.view.Viewer().Follow([&] { followed.push_back(1); });
        const ViewState before = ViewState::Of(placed.view);
        try {
            parsed.ApplyTo(placed.view);
            ADD_FAILURE() << c.name << ": applied";
        } catch (const std::invalid_argument& e) {
            // The whole message is compared here. Its opening differs from the "View state, " of
            // parsing errors, so a reader can tell a bad text from a good one that this control
            // can't take.
            EXPECT_EQ(std::string(e.what()), "View state cannot be applied: " + c.reason) << c.name;
        }
        EXPECT_TRUE(ViewState::Of(placed.view) == before) << c.name;
        EXPECT_TRUE(followed.empty()) << c.name;
    }
}

TEST(ViewStateTest, CarriageReturnsAndAMissingFinalNewlineAreAccepted)
{
    const ViewState s = State(1, 2, 3, 4, 0.5_x, -1, 1, -2, 2);
    // Each newline becomes a carriage return and a newline, as in a text saved with Windows line
    // ends.
    std::string crlf;
    for (char ch : s.ToText())
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_TRUE(ViewState::Parse(crlf) == s);
    std::string bare = s.ToText();
    // Drops the newline after maxY, the last character of the text.
    bare.pop_back();
    EXPECT_TRUE(ViewState::Parse(bare) == s);
}

namespace {

// A control the handlers may destroy, with an OnChange that counts its calls and a follower of its
// viewer that records what it last saw.
struct HostileView {
    // Held by pointer so that a handler can destroy the control in the middle of ApplyTo. The
    // subscriptions are declared after it and so are destroyed before it. The handlers capture
    // this, so a HostileView must stay at its address.
    std::unique_ptr<PlacedView> placed = std::make_unique<PlacedView>();
    int calls = 0;
    ViewState followed;
    TFollowers::TSubscription viewerFollow, windowFollow;
    HostileView()
    {
        OnChange([](int) {});
        viewerFollow = View().Viewer().Follow([this] { followed = ViewState::Of(placed->view); });
        // The follower runs only on a change. Without this first value, a case in which the viewer
        // never changes would compare an empty state at the end.
        followed = ViewState::Of(View());
    }
    TVarnel& View() { return placed->view; }
    // From now on OnChange counts its call and then does what act says for that call's number.
    void OnChange(std::function<void(int call)> act)
    {
        // The count goes up before act runs, so the first call has number 1 and a call that throws
        // is counted too.
        View().Viewer().SetOnChange([this, act](TObject*) { act(++calls); });
    }
};

// The five parameters alone.
ViewState ViewerPart(ViewState s)
{
    // With the window zeroed on both sides, == compares the viewer's parameters alone. What the
    // viewer's follower recorded of the window may be old, since a change of the window doesn't
    // call it.
    s.minX = s.maxX = s.minY = s.maxY = 0;
    return s;
}

// On a 200-pixel control 200 / 1.7e-4930 fits the range, 400 / 1.7e-4930 does not.
const Extended NarrowForDevicePixels = 1.7e-4930_x;

}  // namespace

TEST(ViewStateTest, ApplyingIsAllOrNothingWhateverTheHandlersDo)
{
    enum Outcome { Applied, Unchanged, Destroyed };
    // The fields are filled by position. The target is made before prepare runs, so a case can ask
    // for the state that its own prepare has spoilt.
    struct Case {
        std::string name;
        std::function<void(HostileView&)> prepare;
        std::function<ViewState(ViewState)> target;  // made from the control's state before prepare
        std::string error;  // what ApplyTo raises, "" for nothing
        bool refused;       // as std::invalid_argument
        Outcome outcome;
        int calls;  // of OnChange during ApplyTo
    };
    // Changes three viewer parameters and the window: a complete run makes three calls of
    // OnChange, and putting all of it back makes three more.
    const auto moved = [](ViewState s) {
        s.longitude = 50;
        s.latitude = -20;
        s.size = 3;
        s.minX = -7;
        s.maxX = 9;
        return s;
    };
    // Longitude changes along with the window, so that there is a viewer change to put back when
    // the window fails.
    const auto narrow = [](ViewState s) {
        s.longitude = 50;
        s.minX = 0;
        s.maxX = NarrowForDevicePixels;
        return s;
    };
    // Size times the focal factor is 1.2 times the range: the axes fit at these angles, not at the
    // control's first ones.
    const auto magnified = [](ViewState s) {
        s.longitude = 45;
        s.latitude = 60;
        s.size = 2.4_x;
        // The focal factor is about 1 / zoom = max / 2, and times 2.4 that is 1.2 max. At 45 and
        // 60 degrees the largest axis component is 1.2 * sin 45 = 0.85 of the maximum, so the axes
        // fit. The angles therefore have to be set before the magnification, and on the way back
        // the magnification has to shrink before they turn.
        s.zoom = 2 / L::max();
        return s;
    };
    const auto fail = [] { throw std::runtime_error("the handler failed"); };
    // The count of calls tells how far ApplyTo came, since OnChange is called once for each viewer
    // parameter that changes, forwards or back. A handler that always throws gives 2: one call
    // forwards, one for putting it back. The window follower gives 6: three parameters forwards,
    // then three back once the window has thrown.
    const std::vector<Case> cases = {
        {"an OnChange that destroys the control between two setters",
         [](HostileView& h) { h.OnChange([&h](int) { h.placed.reset(); }); }, moved, "", false, Destroyed, 1},
        {"an OnChange that destroys the control and then throws",
         [](HostileView& h) {
             h.OnChange([&h](int) {
                 h.placed.reset();
                 throw std::runtime_error("gone");
             });
         },
         moved, "gone", false, Destroyed, 1},
        {"an OnChange that throws on its second call: the first change goes back",
         [&](HostileView& h) {
             // Calls 1 and 2 are the first two changes; the second throws, and calls 3 and 4 put
             // both back.
             h.OnChange([&](int call) {
                 if (call == 2)
                     fail();
             });
         },
         moved, "the handler failed", false, Unchanged, 4},
        {"an OnChange that always throws", [&](HostileView& h) { h.OnChange([&](int) { fail(); }); }, moved,
         "the handler failed", false, Unchanged, 2},
        {"an OnChange that throws, then destroys the control while it is put back",
         [&](HostileView& h) {
             // Call 3 is the first one of putting back, so the control goes while it is being
             // restored. The caller still gets the error of call 2.
             h.OnChange([&](int call) {
                 if (call == 2)
                     fail();
                 if (call == 3)
                     h.placed.reset();
             });
         },
         moved, "the handler failed", false, Destroyed, 3},
        {"a window follower that throws something else: the viewer goes back too",
         [](HostileView& h) { h.windowFollow = h.View().FollowWindow([] { throw 7; }); }, moved,
         "not a std::exception", false, Unchanged, 6},
        {"an OnChange that grows the control until the window no longer fits",
         [](HostileView& h) { h.OnChange([&h](int) { h.View().SetBounds(0, 0, 400, 400); }); }, narrow,
         "Floating point overflow", false, Unchanged, 2},
        {"HighResolution at ratio 2: a window too narrow for the device pixels",
         [](HostileView& h) {
             // The 200 logical pixels are 400 device pixels here, and 400 / 1.7e-4930 is out of
             // range. This is found before any setter runs, hence no call of OnChange.
             h.View().SetHighResolution(true);
             h.View().SetPixelRatio(2);
         },
         narrow, "View state cannot be applied: Floating point overflow", true, Unchanged, 0},
        {"the same window at ratio 2 without HighResolution: logical pixels",
         [](HostileView& h) { h.View().SetPixelRatio(2); }, narrow, "", false, Applied, 1},
        {"a control left with Zoom 0 by a refused SetZoom(0) takes its former state",
         [](HostileView& h) { EXPECT_THROW(h.View().Viewer().SetZoom(0), EZeroDivide); },
         [](ViewState s) { return s; }, "", false, Applied, 1},
        {"a magnification that grows while the angles turn: the angles turn first", [](HostileView&) {},
         magnified, "", false, Applied, 4},
        {"and back", [&](HostileView& h) { magnified(ViewState::Of(h.View())).ApplyTo(h.View()); },
         [](ViewState s) { return s; }, "", false, Applied, 4},
        {"-0 longitude and latitude onto +0",
         [](HostileView& h) {
             h.View().Viewer().SetLongitude(0);
             h.View().Viewer().SetLatitude(0);
         },
         [](ViewState s) {
             // Only the sign of the zeros differs, yet it counts as a change: OnChange is called
             // once for each angle.
             s.longitude = -0.0_x;
             s.latitude = -0.0_x;
             return s;
         },
         "", false, Applied, 2},
        {"+0 size onto -0", [](HostileView& h) { h.View().Viewer().SetSize(-0.0_x); },
         [](ViewState s) {
             s.size = 0.0_x;
             return s;
         },
         "", false, Applied, 1},
        {"-0 window bounds onto +0", [](HostileView& h) { h.View().SetWindow(0, 5, -5, 0); },
         [](ViewState s) {
             // The window isn't part of the viewer, so OnChange stays silent although two bounds
             // change.
             s.minX = -0.0_x;
             s.maxX = 5;
             s.minY = -5;
             s.maxY = -0.0_x;
             return s;
         },
         "", false, Applied, 0},
    };
    for (const Case& c : cases) {
        HostileView h;
        const ViewState target = c.target(ViewState::Of(h.View()));
        c.prepare(h);
        // The setters in prepare may have called OnChange already; only the calls during ApplyTo
        // count.
        h.calls = 0;
        // Taken after prepare, because Unchanged means the state ApplyTo found, not the control's
        // first one.
        const ViewState before = ViewState::Of(h.View());
        std::string error;
        bool refused = false;
        try {
            target.ApplyTo(h.View());
        } catch (const std::invalid_argument& e) {
            error = e.what();
            refused = true;
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "not a std::exception";
        }
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(refused, c.refused) << c.name;
        EXPECT_EQ(h.calls, c.calls) << c.name;
        // An ASSERT, because the lines below use the control and must not run when it is
        // unexpectedly gone.
        ASSERT_EQ(h.placed == nullptr, c.outcome == Destroyed) << c.name;
        if (!h.placed)
            continue;
        const ViewState after = ViewState::Of(h.View());
        const ViewState& expected = c.outcome == Applied ? target : before;
        EXPECT_TRUE(after == expected) << c.name << ": holds\n"
                                       << after.ToText() << "instead of\n"
                                       << expected.ToText();
        // What follows the viewer ends where the viewer is.
        EXPECT_TRUE(ViewerPart(h.followed) == ViewerPart(after)) << c.name;
    }
}
