// The same pictures on every platform: the block scene and the demo's surface in every mesh
// style, on views whose sines and cosines x86-64's C library and the software extended real's
// correctly rounded functions give alike (as for 685 of the 721 whole degrees from -360 to 360;
// where they differ by an ulp, so do the axes, and a pixel may move),
// against the layers' digests on x86-64 with the hardware type. The software type
// (VARNEL_SOFT_EXTENDED, and every platform without the x87 type) must draw them byte for byte.
// With VARNEL_PICTURES_OUT naming a folder, each layer is also written there as a PNG, so that
// two builds' pictures of other views can be compared pixel by pixel.
#include "Pictures.h"

#include "MeshView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using pictures::Digest;

struct Scene {
    const char* name;
    Extended longitude, latitude;
    int style;  // a TMeshStyle, or -1 for the block scene
    const char* digest;
};

void Draw(TVarnel& v, const Scene& scene, const TSurfaceGrid& grid)
{
    v.Viewer().SetLongitude(scene.longitude);
    v.Viewer().SetLatitude(scene.latitude);
    if (scene.style < 0) {
        v.SetWindow(-100, 150, -100, 150);
        DrawProjectionDemo(v);
        return;
    }
    v.Clear();
    v.Mesh3D(TMeshView::Packed(&grid(TSurfaceGrid::Low, TSurfaceGrid::Low), TSurfaceGrid::High - TSurfaceGrid::Low + 1,
                               TSurfaceGrid::High - TSurfaceGrid::Low + 1),
             TMeshStyle(scene.style));
}

TEST(SamePicturesTest, ReferenceScenesHaveTheirDigestsOnEveryPlatform)
{
    const Scene scenes[] = {
        {"block", 30, 30, -1, "7ba00429eaf885e115cb4feac9051041028048323f453bc5b5b82f5447730b64"},
        {"block from below", -60, -20, -1, "510d658ea291b9d8f7268a588e696be349c460b731b4fc489be4f80ac239606a"},
        {"wireframe", 21, 18, 0, "ef69c8bdbcb02454637305908a9006b11af25a23d4d56506abb85f747590c170"},
        {"hidden lines", 21, 18, 1, "033c376538bb697c5463757f39cc0fd12dd4da31dfe0d6eded467639f1194051"},
        {"hidden dashed", 135, 45, 2, "e0645f9e86f5e43ed43ca9c8c45416aeb39b27cc4204e68ed25a7326971a957e"},
        {"filled", -60, 20, 3, "b60bc1698e6ec375e58cb948bf95dac2f69d56133ac8b4b879809ac775000a00"},
        {"filled wireframe", 21, 18, 4, "cdd172d0c6eab33557678fd19ff62858bab69f71b463e505480484b5ef507f2f"},
        {"filled wireframe from below", 135, -45, 4, "3a2f1a56d6417da744e00def9cd1759da7e4f4ab7e3e0b5585ae7c9ef0e3dd5d"},
    };
    const TSurfaceGrid grid;
    const char* out = std::getenv("VARNEL_PICTURES_OUT");
    for (const Scene& scene : scenes) {
        auto placed = pictures::GraphView();
        Draw(placed->view, scene, grid);
        EXPECT_EQ(Digest(placed->view.Layer()), scene.digest) << scene.name;
        if (out)
            placed->view.Layer().save(QString::fromStdString(std::string(out) + "/" + scene.name + ".png"));
    }
}

}  // namespace
