// Linked views driven by drags: every member agrees after every event, none feeds back, and
// destroying any of them, even the dragged one mid-drag, is safe. Then one table of handlers that
// change, add, remove, destroy or throw while a change propagates, and long chains of links.
#include "Exceptions.h"
#include "Navigation.h"
#include "ViewLink.h"
#include "ExtendedSupport.h"
#include "WidgetSupport.h"

#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace varnel;

namespace {

// Members are destroyed in reverse order: the link first, while the views it knows still exist,
// then the window, which deletes its remaining child views. The array holds plain pointers and
// owns nothing, so a test may delete a view itself; that view then leaves the window's children
// and is not deleted twice.
struct Three {
    QWidget window;
    std::array<VarnelWidget*, 3> views{};
    ViewLink link;
    Three()
    {
        auto* layout = new QHBoxLayout(&window);
        for (std::size_t k = 0; k < views.size(); ++k) {
            views[k] = new VarnelWidget(&window);
            // View k gets -100 - k to 100 + k across, so view 2 has -102 to 102. With equal
            // windows, a link that wrongly copied the window along with the view would go
            // unnoticed.
            views[k]->setWindow(-100 - Extended(k), 100 + Extended(k), -100, 100);  // each its own
            layout->addWidget(views[k]);
            link.Add(*views[k]);
        }
        window.resize(600, 220);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

void ExpectAgree(TVarnel& a, TVarnel& b, const char* when)
{
    // Compared exactly, with no tolerance: a linked view has to hold the very value of the other,
    // not one worked out again and rounded differently.
    EXPECT_EQ(a.Viewer().Longitude(), b.Viewer().Longitude()) << when;
    EXPECT_EQ(a.Viewer().Latitude(), b.Viewer().Latitude()) << when;
    EXPECT_EQ(a.Viewer().Size(), b.Viewer().Size()) << when;
}

}  // namespace

TEST(ViewLinkTest, LinkedViewsAgreeAfterEveryEventAndKeepTheirWindows)
{
    Three t;
    QWidget* dragged = t.views[1]->control().Widget();
    QTest::mousePress(dragged, Qt::LeftButton, {}, QPoint(40, 40));
    for (int k = 1; k <= 4; ++k) {
        // Each step goes 3 pixels right and 1 up from the press at (40, 40), and both other views
        // are checked before the next one, so a link that caught up only at the release would
        // fail.
        QTest::mouseMove(dragged, QPoint(40 + 3 * k, 40 - k));
        ExpectAgree(t.views[0]->control(), t.views[1]->control(), "during the drag");
        ExpectAgree(t.views[2]->control(), t.views[1]->control(), "during the drag");
    }
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, QPoint(52, 36));
    // The views start at 30 and 30. The pointer went from (40, 40) to (52, 36), and at half a
    // degree a pixel its 12 pixels across take 6 off the longitude and its 4 pixels up take 2 off
    // the latitude.
    EXPECT_EQ(t.views[0]->control().Viewer().Longitude(), 30 - 6.0_x);
    EXPECT_EQ(t.views[0]->control().Viewer().Latitude(), 30 - 2.0_x);
    // About the window's centre, which keeps the window (the widget's zoom about the pointer moves it).
    t.views[2]->navigation().SetZoomAtPointer(false);
    // A delta of 120 is one notch of the wheel. It goes to view 2, not to the view dragged before,
    // so the change now enters the link through another member.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(t.views[2]->control().Widget(), &wheel);
    EXPECT_EQ(t.views[0]->control().Viewer().Size(), 1.1_x);
    ExpectAgree(t.views[0]->control(), t.views[2]->control(), "after the wheel");
    // The windows set in the constructor must have come through both the drag and the zoom.
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(t.views[k]->control().MinX(), -100 - Extended(k));
        EXPECT_EQ(t.views[k]->control().MaxX(), 100 + Extended(k));
    }
}

TEST(ViewLinkTest, AChangeIsNotSentBack)
{
    Three t;
    TViewer& source = t.views[0]->control().Viewer();
    TViewer& other = t.views[1]->control().Viewer();
    // Read once the link is complete, because joining it may already have changed a viewer; what
    // is counted below is then the one SetLongitude alone.
    const std::uint64_t sourceBefore = source.Generation(), otherBefore = other.Generation();
    source.SetLongitude(-12);
    EXPECT_EQ(source.Generation(), sourceBefore + 1) << "no echo changed the source again";
    EXPECT_EQ(other.Generation(), otherBefore + 1) << "only the longitude differed";
    EXPECT_EQ(other.Longitude(), -12);
}

