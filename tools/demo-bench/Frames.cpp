#include "Frames.h"

#include "Measure.h"
#include "Timeline.h"
#include "Tunnels.h"

#include "Color.h"
#include "Renderer.h"
#include "Singleton.h"
#include "track.h"

#include <cstdio>

using tzm::cColor;
using tzm::cRenderer;
using tzm::tSingleton;

bool OpenDemo(DemoSession* session, int width, int height, long* rssBeforeResourcesKb) {
    SessionOptions options;
    options.program = "demo-bench";
    options.window = SESSION_HIDDEN;
    options.width = width;
    options.height = height;
    options.music = false;
    bool memoryRead = true;
    if (rssBeforeResourcesKb) {
        options.onStep = [rssBeforeResourcesKb, &memoryRead](SessionStep step) {
            long peakKb = 0;
            if (step == SESSION_STEP_TARGETS) {
                memoryRead = ReadMemory(rssBeforeResourcesKb, &peakKb);
            }
        };
    }
    if (session->Open(options) != 0) {
        return false;
    }
    if (!memoryRead) {
        std::fprintf(stderr, "demo-bench: cannot read /proc/self/status\n");
        return false;
    }
    return true;
}

void DrawFrame(DemoResources& resources, double row, double t, FrameDrawing drawing) {
    cRenderer* renderer = tSingleton<cRenderer>::GetSingleton();
    cColor black(0.0f, 0.0f, 0.0f, 1.0f);
    renderer->BeginScene();
    renderer->Clear(black);
    DrawDemoFrame(resources, row, t, drawing);
    renderer->EndScene();
}

void WarmUpTunnels(DemoResources& resources, double row) {
    const float move = sync_get_val(resources.tracks[TRACK_TUNNEL_MOVE], row - 1.0);
    for (float& phase : resources.tunnelPhases.tunnelMin) {
        phase = NextTunnelMin(move);
    }
}
