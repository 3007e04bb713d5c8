// The fitted frame: scene bounds centred on the origin come out in the middle of the view at every
// aspect, on the screen and in a picture of another size, inside it from every side, and the
// window holds still while the view turns.
#include "ExtendedSupport.h"
#include "PictureFile.h"
#include "Support.h"
#include "UVarnel.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <limits>
#include <string>

namespace {

const TPoint3D Low = Point3D(-3, -2, -1), High = Point3D(3, 2, 1);

TPoint3D Corner(int k)
{
    return Point3D(k & 1 ? High.X : Low.X, k & 2 ? High.Y : Low.Y, k & 4 ? High.Z : Low.Z);
}

struct Angles {
    Extended longitude, latitude;
};
const Angles Turns[] = {{30, 30}, {0, 0}, {90, 0}, {-45, 60}, {135, -20}, {200, 89}, {12.5_x, -75}};

struct Aspect {
    int width, height;
};
const Aspect Aspects[] = {{400, 300}, {300, 400}, {257, 257}, {800, 200}, {120, 601}, {1001, 999}, {64, 640}};

// The pixels the box's corners project to: left, top, right, bottom (inclusive).
std::array<int, 4> CornerPixels(TVarnel& v)
{
    std::array<int, 4> box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int k = 0; k < 8; ++k) {
        const TPoint p = v.Project(Corner(k));
        box = {std::min(box[0], p.X), std::min(box[1], p.Y), std::max(box[2], p.X), std::max(box[3], p.Y)};
    }
    return box;
}

TEST(FittedFrameTest, TheBoundsAreCentredAndInsideAtEveryAspectAndAngle)
{
    for (const Aspect& aspect : Aspects) {
        PlacedView placed(aspect.width, aspect.height);
        TVarnel& v = placed.view;
        v.SetFittedFrame(true);
        v.SetSceneBounds(Low, High);
        int widest = 0;
        for (const Angles& turn : Turns) {
            v.Viewer().SetLongitude(turn.longitude);
            v.Viewer().SetLatitude(turn.latitude);
            const std::string where = std::to_string(aspect.width) + " x " + std::to_string(aspect.height) + ", longitude "
                                      + std::to_string(double(turn.longitude)) + ", latitude "
                                      + std::to_string(double(turn.latitude));
            const auto box = CornerPixels(v);
            // The middle of the pixels the corners cover, against the middle of the view.
            EXPECT_LE(std::abs((box[0] + box[2] + 1) - aspect.width), 2) << where;
            EXPECT_LE(std::abs((box[1] + box[3] + 1) - aspect.height), 2) << where;
            EXPECT_GE(box[0], 0) << where;
            EXPECT_GE(box[1], 0) << where;
            EXPECT_LT(box[2], aspect.width) << where;
            EXPECT_LT(box[3], aspect.height) << where;
            widest = std::max({widest, box[2] - box[0], box[3] - box[1]});
        }
        // The box's longest projection spans most of the smaller side: the bounds fill the view.
        EXPECT_GE(widest, std::min(aspect.width, aspect.height) * 8 / 10) << aspect.width << " x " << aspect.height;
    }
}

TEST(FittedFrameTest, TheWindowAndScaleStayWhileTheViewTurns)
{
    for (const bool perspective : {false, true}) {
        PlacedView placed(500, 320);
        TVarnel& v = placed.view;
        if (perspective) {
            v.Viewer().SetZoom(0.45_x);
            v.Viewer().SetDistance(12);
        }
        v.SetFittedFrame(true);
        v.SetSceneBounds(Low, High);
        v.UpdateScale();
        const Extended window[] = {v.MinX(), v.MaxX(), v.MinY(), v.MaxY(), v.Scale(), v.OriginX(), v.OriginY()};
        int changes = 0;
        const auto follow = v.FollowWindow([&changes] { ++changes; });
        for (const Angles& turn : Turns) {
            v.Viewer().SetLongitude(turn.longitude);
            v.Viewer().SetLatitude(turn.latitude);
            v.UpdateScale();
            const Extended now[] = {v.MinX(), v.MaxX(), v.MinY(), v.MaxY(), v.Scale(), v.OriginX(), v.OriginY()};
            for (int k = 0; k < 7; ++k)
                EXPECT_TRUE(now[k] == window[k]) << "value " << k << (perspective ? ", perspective" : "");
            // The origin, where the view turns, keeps the middle pixel; the box stays inside.
            const TPoint middle = v.Project(Point3D(0, 0, 0));
            EXPECT_EQ(middle.X, 250);
            EXPECT_EQ(middle.Y, 160);
            const auto box = CornerPixels(v);
            EXPECT_TRUE(box[0] >= 0 && box[1] >= 0 && box[2] < 500 && box[3] < 320) << (perspective ? "perspective" : "parallel");
        }
        EXPECT_EQ(changes, 0);
    }
}

