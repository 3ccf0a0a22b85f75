#pragma once
// The edit mode's words: the status line printed on every transport action
// and reload, the HUD's lines and the track panel. Formatting only, no GL, so
// that what the maker reads can be tested; HudOverlay draws the lines.
#include "DemoTracks.h"

#include <cstddef>
#include <string>
#include <vector>

struct sync_track;

// Rows a beat and a bar at 174 bpm.
const int kRowsPerBeat = 8;
const int kRowsPerBar = 32;

// Notes and the reload line carry paths and names from files, which may be
// any length and hold any bytes: they are made printable and cut
// (platform::Printable). A note has room for a whole path (up to
// platform::kMaxPrintedPathBytes) and a few words; the
// HUD's reload line, drawn every frame, for what fits across the window.
const size_t kMaxStatusNoteBytes = 4096 + 128;
const size_t kMaxHudReloadBytes = 160;

// "row 800.00 bar 26.1 0:34.483 paused": the row with two decimals, bar.beat
// counted from 1, the time in the music as m:ss.mmm (row / 23.2 s), then
// "paused" or "playing", then note when it is not empty. Rows below 0 read as 0.
std::string FormatStatusLine(double row, bool paused, const std::string& note = std::string());

// What the HUD shows, gathered by the caller once a frame.
struct HudState {
    double row = 0.0;
    bool paused = false;
    double framesPerSecond = 0.0;
    double frameTimeMs = 0.0;
    // A loop from loopStartRow to loopEndRow when looping.
    bool looping = false;
    double loopStartRow = 0.0;
    double loopEndRow = 0.0;
    // The latest reload's outcome: "" before any, else e.g. "reloaded
    // tracks/demo.tracks" or the first error line.
    std::string reloadStatus;
    bool reloadFailed = false;
    // The picture's speed and the preview's size (SpeedName, PreviewName).
    std::string speed = "1";
    std::string preview = "whole";
    // A capture's progress: "" when none runs.
    std::string capture;
};

// The HUD's lines, top to bottom:
//   row 800.00 bar 26.1 0:34.483 paused   (the status line)
//   60.0 fps  16.7 ms      ("  speed 1/2", "  preview half" added when
//                           not at 1 and whole)
//   loop 512.00 - 768.00   (or "loop off")
//   reload: ...            (only once there has been one; "reload FAILED: ..."
//                           when it failed; cut at kMaxHudReloadBytes)
//   capture captures/768-1280.mp4: frame 12/345   (only while one runs)
std::vector<std::string> FormatHudLines(const HudState& state);

// True when the track moves the picture at row: its value is being carried
// between two keys of different values (any type but step), or a step jumps
// to a new value at this whole row. A track that merely holds a value is false.
bool TrackChangesNow(const sync_track* track, double row);

// One line per demo track, in DemoTrack order: a '*' before the tracks that
// change the picture now, the name, and the value at the row:
//   "* fade:fg_black          0.500"
//   "  tunnel:move            1.000"
std::vector<std::string> FormatTrackPanel(const float values[TRACK_COUNT],
                                          const bool changing[TRACK_COUNT]);
