#include "EditMode.h"

#include "BeatGrid.h"
#include "EditCapture.h"
#include "FrameLoop.h"
#include "HudText.h"
#include "IndexTracks.h"
#include "MusicClock.h"
#include "PreviewTarget.h"
#include "SourceEdit.h"
#include "SourceFile.h"
#include "StatusText.h"
#include "TimelineStrip.h"
#include "TrackSource.h"
#include "Waveform.h"

#include "AudioStream.h"
#include "FileWatcher.h"
#include "GL.h"
#include "Printable.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"
#include "TrackNames.h"
#include "track.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

const char* const kDataFolder = "data";

// Lines naming a file or quoting one: room for a path and a message around it.
const size_t kMaxErrorLineBytes = platform::kMaxPrintedPathBytes + 256;

// Every line about a file reaches standard error through here: paths and file
// contents may hold terminal escapes, and the parser's lines are already
// printable, so this changes nothing else.
void PrintError(const std::string& line) {
    std::fprintf(stderr, "%s\n", platform::Printable(line, kMaxErrorLineBytes).c_str());
}

bool IsFolder(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Says once, on standard error, which paths are not watched and what that
// means for the maker; a later failure (a folder made while the limit is
// used up) gets its own line.
void ReportUnwatched(platform::FileWatcher& watcher) {
    const std::vector<platform::FileWatcher::Failure> failures = watcher.TakeFailures();
    if (failures.empty()) {
        return;
    }
    std::fprintf(stderr, "demo: %s; saves there will not be seen, R still reloads\n",
                 platform::DescribeFailures(failures).c_str());
    std::fflush(stderr);
}

} // namespace

EditMode::EditMode() = default;

EditMode::~EditMode() {
    Close();
}

int EditMode::Open(const EditModeOptions& options) {
    mOptions = options;

    // Images, meshes and shaders come from ./data, not from a run folder:
    // the maker edits the files in front of them.
    if (!IsFolder(kDataFolder)) {
        std::fprintf(stderr, "demo: --edit needs data/ in the working folder (start it from the "
                             "repository root)\n");
        return 1;
    }
    // Off the main thread, from the start: the decode runs beside the
    // session's start-up, and the first frame never waits for it.
    mWaveform.reset(new WaveformLoader());
    mWaveform->Start(music_url, WaveformCachePath(music_url));
    TrackSource source;
    std::vector<std::string> errors;
    if (!LoadTrackSource(mOptions.tracksPath, &source, &errors)) {
        for (const std::string& error : errors) {
            PrintError(error);
        }
        return 1;
    }
    mMarkers = source.markers;
    mSource.reset(new SourceFile(mOptions.tracksPath));
    std::string readError;
    mSource->Refresh(&readError);
    SessionOptions session;
    session.program = "demo";
    session.window = mOptions.hidden ? SESSION_HIDDEN : SESSION_WINDOWED;
    session.width = mOptions.width;
    session.height = mOptions.height;
    session.silentAudio = mOptions.silentAudio;
    session.messages = stderr;
    session.trackDevice = CreateTrackSourceDevice(source);
    if (!session.trackDevice) {
        PrintError("demo: out of memory for the tracks of " + mOptions.tracksPath);
        return 1;
    }
    int status = mSession.Open(session);
    if (status == 0) {
        status = mSession.StartMusic();
    }
    if (status != 0) {
        return status;
    }
    mPlayer.reset(new DemoPlayer(mSession));
    mEndRow = mPlayer->EndRow();

    mHud.reset(new HudText());
    mStrip.reset(new TimelineStrip());
    mPreview.reset(new PreviewTarget());
    mCapture.reset(new EditCapture());
    mWatcher.reset(new platform::FileWatcher());
    std::string error;
    // Without a watch the mode still plays; R reloads by hand. Both are
    // tried, so that every path that cannot be watched is named.
    mWatcher->WatchFile(mOptions.tracksPath, &error);
    mWatcher->WatchTree(kDataFolder, &error);
    ReportUnwatched(*mWatcher);
    mOpenedSec = glfwGetTime();
    if (mOptions.startRow > 0.0) {
        Seek(mOptions.startRow);
    }
    if (mOptions.paused) {
        SetPaused(true);
    }
    mSession.Renderer()->SetEscapeQuits(false);
    mLastPresentSec = glfwGetTime();
    ShowSource("");
    Status("edit " + mOptions.tracksPath);
    return 0;
}