TEST(ViewLinkTest, DestroyingAViewInTheMiddleOfADragIsSafe)
{
    // The victim is in turn the member added before the dragged view, the dragged view itself and
    // the member added after it.
    for (std::size_t victim = 0; victim < 3; ++victim) {
        Three t;
        QWidget* dragged = t.views[1]->control().Widget();
        QTest::mousePress(dragged, Qt::LeftButton, {}, QPoint(40, 40));
        QTest::mouseMove(dragged, QPoint(44, 40));
        // The pointer left in the array dangles from here on, so the code below must not use
        // views[victim].
        delete t.views[victim];
        EXPECT_EQ(t.link.Count(), 2);
        // While the dragged view lives, its drag must go on: 10 pixels from the press at 40 to 50
        // make 5 degrees, and 30 - 5 = 25 is expected in the view that is neither dragged nor
        // destroyed.
        if (victim != 1) {
            QTest::mouseMove(dragged, QPoint(50, 40));
            QTest::mouseRelease(dragged, Qt::LeftButton, {}, QPoint(50, 40));
            const std::size_t other = victim == 0 ? 2 : 0;
            EXPECT_EQ(t.views[other]->control().Viewer().Longitude(), 25);
        } else {
            // The widget that took the mouse events is gone, so the two views left are tried with
            // a direct change instead.
            t.views[0]->setLongitude(3);
            EXPECT_EQ(t.views[2]->longitude(), 3);
        }
        Settle();
    }
}

TEST(ViewLinkTest, TheLinkMayGoFirst)
{
    VarnelWidget a, b;
    {
        ViewLink link;
        link.Add(a);
        link.Add(b);
        a.setLatitude(10);
        EXPECT_EQ(b.latitude(), 10);
    }
    // With the link destroyed, a's change must stay its own: b keeps the 10 it received while the
    // link lived.
    a.setLatitude(20);
    EXPECT_EQ(b.latitude(), 10);
}

TEST(ViewLinkTest, ANewMemberTakesTheLinksViewAndALinkOfSizeCarriesOnlySize)
{
    VarnelWidget a, b, c;
    // Set before any link exists: a joins first and brings 77 as the link's view, which b must
    // take on being added.
    a.setLongitude(77);
    ViewLink all;
    all.Add(a);
    all.Add(b);
    EXPECT_EQ(b.longitude(), 77);
    ViewLink sizes(ViewLink::Size);
    sizes.Add(a);
    sizes.Add(c);
    a.control().Viewer().SetSize(3);
    // View a is in both links. Its longitude of 5 goes to b through the first, while c, linked by
    // size only, keeps the 30 it started with.
    a.setLongitude(5);
    EXPECT_EQ(c.control().Viewer().Size(), 3);
    EXPECT_EQ(c.longitude(), 30);
    EXPECT_EQ(b.longitude(), 5);
}

namespace {

// Bare controls and links between them, each destroyable from any handler.
struct Web {
    // A handler destroys a view by resetting its entry. The null entry stays in place, so the
    // other views keep their numbers and ExpectLongitudes can tell which one is gone.
    std::vector<std::unique_ptr<TVarnel>> views;
    // Declared after the views, so links still present when the web ends are destroyed before the
    // views they join.
    std::vector<std::unique_ptr<ViewLink>> links;

