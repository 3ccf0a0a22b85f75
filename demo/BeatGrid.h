#pragma once
// The music's grid in rows: beats of kRowsPerBeat rows and bars of
// kRowsPerBar (StatusText.h), counted from row 0, and the sections between
// the tracks' markers. Where the edit mode's seeks, clicks and the wheel
// land. Pure arithmetic, any thread.
//
// A row read back from the music clock lies up to one PCM frame (0.0005
// rows) above the row it was sought to, or a few ulps below a computed one:
// a row within kOnGridRows of a grid line counts as on it, so that a step
// from a beat goes to the next beat, never to the same one again.
//
// It does NOT clamp to the music's length: the caller's seek does.
#include <vector>

// Half a PCM frame's worth of rows is not enough (a seek lands on the frame
// at or after the row); a thousandth is two frames and still far below the
// 0.01 rows the status lines show.
constexpr double kOnGridRows = 0.001;

// The grid line of spacing rows nearest to row (halves round up).
double NearestLine(double row, double spacing);
// The first grid line after row (a row on a line goes to the next one).
double NextLine(double row, double spacing);
// The last grid line before row (a row on a line goes to the one before;
// below 0 for a row at or before 0).
double PreviousLine(double row, double spacing);

double NearestBeat(double row);
double NextBeat(double row);
double PreviousBeat(double row);
double NextBar(double row);
double PreviousBar(double row);

// The section row lies in: from the last marker at or before it (or row 0)
// to the first marker after it (or endRow). markerRows in any order.
struct RowRange {
    double start;
    double end;
};
RowRange SectionAround(const std::vector<double>& markerRows, double row, double endRow);
