/*
 * Parses the track source text into named tracks of keys, plus optional markers, and turns keys
 * back into text sections or binary track files. Parse walks the text one line at a time: it
 * strips comments, trims, then reads each line as a section header, a marker or a key, checking it
 * against the format's rules and reporting faults through a capped error list. A NameIndex over
 * the caller's track vector finds duplicate section names, and Parse adds each new track to both.
 * Format writes the column layout Parse reads, Encode builds the little-endian file bytes, and
 * WriteFile stores them.
 */
#include "TrackText.h"

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tracktext {

namespace {

// Indexed by the key_type code, so the order must match the enum: position 3, "ramp", is
// KEY_QUADRATIC. Parse turns a match's position straight into a key_type.
const char* const kTypeNames[KEY_TYPE_COUNT] = {"step", "linear", "smooth", "ramp"};

bool IsSpace(char c) {
    // '\n' is absent because lines are already split on it; '\r' is included so CRLF text trims
    // cleanly.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && IsSpace(s[begin])) {
        ++begin;
    }
    while (end > begin && IsSpace(s[end - 1])) {
        --end;
    }
    return s.substr(begin, end - begin);
}

// Splits on runs of whitespace, so it never yields an empty word.
std::vector<std::string> SplitWords(const std::string& s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSpace(s[i])) {
            ++i;
        }
        const size_t begin = i;
        while (i < s.size() && !IsSpace(s[i])) {
            ++i;
        }
        if (i > begin) {
            words.push_back(s.substr(begin, i - begin));
        }
    }
    return words;
}

bool ParseRow(const std::string& word, int32_t* row) {
    // errno is reset because strtoll only sets it on failure. For example, "12a" fails on the
    // trailing character, and "2147483648" fails the INT32_MAX bound.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    *row = static_cast<int32_t>(v);
    return true;
}

bool ParseValue(const std::string& word, float* value) {
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(word.c_str(), &end);
    // ERANGE also flags values that underflow to a denormal or zero; those are
    // still the nearest float, only overflow to infinity is refused.
    if (end == word.c_str() || *end != '\0' || !std::isfinite(v)) {
        return false;
    }
    *value = v;
    return true;
}

// Names become file names: no path separators, nothing the section syntax or
// the word splitting would misread.
bool ValidName(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        if (IsSpace(c) || c == '/' || c == '\\' || c == '[' || c == ']' || c == '#' ||
            static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    // "." and ".." are refused because the name becomes part of a file name through TrackFileName.
    return name != "." && name != "..";
}

// The tracks parsed so far by name, for the duplicate check: open addressing
// over their indices (slot = index + 1, 0 when free; a power of two at most
// half full). A scan of the tracks made a source of n tracks cost O(n^2),
// seconds at tens of thousands; a node-based map costs an allocation and a
// cache miss per track.
class NameIndex {
  public:
    // Indexes any tracks already in the vector. Only the first track of a given name is added, so
    // Find returns the earliest one.
    explicit NameIndex(const std::vector<Track>& tracks) : mTracks(tracks) {
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (Find(tracks[i].name) < 0) {
                Add(i);
            }
        }
    }

    // Index into the tracks of the one called name, or -1.
    long Find(const std::string& name) const {
        // With no slots yet, SlotOf's mask would wrap around, so an empty table answers directly.
        if (mSlots.empty()) {
            return -1;
        }
        const uint32_t slot = mSlots[SlotOf(name)];
        return slot == 0 ? -1 : static_cast<long>(slot) - 1;
    }

    // Indexes tracks[i], whose name must not be indexed yet.
    void Add(size_t i) {
        // The table grows before it passes half full. The first Add makes 64 slots, and the 33rd
        // name doubles them to 128. Keeping a free slot guarantees that SlotOf's probe ends.
        if (2 * (mCount + 1) > mSlots.size()) {
            Grow();
        }
        // Index + 1 is stored so that 0 can mean free.
        mSlots[SlotOf(mTracks[i].name)] = static_cast<uint32_t>(i + 1);
        ++mCount;
    }

  private:
    static uint64_t Hash(const std::string& name) {
        uint64_t h = 14695981039346656037ull; // FNV-1a
        for (unsigned char c : name) {
            h = (h ^ c) * 1099511628211ull;
        }
        return h;
    }

    // The slot holding name, or the free slot where it would go.
    size_t SlotOf(const std::string& name) const {
        const size_t mask = mSlots.size() - 1;
        // The mask only works because the size is a power of two; collisions probe linearly to the
        // next slot.
        size_t slot = static_cast<size_t>(Hash(name)) & mask;
        while (mSlots[slot] != 0 && mTracks[mSlots[slot] - 1].name != name) {
            slot = (slot + 1) & mask;
        }
        return slot;
    }

    void Grow() {
        std::vector<uint32_t> old;
        old.swap(mSlots);
        // Every entry is rehashed, since a slot depends on the table size. Names are unique, so
        // each one lands in a free slot.
        mSlots.assign(old.empty() ? 64 : 2 * old.size(), 0);
        for (uint32_t entry : old) {
            if (entry != 0) {
                mSlots[SlotOf(mTracks[entry - 1].name)] = entry;
            }
        }
    }

    // Holds positions, not pointers, so push_back may reallocate the vector. The vector must still
    // outlive the index and never be reordered or shrunk.
    const std::vector<Track>& mTracks;
    std::vector<uint32_t> mSlots;
    size_t mCount = 0;
};

} // namespace