int EditMode::Close() {
    mWatcher.reset();
    // A capture still running is stopped; its temporary file goes with it.
    mCapture.reset();
    mWaveform.reset();
    // Its GL objects go before the context.
    mPreview.reset();
    mStrip.reset();
    // The font's texture goes with the context.
    mHud.reset();
    mPlayer.reset();
    return mSession.Close();
}

double EditMode::Row() const {
    if (mScrubbing) {
        return mScrubRow;
    }
    if (mSpeed < 1.0) {
        return mPictureClock.Row(glfwGetTime());
    }
    return mPlayer->Row();
}

void EditMode::Status(const std::string& note) {
    if (mBatch) {
        return;
    }
    // Printed once the frame that shows it is on screen, so that a reader
    // of the line (a test taking a screenshot) sees what it says.
    mPendingStatus.push_back(FormatStatusLine(Row(), mPaused, note));
    mDirty = true;
}

// --- the turn ---

bool EditMode::Turn() {
    tzm::cRenderer* renderer = mSession.Renderer();
    if (!renderer->Update()) {
        return false;
    }
    for (const tzm::cRenderer::cKeyPress& press : renderer->TakeKeyPresses()) {
        HandleKey(press.key, press.mods, press.repeat);
    }
    if (mQuit) {
        return false;
    }
    for (const tzm::cRenderer::cMouseEvent& event : renderer->TakeMouseEvents()) {
        HandleMouse(event);
    }
    PollTimeline();
    if (mWatcher) {
        for (const std::string& path : mWatcher->Poll()) {
            if (path == mOptions.tracksPath) {
                SourceChanged();
            } else if (StartsWith(path, std::string(kDataFolder) + "/")) {
                ReloadAsset(path);
            }
        }
        // A folder deleted and made again is watched again; its files are
        // reported (and reloaded) once they settle.
        for (const std::string& folder : mWatcher->TakeFoldersBack()) {
            Status("watching " + folder + " again");
        }
        ReportUnwatched(*mWatcher);
    }
    // A resized window (or full screen) is redrawn even while paused.
    if (renderer->FollowFramebufferSize()) {
        mDirty = true;
    }
    mSession.AudioSystem()->update();

    double row = Row();
    if (mLooping && !mPaused && !mScrubbing && row >= mLoopEnd) {
        Seek(mLoopStart);
        Status("loop");
        row = Row();
    }
    if (row != mDrawnRow || mDirty) {
        DrawNow();
    } else {
        // A row lasts 43 ms; a short sleep keeps a core free without
        // missing one.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

void EditMode::DrawNow() {
    tzm::cRenderer* renderer = mSession.Renderer();
    const double startSec = glfwGetTime();
    const double row = Row();
    // The HUD leaves its own projection, viewport and depth state; the
    // demo's fixed state comes back before the layers draw.
    renderer->FollowFramebufferSize();
    renderer->InitGL();
    glEnable(GL_BLEND);
    DemoResources& resources = mSession.Resources();
    const int width = renderer->GetFramebufferWidth();
    const int height = renderer->GetFramebufferHeight();
    const EditLayout layout = Layout();
    const tzm::cRenderer::cViewport picture = ToGlViewport(layout.picture, height);
    // The picture above the strip, or drawn small and scaled up into it.
    const bool small = mPreviewDivisor > 1 &&
                       mPreview->Begin(*renderer, std::max(1, picture.width / mPreviewDivisor),
                                       std::max(1, picture.height / mPreviewDivisor));
    if (!small) {
        renderer->SetDrawingRect(picture);
    }
    // A frame that does not follow on from the last one is drawn as
    // demo-render draws a still.
    if (mPaused || mJumped) {
        mPlayer->Jump(row);
    }
    mPlayer->Draw(row, row / kRowsPerSecond);
    if (small) {
        mPreview->End(picture);
    }

    if (mKeyEditor.IsOpen()) {
        const EditorRect editor = {layout.editor.x, layout.editor.y, layout.editor.width,
                                   layout.editor.height};
        mKeyEditor.Draw(*mHud, editor, row, width, height);
    }
    const float scale = std::max(0.5f, static_cast<float>(height) / 720.0f * 0.75f);
    if (mShowHud && mHud->Ok()) {
        HudState state;
        state.row = row;
        state.paused = mPaused;
        state.framesPerSecond = mFramesPerSecond;
        state.frameTimeMs = mFrameTimeMs;
        state.looping = mLooping;
        state.loopStartRow = mLoopStart;
        state.loopEndRow = mLoopEnd;
        state.reloadStatus = mReloadStatus;
        state.reloadFailed = mReloadFailed;
        state.speed = SpeedName(mSpeed);
        state.preview = PreviewName(mPreviewDivisor);
        if (mCapture->Running()) {
            state.capture = "capture " + mCapture->Output() + ": frame " +
                            std::to_string(mCapture->FramesDone()) + "/" +
                            std::to_string(mCapture->FramesTotal());
        }
        const int margin = static_cast<int>(12.0f * scale);
        // A failed reload turns the HUD red until the next good one.
        const float green = mReloadFailed ? 0.45f : 1.0f;
        const float blue = mReloadFailed ? 0.4f : 1.0f;
        std::vector<std::string> lines = FormatHudLines(state);
        if (!mWarnings.empty()) {
            lines.push_back("warning: " +
                            platform::Printable(mWarnings.front(), kMaxHudReloadBytes));
            if (mWarnings.size() > 1) {
                lines.push_back("  and " + std::to_string(mWarnings.size() - 1) + " more");
            }
        }
        mHud->Draw(lines, margin, margin, scale, 1.0f, green, blue, width, height);
    } else if (!mErrors.empty() && mHud->Ok()) {
        // A broken file stays in sight with the HUD off, until it loads.
        const int margin = static_cast<int>(12.0f * scale);
        mHud->Draw({platform::Printable(mErrors.begin()->second, kMaxHudReloadBytes)}, margin,
                   margin, scale, 1.0f, 0.45f, 0.4f, width, height);
    }
    if (mShowPanel && mHud->Ok()) {
        float values[TRACK_COUNT];
        bool changing[TRACK_COUNT];
        mPlayer->TrackValues(row, values);
        for (int i = 0; i < TRACK_COUNT; ++i) {
            changing[i] = TrackChangesNow(resources.tracks[i], row);
        }
        std::vector<std::string> lines = FormatTrackPanel(values, changing);
        for (int i = 0; i < TRACK_COUNT; ++i) {
            if (const IndexTrack* index = FindIndexTrack(kTrackNames[i])) {
                lines[static_cast<size_t>(i)] += "  " + IndexLabel(*index, values[i]);
            }
        }
        const float panelScale = scale * 0.75f;
        const int margin = static_cast<int>(12.0f * scale);
        const int x = std::max(margin, width - mHud->Width(lines, panelScale) - margin);
        mHud->Draw(lines, x, margin, panelScale, 0.85f, 1.0f, 0.85f, width, height);
    }
    DrawStrip(row);
    mPlayer->Present();
    for (const std::string& line : mPendingStatus) {
        std::printf("%s\n", line.c_str());
    }
    // Makers and tests read these as they come, through pipes too.
    std::fflush(stdout);
    mPendingStatus.clear();

    const double endSec = glfwGetTime();
    // Smoothed over a few frames so that the HUD's figures can be read.
    const double interval = endSec - mLastPresentSec;
    if (interval > 0.0 && !mPaused) {
        mFramesPerSecond = mFramesPerSecond * 0.9 + (1.0 / interval) * 0.1;
    }
    mFrameTimeMs = mFrameTimeMs * 0.9 + (endSec - startSec) * 1000.0 * 0.1;
    mLastPresentSec = endSec;
    mDrawnRow = row;
    mDirty = false;
    mJumped = false;
}

// --- transport ---

void EditMode::Seek(double row) {
    // The music's last frame is its length, where a seek is refused.
    const double last = std::max(0.0, mEndRow - 0.01);
    const double target = std::clamp(row, 0.0, last);
    mPictureClock.Set(target, glfwGetTime());
    const int result = mPlayer->Seek(target);
    if (result != audio::RESULT_OK) {
        std::fprintf(stderr, "demo: cannot seek the music to row %.2f: %s\n", target,
                     audio::ErrorString(result));
    }
    mDirty = true;
    mJumped = true;
}

void EditMode::SetPaused(bool paused) {
    mPaused = paused;
    mPictureClock.SetRunning(!paused, glfwGetTime());
    HoldMusic();
    mDirty = true;
    // Playing on from a still frame follows on from it.
    mJumped = paused;
}

void EditMode::ToggleLoop() {
    if (mLooping) {
        mLooping = false;
        return;
    }
    const double row = Row();
    if (mRangeStart >= 0.0 && mRangeEnd > mRangeStart) {
        mLoopStart = mRangeStart;
        mLoopEnd = mRangeEnd;
    } else {
        // The section the row is in: from its marker to the next, or to the end.
        std::vector<double> markerRows;
        for (const tracktext::Marker& marker : mMarkers) {
            markerRows.push_back(marker.row);
        }
        const RowRange section = SectionAround(markerRows, row, mEndRow);
        mLoopStart = section.start;
        mLoopEnd = section.end;
    }
    mLooping = true;
    if (row < mLoopStart || row >= mLoopEnd) {
        Seek(mLoopStart);
    }
}

void EditMode::HandleKey(int key, int mods, bool repeat) {
    if (HandleEditKey(key, mods, repeat)) {
        return;
    }
    const double row = Row();
    // Seeks repeat while their key is held; switches take one press. Seeks
    // land on the grid: from a row between beats, the next beat is the
    // beat on. Alt moves one row, off the grid.
    const bool alt = (mods & GLFW_MOD_ALT) != 0;
    switch (key) {
    case GLFW_KEY_LEFT:
        Seek(alt ? row - 1.0 : PreviousBeat(row));
        Status(alt ? "row back" : "beat back");
        return;
    case GLFW_KEY_RIGHT:
        Seek(alt ? row + 1.0 : NextBeat(row));
        Status(alt ? "row on" : "beat on");
        return;
    case GLFW_KEY_UP:
        Seek(NextBar(row));
        Status("bar on");
        return;
    case GLFW_KEY_DOWN:
        Seek(PreviousBar(row));
        Status("bar back");
        return;
    case GLFW_KEY_PAGE_UP:
    case GLFW_KEY_PAGE_DOWN: {
        const int index = NeighbourMarker(mMarkers, row, key == GLFW_KEY_PAGE_UP ? -1 : 1);
        if (index < 0) {
            Status(key == GLFW_KEY_PAGE_UP ? "no marker before" : "no marker after");
            return;
        }
        Seek(mMarkers[index].row);
        Status("marker " + platform::Printable(mMarkers[index].name));
        return;
    }
    default:
        break;
    }
    if (repeat || HandleTimelineKey(key, mods, row)) {
        return;
    }
    switch (key) {
    case GLFW_KEY_SPACE:
        SetPaused(!mPaused);
        Status("");
        break;
    case GLFW_KEY_HOME:
        Seek(0.0);
        Status("start");
        break;
    case GLFW_KEY_LEFT_BRACKET:
        mRangeStart = row;
        Status("range start");
        break;
    case GLFW_KEY_RIGHT_BRACKET:
        mRangeEnd = row;
        Status("range end");
        break;
    case GLFW_KEY_L: {
        ToggleLoop();
        char note[64];
        std::snprintf(note, sizeof note, "loop %.2f - %.2f", mLoopStart, mLoopEnd);
        Status(mLooping ? note : "loop off");
        break;
    }
    case GLFW_KEY_H:
        mShowHud = !mShowHud;
        mDirty = true;
        Status(mShowHud ? "hud on" : "hud off");
        break;
    case GLFW_KEY_T:
        mShowPanel = !mShowPanel;
        mDirty = true;
        Status(mShowPanel ? "tracks on" : "tracks off");
        break;
    case GLFW_KEY_F: {
        tzm::cRenderer* renderer = mSession.Renderer();
        renderer->SetFullscreen(!renderer->IsFullscreen());
        mDirty = true;
        Status(renderer->IsFullscreen() ? "full screen" : "windowed");
        break;
    }
    case GLFW_KEY_R:
        ReloadEverything();
        break;
    case GLFW_KEY_ESCAPE:
        mQuit = true;
        break;
    default:
        break;
    }
}

// --- the key editor and undo ---

bool EditMode::HandleEditKey(int key, int mods, bool repeat) {
    const bool ctrl = (mods & GLFW_MOD_CONTROL) != 0;
    const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
    // Undo and redo whether the editor is open or not.
    if (ctrl && (key == GLFW_KEY_Z || key == GLFW_KEY_Y)) {
        UndoOrRedo(key == GLFW_KEY_Y || shift);
        return true;
    }
    if (key == GLFW_KEY_E && mods == 0 && !repeat && !mKeyEditor.IsOpen()) {
        mKeyEditor.Toggle(Row());
        mDirty = true;
        Status("key editor " + mKeyEditor.CursorTrack() + " row " +
               std::to_string(mKeyEditor.CursorRow()));
        return true;
    }
    if (!mKeyEditor.IsOpen()) {
        return false;
    }
    if (key == GLFW_KEY_E && mods == 0 && !repeat && !mKeyEditor.Typing()) {
        mKeyEditor.Toggle(Row());
        mDirty = true;
        Status("key editor closed");
        return true;
    }
    const KeyEditor::Action action = mKeyEditor.HandleKey(key, mods, EditorContext());
    if (!action.handled) {
        return false;
    }
    ApplyEditorAction(action);
    return true;
}

KeyEditor::Context EditMode::EditorContext() const {
    KeyEditor::Context context;
    context.source = &mSource->Text();
    context.endRow = mEndRow;
    context.looping = mLooping;
    context.loopStart = mLoopStart;
    context.loopEnd = mLoopEnd;
    return context;
}

void EditMode::ApplyEditorAction(const KeyEditor::Action& action) {
    mDirty = true;
    if (action.seek) {
        if (!mPaused) {
            SetPaused(true);
        }
        Seek(action.row);
    }
    if (action.edit) {
        WriteSource(action.text, action.note);
    } else if (!action.note.empty()) {
        Status(action.note);
    }
}

void EditMode::WriteSource(const std::string& text, const std::string& note) {
    std::string error;
    // What is on disk first: an outside save not yet reported is not
    // overwritten unseen.
    bool cleared = false;
    if (mSource->Refresh(&error, &cleared) == SourceFile::CHANGE_OUTSIDE) {
        ShowSource("reloaded " + mOptions.tracksPath);
        Status(cleared ? "undo history cleared: " + mOptions.tracksPath +
                             " changed outside; "
                             "edit not made"
                       : "edit not made: " + mOptions.tracksPath + " changed outside");
        return;
    }
    if (!mSource->Apply(text, note, &error)) {
        PrintError(error);
        std::fflush(stderr);
        Status("edit not written: " + error);
        return;
    }
    ShowSource(note);
}

void EditMode::UndoOrRedo(bool redo) {
    std::string note;
    std::string error;
    const bool done = redo ? mSource->Redo(&note, &error) : mSource->Undo(&note, &error);
    if (!done) {
        if (!error.empty()) {
            PrintError(error);
            std::fflush(stderr);
        }
        Status(!error.empty() ? "not written: " + error
               : redo         ? "nothing to redo"
                              : "nothing to undo");
        return;
    }
    ShowSource((redo ? "redo " : "undo ") + note);
}

void EditMode::SourceChanged() {
    std::string error;
    bool cleared = false;
    const SourceFile::Change change = mSource->Refresh(&error, &cleared);
    // Our own write: shown already, and the history goes on.
    if (change == SourceFile::CHANGE_NONE) {
        return;
    }
    if (change == SourceFile::CHANGE_FAILED) {
        ReloadTracks();
        return;
    }
    if (cleared) {
        Status("undo history cleared: " + mOptions.tracksPath + " changed outside");
    }
    ShowSource("reloaded " + mOptions.tracksPath);
}

void EditMode::SetError(const std::string& path, const std::string& line) {
    if (line.empty()) {
        mErrors.erase(path);
    } else {
        mErrors[path] = line;
    }
}

// --- reloads ---

bool EditMode::ReloadTracks() {
    mDirty = true;
    // The audio system's own thread feeds the music while this one reloads;
    // in the browser it is fed from this thread, and its queue lasts about
    // half a second: topped up first, the reload (O(size of the source), some
    // 50 ms for 40,000 tracks) has all of it before the sound runs dry.
    mSession.AudioSystem()->update();
    std::string error;
    bool cleared = false;
    if (mSource->Refresh(&error, &cleared) == SourceFile::CHANGE_FAILED) {
        PrintError(error);
        std::fflush(stderr);
        mReloadFailed = true;
        mReloadStatus = error;
        SetError(mOptions.tracksPath, error);
        Status("reload failed: " + mOptions.tracksPath);
        return false;
    }
    if (cleared) {
        Status("undo history cleared: " + mOptions.tracksPath + " changed outside");
    }
    return ShowSource("reloaded " + mOptions.tracksPath);
}

bool EditMode::ShowSource(const std::string& note) {
    TrackSource source;
    std::vector<std::string> errors;
    const bool compiled =
        CompileTrackSource(mSource->Text(), mOptions.tracksPath, &source, &errors);
    if (!compiled || !ApplyTrackSource(mSession.Resources().device, source)) {
        if (compiled) {
            errors.push_back(mOptions.tracksPath + ": out of memory while swapping the tracks");
        }
        for (const std::string& error : errors) {
            PrintError(error);
        }
        std::fflush(stderr);
        mReloadFailed = true;
        mReloadStatus = errors.empty() ? mOptions.tracksPath : errors.front();
        SetError(mOptions.tracksPath, mReloadStatus);
        Status("reload failed: " + mOptions.tracksPath);
        return false;
    }
    mMarkers = source.markers;
    SetError(mOptions.tracksPath, "");
    // Names the demo does not read: a typo compiles, and the real track
    // would silently stay at 0.
    const std::vector<std::string> known(kTrackNames, kTrackNames + TRACK_COUNT);
    mWarnings = tracktext::UnknownTrackWarnings(source.tracks, mOptions.tracksPath, known,
                                                platform::Printable);
    for (const std::string& warning : mWarnings) {
        PrintError(warning);
    }
    std::fflush(stderr);
    int blockFirst = 0;
    int blockLast = 0;
    sourceedit::GeneratedBlock(mSource->Text(), &blockFirst, &blockLast);
    std::vector<KeyEditor::Column> columns;
    for (const tracktext::Track& t : source.tracks) {
        columns.push_back({t.name, t.keys, t.line >= blockFirst && t.line <= blockLast});
    }
    // The demo's tracks the source lacks come last, so that they can be keyed.
    for (const char* name : kTrackNames) {
        const auto has = [&](const KeyEditor::Column& c) { return c.name == name; };
        if (std::none_of(columns.begin(), columns.end(), has)) {
            columns.push_back({name, {}, false});
        }
    }
    mKeyEditor.SetColumns(std::move(columns));
    mDirty = true;
    if (!note.empty()) {
        mReloadFailed = !mErrors.empty();
        mReloadStatus = note;
        Status(note);
    }
    return true;
}

bool EditMode::ReloadAsset(const std::string& path) {
    std::string error;
    const AssetReload result = ReloadDemoAsset(mSession.Resources(), path, &error);
    if (result == ASSET_UNUSED) {
        return true;
    }
    mDirty = true;
    if (result == ASSET_FAILED) {
        PrintError(error);
        std::fflush(stderr);
        mReloadFailed = true;
        mReloadStatus = error;
        SetError(path, error);
        Status("reload failed: " + path);
        return false;
    }
    SetError(path, "");
    mReloadFailed = false;
    mReloadStatus = "reloaded " + path;
    Status(mReloadStatus);
    return true;
}

void EditMode::ReloadEverything() {
    // One status line for the lot; each failure still has its line on
    // standard error, and the first one stays on the HUD.
    mBatch = true;
    int failures = 0;
    std::string firstFailure;
    const auto count = [&](bool ok) {
        if (!ok && failures++ == 0) {
            firstFailure = mReloadStatus;
        }
    };
    count(ReloadTracks());
    for (const std::string& path : DemoAssetReloadPaths(mSession.Resources())) {
        count(ReloadAsset(path));
    }
    mBatch = false;
    if (failures == 0) {
        mReloadFailed = false;
        mReloadStatus = "reloaded everything";
        Status(mReloadStatus);
    } else {
        mReloadFailed = true;
        mReloadStatus = firstFailure;
        Status("reload failed: " + std::to_string(failures) + " files kept the old version");
    }
}

// --- entry ---

int RunEditMode(const PlayerOptions& options) {
    EditModeOptions edit;
    edit.tracksPath = options.tracksPath;
    edit.startRow = options.startRow;
    edit.paused = options.paused;
    edit.width = options.windowWidth;
    edit.height = options.windowHeight;
    EditMode mode;
    const int status = mode.Open(edit);
    if (status != 0) {
        return status;
    }
    while (mode.Turn()) {
    }
    return mode.Close();
}