// A picture of another aspect than the screen's centres the scene the same way.
TEST(FittedFrameTest, APictureOfAnotherSizeIsCentredToo)
{
    PlacedView placed(300, 300);
    TVarnel& v = placed.view;
    v.SetFittedFrame(true);
    v.SetSceneBounds(Low, High);
    v.Pen().SetColor(clBlack);
    const auto scene = [&v] {
        v.Clear();
        for (int k = 0; k < 8; ++k)
            for (int bit = 1; bit < 8; bit <<= 1)
                if (!(k & bit)) {
                    v.MoveTo3D(Corner(k));
                    v.LineTo3D(Corner(k | bit));
                }
    };
    for (const Aspect& aspect : {Aspect{800, 600}, Aspect{200, 500}}) {
        const QImage image = RenderPicture(v, scene, {QSize(aspect.width, aspect.height)});
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        EXPECT_LE(std::abs((left + right + 1) - aspect.width), 2) << aspect.width << " x " << aspect.height;
        EXPECT_LE(std::abs((top + bottom + 1) - aspect.height), 2) << aspect.width << " x " << aspect.height;
    }
    // The screen's window stayed as it was.
    EXPECT_EQ(v.MinX(), -v.MaxX());
}

// Off (a bare control), the window keeps the corner pixel (0, 0) and the spare pixels at the right.
TEST(FittedFrameTest, OffTheWindowsCornerStaysAtTheFirstPixel)
{
    PlacedView placed(400, 200);
    TVarnel& v = placed.view;
    v.SetWindow(-10, 10, -10, 10);
    v.UpdateScale();
    EXPECT_EQ(v.OriginX(), -10);
    EXPECT_EQ(v.OriginY(), 10);
    v.SetFittedFrame(true);
    v.UpdateScale();
    EXPECT_EQ(v.OriginX(), -20);  // 400 pixels at 10 per unit: 40 units, 10 spare each side
    EXPECT_EQ(v.OriginY(), 10);
}

TEST(FittedFrameTest, BadBoundsAndMarginsAreRefused)
{
    PlacedView placed;
    TVarnel& v = placed.view;
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"inverted", [&] { v.SetSceneBounds(Point3D(1, 0, 0), Point3D(0, 1, 1)); },
         "The scene's bounds must not be inverted: low above high"},
        {"not finite", [&] { v.SetSceneBounds(Point3D(0, 0, 0), Point3D(1, 1, std::numeric_limits<Extended>::infinity())); },
         "The scene's bounds must be finite numbers"},
        {"negative margin", [&] { v.SetFrameMargin(-1); }, "The frame's margin must be a finite number not below 0"},
        {"no bounds", [&] { v.FitWindow(); }, "The frame cannot be fitted without the scene's bounds"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << ": nothing raised";
        } catch (const EInvalidOperation& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
        }
    }
    // The eye inside the sphere.
    v.Viewer().SetDistance(2);
    v.SetSceneBounds(Low, High);
    try {
        v.FitWindow();
        ADD_FAILURE() << "the eye inside: nothing raised";
    } catch (const EInvalidOperation& error) {
        EXPECT_STREQ(error.what(), "The frame cannot be fitted with the eye inside the scene's bounds");
    }
}

}  // namespace