const char* KeyTypeName(int type) {
    return type >= 0 && type < KEY_TYPE_COUNT ? kTypeNames[type] : nullptr;
}

bool Parse(const std::string& text, const std::string& fileName, std::vector<Track>* tracks,
           std::vector<std::string>* errors, QuoteText quote) {
    return Parse(text, fileName, tracks, nullptr, errors, quote);
}

bool Parse(const std::string& text, const std::string& fileName, std::vector<Track>* tracks,
           std::vector<Marker>* markers, std::vector<std::string>* errors, QuoteText quote) {
    assert(quote != nullptr && "tracktext::Parse(): no function to quote text with.");
    // Kept here whether or not the caller wants them, for the order check.
    std::vector<Marker> found;
    // errors may already hold entries; the cap and the return value count only what this call
    // adds.
    const size_t errorsBefore = errors->size();
    const std::string shownName = quote(fileName, kMaxQuotedNameBytes);
    // Past the first few, faults are counted, not kept: binary garbage makes
    // one of nearly every line, and a line each would scroll the first away
    // and hold memory in proportion to the file.
    size_t unreported = 0;
    auto fail = [&](int line, const std::string& message) {
        // The first kMaxReportedErrors faults are appended and later ones are only counted, so
        // with the cap at 10 a call adds at most 11 lines, the last being the summary.
        if (errors->size() - errorsBefore >= kMaxReportedErrors) {
            ++unreported;
            return;
        }
        errors->push_back(shownName + ":" + std::to_string(line) + ": " + message);
    };

    // Because tracks from earlier calls are indexed too, a section that repeats one of them is
    // reported as a duplicate.
    NameIndex names(*tracks);
    // Null means that keys are checked but then discarded.
    Track* current = nullptr;
    bool sectionSeen = false;
    // Headers never re-open a track, so whenever current has keys, this is the line of its last
    // key.
    int previousKeyLine = 0;
    size_t pos = 0;
    int lineNumber = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        // A last line without a newline is still read. pos then passes the end, so a trailing
        // newline adds no empty line.
        if (eol == std::string::npos) {
            eol = text.size();
        }
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNumber;

        // '#' cuts the line anywhere, including inside a header, which is why ValidName refuses
        // it.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.erase(hash);
        }
        line = Trim(line);
        if (line.empty()) {
            continue;
        }

        if (line[0] == '[') {
            // Set even for a faulty header, so that the keys under it are not also reported as
            // coming before the first section.
            sectionSeen = true;
            if (line.back() != ']') {
                fail(lineNumber,
                     "section header '" + quote(line, kMaxQuotedBytes) + "' does not end with ']'");
                current = nullptr;
                continue;
            }
            // "[ fade:bg ]" gives "fade:bg", and "[]" gives an empty name, which ValidName
            // refuses.
            const std::string name = Trim(line.substr(1, line.size() - 2));
            if (!ValidName(name)) {
                fail(lineNumber, "track name '" + quote(name, kMaxQuotedBytes) +
                                     "' is empty or holds a space, '/', '\\', '[', ']' or '#'");
                current = nullptr;
                continue;
            }
            const long earlier = names.Find(name);
            if (earlier >= 0) {
                fail(lineNumber, "track '" + quote(name, kMaxQuotedBytes) +
                                     "' already defined at line " +
                                     std::to_string((*tracks)[static_cast<size_t>(earlier)].line));
                current = nullptr;
                continue;
            }
            tracks->push_back(Track{name, lineNumber, {}});
            names.Add(tracks->size() - 1);
            // current points into the vector. The next push_back may move the elements, but
            // current is reassigned right after it.
            current = &tracks->back();
            continue;
        }

        const std::vector<std::string> words = SplitWords(line);
        // Marker lines are recognised before the key syntax and leave current alone, so later keys
        // still go to the track above. The marker name is not checked.
        if (!words.empty() && words[0] == "marker") {
            Marker marker;
            marker.line = lineNumber;
            if (words.size() != 3) {
                fail(lineNumber,
                     "expected 'marker ROW NAME', found '" + quote(line, kMaxQuotedBytes) + "'");
            } else if (!ParseRow(words[1], &marker.row)) {
                fail(lineNumber, "marker row '" + quote(words[1], kMaxQuotedBytes) +
                                     "' is not a whole number in the 32-bit range");
            } else if (!found.empty() && marker.row <= found.back().row) {
                fail(lineNumber, "marker row " + std::to_string(marker.row) +
                                     " does not come after marker row " +
                                     std::to_string(found.back().row) + " (line " +
                                     std::to_string(found.back().line) + ")");
            } else {
                marker.name = words[2];
                found.push_back(marker);
            }
            continue;
        }
        if (words.size() != 3) {
            fail(lineNumber,
                 "expected 'ROW VALUE TYPE', found '" + quote(line, kMaxQuotedBytes) + "'");
            continue;
        }
        track_key key;
        if (!ParseRow(words[0], &key.row)) {
            fail(lineNumber, "row '" + quote(words[0], kMaxQuotedBytes) +
                                 "' is not a whole number in the 32-bit range");
            continue;
        }
        if (!ParseValue(words[1], &key.value)) {
            fail(lineNumber,
                 "value '" + quote(words[1], kMaxQuotedBytes) + "' is not a finite number");
            continue;
        }
        int type = 0;
        // Exact, case-sensitive match against the type names.
        while (type < KEY_TYPE_COUNT && words[2] != kTypeNames[type]) {
            ++type;
        }
        if (type == KEY_TYPE_COUNT) {
            fail(lineNumber, "unknown key type '" + quote(words[2], kMaxQuotedBytes) +
                                 "' (step, linear, smooth or ramp)");
            continue;
        }
        key.type = static_cast<key_type>(type);
        if (current == nullptr) {
            // After a faulty section header its keys go nowhere; that fault is
            // reported already.
            if (!sectionSeen) {
                fail(lineNumber, "key before the first [track] section");
            }
            continue;
        }
        // Equal rows are refused too. For rows 0, 16, 16, the third is reported with the line of
        // the first 16.
        if (!current->keys.empty() && key.row <= current->keys.back().row) {
            fail(lineNumber, "row " + std::to_string(key.row) + " does not come after row " +
                                 std::to_string(current->keys.back().row) + " (line " +
                                 std::to_string(previousKeyLine) +
                                 "): rows must be strictly ascending");
            continue;
        }
        current->keys.push_back(key);
        previousKeyLine = lineNumber;
    }
    if (unreported > 0) {
        errors->push_back(shownName + ": ... and " + std::to_string(unreported) + " more error" +
                          (unreported == 1 ? "" : "s"));
    }
    if (markers != nullptr) {
        *markers = std::move(found);
    }
    // True only when this call added no error line.
    return errors->size() == errorsBefore;
}

