// Followers of a viewer's and a window's changes: beside OnChange, in order, and safe whichever
// side goes first or whatever a callback does.
#include "Followers.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace varnel;

TEST(FollowersTest, FollowersRunAfterTheProgramsOnChangeAtEveryChange)
{
    PlacedView placed;
    std::string calls;
    placed.view.Viewer().SetOnChange([&](TObject*) { calls += "p"; });
    auto a = placed.view.Viewer().Follow([&] { calls += "a"; });
    auto b = placed.view.Viewer().Follow([&] { calls += "b"; });
    placed.view.Viewer().SetLongitude(10);
    placed.view.Viewer().SetLongitude(10);  // the present value: no change
    placed.view.Viewer().SetLatitude(5);
    EXPECT_EQ(calls, "pabpab");
    b.Cancel();
    placed.view.Viewer().SetSize(2);
    EXPECT_EQ(calls, "pabpabpa");
    EXPECT_FALSE(b.Active());
    EXPECT_TRUE(a.Active());
}

TEST(FollowersTest, WindowFollowersSeeEachStoredChangeOnly)
{
    PlacedView placed;
    RecordedBoxes boxes;
    int changes = 0;
    auto follow = placed.view.FollowWindow([&] { ++changes; });
    placed.view.SetMinX(-50);
    placed.view.SetMaxY(70);
    placed.view.SetMaxX(-60);  // refused with its message box: nothing stored
    placed.view.SetMinY(-100);  // the present value
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"MaxX should be greater than MinX"});
}

TEST(FollowersTest, ASubscriptionOutlivingItsControlIsInert)
{
    auto placed = std::make_unique<PlacedView>();
    int calls = 0;
    TFollowers::TSubscription s = placed->view.Viewer().Follow([&] { ++calls; });
    EXPECT_TRUE(s.Active());
    placed.reset();
    EXPECT_FALSE(s.Active());
    s.Cancel();  // harmless
    EXPECT_EQ(calls, 0);
}

TEST(FollowersTest, ACallbackMayCancelOthersAddOnesOrDestroyTheOwner)
{
    auto placed = std::make_unique<PlacedView>();
    TViewer& viewer = placed->view.Viewer();
    std::string calls;
    std::optional<TFollowers::TSubscription> second, added;
    auto first = viewer.Follow([&] {
        calls += "1";
        second.reset();  // cancelled before its turn
        if (!added)
            added = viewer.Follow([&] { calls += "n"; });  // from the next change on
    });
    second = viewer.Follow([&] { calls += "2"; });
    viewer.SetLongitude(1);
    EXPECT_EQ(calls, "1");
    calls.clear();
    auto killer = viewer.Follow([&] { placed.reset(); });
    auto after = viewer.Follow([&] { calls += "after"; });
    placed->view.Viewer().SetLongitude(2);
    EXPECT_EQ(calls, "1n") << "nothing runs once the viewer is gone";
    EXPECT_FALSE(after.Active());
}