    explicit Web(int count)
    {
        for (int k = 0; k < count; ++k)
            views.push_back(std::make_unique<TVarnel>());
    }
    TViewer& operator[](std::size_t k) { return views[k]->Viewer(); }
    ViewLink& Link(std::initializer_list<std::size_t> members, int parameters = ViewLink::All)
    {
        links.push_back(std::make_unique<ViewLink>(parameters));
        for (const std::size_t k : members)
            links.back()->Add(*views[k]);
        return *links.back();
    }
    // Each view linked to the next by a link of its own.
    void Chain()
    {
        // Written as k + 1 < size so that an empty web does not wrap below zero. 40,000 views give
        // 39,999 links, and a change at one end has to pass through each of them in turn.
        for (std::size_t k = 0; k + 1 < views.size(); ++k)
            Link({k, k + 1});
    }
    void OnChange(std::size_t k, std::function<void()> handler)
    {
        views[k]->Viewer().SetOnChange([handler = std::move(handler)](TObject*) { handler(); });
    }
    // Keeps view k's longitude within [low, high].
    void Clamp(std::size_t k, Extended low, Extended high)
    {
        // The handler changes the view that is just reporting a change, so it is entered again.
        // With the range -90 to 10, a longitude of 50 becomes 10, and clamping 10 gives 10 again,
        // which ends it.
        OnChange(k, [this, k, low, high] {
            TViewer& v = (*this)[k];
            v.SetLongitude(std::clamp(v.Longitude(), low, high));
        });
    }
};

// NaN equals nothing, itself included, so ExpectLongitudes has to ask IsNaN before it compares.
const Extended kAny = std::numeric_limits<Extended>::quiet_NaN();  // not checked
const Extended kGone = std::numeric_limits<Extended>::infinity();  // the view was destroyed
const std::string kNotStd = "(not a std::exception)";

struct LinkCase {
    const char* name;
    int views;
    std::function<void(Web&)> arrange;
    Extended longitude;           // given to view 0
    // Check expects the same of the later change, so a handler in a row with an error here must
    // throw both times, and one wrapped in Once does not fit such a row.
    std::string raised;           // what that raises ("" for nothing)
    std::vector<Extended> after;  // each view's longitude then; the last entry stands for the rest
    int laterFrom;                // then this view (negative: from the end) takes the next longitude
    Extended later;
    std::vector<Extended> afterLater;
};

std::string Raised(const std::function<void()>& change)
{
    try {
        change();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return kNotStd;
    }
    return "";
}

void ExpectLongitudes(const Web& web, const std::vector<Extended>& expected, const char* when)
{
    for (std::size_t k = 0; k < web.views.size(); ++k) {
        // The last entry is repeated for the views beyond the list: {60, 50, 60} for five views
        // expects 60 of views 2, 3 and 4. An empty list is not allowed, as size() - 1 would wrap.
        const Extended e = expected[std::min(k, expected.size() - 1)];
        if (Math::IsNaN(e))
            continue;
        const bool gone = !web.views[k];
        // The test for a destroyed view comes first and guards the read of the longitude, since a
        // null entry has no viewer.
        if (gone != (e == kGone) || (!gone && web.views[k]->Viewer().Longitude() != e)) {
            ADD_FAILURE() << "view " << k << " " << when << ": "
                          << (gone ? "destroyed" : std::to_string(double(web.views[k]->Viewer().Longitude())))
                          << ", expected " << (e == kGone ? "destroyed" : std::to_string(double(e)));
            return;  // the first only: a chain has many
        }
    }
}

void Check(const LinkCase& c)
{
    Web web(c.views);
    c.arrange(web);
    EXPECT_EQ(Raised([&] { web[0].SetLongitude(c.longitude); }), c.raised) << "the change";
    ExpectLongitudes(web, c.after, "after the change");
    // A negative number counts from the end: -1 among 40,000 views is view 39,999. The view named
    // must have survived the first change, because the web's operator[] does not check for null.
    const std::size_t from = c.laterFrom < 0 ? web.views.size() - std::size_t(-c.laterFrom) : std::size_t(c.laterFrom);
    EXPECT_EQ(Raised([&] { web[from].SetLongitude(c.later); }), c.raised) << "the later change";
    ExpectLongitudes(web, c.afterLater, "after the later change");
}

// A handler that acts on its first call only (the viewer calls a copy of its handler: the flag is shared).
std::function<void()> Once(std::function<void()> act)
{
    return [act = std::move(act), done = std::make_shared<bool>(false)] {
        // The flag is set before act runs, so a handler that throws, or that is entered again
        // through its own change, does not act a second time.
        if (!std::exchange(*done, true))
            act();
    };
}

}  // namespace