std::string Format(const char* name, const track_key* keys, int32_t count) {
    std::string out = "[" + std::string(name) + "]\n";
    for (int32_t i = 0; i < count; ++i) {
        // An invalid type prints as "?", which Parse would then reject.
        const char* type = KeyTypeName(keys[i].type);
        // %.9g: nine significant digits always read back as the same float.
        char line[96];
        // Left-justified padded columns line up the keys. %.9g also keeps rows and values readable
        // by ParseRow and ParseValue.
        std::snprintf(line, sizeof line, "%-8d %-16.9g %s\n", keys[i].row,
                      static_cast<double>(keys[i].value), type != nullptr ? type : "?");
        out += line;
    }
    return out;
}

std::string TrackFileName(const std::string& base, const std::string& name) {
    // With base "demo" and name "fade:bg", this gives "demo_fade:bg.track".
    return base + "_" + name + ".track";
}

std::vector<unsigned char> Encode(const std::vector<track_key>& keys) {
    std::vector<unsigned char> bytes;
    // 8 header bytes, then 9 bytes per key: row, value bits and type byte. Two keys take 26 bytes.
    bytes.reserve(8 + 9 * keys.size());
    auto put32 = [&bytes](uint32_t v) {
        // The least significant byte comes first, whatever the host's byte order.
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
    };
    put32(static_cast<uint32_t>(keys.size()));
    put32(0);
    for (const track_key& k : keys) {
        uint32_t valueBits;
        // The float's bits are copied out rather than the value converted, so the exact value is
        // stored.
        std::memcpy(&valueBits, &k.value, sizeof valueBits);
        put32(static_cast<uint32_t>(k.row));
        put32(valueBits);
        bytes.push_back(static_cast<unsigned char>(static_cast<int8_t>(k.type)));
    }
    return bytes;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes,
               std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        *error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Saved before fclose, which may change errno. A write failure is reported with its own cause
    // rather than the close's.
    const int writeErrno = errno;
    // fclose runs even after a failed write, so the handle is always released. A close failure can
    // mean buffered bytes never reached the file.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        *error = path + ": cannot write: " + std::strerror(written ? errno : writeErrno);
        return false;
    }
    return true;
}

} // namespace tracktext
