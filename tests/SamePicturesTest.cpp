// The same pictures on every platform: the block scene and the demo's surface in every mesh
// style (four of them antialiased, drawn by the canvas's own rasteriser, and one filled with
// smooth shading), on views whose sines and cosines x86-64's C library and the software extended real's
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
    bool smooth = false;  // antialiased
    TMeshShading shading = TMeshShading::Flat;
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
    v.SetAntialiasing(scene.smooth);
    v.SetShading(scene.shading);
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
        {"hidden lines", 21, 18, 1, "a899e4d9b44a53b4a7b76f2333ab7c6a70062587cb002ba180ba3fc8563a1b2e"},
        {"hidden dashed", 135, 45, 2, "e0550eb1b96123d89f77a4c1527dc5259dc0b03829fa2927f09735167c4ffa6c"},
        {"filled", -60, 20, 3, "262d5a89cfab4df33b1ba9400f2c4d910e04f51f1419ca0b7869f78e400cfad7"},
        {"filled wireframe", 21, 18, 4, "bddaa24ccadf38fbd57949f68387eac2ca68f0af096506192b2e0669af1d8e53"},
        {"filled wireframe from below", 135, -45, 4, "328147e4d3f3ee49711783b8ea1445acd4ffa0faf5abe7ce6c3fa9f5d44853be"},
        {"smoothed wireframe", 21, 18, 0, "26f7e69ff92fe5e6d7cd39e8251725ca7ac91f088940df658037b7dafc2c102f", true},
        {"smoothed hidden lines", 21, 18, 1, "534de8362d7f03c34e766669427d5b426b6fcefb5e2ace2b4460152e1cbb9648", true},
        {"smoothed filled wireframe", 21, 18, 4, "df9837de271383be1299da0de4782bc99d626731f7eea9329fc05ea551c4d530", true},
        {"smoothed filled", -60, 20, 3, "86a447886780a4224ae4b1025ea7abd9de41d8ed087c0e14a658dc6d82c9432d", true},
        {"smooth shading", -60, 20, 3, "6b28d99739f454ff728f2a5a28cff71996778a18f688cc12b70d3fdd4bdf79e4", false,
         TMeshShading::Smooth},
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
