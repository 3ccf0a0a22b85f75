#include "RenderJob.h"

#include "Frames.h"
#include "Measure.h"
#include "Table.h"

#include "FrameLoop.h"
#include "MusicClock.h"
#include "Player.h"
#include "Resources.h"
#include "Session.h"

#include "GL.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

using tzm::cTextureManager;
using tzm::tSingleton;

namespace {

// Counts immediate-mode primitives and array draws by wrapping epoxy's
// resolved entry points; the demo's code is untouched.
long gBeginCount = 0;
long gArrayDrawCount = 0;
decltype(epoxy_glBegin) gRealBegin = nullptr;
decltype(epoxy_glDrawArrays) gRealDrawArrays = nullptr;
decltype(epoxy_glDrawElements) gRealDrawElements = nullptr;

void GLAPIENTRY CountingBegin(GLenum mode) {
    ++gBeginCount;
    gRealBegin(mode);
}
void GLAPIENTRY CountingDrawArrays(GLenum mode, GLint first, GLsizei count) {
    ++gArrayDrawCount;
    gRealDrawArrays(mode, first, count);
}
void GLAPIENTRY CountingDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    ++gArrayDrawCount;
    gRealDrawElements(mode, count, type, indices);
}

// Epoxy's pointers start at stubs that resolve the driver's function on the
// first call and would call our wrapper again, for ever, if it were already in
// place; so every pointer is resolved with an empty call before the swap.
void StartCountingDraws(bool on) {
    if (on) {
        glBegin(GL_QUADS);
        glEnd();
        glDrawArrays(GL_TRIANGLES, 0, 0);
        glDrawElements(GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, nullptr);
        gRealBegin = epoxy_glBegin;
        gRealDrawArrays = epoxy_glDrawArrays;
        gRealDrawElements = epoxy_glDrawElements;
        epoxy_glBegin = CountingBegin;
        epoxy_glDrawArrays = CountingDrawArrays;
        epoxy_glDrawElements = CountingDrawElements;
    } else {
        epoxy_glBegin = gRealBegin;
        epoxy_glDrawArrays = gRealDrawArrays;
        epoxy_glDrawElements = gRealDrawElements;
    }
}

// The same drawing as a frame of the demo would need at the least: clear,
// then quads over the whole window with a real image, blended, in the pixel
// projection; no tracks, no state changes between quads.
void DrawBareFrame(int width, int height, int texture, int quads) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    tSingleton<cTextureManager>::GetSingleton()->BindTexture(texture);
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    for (int i = 0; i < quads; ++i) {
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(0.0f, h);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(w, h);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(w, 0.0f);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(0.0f, 0.0f);
        glEnd();
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
}

} // namespace

int RunRender(int width, int height, int frames) {
    DemoSession session;
    if (!OpenDemo(&session, width, height)) {
        return 1;
    }
    DemoResources& resources = session.Resources();
    DemoPlayer player(session);
    std::vector<double> rows;
    for (int i = 0; i < frames; ++i) {
        rows.push_back(kEndRow * (i + 0.5) / frames);
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    // Counting pass, which also warms up: the pixels each frame writes (every
    // fragment that passes the depth test), in whole windows; and the same
    // with every layer drawn, as frames were before hidden layers were
    // skipped. The player seeks each frame's row first, so that both passes
    // draw the same rings.
    GLuint query = 0;
    glGenQueries(1, &query);
    auto countWindows = [&](FrameDrawing drawing) {
        double windows = 0.0;
        for (double row : rows) {
            player.Seek(row);
            glBeginQuery(GL_SAMPLES_PASSED, query);
            player.Draw(row, row / kRowsPerSecond, drawing);
            glEndQuery(GL_SAMPLES_PASSED);
            GLuint samples = 0;
            glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
            windows += static_cast<double>(samples) / (static_cast<double>(width) * height);
        }
        return windows / frames;
    };
    const double everyLayerWindows = countWindows(DRAW_EVERYTHING);
    StartCountingDraws(true);
    const double windowsPerFrame = countWindows(DRAW_VISIBLE);
    StartCountingDraws(false);
    glDeleteQueries(1, &query);
    const int bareQuads = std::max(1, static_cast<int>(std::lround(windowsPerFrame)));

    // Demo frames and bare frames take turns, so that a change in the
    // machine's load (it is shared) falls on both alike. glReadPixels waits
    // for the frame, so each wall-clock span holds the whole frame.
    const int texture = resources.images[IMAGE_OVERLAY_FIRST + 13];
    DrawBareFrame(width, height, texture, bareQuads);
    glFinish();
    double demoSec = 0.0;
    double everyLayerSec = 0.0;
    double bareSec = 0.0;
    for (double row : rows) {
        double start = WallSec();
        player.Draw(row, row / kRowsPerSecond);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        demoSec += (WallSec() - start) / frames;
        start = WallSec();
        player.Draw(row, row / kRowsPerSecond, DRAW_EVERYTHING);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        everyLayerSec += (WallSec() - start) / frames;
        start = WallSec();
        DrawBareFrame(width, height, texture, bareQuads);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        bareSec += (WallSec() - start) / frames;
    }

    char head[200];
    std::snprintf(head, sizeof head,
                  "3. Offline rendering at %dx%d, %d rows across the demo, read back as RGB", width,
                  height, frames);
    PrintHead(head);
    char detail[120];
    std::snprintf(detail, sizeof detail, "%.1f glBegin quads, %.1f mesh draws",
                  static_cast<double>(gBeginCount) / frames,
                  static_cast<double>(gArrayDrawCount) / frames);
    PrintRow("pixels written per frame, in windows", Format("%.2f", windowsPerFrame), detail, "",
             "");
    PrintRow("  the same with every layer drawn", Format("%.2f", everyLayerWindows), "", "", "");
    PrintRow("demo frames", Format("%.1f fps", 1.0 / demoSec),
             Format("%.1f ms/frame", demoSec * 1e3), "", "");
    PrintRow("  the same with every layer drawn", Format("%.1f fps", 1.0 / everyLayerSec),
             Format("%.1f ms/frame", everyLayerSec * 1e3), "", "");
    PrintRow(Format("bare loop, %.0f full-window quads", bareQuads),
             Format("%.1f fps", 1.0 / bareSec), Format("%.1f ms/frame", bareSec * 1e3), "", "");
    const double ratio = demoSec / bareSec;
    PrintRow("demo time / bare time", Format("%.2fx", ratio), "", "<= 1.25x",
             Verdict(ratio <= 1.25));
    return 0;
}
