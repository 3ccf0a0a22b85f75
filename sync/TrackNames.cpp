/*
 * Flags track sections whose names are not in a list of known names, and suggests the nearest
 * known name as a likely typo. UnknownTrackWarnings checks each parsed track against a hash set of
 * the known names. For each miss it asks ClosestName, which scores every known name with the
 * file-local Distance and keeps the lowest score within a limit set by the name's length. All text
 * taken from the source goes through the caller's quote function before it enters a warning.
 */
#include "TrackNames.h"

#include <algorithm>
#include <unordered_set>

namespace tracktext {

namespace {

// Optimal string alignment distance: a swapped pair of letters ("balck") is
// one typo, not two.
size_t Distance(const std::string& a, const std::string& b) {
    const size_t n = a.size();
    const size_t m = b.size();
    // Three rows of the distance table are kept. previous2 is row i-2, read only for the swap case
    // when i > 1, so its initial zeros are never used.
    std::vector<size_t> previous2(m + 1, 0);
    std::vector<size_t> previous(m + 1);
    std::vector<size_t> current(m + 1);
    for (size_t j = 0; j <= m; ++j) {
        previous[j] = j;
    }
    for (size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // Adjacent swap, e.g. "balck" against "black": at i = 3, j = 3, a[2] 'l' equals b[1]
            // and a[1] 'a' equals b[2], so the cell becomes row 1's value at j = 1 (0, "b" against
            // "b") plus 1, which gives 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], previous2[j - 2] + 1);
            }
        }
        // Rotates the rows: previous2 takes row i-1 and previous takes row i, and current keeps a
        // stale row that the next pass overwrites completely.
        previous2.swap(previous);
        previous.swap(current);
    }
    // previous now holds row n. When a is empty the loop never runs, and the result is m from the
    // initial row.
    return previous[m];
}

} // namespace

std::string ClosestName(const std::string& name, const std::vector<std::string>& known) {
    // Names are a few dozen bytes; a long one is no typo of any of them, and
    // the distance's cost grows with the product of the lengths.
    const size_t kMaxCompared = 256;
    if (name.size() > kMaxCompared) {
        return std::string();
    }
    // Names up to 11 bytes allow 2 edits, 12 bytes allow 3, and 40 bytes allow 10. bestDistance
    // starts one past the limit, so only distances within it win, and the strict < keeps the first
    // of equally close names.
    const size_t allowed = std::max<size_t>(2, name.size() / 4);
    std::string best;
    size_t bestDistance = allowed + 1;
    for (const std::string& k : known) {
        if (k.size() > kMaxCompared) {
            continue;
        }
        const size_t d = Distance(name, k);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

std::vector<std::string> UnknownTrackWarnings(const std::vector<Track>& tracks,
                                              const std::string& fileName,
                                              const std::vector<std::string>& known,
                                              QuoteText quote) {
    // Membership is an O(1) average lookup; duplicate known names collapse into one entry.
    const std::unordered_set<std::string> names(known.begin(), known.end());
    // The file name is quoted once and shared by every warning.
    const std::string shownFile = quote(fileName, kMaxQuotedNameBytes);
    std::vector<std::string> warnings;
    for (const Track& t : tracks) {
        if (names.count(t.name) != 0) {
            continue;
        }
        std::string line = shownFile + ":" + std::to_string(t.line) + ": no track named \"" +
                           quote(t.name, kMaxQuotedBytes) + "\"";
        const std::string closest = ClosestName(t.name, known);
        if (!closest.empty()) {
            line += " (did you mean \"" + quote(closest, kMaxQuotedBytes) + "\"?)";
        }
        warnings.push_back(line);
    }
    return warnings;
}

} // namespace tracktext
