#pragma once
// The edit mode: the demo in a window, its tracks compiled in memory from the
// text source, every saved change to the source or to a file under data/
// reloaded and drawn in the next frame, and transport keys that pause, seek
// and loop the music with the picture following.
//
// Frame time is the music time (row / 23.2 s), as demo-render has it, so a
// paused frame is demo-render's frame at that row: the picture then stands
// still while the HUD and reloads go on being drawn.
//
// Every transport action, every other key and every reload prints one status
// line on standard output (FormatStatusLine), flushed as soon as the frame
// that shows it has been presented (in the same turn); nothing else goes to
// standard output (the session sends the engine's messages to standard
// error). Errors of the source go to standard error as FILE:LINE: message
// (at most tracktext::kMaxReportedErrors, then a count), and the first on
// the HUD; names and paths are shown through platform::Printable.
//
// The timeline strip at the window's bottom (TimelineStrip.h) shows the
// music's waveform, the grid, the markers, the loop and the playhead, and
// takes the mouse (StripMouse.h); the keys and the strip seek to the grid
// (BeatGrid.h). Below speed 1 the picture runs from a clock of its own and
// the music is held (PictureClock.h); P draws the picture smaller and scales
// it up (PreviewTarget.h); C captures a range with demo-render in the
// background (EditCapture.h).
//
// Main thread only; one edit mode at a time (it holds the demo session).
// It does NOT read binary track files, or end at the end of the music: the
// maker may seek back.
#include "EditLayout.h"
#include "EditorLayout.h"
#include "KeyEditor.h"
#include "Options.h"
#include "PictureClock.h"
#include "Player.h"
#include "Renderer.h"
#include "Session.h"
#include "StripMouse.h"
#include "TrackText.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class EditCapture;
class HudText;
class SourceFile;
class PreviewTarget;
class TimelineStrip;
class WaveformLoader;
namespace platform {
class FileWatcher;
}

struct EditModeOptions {
    std::string tracksPath = "tracks/demo.tracks";
    double startRow = 0.0;
    // Start paused at startRow, so that nothing moves before the first edit.
    bool paused = false;
    int width = 1280;
    int height = 720;
    // A hidden window and the silent output, for the benchmark.
    bool hidden = false;
    bool silentAudio = false;
};

class EditMode {
  public:
    EditMode();
    ~EditMode();
    EditMode(const EditMode&) = delete;
    EditMode& operator=(const EditMode&) = delete;

    // Compiles the source, opens the session, starts the music at the start
    // row and watches the files. 0, or the exit status after its line(s).
    int Open(const EditModeOptions& options);
    // One turn of the loop: window events and keys, settled file changes,
    // the audio, and a frame when the row moved or anything changed. False
    // once Escape was pressed or the window was closed.
    bool Turn();
    int Close();

    // The pieces of a turn, public for the benchmark.
    // Reloads the track source; prints the status line (and the errors).
    bool ReloadTracks();
    // Reloads one file under data/ ("data/..."), prints the status line when
    // the demo uses it. False when it failed (the old one stays).
    bool ReloadAsset(const std::string& path);
    // Moves the music and the picture to row (clamped to the music).
    void Seek(double row);
    // Draws and presents one frame at the music's row now.
    void DrawNow();
    // Presses a key as the window would (GLFW key and mods), for the benchmark.
    void PressKey(int key, int mods) { HandleKey(key, mods, false); }
    KeyEditor& Editor() { return mKeyEditor; }
    // The music row now.
    double Row() const;
    // The row of the last frame drawn.
    double DrawnRow() const { return mDrawnRow; }
    DemoSession& Session() { return mSession; }
    // One mouse event, as Turn takes them from the window.
    void HandleMouse(const tzm::cRenderer::cMouseEvent& event);
    // Where the strip and the picture are in the window now.
    EditLayout Layout() const;
    // The waveform's loader (its figures), and whether the strip has the peaks.
    const WaveformLoader& Waveform() const { return *mWaveform; }
    bool StripHasWaveform() const { return mStripHasPeaks; }
    // Draws the strip alone into the window, as DrawNow does (the benchmark).
    void DrawStrip(double row);

  private:
    void HandleKey(int key, int mods, bool repeat);
    // The key editor's and undo's part of HandleKey: true when the key was theirs.
    bool HandleEditKey(int key, int mods, bool repeat);
    KeyEditor::Context EditorContext() const;
    void ApplyEditorAction(const KeyEditor::Action& action);
    // Writes text as the new source (or the undo/redo's text, already
    // written) and shows it: compiled from memory, no second read.
    void WriteSource(const std::string& text, const std::string& note);
    void UndoOrRedo(bool redo);
    // Compiles the source text held and swaps it in; note is the status.
    bool ShowSource(const std::string& note);
    // The file watcher reported the source.
    void SourceChanged();
    void SetError(const std::string& path, const std::string& line);
    bool HandleTimelineKey(int key, int mods, double row);
    void ApplyStripAction(const StripAction& action);
    void SetSpeed(double speed);
    // The music plays only while the mode plays at speed 1, or for a scrub's
    // grain.
    void HoldMusic();
    void StartCapture();
    void PollTimeline();
    void SetPaused(bool paused);
    void ToggleLoop();
    void Status(const std::string& note);
    void ReloadEverything();

    EditModeOptions mOptions;
    DemoSession mSession;
    // Made once the session is open; gone before it closes.
    std::unique_ptr<DemoPlayer> mPlayer;
    std::unique_ptr<platform::FileWatcher> mWatcher;
    std::unique_ptr<HudText> mHud;
    std::unique_ptr<SourceFile> mSource;
    KeyEditor mKeyEditor;
    // Lines of the names the demo does not read, for the HUD.
    std::vector<std::string> mWarnings;
    // The error each broken file stands with, by path, until it loads again:
    // one of them stays on screen even with the HUD off.
    std::map<std::string, std::string> mErrors;
    bool mQuit = false;
    std::vector<tracktext::Marker> mMarkers;
    double mEndRow = 0.0;

    // Reload everything: one status line for the lot.
    bool mBatch = false;
    bool mPaused = false;
    bool mDirty = true;
    // The tunnels' ring phase is warmed up for the next frame, as demo-render
    // does, whenever that frame does not follow on from the last one.
    bool mJumped = true;
    double mDrawnRow = -1.0;

    bool mLooping = false;
    double mLoopStart = 0.0;
    double mLoopEnd = 0.0;
    // The range set with [ and ]; -1 when not set.
    double mRangeStart = -1.0;
    double mRangeEnd = -1.0;

    bool mShowHud = true;
    bool mShowPanel = false;
    std::vector<std::string> mPendingStatus;
    std::string mReloadStatus;
    bool mReloadFailed = false;

    // --- the timeline ---
    std::unique_ptr<WaveformLoader> mWaveform;
    std::unique_ptr<TimelineStrip> mStrip;
    std::unique_ptr<PreviewTarget> mPreview;
    std::unique_ptr<EditCapture> mCapture;
    bool mStripHasPeaks = false;
    StripMouse mMouse;
    PictureClock mPictureClock;
    double mSpeed = 1.0;
    int mPreviewDivisor = 1;
    bool mScrubbing = false;
    double mScrubRow = 0.0;
    double mGrainEndSec = 0.0;
    bool mMusicHeld = false;
    long mCaptureFramesShown = -1;
    double mOpenedSec = 0.0;

    double mLastPresentSec = 0.0;
    double mFramesPerSecond = 0.0;
    double mFrameTimeMs = 0.0;
};

// The edit mode from the command line: runs it until Escape. The exit status.
int RunEditMode(const PlayerOptions& options);