TEST(ViewLinkTest, HandlersThatChangeAddRemoveDestroyOrThrowWhileAChangePropagates)
{
    // Compared with the whole text of the error, its limit of 64 included. In the row that uses
    // it, view 1 allows at most 10 and view 2 at least 20, so no longitude satisfies both, and
    // where the views end up is left unchecked.
    const std::string fight = "The handlers of linked views keep undoing each other's changes: the link stopped after 64";
    // Views start at longitude 30, so a 30 expected after a change to 50 marks a view the change
    // did not reach.
    const LinkCase cases[] = {
        {"a member's handler destroys the link", 3,
         [](Web& w) { w.Link({0, 1, 2}); w.OnChange(1, [&w] { w.links[0].reset(); }); },
         50, "", {50, 50, 30}, 0, 60, {60, 50, 30}},
        {"a member's handler destroys the link and the view the change came from", 3,
         [](Web& w) {
             w.Link({0, 1, 2});
             // View 0 is destroyed while its own SetLongitude is still running. The link goes
             // before it reaches view 2, which stays at 30, and the later 70 moves view 1 alone.
             w.OnChange(1, Once([&w] { w.links[0].reset(); w.views[0].reset(); }));
         },
         50, "", {kGone, 50, 30}, 1, 70, {kGone, 70, 30}},
        {"a member's handler destroys a link that waits for its turn", 4,
         [](Web& w) { w.Link({0, 1, 3}); w.Link({1, 2}); w.OnChange(3, [&w] { w.links[1].reset(); }); },
         50, "", {50, 50, 30, 50}, 0, 60, {60, 60, 30, 60}},
        {"a member's handler destroys the next member", 4,
         [](Web& w) { w.Link({0, 1, 2, 3}); w.OnChange(1, [&w] { w.views[2].reset(); }); },
         50, "", {50, 50, kGone, 50}, 0, 60, {60, 60, kGone, 60}},
        {"a chain of 40,000 views linked neighbour to neighbour, each in two links", 40000,
         [](Web& w) { w.Chain(); }, 50, "", {50}, -1, 10, {10}},
        {"a member's handler throws an int", 3,
         [](Web& w) { w.Link({0, 1, 2}); w.OnChange(1, [] { throw 7; }); },
         50, kNotStd, {50}, 0, 60, {60}},
        {"a member's handler throws a std::runtime_error", 3,
         [](Web& w) { w.Link({0, 1, 2}); w.OnChange(1, [] { throw std::runtime_error("The handler failed"); }); },
         50, "The handler failed", {50}, 2, 60, {60}},
        {"a member's handler throws, and the view that changed is in a second link", 3,
         [](Web& w) { w.Link({0, 1}); w.Link({0, 2}); w.OnChange(1, [] { throw std::runtime_error("Failed"); }); },
         50, "Failed", {50}, 0, 60, {60}},
        {"a change to the link's view realigns a member that missed its own change (its handler threw)", 3,
         [](Web& w) {
             w.Link({0, 1, 2});
             for (const std::size_t k : {0, 1}) {
                 // Once spends the throw during the arranging, so the measured changes raise
                 // nothing.
                 w.OnChange(k, Once([] { throw std::runtime_error("Failed"); }));
                 // View 0 is given 10 and view 1 is given -5. The row then sets 30, the value the
                 // views began with, and view 1 must still come back from -5.
                 EXPECT_THROW(w[k].SetLongitude(10 - 15.0_x * k), std::runtime_error);
             }
         },
         30, "", {30}, 0, 60, {60}},
        {"a member whose axes overflow keeps the value and leaves the fault to its drawing", 3,
         [](Web& w) {
             // Linked by longitude only, so that the extreme size and zoom given to view 1 below
             // stay out of the other two views.
             w.Link({0, 1, 2}, ViewLink::Longitude);
             w[1].SetSize(100);
             EXPECT_THROW(w[1].SetZoom(1e-4931_x), EOverflow);
         },
         50, "", {50}, 0, 60, {60}},
        {"a member's handler removes its own view and adds another", 5,
         [](Web& w) {
             w.Link({0, 1, 2, 3});
             // Both calls come while the link is handing out the 50. View 1 already has it and
             // view 4 takes it on joining; the later 60 then passes view 1 by, which gives {60,
             // 50, 60}.
             w.OnChange(1, Once([&w] { w.links[0]->Remove(*w.views[1]); w.links[0]->Add(*w.views[4]); }));
         },
         50, "", {50}, 0, 60, {60, 50, 60}},
        {"a member's handler adds a view", 3,
         [](Web& w) { w.Link({0, 1}); w.OnChange(1, Once([&w] { w.links[0]->Add(*w.views[2]); })); },
         50, "", {50}, 2, 60, {60}},
        {"a member's handler clamps its own longitude", 3,
         [](Web& w) { w.Link({0, 1, 2}); w.Clamp(1, -90, 10); },
         50, "", {10}, 0, 5, {5}},
        {"the last view of a chain clamps its longitude", 6,
         [](Web& w) { w.Chain(); w.Clamp(5, -90, 10); },
         50, "", {10}, 0, -40, {-40}},
        {"a member's handler changes a member the link has not reached yet", 3,
         [](Web& w) { w.Link({0, 1, 2}); w.OnChange(1, Once([&w] { w[2].SetLongitude(-20); })); },
         50, "", {-20}, 0, 60, {60}},
        {"two members' handlers undo each other's changes", 3,
         [](Web& w) { w.Link({0, 1, 2}); w.Clamp(1, -90, 10); w.Clamp(2, 20, 90); },
         50, fight, {kAny}, 0, 15, {kAny}},
    };
    for (const LinkCase& c : cases) {
        // Names the row in each failure reported from Check and its helpers, whose own messages
        // give only the view and the moment.
        SCOPED_TRACE(c.name);
        Check(c);
    }
}
