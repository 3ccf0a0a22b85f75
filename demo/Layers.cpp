#include "Layers.h"

#include "GL.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"
#include "Tunnels.h"

#include <algorithm>
#include <cmath>

using tzm::c3DObject;
using tzm::cRenderer;
using tzm::cTextureManager;
using tzm::cVector2;
using tzm::cVector3;
using tzm::tSingleton;

namespace {

const cVector3 kOrigin(0.0f, 0.0f, 0.0f);
// Upright: texture row 0 at the top of the screen.
const cVector2 kUprightUv0(0.0f, 1.0f);
const cVector2 kUprightUv1(1.0f, 0.0f);
const cVector2 kUnitSize(1.0f, 1.0f);
// The wobble box's light: the direction toward a key light at the
// viewer's upper left, in eye space; what every face keeps, so that faces
// turned away still read as solid; and what a face turned straight at the
// light adds.
const float kBoxLight[3] = {-0.45f, 0.55f, 0.70f};
const float kBoxAmbient = 0.4f;
const float kBoxDiffuse = 0.8f;

// --- the state each kind of layer draws with ---

// Fragments at alpha 0 leave the picture as it is under the standard blend
// (and no flat layer writes depth), so the alpha test drops them before the
// blend reads the framebuffer: the clear parts of the pages, the vignette's
// middle. Meshes write depth even where they are clear, so they keep it off.
void DropClearFragments() {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
}

void StandardBlend() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Flat layers (images, fades, noise) are painted over what is there, in
// order. They draw without the depth test: a full-screen quad lies at depth
// 0.5, in front of everything the meshes write (a mesh would have to be within
// twice the near plane of the eye to be nearer), so the test would decide
// nothing. The quad and sprite drawing set the model-view matrix themselves.
// An opaque layer writes its colour as it is: blending at alpha 1 would give
// the same bytes after reading every pixel under it.
void FlatLayerState(bool texturing, LayerDrawing drawing = LAYER_BLENDED) {
    glUseProgram(0);
    DropClearFragments();
    if (drawing == LAYER_OPAQUE) {
        glDisable(GL_BLEND);
    } else {
        StandardBlend();
    }
    glDisable(GL_DEPTH_TEST);
    if (texturing) {
        glEnable(GL_TEXTURE_2D);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
}

// Meshes hide their own far sides and each other through the depth buffer.
// Texturing is set by RenderObject from each object's texture, and each
// mesh loads its own model-view matrix.
void MeshLayerState() {
    glUseProgram(0);
    glDisable(GL_ALPHA_TEST);
    StandardBlend();
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void DrawMesh(const c3DObject::cRenderObject* object) {
    tSingleton<cRenderer>::GetSingleton()->RenderObject(*object, cRenderer::RENDERMODE_SOLID, -1);
}

// The hat and the wobble box: placed, then spun about Y by degrees.
void DrawSpinningMesh(const c3DObject::cRenderObject* object, float x, float y, float z,
                      float degrees) {
    glLoadIdentity();
    glTranslatef(x, y, z);
    glRotatef(degrees, 0.0f, 1.0f, 0.0f);
    DrawMesh(object);
}

// Where the letters stand; each turns about its own origin.
const cVector3 kLetterPlaces[3] = {cVector3(-1.0f, -0.2f, -2.0f), cVector3(0.0f, -0.2f, -2.0f),
                                   cVector3(1.0f, -0.2f, -2.0f)};

// The box spins about Y at 40 degrees a second.
float WobbleDegrees(double t) {
    return static_cast<float>(40.0 * t);
}

// The box's points from its rest shape; its render object is left as it was.
void DeformBoxPoints(c3DObject* box, float p1, float p2, float w) {
    const float a = 7.0f * w;
    const float b = 5.0f * w;
    const size_t count = box->mVertices.size();
    for (size_t i = 0; i < count; ++i) {
        // Always from the rest shape, so the deformation never accumulates.
        box->mVertices[i] = box->mBackupVertices[i];
        cVector3& position = box->mVertices[i].mPosition;
        const double c1 = std::cos(static_cast<double>(position.y * p2 + a));
        const double c2 = std::cos(static_cast<double>(position.x * p1 + b));
        const float s = static_cast<float>(c2 * 0.65 + 2.0 + c1 * 0.65);
        position = position * s;
    }
}

// The box's light for a spin of degrees about Y; false, leaving the colours
// unlit, when the box's own colours are not one for each vertex.
bool BoxLight(const DemoResources& r, float degrees, c3DObject::cVertexLight* light) {
    if (r.boxColours.size() != size_t(r.meshes[MESH_BOX]->mNumVertices) * 4) {
        return false;
    }
    // The box turns about Y, so the light turns the other way into the
    // box's own frame, where its normals are.
    const float radians = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    light->mDirection[0] = c * kBoxLight[0] - s * kBoxLight[2];
    light->mDirection[1] = kBoxLight[1];
    light->mDirection[2] = s * kBoxLight[0] + c * kBoxLight[2];
    light->mAmbient = kBoxAmbient;
    light->mDiffuse = kBoxDiffuse;
    light->mBaseColours = r.boxColours.data();
    return true;
}

void DrawUprightQuad() {
    tSingleton<cRenderer>::GetSingleton()->DrawFullscreenQuad(kOrigin, kUprightUv0, kUprightUv1);
}

} // namespace

// --- layers, in the order of the frame ---

void DrawTunnelLayer(const DemoResources& r, TunnelPhases& phases, int variation, int texture,
                     float move) {
    if (texture < 0 || texture >= kTunnelTextureCount) {
        return;
    }
    // The tunnels set their own state.
    const int id = r.images[IMAGE_TUNNEL_FIRST + texture];
    switch (variation) {
    case 0:
        Tunnel1(phases, id, move);
        break;
    case 1:
        Tunnel2(phases, id, move);
        break;
    case 2:
        Tunnel3(phases, id, move);
        break;
    default:
        break;
    }
}

void AdvanceTunnelLayer(TunnelPhases& phases, int variation, int texture, float move) {
    if (texture < 0 || texture >= kTunnelTextureCount || variation < 0 || variation > 2) {
        return;
    }
    phases.tunnelMin[variation] = NextTunnelMin(move);
}

void DrawBackgroundLayer(const DemoResources& r, int mode, double t, LayerDrawing drawing) {
    if ((mode != 1 && mode != 2) || drawing == LAYER_SKIPPED) {
        return;
    }
    FlatLayerState(true, drawing);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    tSingleton<cTextureManager>::GetSingleton()->BindTexture(r.images[IMAGE_BLURRED_BACKGROUND]);
    // The products are taken in double with the single-precision factors.
    const double slow = static_cast<double>(0.01f);
    const double fast = static_cast<double>(0.1f);
    cRenderer* renderer = tSingleton<cRenderer>::GetSingleton();
    if (mode == 2) {
        const float u = static_cast<float>(slow * t);
        renderer->DrawFullscreenQuad(kOrigin, cVector2(u, 0.0f), cVector2(u, 1.0f));
    } else {
        const float u0 = static_cast<float>(fast * t);
        const float u1 = static_cast<float>(fast * t + 0.5);
        renderer->DrawFullscreenQuad(kOrigin, cVector2(u0, 0.0f), cVector2(u1, 1.0f));
    }
}

void DrawHatLayer(const DemoResources& r, float x, float y, float z, double t) {
    MeshLayerState();
    DrawSpinningMesh(r.meshes[MESH_HAT].get(), x, y, z, static_cast<float>(100.0 * t));
}

void DrawLettersLayer(const DemoResources& r, const LetterAngles& angles) {
    MeshLayerState();
    glLoadIdentity();
    glTranslatef(kLetterPlaces[0].x, kLetterPlaces[0].y, kLetterPlaces[0].z);
    glRotatef(angles.kx, 1.0f, 0.0f, 0.0f);
    glRotatef(angles.ky, 0.0f, 1.0f, 0.0f);
    DrawMesh(r.meshes[MESH_LETTER_K].get());

    // The second letter turns about X only.
    glLoadIdentity();
    glTranslatef(kLetterPlaces[1].x, kLetterPlaces[1].y, kLetterPlaces[1].z);
    glRotatef(angles.oy, 1.0f, 0.0f, 0.0f);
    DrawMesh(r.meshes[MESH_LETTER_O].get());

    glLoadIdentity();
    glTranslatef(kLetterPlaces[2].x, kLetterPlaces[2].y, kLetterPlaces[2].z);
    glRotatef(angles.vx, 1.0f, 0.0f, 0.0f);
    glRotatef(angles.vy, 0.0f, 1.0f, 0.0f);
    DrawMesh(r.meshes[MESH_LETTER_V].get());
}

void DeformWobbleBox(DemoResources& r, float p1, float p2, float w) {
    DeformBoxPoints(r.box.get(), p1, p2, w);
    // Only points move: polygons, colours and texture coordinates stay, so
    // the render object is rewritten in place rather than rebuilt.
    r.box->UpdateRenderObject(*r.meshes[MESH_BOX]);
}

// The placements below turn the meshes exactly as the layers' own matrix
// calls do, so that the pass's bounds hold what they draw.

MeshPoints HatPoints(const DemoResources& r, float x, float y, float z, double t) {
    MeshPoints mesh = {{},
                       r.meshes[MESH_HAT] ? r.meshes[MESH_HAT]->mPositions : nullptr,
                       r.meshes[MESH_HAT] ? r.meshes[MESH_HAT]->mNumVertices : 0};
    const MeshTurn spin = {static_cast<float>(100.0 * t), 0.0f, 1.0f, 0.0f};
    PlaceMesh(x, y, z, &spin, 1, mesh.modelView);
    return mesh;
}

void LetterPoints(const DemoResources& r, const LetterAngles& angles, MeshPoints meshes[3]) {
    const c3DObject::cRenderObject* letters[3] = {r.meshes[MESH_LETTER_K].get(),
                                                  r.meshes[MESH_LETTER_O].get(),
                                                  r.meshes[MESH_LETTER_V].get()};
    const MeshTurn turns[3][2] = {
        {{angles.kx, 1.0f, 0.0f, 0.0f}, {angles.ky, 0.0f, 1.0f, 0.0f}},
        {{angles.oy, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}},
        {{angles.vx, 1.0f, 0.0f, 0.0f}, {angles.vy, 0.0f, 1.0f, 0.0f}},
    };
    const int turnCounts[3] = {2, 1, 2};
    for (int i = 0; i < 3; ++i) {
        const cVector3& place = kLetterPlaces[i];
        meshes[i].points = letters[i] ? letters[i]->mPositions : nullptr;
        meshes[i].count = letters[i] ? letters[i]->mNumVertices : 0;
        PlaceMesh(place.x, place.y, place.z, turns[i], turnCounts[i], meshes[i].modelView);
    }
}

MeshPoints WobblePoints(const DemoResources& r, const WobbleValues& v, double t) {
    MeshPoints mesh = {{},
                       r.meshes[MESH_BOX] ? r.meshes[MESH_BOX]->mPositions : nullptr,
                       r.meshes[MESH_BOX] ? r.meshes[MESH_BOX]->mNumVertices : 0};
    const MeshTurn spin = {WobbleDegrees(t), 0.0f, 1.0f, 0.0f};
    PlaceMesh(v.x, v.y, v.z, &spin, 1, mesh.modelView);
    return mesh;
}

void LightWobbleBox(DemoResources& r, float degrees) {
    c3DObject::cVertexLight light;
    if (BoxLight(r, degrees, &light)) {
        r.meshes[MESH_BOX]->LightVertices(light);
    }
}

namespace {

// A static mesh lit for the turn of modelView (column-major, as PlaceMesh
// gives it; a rotation, no scale): the light turned back by the transpose
// into the mesh's own frame, where its normals are.
void LightTurnedMesh(c3DObject::cRenderObject* object, const std::vector<float>& colours,
                     const float modelView[16]) {
    if (!object || colours.size() != size_t(object->mNumVertices) * 4) {
        return;
    }
    float light[3];
    for (int j = 0; j < 3; ++j) {
        light[j] = modelView[j * 4 + 0] * kBoxLight[0] + modelView[j * 4 + 1] * kBoxLight[1] +
                   modelView[j * 4 + 2] * kBoxLight[2];
    }
    const float* normal = object->mNormals;
    const float* base = colours.data();
    float* colour = object->mColors;
    for (int32_t i = 0; i < object->mNumVertices; ++i, normal += 3, base += 4, colour += 4) {
        const float facing = normal[0] * light[0] + normal[1] * light[1] + normal[2] * light[2];
        const float shade = kBoxAmbient + kBoxDiffuse * (facing > 0.0f ? facing : 0.0f);
        colour[0] = base[0] * shade;
        colour[1] = base[1] * shade;
        colour[2] = base[2] * shade;
    }
}

} // namespace

void LightHat(DemoResources& r, float x, float y, float z, double t) {
    const MeshPoints placed = HatPoints(r, x, y, z, t);
    LightTurnedMesh(r.meshes[MESH_HAT].get(), r.meshColours[MESH_HAT], placed.modelView);
}

void LightLetters(DemoResources& r, const LetterAngles& angles) {
    MeshPoints placed[3];
    LetterPoints(r, angles, placed);
    const int slots[3] = {MESH_LETTER_K, MESH_LETTER_O, MESH_LETTER_V};
    for (int i = 0; i < 3; ++i) {
        LightTurnedMesh(r.meshes[slots[i]].get(), r.meshColours[slots[i]], placed[i].modelView);
    }
}

void ShapeWobbleBox(DemoResources& r, const WobbleValues& v, double t) {
    DeformBoxPoints(r.box.get(), v.param1, v.param2, v.time);
    // Lit as the normals are written, rather than in a second pass over them.
    c3DObject::cVertexLight light;
    const bool lit = BoxLight(r, WobbleDegrees(t), &light);
    r.box->UpdateRenderObject(*r.meshes[MESH_BOX], lit ? &light : nullptr);
}

void DrawWobbleLayer(const DemoResources& r, const WobbleValues& v, double t) {
    MeshLayerState();
    DrawSpinningMesh(r.meshes[MESH_BOX].get(), v.x, v.y, v.z, WobbleDegrees(t));
}

void DrawLogoLayer(const DemoResources& r, float alpha) {
    FlatLayerState(true);
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    const cTextureManager::cTexture& logo =
        tSingleton<cTextureManager>::GetSingleton()->GetTexture(r.images[IMAGE_LOGO]);
    const cVector2 position((1280.0f - logo.mWidth) * 0.5f, (720.0f - logo.mHeight) * 0.5f);
    tSingleton<cRenderer>::GetSingleton()->Post_DrawSprite(r.images[IMAGE_LOGO], position,
                                                           kUnitSize, 0.0f);
}

void DrawOverlayLayer(const DemoResources& r, int index, float colour, float alpha,
                      LayerDrawing backdrop, LayerDrawing page) {
    // The table has 25 pages; an index past it draws nothing.
    if (index < 0 || index >= kOverlayImageCount) {
        return;
    }
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    if (index >= 5 && index <= 12 && backdrop != LAYER_SKIPPED) {
        FlatLayerState(true, backdrop);
        glColor4f(colour, colour, colour, alpha);
        textures->BindTexture(r.images[IMAGE_SEPIA_BACKGROUND]);
        DrawUprightQuad();
    }
    if (page != LAYER_SKIPPED) {
        FlatLayerState(true, page);
        glColor4f(colour, colour, colour, alpha);
        textures->BindTexture(r.images[IMAGE_OVERLAY_FIRST + index]);
        DrawUprightQuad();
    }
}

void DrawBuildingsLayer(const DemoResources& r, double t, LayerDrawing drawing) {
    if (drawing == LAYER_SKIPPED) {
        return;
    }
    FlatLayerState(true, drawing);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    tSingleton<cTextureManager>::GetSingleton()->BindTexture(r.images[IMAGE_BUILDINGS]);
    tSingleton<cRenderer>::GetSingleton()->DrawFullscreenQuad(
        kOrigin, cVector2(static_cast<float>(0.25 * t), 1.0f),
        cVector2(static_cast<float>(0.25 * t + 1.0), 0.0f));
}

void DrawNoiseLayer(const DemoResources& r, float strength, double t) {
    // The program replaces texturing and colour; it carries its strength in
    // the alpha it writes.
    FlatLayerState(false);
    glUseProgram(r.noiseProgram);
    glUniform1f(glGetUniformLocation(r.noiseProgram, "time"), static_cast<float>(t));
    glUniform1f(glGetUniformLocation(r.noiseProgram, "alpha"), strength);
    DrawUprightQuad();
    glUseProgram(0);
}

void DrawFadeLayer(float red, float green, float blue, float alpha, LayerDrawing drawing) {
    if (drawing == LAYER_SKIPPED) {
        return;
    }
    FlatLayerState(false, drawing);
    glColor4f(red, green, blue, alpha);
    DrawUprightQuad();
}

void DrawVignetteLayer(const DemoResources& r) {
    FlatLayerState(true);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    const float width =
        tSingleton<cTextureManager>::GetSingleton()->GetTexture(r.images[IMAGE_VIGNETTE]).mWidth;
    tSingleton<cRenderer>::GetSingleton()->Post_DrawSprite(
        r.images[IMAGE_VIGNETTE], cVector2((1280.0f - width) * 0.5f, 0.0f), kUnitSize, 0.0f);
}
