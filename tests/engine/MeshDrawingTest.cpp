#include "3DObject.h"
#include "GL.h"
#include "GLTestWindow.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <gtest/gtest.h>

#include <memory>

using tzm::c3DObject;
using tzm::cColor;
using tzm::cRenderer;
using tzm::cVector3;

namespace {

const int kWidth = 128;
const int kHeight = 72;

// Inside and outside the test triangle, in window pixels from the top.
const int kInsideX = 32, kInsideY = 53;   // NDC (-0.5, -0.5)
const int kOutsideX = 96, kOutsideY = 17; // NDC (0.5, 0.5)

// A counter-clockwise triangle over the lower left of the window, with
// texture coordinates that pick the top row of a 1 x 2 texture once t is
// flipped (v 0.75 -> t 0.25).
c3DObject Triangle(const cColor& colour, int32_t textureId) {
    c3DObject mesh;
    const float corners[3][2] = {{-0.9f, -0.9f}, {0.9f, -0.9f}, {-0.9f, 0.9f}};
    for (const auto& corner : corners) {
        c3DObject::cVertex vertex;
        vertex.mPosition = cVector3(corner[0], corner[1], 0.0f);
        vertex.mU = 0.5f;
        vertex.mV = 0.75f;
        mesh.mVertices.push_back(vertex);
    }
    mesh.mSurfaces.resize(1);
    mesh.mSurfaces[0].mColor = colour;
    mesh.mSurfaces[0].mTextureId = textureId;
    c3DObject::cPolygon polygon;
    polygon.mIndices = {0, 1, 2};
    polygon.mSurface = 0;
    mesh.mPolygons.push_back(polygon);
    mesh.CalculateNormals();
    return mesh;
}

// A 1 x 2 texture: top row, bottom row (B, G, R, A bytes).
int32_t TwoRowTexture(const uint8_t top[3], const uint8_t bottom[3]) {
    const uint8_t pixels[8] = {top[2], top[1], top[0], 255, bottom[2], bottom[1], bottom[0], 255};
    return tzm::tSingleton<tzm::cTextureManager>::GetSingleton()->CreateTexture(pixels, 1, 2, 4);
}

class MeshDrawing : public testing::Test {
  protected:
    MeshDrawing() : mWindow(kWidth, kHeight) {}

    void SetUp() override {
        ASSERT_TRUE(mWindow.ok());
        mRenderer = tzm::tSingleton<cRenderer>::GetSingleton();
        ASSERT_EQ(mRenderer->GetWidth(), kWidth);
        // Identity matrices: positions are normalised device coordinates.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        static const uint8_t green[3] = {0, 255, 0};
        static const uint8_t blue[3] = {0, 0, 255};
        static const uint8_t grey[3] = {128, 128, 128};
        mGreenTop = TwoRowTexture(green, grey);
        mBlueTop = TwoRowTexture(blue, grey);
        Clear();
    }

    void Clear() {
        cColor black(0, 0, 0, 1);
        mRenderer->Clear(black);
    }

    void Draw(const c3DObject& mesh, int mode, int texture) {
        std::unique_ptr<c3DObject::cRenderObject> render(mesh.CreateRenderObject());
        mRenderer->RenderObject(*render, cRenderer::RENDERMODE(mode), texture);
    }

    void ExpectPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t rgb[3];
        mWindow.PixelAt(x, y, rgb);
        EXPECT_NEAR(rgb[0], r, 2);
        EXPECT_NEAR(rgb[1], g, 2);
        EXPECT_NEAR(rgb[2], b, 2);
    }

    bool AllBlack() {
        for (uint8_t byte : mWindow.ReadRGB()) {
            if (byte != 0) {
                return false;
            }
        }
        return true;
    }

    static bool ClientArraysOff() {
        return !glIsEnabled(GL_VERTEX_ARRAY) && !glIsEnabled(GL_COLOR_ARRAY) &&
               !glIsEnabled(GL_NORMAL_ARRAY) && !glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    }

    testsupport::GLTestWindow mWindow;
    cRenderer* mRenderer = nullptr;
    int32_t mGreenTop = -1;
    int32_t mBlueTop = -1;
};

} // namespace

