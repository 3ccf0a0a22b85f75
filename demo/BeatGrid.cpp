/*
 * Snaps rows to grid lines of a given spacing, and finds the section of markers around a row. The
 * beat and bar helpers only pass kRowsPerBeat or kRowsPerBar to the three line functions.
 */
#include "BeatGrid.h"

#include "StatusText.h"

#include <algorithm>
#include <cassert>
#include <cmath>

double NearestLine(double row, double spacing) {
    assert(spacing > 0.0 && "NearestLine(): The spacing must be positive.");
    return std::floor(row / spacing + 0.5) * spacing;
}

double NextLine(double row, double spacing) {
    assert(spacing > 0.0 && "NextLine(): The spacing must be positive.");
    // Example with spacing 4: row 7.9995 plus 0.001 is 8.0005, and floor(2.000125) + 1 is 3, so
    // the result is 12, not 8 again.
    return (std::floor((row + kOnGridRows) / spacing) + 1.0) * spacing;
}

double PreviousLine(double row, double spacing) {
    assert(spacing > 0.0 && "PreviousLine(): The spacing must be positive.");
    return (std::ceil((row - kOnGridRows) / spacing) - 1.0) * spacing;
}

double NearestBeat(double row) {
    return NearestLine(row, kRowsPerBeat);
}

double NextBeat(double row) {
    return NextLine(row, kRowsPerBeat);
}

double PreviousBeat(double row) {
    return PreviousLine(row, kRowsPerBeat);
}

double NextBar(double row) {
    return NextLine(row, kRowsPerBar);
}

double PreviousBar(double row) {
    return PreviousLine(row, kRowsPerBar);
}

RowRange SectionAround(const std::vector<double>& markerRows, double row, double endRow) {
    RowRange range = {0.0, endRow};
    for (double marker : markerRows) {
        if (marker <= row) {
            // A marker equal to row starts the section and later markers end it, so order and
            // duplicates do not change the result.
            range.start = std::max(range.start, marker);
        } else {
            range.end = std::min(range.end, marker);
        }
    }
    return range;
}
