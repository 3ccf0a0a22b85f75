/*
 * Turns the edit mode's clock, frame timing and track values into text lines; each function
 * returns new strings and keeps no state. FormatHudLines heads its lines with FormatStatusLine,
 * and TrackChangesNow gives the flags that FormatTrackPanel marks with a star.
 */
#include "StatusText.h"

#include "MusicClock.h"
#include "Printable.h"
#include "data.h"
#include "track.h"

#include <cmath>
#include <cstdio>

std::string FormatStatusLine(double row, bool paused, const std::string& note) {
    // Negative rows and NaN both read as 0, because NaN fails the comparison.
    const double shown = row > 0.0 ? row : 0.0;
    const long long whole = static_cast<long long>(std::floor(shown));
    // Bar and beat are counted from 1: at row 800, bar is 800 / 32 + 1 = 26 and beat is (800 % 32)
    // / 8 + 1 = 1, which reads as 26.1.
    const long long bar = whole / kRowsPerBar + 1;
    const long long beat = (whole % kRowsPerBar) / kRowsPerBeat + 1;
    // Milliseconds rounded once, then split, so that 59.9996 s reads 1:00.000
    // and never 0:60.000.
    const long long ms = std::llround(shown / kRowsPerSecond * 1000.0);
    char line[160];
    // ms is split into minutes, seconds and milliseconds, so 75250 reads as 1:15.250.
    std::snprintf(line, sizeof line, "row %.2f bar %lld.%lld %lld:%02lld.%03lld %s", shown, bar,
                  beat, ms / 60000, (ms / 1000) % 60, ms % 1000, paused ? "paused" : "playing");
    std::string out = line;
    if (!note.empty()) {
        out += " " + platform::Printable(note, kMaxStatusNoteBytes);
    }
    return out;
}

std::vector<std::string> FormatHudLines(const HudState& state) {
    std::vector<std::string> lines;
    // The HUD's first line carries no note.
    lines.push_back(FormatStatusLine(state.row, state.paused));

    char line[96];
    std::snprintf(line, sizeof line, "%.1f fps  %.1f ms", state.framesPerSecond, state.frameTimeMs);
    lines.push_back(line);
    if (state.speed != "1") {
        lines.back() += "  speed " + state.speed;
    }
    if (state.preview != "whole") {
        lines.back() += "  preview " + state.preview;
    }
    if (state.looping) {
        std::snprintf(line, sizeof line, "loop %.2f - %.2f", state.loopStartRow, state.loopEndRow);
        lines.push_back(line);
    } else {
        lines.push_back("loop off");
    }
    if (!state.reloadStatus.empty()) {
        lines.push_back((state.reloadFailed ? "reload FAILED: " : "reload: ") +
                        platform::Printable(state.reloadStatus, kMaxHudReloadBytes));
    }
    if (!state.capture.empty()) {
        lines.push_back(state.capture);
    }
    return lines;
}

bool TrackChangesNow(const sync_track* track, double row) {
    // A null or empty track is never changing, and neither is a NaN row, which fails row == row.
    if (track == nullptr || track->num_keys == 0 || !(row == row)) {
        return false;
    }
    const double floorRow = std::floor(row);
    // Rows outside the int range cannot be passed to sync_find_key, so they count as unchanging.
    if (floorRow < INT32_MIN || floorRow > INT32_MAX) {
        return false;
    }
    const int whole = static_cast<int>(floorRow);
    int index = sync_find_key(track, whole);
    if (index >= 0) {
        // A key right at this row: a jump when a step held another value up
        // to it (an interpolation arrives at the key's value continuously).
        const track_key* before = index > 0 ? &track->keys[index - 1] : nullptr;
        if (before != nullptr && before->type == KEY_STEP &&
            before->value != track->keys[index].value) {
            return true;
        }
    } else {
        // When no key is found, the negative result is turned into the index of the key before
        // row. With keys at 0, 16 and 32, row 20 gives 1, while a row before the first key gives
        // -1.
        index = -index - 2;
    }
    // With no key before the row, or none after it (past the last key its value holds), nothing
    // moves.
    if (index < 0 || index + 1 >= track->num_keys) {
        return false;
    }
    const track_key& from = track->keys[index];
    return from.type != KEY_STEP && from.value != track->keys[index + 1].value;
}

std::vector<std::string> FormatTrackPanel(const float values[TRACK_COUNT],
                                          const bool changing[TRACK_COUNT]) {
    std::vector<std::string> lines;
    lines.reserve(TRACK_COUNT);
    for (int i = 0; i < TRACK_COUNT; ++i) {
        char line[96];
        // Columns are fixed: each name is padded to 20 characters and each value is right-aligned
        // in 9 with 3 decimals.
        std::snprintf(line, sizeof line, "%c %-20s %9.3f", changing[i] ? '*' : ' ', kTrackNames[i],
                      static_cast<double>(values[i]));
        lines.push_back(line);
    }
    return lines;
}
