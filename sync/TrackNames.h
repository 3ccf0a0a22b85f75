#pragma once
// Track names checked against the names a program reads: a section for a
// name nobody reads is a typo that compiles cleanly and leaves the real track
// at 0, so it is named with the closest real name. Used by synctool compile
// (--names) and the demo's edit mode. No GL, no files; any thread.
#include "TrackText.h"

#include <string>
#include <vector>

namespace tracktext {

// The known name closest to name by edit distance (insert, delete, replace
// or swap two neighbours), when it is close enough to be a typo of it: at
// most 2 edits, or a quarter of the name's length for long names. Empty
// when none is.
std::string ClosestName(const std::string& name, const std::vector<std::string>& known);

// One line per track of the source that known lacks, in source order:
//   FILE:LINE: no track named "fade:fg_blak" (did you mean "fade:fg_black"?)
// (without the parenthesis when no name is close). Names and FILE go through
// quote, as the parser's errors do.
std::vector<std::string> UnknownTrackWarnings(const std::vector<Track>& tracks,
                                              const std::string& fileName,
                                              const std::vector<std::string>& known,
                                              QuoteText quote);

} // namespace tracktext