TEST_F(MeshDrawing, SolidDrawsSurfaceColourOrTextureAndHonoursTheOverride) {
    // Untextured: the surface colour; an override cannot add a texture.
    Draw(Triangle(cColor(1, 0, 0, 1), -1), cRenderer::RENDERMODE_SOLID, mBlueTop);
    ExpectPixel(kInsideX, kInsideY, 255, 0, 0);
    ExpectPixel(kOutsideX, kOutsideY, 0, 0, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    // Textured with its own texture, the top row (t flipped), modulated by white.
    Clear();
    Draw(Triangle(cColor(1, 1, 1, 1), mGreenTop), cRenderer::RENDERMODE_SOLID, -1);
    ExpectPixel(kInsideX, kInsideY, 0, 255, 0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

    // The override replaces it.
    Clear();
    Draw(Triangle(cColor(1, 1, 1, 1), mGreenTop), cRenderer::RENDERMODE_SOLID, mBlueTop);
    ExpectPixel(kInsideX, kInsideY, 0, 0, 255);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(
        GLuint(bound),
        tzm::tSingleton<tzm::cTextureManager>::GetSingleton()->GetTexture(mBlueTop).mGLTexture);
    EXPECT_TRUE(ClientArraysOff());
}

TEST_F(MeshDrawing, SolidStopsAtTheWholeTrianglesPresent) {
    // A triangle and a one-point polygon: 4 indices, fewer than 3 per polygon.
    c3DObject mesh = Triangle(cColor(1, 0, 0, 1), -1);
    c3DObject::cPolygon point;
    point.mIndices = {0};
    mesh.mPolygons.push_back(point);
    Draw(mesh, cRenderer::RENDERMODE_SOLID, -1);
    ExpectPixel(kInsideX, kInsideY, 255, 0, 0);
}

TEST_F(MeshDrawing, EnvMapDrawsOnlyTexturedObjects) {
    glEnable(GL_TEXTURE_2D);
    Draw(Triangle(cColor(1, 0, 0, 1), -1), cRenderer::RENDERMODE_ENVMAP, mBlueTop);
    EXPECT_TRUE(AllBlack());
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(ClientArraysOff());

    // A texture whose rows are one colour shows that colour wherever the
    // generated coordinates fall.
    static const uint8_t green[3] = {0, 255, 0};
    const int32_t allGreen = TwoRowTexture(green, green);
    Draw(Triangle(cColor(1, 1, 1, 1), allGreen), cRenderer::RENDERMODE_ENVMAP, -1);
    ExpectPixel(kInsideX, kInsideY, 0, 255, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
}

TEST_F(MeshDrawing, WireframeOutlinesInVertexColours) {
    Draw(Triangle(cColor(1, 1, 0, 1), mGreenTop), cRenderer::RENDERMODE_WIREFRAME, -1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    ExpectPixel(kInsideX, kInsideY, 0, 0, 0);
    // The bottom edge lies at NDC y -0.9: rows 67 and 68 from the top.
    const std::vector<uint8_t> rgb = mWindow.ReadRGB();
    int lit = 0;
    for (int y = 66; y <= 69; ++y) {
        const uint8_t* p = &rgb[(size_t(y) * kWidth + kWidth / 2) * 3];
        if (p[0] > 0) {
            ++lit;
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[2], 0);
        }
    }
    EXPECT_GT(lit, 0);
}

TEST_F(MeshDrawing, NormalsDrawLinesAndLeaveBlendingOn) {
    c3DObject mesh = Triangle(cColor(1, 1, 1, 1), -1);
    for (c3DObject::cVertex& vertex : mesh.mVertices) {
        vertex.mNormal = cVector3(1, 0, 0);
    }
    // Move the corner to NDC (-0.5, 0): its normal line ends at -0.4.
    mesh.mVertices[0].mPosition = cVector3(-0.5f, 0.0f, 0.0f);
    glColor3f(1, 1, 1);
    Draw(mesh, cRenderer::RENDERMODE_NORMALS, -1);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
    EXPECT_TRUE(ClientArraysOff());
    const std::vector<uint8_t> rgb = mWindow.ReadRGB();
    int brightest = 0;
    for (int y = 34; y <= 37; ++y) {
        for (int x = 33; x <= 37; ++x) {
            brightest = std::max<int>(brightest, rgb[(size_t(y) * kWidth + x) * 3]);
        }
    }
    EXPECT_GT(brightest, 64);
    glDisable(GL_BLEND);
}

TEST_F(MeshDrawing, ModesOutsideTheRangeDrawNothing) {
    for (int mode : {4, -1, 1000}) {
        SCOPED_TRACE(mode);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        Draw(Triangle(cColor(1, 1, 1, 1), mGreenTop), mode, -1);
        EXPECT_TRUE(ClientArraysOff());
        EXPECT_TRUE(AllBlack());
    }
}
