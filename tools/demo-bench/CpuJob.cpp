#include "CpuJob.h"

#include "Frames.h"
#include "Measure.h"
#include "Table.h"

#include "FrameLoop.h"
#include "MusicClock.h"
#include "Player.h"
#include "Resources.h"
#include "Session.h"
#include "Timeline.h"
#include "Tunnels.h"

#include "3DObject.h"
#include "GL.h"
#include "track.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every layer on at once, which the choreography never does. One step key
// per track, except the moving ones: a linear key from row 0 to row 1000, so
// that the tunnel travels and the wobble box changes shape from frame to frame.
struct LayerKey {
    DemoTrack track;
    float value;
    float valueAtRow1000;
};

const LayerKey kEveryLayerOn[] = {
    {TRACK_FADE_BG_WHITE, 0.1f, 0.1f},
    {TRACK_FADE_FG_BLACK, 0.1f, 0.1f},
    {TRACK_FADE_FG_NOISE, 0.3f, 0.3f},
    {TRACK_TUNNEL_MOVE, 0.0f, 300.0f},
    {TRACK_TUNNEL_VARIATION, 0.0f, 0.0f},
    {TRACK_TUNNEL_TEXTURE, 0.0f, 0.0f},
    {TRACK_HAT_X, 0.0f, 0.0f},
    {TRACK_HAT_Y, -0.1f, -0.1f},
    {TRACK_HAT_Z, -4.0f, -4.0f},
    {TRACK_HAT_VISIBLE, 1.0f, 1.0f},
    {TRACK_KOVIMAGE_VISIBLE, 0.5f, 0.5f},
    {TRACK_KOV_K_X, 0.0f, 360.0f},
    {TRACK_KOV_K_Y, 0.0f, 180.0f},
    {TRACK_KOV_O_Y, 0.0f, 720.0f},
    {TRACK_KOV_V_X, 0.0f, -360.0f},
    {TRACK_KOV_V_Y, 0.0f, -180.0f},
    {TRACK_KOV_VISIBLE, 1.0f, 1.0f},
    {TRACK_WOBBLE_VISIBLE, 1.0f, 1.0f},
    {TRACK_WOBBLE_X, 0.0f, 0.0f},
    {TRACK_WOBBLE_Y, 0.0f, 0.0f},
    {TRACK_WOBBLE_Z, -2.4f, -2.4f},
    {TRACK_WOBBLE_PARAM1, 2.0f, 12.0f},
    {TRACK_WOBBLE_PARAM2, 3.0f, 9.0f},
    {TRACK_WOBBLE_TIME, 0.0f, 24.0f},
    {TRACK_BGIMAGE_TYPE, 1.0f, 1.0f},
    {TRACK_FGIMAGETYPE, 1.0f, 1.0f},
    {TRACK_OVERLAY_INDEX, 9.0f, 9.0f},
    {TRACK_OVERLAY_COLOUR, 1.0f, 1.0f},
    {TRACK_OVERLAY_ALPHA, 0.8f, 0.8f},
    {TRACK_FX_SPLIT, 8.0f, 8.0f},
    {TRACK_FX_BLUR, 0.3f, 0.3f},
    {TRACK_FX_BLUR_ZOOM, 0.05f, 0.05f},
    {TRACK_FX_DISTORT, 0.5f, 0.5f},
};
// A track left out would be keyed as the first track at 0.
static_assert(sizeof kEveryLayerOn / sizeof kEveryLayerOn[0] == TRACK_COUNT,
              "kEveryLayerOn: one key for every track");

// Tracks of the plain sync structures, owned here for the child's lifetime.
struct MemoryTracks {
    sync_track tracks[TRACK_COUNT];
    track_key keys[TRACK_COUNT][2];
};

void BuildEveryLayerOn(MemoryTracks* memory, DemoResources* resources) {
    for (const LayerKey& layer : kEveryLayerOn) {
        const int i = layer.track;
        track_key* keys = memory->keys[i];
        const bool moving = layer.value != layer.valueAtRow1000;
        keys[0] = {0, layer.value, moving ? KEY_LINEAR : KEY_STEP};
        keys[1] = {1000, layer.valueAtRow1000, KEY_STEP};
        memory->tracks[i].name = const_cast<char*>(kTrackNames[i]);
        memory->tracks[i].keys = keys;
        memory->tracks[i].num_keys = moving ? 2 : 1;
        resources->tracks[i] = &memory->tracks[i];
    }
}

void PrintCpuRow(const std::string& what, const std::vector<double>& samplesSec, double targetMs) {
    const double medianMs = Percentile(samplesSec, 0.5) * 1e3;
    const double p95Ms = Percentile(samplesSec, 0.95) * 1e3;
    const bool hasTarget = targetMs > 0.0;
    PrintRow(what, Format("%.4f ms", medianMs), Format("p95 %.4f ms", p95Ms),
             hasTarget ? Format("<= %.1f ms", targetMs) : "",
             hasTarget ? Verdict(medianMs <= targetMs) : "");
}
} // namespace

