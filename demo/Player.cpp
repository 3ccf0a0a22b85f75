/*
 * Routes every frame through the session. Rows come from the music channel when there is one and
 * from the last seek otherwise; seeks warm the tunnel phases before moving the music, and drawing
 * wraps the layers between the renderer's begin and end of scene. LoopHooks bundles these calls as
 * lambdas over this player and the session's renderer and audio system, and cMeshPass narrows the
 * multisampled pass to the meshes' screen box.
 */
#include "Player.h"

#include "AudioStream.h"
#include "GL.h"
#include "Renderer.h"
#include "track.h"

#include <algorithm>
#include <cassert>

DemoPlayer::DemoPlayer(DemoSession& session) : mSession(session) {
    assert(session.IsOpen() && "DemoPlayer: the session must be open.");
    mMeshPass.session = &session;
}

double DemoPlayer::Row() const {
    audio::Channel* channel = mSession.MusicChannel();
    return channel ? fmod_get_row(channel) : mSoughtRow;
}

double DemoPlayer::EndRow() const {
    audio::Sound* sound = mSession.MusicSound();
    return sound ? std::min(kEndRow, MusicEndRow(sound)) : kEndRow;
}

int DemoPlayer::Seek(double row, double stepRows) {
    mSoughtRow = row;
    Jump(row, stepRows);
    audio::Channel* channel = mSession.MusicChannel();
    // Without a music channel the seek moves only the picture and reports 0.
    return channel ? SeekMusicToRow(channel, row) : 0;
}

void DemoPlayer::Jump(double row, double stepRows) {
    // Warming starts one step before the row, floored at row 0, so a seek near the start warms
    // from the beginning.
    WarmUpTunnels(mSession.Resources(), mPhases, std::max(0.0, row - stepRows));
}

void DemoPlayer::Draw(double row, double t, FrameDrawing drawing) {
    tzm::cRenderer* renderer = mSession.Renderer();
    tzm::cColor black(0.0f, 0.0f, 0.0f, 1.0f);
    renderer->BeginScene();
    renderer->Clear(black);
    // Only a renderer with a multisampled pass gets the mesh pass; otherwise DrawDemoFrame
    // receives null.
    MeshPass* pass = renderer->HasMultisampledPass() ? &mMeshPass : nullptr;
    DrawDemoFrame(mSession.Resources(), mPhases, row, t, drawing, pass);
    renderer->EndScene();
}

void DemoPlayer::Present() {
    mSession.Renderer()->Present();
}

void DemoPlayer::Skip(double row) {
    SkipDemoFrame(mSession.Resources(), mPhases, row);
}

FrameLoopHooks DemoPlayer::LoopHooks(std::function<double()> frameTime, bool followWindow,
                                     std::function<void()> wait) {
    tzm::cRenderer* renderer = mSession.Renderer();
    audio::System* system = mSession.AudioSystem();
    FrameLoopHooks hooks;
    hooks.keepRunning = [renderer] { return renderer->Update(); };
    hooks.updateAudio = [system] {
        if (system) {
            system->update();
        }
    };
    hooks.readRow = [this] { return Row(); };
    hooks.readTime = std::move(frameTime);
    hooks.drawFrame = [this, renderer, followWindow](double row, double t) {
        // A window may have been resized since the last frame; full screen
        // keeps its size.
        if (followWindow) {
            renderer->FollowFramebufferSize();
        }
        Draw(row, t);
        Present();
    };
    hooks.wait = std::move(wait);
    // The end row is read once, at this call, not on each turn of the loop.
    hooks.endRow = EndRow();
    return hooks;
}

void DemoPlayer::TrackValues(double row, float values[TRACK_COUNT]) const {
    const DemoResources& resources = mSession.Resources();
    for (int i = 0; i < TRACK_COUNT; ++i) {
        values[i] = sync_get_val(resources.tracks[i], row);
    }
}

// --- the multisampled mesh pass ---

// The rectangle is the screen box of every point the frame's meshes draw,
// two pixels wider: the rasteriser snaps vertices to a fraction of a pixel,
// and a multisampled edge touches the pixels its samples fall in.
void DemoPlayer::cMeshPass::Begin(const MeshPoints* meshes, int count) {
    const int width = session->Width();
    const int height = session->Height();
    GLint viewport[4] = {0, 0, width, height};
    // The session's size is only the fallback; the GL's current viewport replaces it.
    glGetIntegerv(GL_VIEWPORT, viewport);
    PixelRect rect = {0, 0, width, height};
    // Null meshes or the whole-frame option keep the full session rectangle.
    if (meshes && !session->Options().wholeFrameMeshPass) {
        GLfloat projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        rect = PointsOnScreen(projection, viewport, meshes, count, 2);
    }
    session->Renderer()->BeginMultisampledPass(rect.x, rect.y, rect.width, rect.height);
}

void DemoPlayer::cMeshPass::End() {
    session->Renderer()->EndMultisampledPass();
}
