#include "Timeline.h"

#include "GL.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"
#include "Tunnels.h"
#include "track.h"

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

float Value(const DemoResources& r, DemoTrack track, double row) {
    return sync_get_val(r.tracks[track], row);
}

bool IsOn(float value) {
    return WholeNumber(value) > 0;
}

void MeshDepthState() {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void DrawMesh(c3DObject::cRenderObject* object) {
    tSingleton<cRenderer>::GetSingleton()->RenderObject(*object, cRenderer::RENDERMODE_SOLID, -1);
}

// The hat and the wobble box: placed, then spun about Y by degrees.
void DrawSpinningMesh(c3DObject::cRenderObject* object, float x, float y, float z, float degrees) {
    glLoadIdentity();
    glTranslatef(x, y, z);
    glRotatef(degrees, 0.0f, 1.0f, 0.0f);
    DrawMesh(object);
}

void DrawTunnelLayer(const DemoResources& r, double row) {
    const float move = Value(r, TRACK_TUNNEL_MOVE, row);
    const int variation = WholeNumber(Value(r, TRACK_TUNNEL_VARIATION, row));
    const int texture = WholeNumber(Value(r, TRACK_TUNNEL_TEXTURE, row));
    if (texture < 0 || texture >= kTunnelTextureCount) {
        return;
    }
    const int id = r.tunnelTextures[texture];
    switch (variation) {
    case 0:
        Tunnel1(id, move);
        break;
    case 1:
        Tunnel2(id, move);
        break;
    case 2:
        Tunnel3(id, move);
        break;
    default:
        break;
    }
}

void DrawBackgroundLayer(const DemoResources& r, double row, double t) {
    const int mode = WholeNumber(Value(r, TRACK_BGIMAGE_TYPE, row));
    if (mode <= 0) {
        return;
    }
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    tSingleton<cTextureManager>::GetSingleton()->BindTexture(r.blurredBackground);
    // The products are taken in double with the single-precision factors.
    const double slow = static_cast<double>(0.01f);
    const double fast = static_cast<double>(0.1f);
    cRenderer* renderer = tSingleton<cRenderer>::GetSingleton();
    if (mode == 2) {
        const float u = static_cast<float>(slow * t);
        renderer->DrawFullscreenQuad(kOrigin, cVector2(u, 0.0f), cVector2(u, 1.0f));
    } else if (mode == 1) {
        const float u0 = static_cast<float>(fast * t);
        const float u1 = static_cast<float>(fast * t + 0.5);
        renderer->DrawFullscreenQuad(kOrigin, cVector2(u0, 0.0f), cVector2(u1, 1.0f));
    }
}

void DrawHatLayer(const DemoResources& r, double row, double t) {
    const float x = Value(r, TRACK_HAT_X, row);
    const float y = Value(r, TRACK_HAT_Y, row);
    const float z = Value(r, TRACK_HAT_Z, row);
    if (!IsOn(Value(r, TRACK_HAT_VISIBLE, row))) {
        return;
    }
    DrawSpinningMesh(r.hat, x, y, z, static_cast<float>(100.0 * t));
}

void DrawLettersLayer(const DemoResources& r, double row) {
    const float kx = Value(r, TRACK_KOV_K_X, row);
    const float ky = Value(r, TRACK_KOV_K_Y, row);
    const float oy = Value(r, TRACK_KOV_O_Y, row);
    const float vx = Value(r, TRACK_KOV_V_X, row);
    const float vy = Value(r, TRACK_KOV_V_Y, row);
    if (!IsOn(Value(r, TRACK_KOV_VISIBLE, row))) {
        return;
    }
    glLoadIdentity();
    glTranslatef(-1.0f, -0.2f, -2.0f);
    glRotatef(kx, 1.0f, 0.0f, 0.0f);
    glRotatef(ky, 0.0f, 1.0f, 0.0f);
    DrawMesh(r.letterK);

    // The second letter turns about X only.
    glLoadIdentity();
    glTranslatef(0.0f, -0.2f, -2.0f);
    glRotatef(oy, 1.0f, 0.0f, 0.0f);
    DrawMesh(r.letterO);

    glLoadIdentity();
    glTranslatef(1.0f, -0.2f, -2.0f);
    glRotatef(vx, 1.0f, 0.0f, 0.0f);
    glRotatef(vy, 0.0f, 1.0f, 0.0f);
    DrawMesh(r.letterV);
}

void DrawWobbleLayer(DemoResources& r, double row, double t) {
    if (!IsOn(Value(r, TRACK_WOBBLE_VISIBLE, row))) {
        return;
    }
    const float x = Value(r, TRACK_WOBBLE_X, row);
    const float y = Value(r, TRACK_WOBBLE_Y, row);
    const float z = Value(r, TRACK_WOBBLE_Z, row);
    const float p1 = Value(r, TRACK_WOBBLE_PARAM1, row);
    const float p2 = Value(r, TRACK_WOBBLE_PARAM2, row);
    const float w = Value(r, TRACK_WOBBLE_TIME, row);
    DeformWobbleBox(r, p1, p2, w);
    DrawSpinningMesh(r.boxRender, x, y, z, static_cast<float>(40.0 * t));
}

void DrawLogoLayer(const DemoResources& r, double row) {
    const float alpha = Value(r, TRACK_KOVIMAGE_VISIBLE, row);
    if (!(alpha > 0.0f)) {
        return;
    }
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    const cTextureManager::cTexture& logo =
        tSingleton<cTextureManager>::GetSingleton()->GetTexture(r.logo);
    const cVector2 position((1280.0f - logo.mWidth) * 0.5f, (720.0f - logo.mHeight) * 0.5f);
    tSingleton<cRenderer>::GetSingleton()->Post_DrawSprite(r.logo, position, kUnitSize, 0.0f);
}

void DrawOverlayLayer(const DemoResources& r, double row) {
    const int index = WholeNumber(Value(r, TRACK_OVERLAY_INDEX, row));
    const float colour = Value(r, TRACK_OVERLAY_COLOUR, row);
    const float alpha = Value(r, TRACK_OVERLAY_ALPHA, row);
    // The table has 25 pages; an index past it draws nothing.
    if (index < 0 || index >= kOverlayImageCount) {
        return;
    }
    cRenderer* renderer = tSingleton<cRenderer>::GetSingleton();
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    glEnable(GL_TEXTURE_2D);
    glColor4f(colour, colour, colour, alpha);
    if (index >= 5 && index <= 12) {
        textures->BindTexture(r.sepiaBackground);
        renderer->DrawFullscreenQuad(kOrigin, kUprightUv0, kUprightUv1);
    }
    textures->BindTexture(r.overlayImages[index]);
    renderer->DrawFullscreenQuad(kOrigin, kUprightUv0, kUprightUv1);
}

void DrawBuildingsLayer(const DemoResources& r, double row, double t) {
    if (!IsOn(Value(r, TRACK_FGIMAGETYPE, row))) {
        return;
    }
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    tSingleton<cTextureManager>::GetSingleton()->BindTexture(r.buildings);
    tSingleton<cRenderer>::GetSingleton()->DrawFullscreenQuad(
        kOrigin, cVector2(static_cast<float>(0.25 * t), 1.0f),
        cVector2(static_cast<float>(0.25 * t + 1.0), 0.0f));
}

void DrawNoiseLayer(const DemoResources& r, double row, double t) {
    const float strength = Value(r, TRACK_FADE_FG_NOISE, row);
    glUseProgram(r.noiseProgram);
    glUniform1f(glGetUniformLocation(r.noiseProgram, "time"), static_cast<float>(t));
    glUniform1f(glGetUniformLocation(r.noiseProgram, "alpha"), strength);
    tSingleton<cRenderer>::GetSingleton()->DrawFullscreenQuad(kOrigin, kUprightUv0, kUprightUv1);
    glUseProgram(0);
}

void DrawFade(float r, float g, float b, float alpha) {
    glColor4f(r, g, b, alpha);
    glDisable(GL_TEXTURE_2D);
    tSingleton<cRenderer>::GetSingleton()->DrawFullscreenQuad(kOrigin, kUprightUv0, kUprightUv1);
}

void DrawVignetteLayer(const DemoResources& r) {
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    const float width = tSingleton<cTextureManager>::GetSingleton()->GetTexture(r.vignette).mWidth;
    tSingleton<cRenderer>::GetSingleton()->Post_DrawSprite(
        r.vignette, cVector2((1280.0f - width) * 0.5f, 0.0f), kUnitSize, 0.0f);
}

} // namespace

int WholeNumber(float value) {
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483647.0f) {
        return 2147483647;
    }
    if (value <= -2147483648.0f) {
        return -2147483647 - 1;
    }
    return static_cast<int>(value);
}

void DeformWobbleBox(DemoResources& r, float p1, float p2, float w) {
    c3DObject* box = r.box;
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
    box->CalculateNormals();
    delete r.boxRender;
    r.boxRender = box->CreateRenderObject();
}

void DrawDemoFrame(DemoResources& r, double row, double t) {
    DrawTunnelLayer(r, row);
    DrawBackgroundLayer(r, row, t);
    MeshDepthState();
    DrawHatLayer(r, row, t);
    MeshDepthState();
    DrawLettersLayer(r, row);
    DrawWobbleLayer(r, row, t);
    DrawLogoLayer(r, row);
    DrawOverlayLayer(r, row);
    DrawBuildingsLayer(r, row, t);
    DrawNoiseLayer(r, row, t);
    DrawFade(1.0f, 1.0f, 1.0f, Value(r, TRACK_FADE_BG_WHITE, row));
    DrawVignetteLayer(r);
    DrawFade(0.0f, 0.0f, 0.0f, Value(r, TRACK_FADE_FG_BLACK, row));
}
