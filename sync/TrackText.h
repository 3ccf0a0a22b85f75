#pragma once
// The track source text that people key the choreography in, and the binary
// track files it compiles to. Used by synctool and the tests; reading binary
// files is left to the sync module itself.
//
// Text format, one track per section, one key per line, '#' starts a comment:
//   [fade:bg_white]
//   # row   value   type (step, linear, smooth or ramp)
//   0       0       linear
//   16      1       step
// Rows are whole numbers, strictly ascending within a track; values are finite
// floats. A value printed with %.9g parses back to the same float.
//
// Section markers name places in the music for the people editing it; they
// become no track and may stand anywhere (a key after one still belongs to the
// track above it):
//   marker  512  build
// Marker rows are whole numbers, strictly ascending through the file; names
// are one word.
#include "data.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tracktext {

struct Track {
    std::string name;
    int line = 0; // of its section header
    std::vector<track_key> keys;
};

struct Marker {
    int32_t row = 0;
    std::string name;
    int line = 0;
};

// The type's name in the text ("ramp" for KEY_QUADRATIC), or null for an
// invalid code.
const char* KeyTypeName(int type);

// Faults reported one line each; past these, one more line counts the rest.
const size_t kMaxReportedErrors = 10;

// Makes text quoted from a file safe to print on one line, cut to maxBytes of
// the input. The module needs nothing outside its folder, so the caller hands
// in its own (the program's platform::Printable).
typedef std::string (*QuoteText)(const std::string& text, size_t maxBytes);
// How much of a quoted word or line, and of the file's name, a fault shows.
const size_t kMaxQuotedBytes = 80;
const size_t kMaxQuotedNameBytes = 4096;

// Parses the whole text. Each of the first kMaxReportedErrors faults appends
// "FILE:LINE: message" to errors, and "FILE: ... and N more errors" counts
// any further ones; returns true when there was none. Text quoted from the
// file (and FILE itself) goes through quote.
bool Parse(const std::string& text, const std::string& fileName, std::vector<Track>* tracks,
           std::vector<std::string>* errors, QuoteText quote);
// The same, also handing out the markers in file order (markers may be null).
bool Parse(const std::string& text, const std::string& fileName, std::vector<Track>* tracks,
           std::vector<Marker>* markers, std::vector<std::string>* errors, QuoteText quote);

// A section for the track, in the form Parse reads.
std::string Format(const char* name, const track_key* keys, int32_t count);

// "BASE_NAME.track", the file the sync device reads for the track.
std::string TrackFileName(const std::string& base, const std::string& name);

// The bytes of a track file: the count (high 32 bits zero), then the keys.
std::vector<unsigned char> Encode(const std::vector<track_key>& keys);

// Writes the bytes to path; on failure returns false with "PATH: reason".
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes,
               std::string* error);

} // namespace tracktext
