// The edit mode's timeline: the strip's mouse, the keys that belong to the
// timeline (speed, preview size, capture), the music's hold for slow motion
// and scrubbing, and the background capture. A section of EditMode.h kept
// in a source of its own, as the renderer's sections are.
#include "EditMode.h"

#include "BeatGrid.h"
#include "EditCapture.h"
#include "FrameLoop.h"
#include "HudText.h"
#include "MusicClock.h"
#include "PreviewTarget.h"
#include "TimelineStrip.h"
#include "Waveform.h"

#include "AudioStream.h"
#include "Printable.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>

namespace {

// A scrub's grain: long enough to hear a beat's attack, short enough that a
// pointer held still is silent again at once.
const double kGrainSec = 0.08;

// Captures are made at the demo's own canvas size, so that one running in
// the background keeps up on a machine without a GPU.
const int kCaptureWidth = 1280;
const int kCaptureHeight = 720;

} // namespace

EditLayout EditMode::Layout() const {
    tzm::cRenderer* renderer = mSession.Renderer();
    const int width = renderer->GetFramebufferWidth();
    const int height = renderer->GetFramebufferHeight();
    EditLayout layout = LayOutEditWindow(width, height, mShowHud);
    if (mKeyEditor.IsOpen()) {
        // The picture and the editor share the room above the strip.
        const EditorRect area = {0, 0, width, height - layout.strip.height};
        const EditorLayout parts = ComputeEditorLayout(area, true);
        layout.picture = {parts.picture.x, parts.picture.y, std::max(1, parts.picture.width),
                          std::max(1, parts.picture.height)};
        layout.editor = {parts.editor.x, parts.editor.y, parts.editor.width, parts.editor.height};
    }
    return layout;
}

void EditMode::DrawStrip(double row) {
    if (!mShowHud) {
        return;
    }
    tzm::cRenderer* renderer = mSession.Renderer();
    const int height = renderer->GetFramebufferHeight();
    StripState state;
    state.row = row;
    state.looping = mLooping;
    state.loopStart = mLoopStart;
    state.loopEnd = mLoopEnd;
    state.rangeStart = mRangeStart;
    state.rangeEnd = mRangeEnd;
    for (const tracktext::Marker& marker : mMarkers) {
        state.markers.push_back(
            {static_cast<double>(marker.row), platform::Printable(marker.name, 64)});
    }
    const float scale = std::max(0.4f, static_cast<float>(height) / 720.0f * 0.5f);
    mStrip->Draw(Layout().strip, renderer->GetFramebufferWidth(), height, state, *mHud, scale);
}

// --- the mouse ---

void EditMode::HandleMouse(const tzm::cRenderer::cMouseEvent& event) {
    if (!mShowHud) {
        // The strip went with the HUD: a gesture half done ends where it is.
        if (mMouse.Busy()) {
            mMouse.Cancel();
            if (mScrubbing) {
                mScrubbing = false;
                HoldMusic();
            }
        }
        return;
    }
    using Event = tzm::cRenderer::cMouseEvent;
    const bool left = event.button == GLFW_MOUSE_BUTTON_LEFT;
    StripAction action;
    switch (event.kind) {
    case Event::PRESS:
        if (left) {
            action = mMouse.Press(Layout().strip, event.x, event.y, event.mods);
        }
        break;
    case Event::MOVE:
        action = mMouse.Move(event.x, event.y);
        break;
    case Event::RELEASE:
        if (left) {
            action = mMouse.Release(event.x, event.y);
        }
        break;
    case Event::SCROLL:
        action = mMouse.Scroll(Layout().strip, event.x, event.y, event.scroll);
        break;
    }
    ApplyStripAction(action);
}

void EditMode::ApplyStripAction(const StripAction& action) {
    char note[96];
    switch (action.kind) {
    case StripAction::NONE:
        return;
    case StripAction::SEEK:
        Seek(action.row);
        Status(action.exact ? "click row" : "click beat");
        return;
    case StripAction::SCRUB_BEGIN:
    case StripAction::SCRUB:
        // The picture follows the pointer; a grain of the music there is
        // heard, and the music is held again once it is over (HoldMusic).
        Seek(action.row);
        mScrubbing = true;
        mScrubRow = std::clamp(action.row, 0.0, std::max(0.0, mEndRow - 0.01));
        mGrainEndSec = glfwGetTime() + kGrainSec;
        HoldMusic();
        return;
    case StripAction::SCRUB_END:
        Seek(action.row);
        mScrubbing = false;
        HoldMusic();
        Status("scrub");
        return;
    case StripAction::RANGE:
    case StripAction::RANGE_DONE:
        mRangeStart = action.row;
        mRangeEnd = action.rangeEnd;
        mDirty = true;
        if (action.kind == StripAction::RANGE_DONE) {
            std::snprintf(note, sizeof note, "range %.2f - %.2f", mRangeStart, mRangeEnd);
            Status(note);
        }
        return;
    case StripAction::BEAT_ON:
        Seek(NextBeat(Row()));
        Status("beat on");
        return;
    case StripAction::BEAT_BACK:
        Seek(PreviousBeat(Row()));
        Status("beat back");
        return;
    }
}