int RunCpu(int frames) {
    DemoSession session;
    if (!OpenDemo(&session, 1280, 720)) {
        return 1;
    }
    DemoResources& resources = session.Resources();
    const sync_track* runFolderTracks[TRACK_COUNT];
    std::copy(resources.tracks, resources.tracks + TRACK_COUNT, runFolderTracks);
    MemoryTracks memory;
    BuildEveryLayerOn(&memory, &resources);
    DemoPlayer player(session);

    // Frames at 60 fps from row 0: the first ones warm caches and the driver's
    // state, and are not counted.
    const int warmUp = std::min(20, frames);
    std::vector<double> frameSec;
    for (int i = 0; i < warmUp + frames; ++i) {
        const double t = i / 60.0;
        glFinish();
        const double start = ThreadCpuSec();
        player.Draw(t * kRowsPerSecond, t);
        const double spent = ThreadCpuSec() - start;
        // The rasteriser's share stays outside the measured part.
        glFinish();
        if (i >= warmUp) {
            frameSec.push_back(spent);
        }
    }

    // Track evaluation: the run folder's real tracks (many keys each, so the
    // key search is exercised), at rows spread over the demo. One evaluation
    // of 33 tracks is about a clock read long, so each sample times a batch.
    const int batch = 200;
    std::vector<double> trackSec;
    volatile float sink = 0.0f;
    std::copy(runFolderTracks, runFolderTracks + TRACK_COUNT, resources.tracks);
    for (int i = 0; i < frames; ++i) {
        const double row = kEndRow * (i + 0.5) / frames;
        float sum = 0.0f;
        const double start = ThreadCpuSec();
        for (int b = 0; b < batch; ++b) {
            float values[TRACK_COUNT];
            player.TrackValues(row + b * 1e-4, values);
            for (float value : values) {
                sum += value;
            }
        }
        trackSec.push_back((ThreadCpuSec() - start) / batch);
        sink = sink + sum;
    }

    std::vector<double> deformSec;
    for (int i = 0; i < frames; ++i) {
        const float w = 24.0f * i / frames;
        const double start = ThreadCpuSec();
        DeformWobbleBox(resources, 2.0f + w * 0.4f, 3.0f + w * 0.25f, w);
        deformSec.push_back(ThreadCpuSec() - start);
    }

    // The path math of the longest tunnel (Tunnel2: the view shift and 20
    // rings, x and y each), batched like the tracks.
    std::vector<double> pathSec;
    for (int i = 0; i < frames; ++i) {
        const float p = 300.0f * i / frames;
        float sum = 0.0f;
        const double start = ThreadCpuSec();
        for (int b = 0; b < batch; ++b) {
            const float move = p + b * 1e-3f;
            sum += TunnelPathX(move) + TunnelPathY(move);
            for (int ring = 0; ring < 20; ++ring) {
                const float q = move + static_cast<float>(ring);
                sum += TunnelPathX(q) + TunnelPathY(q);
            }
        }
        pathSec.push_back((ThreadCpuSec() - start) / batch);
        sink = sink + sum;
    }

    char head[160];
    std::snprintf(head, sizeof head,
                  "1. CPU time of one frame, every layer on (tunnel 1), 1280x720, %d frames, "
                  "thread CPU clock",
                  frames);
    PrintHead(head);
    PrintCpuRow("frame function (our calls + GL front end)", frameSec, 0.0);
    PrintCpuRow("  track evaluation, 33 real tracks", trackSec, 0.0);
    PrintCpuRow("  DeformWobbleBox (deform, normals, render object)", deformSec, 0.0);
    PrintCpuRow("  tunnel path math (21 points)", pathSec, 0.0);
    std::vector<double> ownSec(frames);
    for (int i = 0; i < frames; ++i) {
        ownSec[i] = trackSec[i] + deformSec[i] + pathSec[i];
    }
    PrintCpuRow("  sum of the pure-CPU parts", ownSec, 0.3);
    return 0;
}

// DeformWobbleBox called calls times on the demo's box, with VmRSS before and
// after: a leak of ours shows here without the driver's memory around it.
// Cheap enough to run under callgrind for an instruction count per call.
int RunDeform(int calls) {
    DemoResources resources;
    // No GL here: the box's clip images are not loaded.
    resources.box =
        tzm::c3DObject::CreateFromLWO2("data/subdivbox.lwo", [](const std::string&) { return -1; });
    if (!resources.box) {
        std::fprintf(stderr, "demo-bench: cannot load mesh data/subdivbox.lwo\n");
        return 1;
    }
    resources.box->BackupVertices();
    resources.meshes[MESH_BOX] = resources.box->CreateRenderObject();
    long startRss = 0, endRss = 0, peakKb = 0;
    DeformWobbleBox(resources, 2.0f, 3.0f, 0.0f);
    ReadMemory(&startRss, &peakKb);
    const double start = ThreadCpuSec();
    for (int i = 0; i < calls; ++i) {
        const float w = 24.0f * i / calls;
        DeformWobbleBox(resources, 2.0f + w * 0.4f, 3.0f + w * 0.25f, w);
    }
    const double spent = ThreadCpuSec() - start;
    ReadMemory(&endRss, &peakKb);
    char head[160];
    std::snprintf(head, sizeof head, "DeformWobbleBox alone, %zu vertices, %d calls, no GL",
                  resources.box->mVertices.size(), calls);
    PrintHead(head);
    PrintRow("mean CPU time per call", Format("%.4f ms", spent / calls * 1e3), "", "", "");
    PrintRow("VmRSS growth over the calls", Format("%.2f MB", (endRss - startRss) / 1024.0), "", "",
             "");
    return 0;
}
