// The wobble box's light, on a small mesh of six vertices whose normals point
// along the six axes: what faces the light is brighter than what faces away,
// nothing turned away goes black, the light stays put while the box spins,
// and lighting again starts from the box's own colours; the hat and the
// letters take the same light.
#include "3DObject.h"
#include "Layers.h"
#include "Resources.h"

#include <gtest/gtest.h>

#include <memory>

using tzm::c3DObject;
using tzm::cVector3;

namespace {

enum Axis { PLUS_X, MINUS_X, PLUS_Y, MINUS_Y, PLUS_Z, MINUS_Z };
const float kRed = 0.5f, kGreen = 0.25f, kBlue = 0.75f, kAlpha = 0.8f;

class WobbleLight : public testing::Test {
  protected:
    void SetUp() override {
        const cVector3 normals[] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                    {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
        for (const cVector3& n : normals) {
            c3DObject::cVertex vertex;
            vertex.mPosition = n;
            vertex.mNormal = n;
            mesh.mVertices.push_back(vertex);
        }
        c3DObject::cSurface surface;
        surface.mColor = tzm::cColor(kRed, kGreen, kBlue, kAlpha);
        mesh.mSurfaces.push_back(surface);
        for (int first : {0, 3}) {
            c3DObject::cPolygon triangle;
            triangle.mIndices = {first, first + 1, first + 2};
            triangle.mSurface = 0;
            mesh.mPolygons.push_back(triangle);
        }
        resources.meshes[MESH_BOX] = mesh.CreateRenderObject();
        render = resources.meshes[MESH_BOX].get();
        const float* colours = render->mColors;
        resources.boxColours.assign(colours, colours + 6 * 4);
    }

    // The brightness of a vertex as a fraction of its own colour, checking
    // that the colour keeps its hue and its alpha.
    float Shade(Axis axis) const {
        const float* colour = &render->mColors[axis * 4];
        const float shade = colour[0] / kRed;
        EXPECT_NEAR(colour[1], kGreen * shade, 1e-5f);
        EXPECT_NEAR(colour[2], kBlue * shade, 1e-5f);
        EXPECT_EQ(colour[3], kAlpha);
        return shade;
    }

    c3DObject mesh;
    // The render object resources owns.
    const c3DObject::cRenderObject* render = nullptr;
    DemoResources resources;
};

} // namespace

TEST_F(WobbleLight, FacesTowardTheUpperLeftViewerAreBrightAndNoneGoesBlack) {
    LightWobbleBox(resources, 0.0f);
    EXPECT_GT(Shade(PLUS_Z), Shade(MINUS_Z));
    EXPECT_GT(Shade(PLUS_Y), Shade(MINUS_Y));
    EXPECT_GT(Shade(MINUS_X), Shade(PLUS_X));
    // Every face reads as a solid surface; the lit ones do not wash out.
    for (Axis axis : {PLUS_X, MINUS_X, PLUS_Y, MINUS_Y, PLUS_Z, MINUS_Z}) {
        EXPECT_GE(Shade(axis), 0.35f) << axis;
        EXPECT_LE(Shade(axis), 1.25f) << axis;
    }
}

TEST_F(WobbleLight, TheLightStaysWithTheViewerWhileTheBoxSpins) {
    // Spun about Y by 90 degrees (counter-clockwise seen from above), the
    // box's +X side faces away from the viewer and its -X side faces the
    // viewer; a half turn swaps front and back.
    LightWobbleBox(resources, 90.0f);
    EXPECT_GT(Shade(MINUS_X), Shade(PLUS_X));
    EXPECT_GT(Shade(MINUS_Z), Shade(PLUS_Z)); // -Z now points left, toward the light
    LightWobbleBox(resources, 180.0f);
    EXPECT_GT(Shade(MINUS_Z), Shade(PLUS_Z));
    EXPECT_GT(Shade(PLUS_X), Shade(MINUS_X));
    // Up stays up whatever the spin.
    EXPECT_GT(Shade(PLUS_Y), Shade(MINUS_Y));
}

TEST_F(WobbleLight, LightingAgainStartsFromTheBoxsOwnColours) {
    LightWobbleBox(resources, 30.0f);
    const float once = Shade(MINUS_Y);
    for (int frame = 0; frame < 5; ++frame) {
        LightWobbleBox(resources, 30.0f);
    }
    EXPECT_FLOAT_EQ(Shade(MINUS_Y), once);
}

// The hat and the letters take the same light as they turn: the same small
// mesh in their slots, turned by their layers, shades each normal as the box
// shades the normal that points the same way in the eye.
TEST_F(WobbleLight, HatAndLettersAreLitAsTheBoxIs) {
    const int slots[] = {MESH_HAT, MESH_LETTER_K, MESH_LETTER_O, MESH_LETTER_V};
    for (int slot : slots) {
        resources.meshes[slot] = mesh.CreateRenderObject();
        resources.meshColours[slot] = resources.boxColours;
    }
    const auto shadeOf = [this](int slot, Axis axis) {
        return resources.meshes[slot]->mColors[axis * 4] / kRed;
    };
    // The hat spins 100 degrees a second: 0.9 s is the box at 90 degrees.
    LightHat(resources, 0.0f, 0.0f, -3.0f, 0.9);
    LightWobbleBox(resources, 90.0f);
    for (Axis axis : {PLUS_X, MINUS_X, PLUS_Y, MINUS_Y, PLUS_Z, MINUS_Z}) {
        EXPECT_NEAR(shadeOf(MESH_HAT, axis), Shade(axis), 1e-5f) << axis;
    }
    // The box at rest, for the letters' turns about X and Y.
    LightWobbleBox(resources, 0.0f);
    // K turned 90 degrees about X brings its +Y to the viewer and its +Z
    // down; O the same; V turned 90 degrees about Y after 0 about X brings
    // its -X to the viewer.
    LightLetters(resources, LetterAngles{90.0f, 0.0f, 90.0f, 0.0f, 90.0f});
    EXPECT_NEAR(shadeOf(MESH_LETTER_K, PLUS_Y), Shade(PLUS_Z), 1e-5f);
    EXPECT_NEAR(shadeOf(MESH_LETTER_K, PLUS_Z), Shade(MINUS_Y), 1e-5f);
    EXPECT_NEAR(shadeOf(MESH_LETTER_O, PLUS_Y), Shade(PLUS_Z), 1e-5f);
    EXPECT_NEAR(shadeOf(MESH_LETTER_V, MINUS_X), Shade(PLUS_Z), 1e-5f);
    EXPECT_NEAR(shadeOf(MESH_LETTER_V, PLUS_Z), Shade(PLUS_X), 1e-5f);
}