// --- keys, speed and the music's hold ---

bool EditMode::HandleTimelineKey(int key, int mods, double row) {
    (void)row;
    const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
    switch (key) {
    // '<' and '>' are Shift with comma and period on many layouts, and the
    // key beside the left Shift on others; comma and period alone do too.
    case GLFW_KEY_COMMA:
        SetSpeed(SlowerSpeed(mSpeed));
        return true;
    case GLFW_KEY_PERIOD:
        SetSpeed(FasterSpeed(mSpeed));
        return true;
    case GLFW_KEY_WORLD_1:
        SetSpeed(shift ? FasterSpeed(mSpeed) : SlowerSpeed(mSpeed));
        return true;
    case GLFW_KEY_P:
        mPreviewDivisor = NextPreviewDivisor(mPreviewDivisor);
        mDirty = true;
        Status(std::string("preview ") + PreviewName(mPreviewDivisor));
        return true;
    case GLFW_KEY_C:
        StartCapture();
        return true;
    default:
        return false;
    }
}

// Below speed 1 the music is held, not slowed: OpenAL's pitch would slow it
// only by lowering it, which misleads the ear about what plays at a cut, and
// a time stretch is a project of its own. Silence says plainly that the
// music is not what is being judged.
void EditMode::SetSpeed(double speed) {
    const double now = glfwGetTime();
    const double row = Row();
    const bool wasSlow = mSpeed < 1.0;
    mPictureClock.Set(row, now);
    mPictureClock.SetSpeed(speed, now);
    mPictureClock.SetRunning(!mPaused, now);
    mSpeed = mPictureClock.Speed();
    if (wasSlow && mSpeed >= 1.0) {
        // The music comes back where the picture is.
        Seek(row);
    }
    HoldMusic();
    char note[96];
    // The mode's own clock, so that a reader can measure the picture's
    // rate from two lines whatever the machine's speed.
    std::snprintf(note, sizeof note, "speed %s at %.3f s", SpeedName(mSpeed).c_str(),
                  now - mOpenedSec);
    Status(note);
}

void EditMode::HoldMusic() {
    bool held = mPaused || mSpeed < 1.0;
    if (mScrubbing) {
        held = glfwGetTime() >= mGrainEndSec;
    }
    if (held == mMusicHeld) {
        return;
    }
    mMusicHeld = held;
    mSession.MusicChannel()->setPaused(held);
    mDirty = true;
}

// --- the capture and what arrives between turns ---

void EditMode::StartCapture() {
    RowRange range;
    if (mLooping) {
        range = {mLoopStart, mLoopEnd};
    } else if (mRangeStart >= 0.0 && mRangeEnd > mRangeStart) {
        range = {mRangeStart, mRangeEnd};
    } else {
        std::vector<double> markerRows;
        for (const tracktext::Marker& marker : mMarkers) {
            markerRows.push_back(marker.row);
        }
        range = SectionAround(markerRows, Row(), mEndRow);
    }
    range.start = std::clamp(range.start, 0.0, kEndRow);
    range.end = std::clamp(range.end, 0.0, kEndRow);
    std::string error;
    if (range.end <= range.start) {
        error = "the range is empty";
    } else if (mCapture->Start(range.start, range.end, mOptions.tracksPath, kCaptureWidth,
                               kCaptureHeight, &error)) {
        mCaptureFramesShown = -1;
        Status("capturing " + mCapture->Output());
        return;
    }
    std::fprintf(stderr, "demo: capture failed: %s\n", platform::Printable(error, 512).c_str());
    std::fflush(stderr);
    Status("capture failed: " + error);
}

void EditMode::PollTimeline() {
    if (!mStripHasPeaks && mWaveform->Ready()) {
        mStrip->SetPeaks(&mWaveform->Peaks());
        mStripHasPeaks = true;
        mDirty = true;
    }
    if (mScrubbing) {
        HoldMusic();
    }
    bool ok = false;
    std::string line;
    if (mCapture->Poll(&ok, &line)) {
        if (!ok) {
            std::fprintf(stderr, "demo: %s\n", platform::Printable(line, 512).c_str());
            std::fflush(stderr);
        }
        Status(line);
    } else if (mCapture->Running() && mCapture->FramesDone() != mCaptureFramesShown) {
        mCaptureFramesShown = mCapture->FramesDone();
        mDirty = true;
    }
}
