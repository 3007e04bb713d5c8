// Linked views driven by drags: every member agrees after every event, none feeds back, and
// destroying any of them, even the dragged one mid-drag, is safe.
#include "ViewLink.h"
#include "ExtendedSupport.h"
#include "WidgetSupport.h"

#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace varnel;

namespace {

struct Three {
    QWidget window;
    std::array<VarnelWidget*, 3> views{};
    ViewLink link;
    Three()
    {
        auto* layout = new QHBoxLayout(&window);
        for (std::size_t k = 0; k < views.size(); ++k) {
            views[k] = new VarnelWidget(&window);
            views[k]->SetWindow(-100 - Extended(k), 100 + Extended(k), -100, 100);  // each its own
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
    EXPECT_EQ(a.Viewer().Longitude(), b.Viewer().Longitude()) << when;
    EXPECT_EQ(a.Viewer().Latitude(), b.Viewer().Latitude()) << when;
    EXPECT_EQ(a.Viewer().Size(), b.Viewer().Size()) << when;
}

}  // namespace

TEST(ViewLinkTest, LinkedViewsAgreeAfterEveryEventAndKeepTheirWindows)
{
    Three t;
    QWidget* dragged = t.views[1]->Control().Widget();
    QTest::mousePress(dragged, Qt::LeftButton, {}, QPoint(40, 40));
    for (int k = 1; k <= 4; ++k) {
        QTest::mouseMove(dragged, QPoint(40 + 3 * k, 40 - k));
        ExpectAgree(t.views[0]->Control(), t.views[1]->Control(), "during the drag");
        ExpectAgree(t.views[2]->Control(), t.views[1]->Control(), "during the drag");
    }
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, QPoint(52, 36));
    EXPECT_EQ(t.views[0]->Control().Viewer().Longitude(), 30 - 6.0_x);
    EXPECT_EQ(t.views[0]->Control().Viewer().Latitude(), 30 - 2.0_x);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(t.views[2]->Control().Widget(), &wheel);
    EXPECT_EQ(t.views[0]->Control().Viewer().Size(), 1.1_x);
    ExpectAgree(t.views[0]->Control(), t.views[2]->Control(), "after the wheel");
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(t.views[k]->Control().MinX(), -100 - Extended(k));
        EXPECT_EQ(t.views[k]->Control().MaxX(), 100 + Extended(k));
    }
}

TEST(ViewLinkTest, AChangeIsNotSentBack)
{
    Three t;
    TViewer& source = t.views[0]->Control().Viewer();
    TViewer& other = t.views[1]->Control().Viewer();
    const std::uint64_t sourceBefore = source.Generation(), otherBefore = other.Generation();
    source.SetLongitude(-12);
    EXPECT_EQ(source.Generation(), sourceBefore + 1) << "no echo changed the source again";
    EXPECT_EQ(other.Generation(), otherBefore + 1) << "only the longitude differed";
    EXPECT_EQ(other.Longitude(), -12);
}

TEST(ViewLinkTest, DestroyingAViewInTheMiddleOfADragIsSafe)
{
    for (std::size_t victim = 0; victim < 3; ++victim) {
        Three t;
        QWidget* dragged = t.views[1]->Control().Widget();
        QTest::mousePress(dragged, Qt::LeftButton, {}, QPoint(40, 40));
        QTest::mouseMove(dragged, QPoint(44, 40));
        delete t.views[victim];
        EXPECT_EQ(t.link.Count(), 2);
        if (victim != 1) {
            QTest::mouseMove(dragged, QPoint(50, 40));
            QTest::mouseRelease(dragged, Qt::LeftButton, {}, QPoint(50, 40));
            const std::size_t other = victim == 0 ? 2 : 0;
            EXPECT_EQ(t.views[other]->Control().Viewer().Longitude(), 25);
        } else {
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
    a.setLatitude(20);
    EXPECT_EQ(b.latitude(), 10);
}

TEST(ViewLinkTest, ANewMemberTakesTheLinksViewAndALinkOfSizeCarriesOnlySize)
{
    VarnelWidget a, b, c;
    a.setLongitude(77);
    ViewLink all;
    all.Add(a);
    all.Add(b);
    EXPECT_EQ(b.longitude(), 77);
    ViewLink sizes(ViewLink::Size);
    sizes.Add(a);
    sizes.Add(c);
    a.Control().Viewer().SetSize(3);
    a.setLongitude(5);
    EXPECT_EQ(c.Control().Viewer().Size(), 3);
    EXPECT_EQ(c.longitude(), 30);
    EXPECT_EQ(b.longitude(), 5);
}
