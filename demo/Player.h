#pragma once
// The player: the frame part of a run, between the session's start-up and its
// teardown. It owns what one frame carries to the next (the tunnels' ring
// phases), turns positions into rows and back by the one formula
// (MusicClock.h), seeks the music and the picture together, and draws,
// presents and skips frames. Every host goes through it: the demo's main,
// the edit mode, the browser entry, demo-render, demo-bench and editbench
// supply only a clock and a place for the pixels.
//
// Frames draw into whatever framebuffer is bound: the window, or the capture
// targets of a hidden session, where the mesh layers are multisampled when
// the session was opened with samples.
//
// It does NOT open or close anything: the session it is given must be open
// for as long as the player is used. Main thread only, GL context current.
#include "FrameLoop.h"
#include "MusicClock.h"
#include "Session.h"
#include "Timeline.h"
#include "Tunnels.h"

#include <functional>

class DemoPlayer {
  public:
    // One frame's step at 60 frames a second, in rows: what a seek warms the
    // tunnels up from unless told otherwise.
    static constexpr double kStepRows60 = kRowsPerSecond / 60.0;

    explicit DemoPlayer(DemoSession& session);
    DemoPlayer(const DemoPlayer&) = delete;
    DemoPlayer& operator=(const DemoPlayer&) = delete;

    // The music's row now; without music playing, the row of the last Seek.
    double Row() const;
    // Where a run ends: row 3061, or the music's last row when the music is
    // shorter (its row stops there for good).
    double EndRow() const;

    // Moves the picture to row, and the music when it plays (to the first
    // PCM frame at or after the row, heard from the output's next mix): the
    // next frame drawn at row is the frame a straight run drawing every
    // stepRows draws there. The audio::Result of the music's seek (0 without
    // music).
    int Seek(double row, double stepRows = kStepRows60);
    // The picture's part of Seek alone: for a frame that does not follow on
    // from the last one drawn (a still, a paused frame).
    void Jump(double row, double stepRows = kStepRows60);

    // The frame at row with frame time t (seconds) into the bound
    // framebuffer: begin, clear to black, the layers, end.
    void Draw(double row, double t, FrameDrawing drawing = DRAW_VISIBLE);
    // Shows the frame drawn (the window's buffers swap).
    void Present();
    // Moves the frame-to-frame state on exactly as drawing the frame at row
    // would, without drawing.
    void Skip(double row);

    // The frame loop's hooks for playing on from the music's position: the
    // window's quit poll, the audio, the row from the music clock, frames
    // drawn at the host's frame time and presented (following a resized
    // window when followWindow), and the host's wait for a turn without a
    // new row. The player must outlive the hooks.
    FrameLoopHooks LoopHooks(std::function<double()> frameTime, bool followWindow,
                             std::function<void()> wait);

    // The value of every track at row, in the order of DemoTracks.h: what
    // the edit mode's panel shows and the benchmark times.
    void TrackValues(double row, float values[TRACK_COUNT]) const;

    const TunnelPhases& Phases() const { return mPhases; }
    DemoSession& Session() { return mSession; }

  private:
    // The multisampled pass of a hidden session with samples: the pixels the
    // meshes can reach, copied in and resolved back by the renderer.
    class cMeshPass : public MeshPass {
      public:
        void Begin(const MeshPoints* meshes, int count) override;
        void End() override;
        DemoSession* session = nullptr;
    };

    DemoSession& mSession;
    TunnelPhases mPhases;
    cMeshPass mMeshPass;
    // The row of the last Seek, read while no music plays.
    double mSoughtRow = 0.0;
};
