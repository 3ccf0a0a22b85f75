#include "Tunnels.h"

#include "GL.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <cmath>

using tzm::cRenderer;
using tzm::cTextureManager;
using tzm::tSingleton;

namespace {

// Each quotient in single precision, each sine and cosine in double, summed
// in double in this order, then rounded to float.
float PathA(float u) {
    const double a =
        std::cos(static_cast<double>(u / 5.0f)) + std::cos(static_cast<double>(u / 20.0f)) +
        std::sin(static_cast<double>(u / 15.0f)) + std::sin(static_cast<double>(u / 7.0f));
    return static_cast<float>(a);
}

float PathB(float u) {
    const double b =
        std::cos(static_cast<double>(u / 20.0f)) * 4.0 + std::sin(static_cast<double>(u / 12.0f)) +
        std::cos(static_cast<double>(u / 5.0f)) + std::sin(static_cast<double>(u / 25.0f));
    return static_cast<float>(b);
}

struct Variant {
    float kx, ky; // view shift factors
    float rx, ry; // ring offset factors
    float sweep;  // rings per sweep
    float spin;   // degrees per unit of q
};

const Variant kVariants[3] = {
    {-3.0f, -2.0f, 3.0f, 2.0f, 10.0f, 100.0f},
    {-3.0f, -2.0f, 3.0f, 2.0f, 20.0f, 100.0f},
    {-2.0f, -4.0f, 2.0f, 4.0f, 10.0f, 50.0f},
};

// A ring this close covers the whole screen, nearly opaque and nearly black,
// and it vanishes at once when it passes the viewer: a dark veil that blinks
// once per ring. Rings fade out between these depths instead, and nearer
// ones are not drawn at all; farther rings keep their full colour.
const float kFadeNear = 0.5f;
const float kFadeFar = 2.0f;

float NearFade(float z) {
    const float f = std::fmin(std::fmax((z - kFadeNear) / (kFadeFar - kFadeNear), 0.0f), 1.0f);
    return f * f * (3.0f - 2.0f * f);
}

// GL clamps a colour's alpha to 1 before blending; clamping first keeps an
// alpha above 1 from outlasting the fade.
void SetColour(float r, float g, float b, float a, float fade) {
    glColor4f(r, g, b, std::fmin(a, 1.0f) * fade);
}

void DrawRing1(const cTextureManager* textures, int texture, float z, float fade) {
    const float s = 10.0f / (z + 1.0f);
    SetColour(z * 0.125f, z / 5.0f, z * 0.25f, 10.0f / (z + 5.0f), fade);
    DrawQuad(s);
    textures->BindTexture(texture);
    SetColour(z * 0.125f, z * 0.125f, z / 6.0f, s, fade);
    DrawQuad(s * 0.25f);
}

void DrawRing2(float z, float fade) {
    SetColour(z / 5.0f, z / 7.0f, z / 12.0f, 13.0f / (z + 15.0f), fade);
    DrawQuad(20.0f / (z + 1.0f));
}

void DrawRing3(float z, float fade) {
    const float s = 10.0f / (z + 1.0f);
    SetColour(z / 5.0f, z * 0.5f, z, 3.0f / (z + 1.0f), fade);
    DrawQuad(s);
    DrawQuad(s * 0.5f);
    DrawQuad(s * 0.25f);
}

void DrawTunnel(float& tunnelMin, int variant, int texture, float p) {
    cRenderer* renderer = tSingleton<cRenderer>::GetSingleton();
    const cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    const Variant& v = kVariants[variant];

    glUseProgram(0);
    renderer->Reset();
    // With the depth test passing always and writing nothing, drawing order
    // alone decides what covers what.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Fragments at alpha 0 leave the picture as it is under this blending;
    // the alpha test drops them before the blend reads the framebuffer.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    textures->BindTexture(texture);
    // The textures' clear border makes each square's outline a smooth
    // alpha ramp under the linear filter; clamped, the filter at the edge
    // takes no texel from the opposite side. Set here, not at load, so a
    // texture loaded again keeps it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    glTranslatef(PathA(p) * v.kx, PathB(p) * v.ky, 0.0f);

    // Far to near: with the depth test passing always, order alone decides
    // what covers what. Far from the origin (|tunnel_min| above 2^24, from
    // an extreme track value) z - 1 no longer changes z, so the ring count
    // is bounded as well; it never binds in the normal range.
    const int maxRings = static_cast<int>(v.sweep) + 1;
    int rings = 0;
    for (float z = tunnelMin + v.sweep; z > tunnelMin && rings < maxRings; z = z - 1.0f, ++rings) {
        if (z <= kFadeNear) {
            continue;
        }
        const float fade = NearFade(z);
        glPushMatrix();
        const float q = z + p;
        glTranslatef(PathA(q) * v.rx, PathB(q) * v.ry, -z);
        glRotatef(q * v.spin, 0.0f, 0.0f, 1.0f);
        textures->BindTexture(texture);
        switch (variant) {
        case 0:
            DrawRing1(textures, texture, z, fade);
            break;
        case 1:
            DrawRing2(z, fade);
            break;
        default:
            DrawRing3(z, fade);
            break;
        }
        glPopMatrix();
    }

    tunnelMin = NextTunnelMin(p);
}

} // namespace

void DrawQuad(float s) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-s, -s, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(s, -s, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(s, s, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-s, s, 0.0f);
    glEnd();
}

float NextTunnelMin(float p) {
    if (!(p > 1.0f)) {
        return -p;
    }
    // Adding 1.0f to -p until it is no longer below -1 ends at -p + k, k the
    // larger of 1 and ceil(p - 1); every such addition is exact, so the direct
    // sum is the same value. Above 2^24 the additions would stop changing the
    // float and the loop would never end; the direct sum still gives -1 or 0.
    const double k = std::fmax(1.0, std::ceil(static_cast<double>(p) - 1.0));
    return static_cast<float>(-static_cast<double>(p) + k);
}

float TunnelPathX(float u) {
    return PathA(u);
}
float TunnelPathY(float u) {
    return PathB(u);
}

void Tunnel1(TunnelPhases& phases, int texture, float p) {
    DrawTunnel(phases.tunnelMin[0], 0, texture, p);
}
void Tunnel2(TunnelPhases& phases, int texture, float p) {
    DrawTunnel(phases.tunnelMin[1], 1, texture, p);
}
void Tunnel3(TunnelPhases& phases, int texture, float p) {
    DrawTunnel(phases.tunnelMin[2], 2, texture, p);
}
