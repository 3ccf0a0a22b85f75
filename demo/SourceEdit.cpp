#include "SourceEdit.h"

#include "TrackText.h"

#include "Printable.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sourceedit {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The text as lines without their '\n'. A text ending in '\n' has a last,
// empty element, so that joining the lines with '\n' gives it back exactly.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    for (;;) {
        const size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) {
            lines.push_back(text.substr(pos));
            return lines;
        }
        lines.push_back(text.substr(pos, eol - pos));
        pos = eol + 1;
    }
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += lines[i];
    }
    return text;
}

struct Word {
    size_t begin = 0;
    size_t end = 0;
};

// The words before the comment, as the parser splits them.
std::vector<Word> WordsOf(const std::string& line) {
    std::vector<Word> words;
    const size_t stop = std::min(line.find('#'), line.size());
    size_t i = 0;
    while (i < stop) {
        while (i < stop && IsSpace(line[i])) {
            ++i;
        }
        const size_t begin = i;
        while (i < stop && !IsSpace(line[i])) {
            ++i;
        }
        if (i > begin) {
            words.push_back({begin, i});
        }
    }
    return words;
}

bool StartsWithTrimmed(const std::string& line, const char* prefix) {
    size_t i = 0;
    while (i < line.size() && IsSpace(line[i])) {
        ++i;
    }
    return line.compare(i, std::string(prefix).size(), prefix) == 0;
}

struct KeyLine {
    int32_t row = 0;
    int type = KEY_STEP;
    size_t line = 0; // index into the lines
};

struct Section {
    std::string name;
    size_t header = 0;
    bool generated = false;
    std::vector<KeyLine> keys;
};

struct Layout {
    std::vector<Section> sections;
    // Line indices of the block's first and last lines; begin == npos: none.
    size_t blockBegin = std::string::npos;
    size_t blockEnd = std::string::npos;
};

int TypeOf(const std::string& word) {
    for (int t = 0; t < KEY_TYPE_COUNT; ++t) {
        if (word == tracktext::KeyTypeName(t)) {
            return t;
        }
    }
    return KEY_STEP;
}

// Where the sections and keys of a source that parses are.
Layout Scan(const std::vector<std::string>& lines) {
    Layout layout;
    bool inBlock = false;
    Section* current = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (StartsWithTrimmed(line, kGeneratedBegin)) {
            inBlock = true;
            layout.blockBegin = i;
        } else if (StartsWithTrimmed(line, kGeneratedEnd) && inBlock) {
            inBlock = false;
            layout.blockEnd = i;
        }
        const std::vector<Word> words = WordsOf(line);
        if (words.empty()) {
            continue;
        }
        const std::string first = line.substr(words[0].begin, words[0].end - words[0].begin);
        if (first[0] == '[') {
            // Parse has accepted it: "[name]" possibly with spaces inside.
            const size_t open = line.find('[');
            const size_t close = line.find(']', open);
            std::string name = line.substr(open + 1, close - open - 1);
            name.erase(0, name.find_first_not_of(" \t"));
            name.erase(name.find_last_not_of(" \t") + 1);
            layout.sections.push_back({name, i, inBlock, {}});
            current = &layout.sections.back();
            continue;
        }
        if (first == "marker" || words.size() != 3 || current == nullptr) {
            continue;
        }
        KeyLine key;
        key.row = static_cast<int32_t>(std::strtol(line.c_str() + words[0].begin, nullptr, 10));
        key.type = TypeOf(line.substr(words[2].begin, words[2].end - words[2].begin));
        key.line = i;
        current->keys.push_back(key);
    }
    if (layout.blockBegin != std::string::npos && layout.blockEnd == std::string::npos) {
        layout.blockEnd = lines.size() - 1;
    }
    return layout;
}

Section* FindSection(Layout& layout, const std::string& name) {
    for (Section& s : layout.sections) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

// Pads out to column (at least one space when text is not empty).
void PadTo(std::string* out, size_t column) {
    if (!out->empty() && !IsSpace(out->back())) {
        out->push_back(' ');
    }
    while (out->size() < column) {
        out->push_back(' ');
    }
}

// A trailing '\r' belongs to the line's end, not to its last word.
std::string CarriageReturnOf(const std::string& line) {
    return !line.empty() && line.back() == '\r' ? "\r" : "";
}

// The key words put in the columns of the model line (a key line), its
// comment kept at its column when the model is the line itself.
std::string LayOut(const std::string& model, const std::string words[3], bool keepComment) {
    const std::vector<Word> columns = WordsOf(model);
    std::string out = model.substr(0, columns.empty() ? 0 : columns[0].begin);
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            PadTo(&out,
                  i < static_cast<int>(columns.size()) ? columns[static_cast<size_t>(i)].begin : 0);
        }
        out += words[i];
    }
    const std::string cr = CarriageReturnOf(model);
    if (keepComment && columns.size() == 3) {
        std::string rest = model.substr(columns[2].end);
        if (!cr.empty()) {
            rest.pop_back();
        }
        const size_t comment = rest.find_first_not_of(" \t\v\f");
        if (comment == std::string::npos) {
            out += rest;
        } else {
            PadTo(&out, columns[2].end + comment);
            out += rest.substr(comment);
        }
    }
    return out + cr;
}

std::string KeyWords(int32_t row, float value, int type, std::string words[3]) {
    words[0] = std::to_string(row);
    words[1] = FormatValue(value);
    words[2] = tracktext::KeyTypeName(type);
    return words[0];
}

// A key line to lay a new key out like: the section's key before the row,
// else its key after, else the file's first key; empty when there is none.
std::string ModelFor(const std::vector<std::string>& lines, const Layout& layout,
                     const Section* section, int32_t row) {
    if (section != nullptr && !section->keys.empty()) {
        const KeyLine* model = &section->keys.front();
        for (const KeyLine& k : section->keys) {
            if (k.row < row) {
                model = &k;
            }
        }
        return lines[model->line];
    }
    for (const Section& s : layout.sections) {
        if (!s.keys.empty()) {
            return lines[s.keys.front().line];
        }
    }
    return "0       0       step";
}

std::string GroupOf(const std::string& name) {
    return name.substr(0, name.find(':'));
}

struct Work {
    std::vector<std::string> lines;
    Layout layout;
    int firstLine = 0; // 1-based, of the first key written
};

Edit Refusal(const std::string& source, Outcome outcome, int line, const std::string& message) {
    Edit edit;
    edit.outcome = outcome;
    edit.text = source;
    edit.line = line;
    edit.message = message;
    return edit;
}

// Parses and scans; a refusal when the source does not parse or the track is
// generated.
bool Begin(const std::string& source, const std::string& track, Work* work, Edit* refusal) {
    std::vector<tracktext::Track> tracks;
    std::vector<std::string> errors;
    if (!tracktext::Parse(source, "source", &tracks, &errors, platform::Printable)) {
        *refusal = Refusal(source, EDIT_BAD_SOURCE, 0, "the source has errors: " + errors.front());
        return false;
    }
    // A name the parser would refuse would make the source unreadable.
    std::vector<tracktext::Track> named;
    if (!tracktext::Parse("[" + track + "]\n", "name", &named, &errors, platform::Printable) ||
        track.empty()) {
        *refusal = Refusal(source, EDIT_BAD_SOURCE, 0, "'" + track + "' is not a track name");
        return false;
    }
    work->lines = SplitLines(source);
    work->layout = Scan(work->lines);
    const Section* section = FindSection(work->layout, track);
    if (section != nullptr && section->generated) {
        const int line = static_cast<int>(section->header) + 1;
        *refusal = Refusal(source, EDIT_GENERATED, line,
                           track + " is generated by tools/beatkeys (line " + std::to_string(line) +
                               "): edit music/score.txt instead");
        return false;
    }
    return true;
}

void Rescan(Work* work) {
    work->layout = Scan(work->lines);
}

void NoteLine(Work* work, size_t index) {
    const int line = static_cast<int>(index) + 1;
    if (work->firstLine == 0 || line < work->firstLine) {
        work->firstLine = line;
    }
}

// A new section for the track, holding one key line; returns the key line's index.
size_t AddSection(Work* work, const std::string& track, const std::string& keyLine) {
    std::vector<std::string>& lines = work->lines;
    const Layout& layout = work->layout;
    const std::string group = GroupOf(track);
    const Section* after = nullptr;
    for (const Section& s : layout.sections) {
        if (!s.generated && GroupOf(s.name) == group) {
            after = &s;
        }
    }
    const std::string cr = CarriageReturnOf(keyLine);
    const std::string header = "[" + track + "]" + cr;
    if (after != nullptr) {
        size_t last = after->keys.empty() ? after->header : after->keys.back().line;
        // Comment lines right under the last key still talk about the section.
        while (last + 1 < lines.size() && StartsWithTrimmed(lines[last + 1], "#") &&
               !StartsWithTrimmed(lines[last + 1], kGeneratedBegin)) {
            ++last;
        }
        lines.insert(lines.begin() + static_cast<long>(last) + 1, {cr, header, keyLine});
        return last + 3;
    }
    if (layout.blockBegin != std::string::npos) {
        const size_t at = layout.blockBegin;
        lines.insert(lines.begin() + static_cast<long>(at), {header, keyLine, cr});
        return at + 1;
    }
    // At the end: after the last line with anything on it, one blank line apart.
    size_t end = lines.size();
    const bool endsInNewline = lines.back().empty();
    if (endsInNewline) {
        --end;
    }
    std::vector<std::string> added;
    if (end > 0 && !(lines[end - 1].empty() || lines[end - 1] == "\r")) {
        added.push_back(cr);
    }
    added.push_back(header);
    added.push_back(keyLine);
    // A file that did not end in a newline still does not: its last line
    // stays whole and the section follows it.
    lines.insert(lines.begin() + static_cast<long>(end), added.begin(), added.end());
    return end + added.size() - 1;
}

// Sets one key; false when it was already so.
bool Set(Work* work, const std::string& track, int32_t row, float value, int type) {
    Section* section = FindSection(work->layout, track);
    std::string words[3];
    if (section != nullptr) {
        const KeyLine* before = nullptr;
        for (const KeyLine& k : section->keys) {
            if (k.row == row) {
                const int newType = type == kKeepType ? k.type : type;
                KeyWords(row, value, newType, words);
                std::string& line = work->lines[k.line];
                const std::vector<Word> old = WordsOf(line);
                const std::string oldValue = line.substr(old[1].begin, old[1].end - old[1].begin);
                const float parsed = std::strtof(oldValue.c_str(), nullptr);
                // A value written another way ("1.0") stays as written when
                // it is the same float.
                if (parsed == value) {
                    words[1] = oldValue;
                }
                const std::string changed = LayOut(line, words, true);
                if (changed == line) {
                    return false;
                }
                line = changed;
                NoteLine(work, k.line);
                return true;
            }
            if (k.row < row) {
                before = &k;
            }
        }
        const int newType = type != kKeepType ? type : before != nullptr ? before->type : KEY_STEP;
        KeyWords(row, value, newType, words);
        const std::string model = ModelFor(work->lines, work->layout, section, row);
        // After the key before, else right after the header.
        size_t at = before != nullptr ? before->line + 1 : section->header + 1;
        if (before == nullptr && !section->keys.empty()) {
            at = section->keys.front().line;
        }
        work->lines.insert(work->lines.begin() + static_cast<long>(at),
                           LayOut(model, words, false));
        Rescan(work);
        NoteLine(work, at);
        return true;
    }
    KeyWords(row, value, type == kKeepType ? KEY_STEP : type, words);
    const std::string model = ModelFor(work->lines, work->layout, nullptr, row);
    const size_t at = AddSection(work, track, LayOut(model, words, false));
    Rescan(work);
    NoteLine(work, at);
    return true;
}

Edit Finish(const std::string& source, Work* work) {
    Edit edit;
    edit.text = JoinLines(work->lines);
    edit.line = work->firstLine;
    if (edit.text == source) {
        edit.outcome = EDIT_UNCHANGED;
        edit.message = "nothing changed";
    }
    return edit;
}

const KeyLine* FindKey(const Section* section, int32_t row) {
    if (section == nullptr) {
        return nullptr;
    }
    for (const KeyLine& k : section->keys) {
        if (k.row == row) {
            return &k;
        }
    }
    return nullptr;
}

Edit NoKey(const std::string& source, const std::string& track, int32_t row) {
    return Refusal(source, EDIT_NO_KEY, 0, "no key of " + track + " at row " + std::to_string(row));
}

} // namespace

std::string FormatValue(float value) {
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) {
            break;
        }
    }
    // "-0" reads back as 0 too, and is what a maker would not type.
    return std::string(text) == "-0" ? "0" : text;
}

void GeneratedBlock(const std::string& source, int* firstLine, int* lastLine) {
    const Layout layout = Scan(SplitLines(source));
    const bool found = layout.blockBegin != std::string::npos;
    *firstLine = found ? static_cast<int>(layout.blockBegin) + 1 : 0;
    *lastLine = found ? static_cast<int>(layout.blockEnd) + 1 : 0;
}

Edit SetKey(const std::string& source, const std::string& track, int32_t row, float value,
            int type) {
    Work work;
    Edit refusal;
    if (!Begin(source, track, &work, &refusal)) {
        return refusal;
    }
    Set(&work, track, row, value, type);
    return Finish(source, &work);
}

Edit DeleteKey(const std::string& source, const std::string& track, int32_t row) {
    Work work;
    Edit refusal;
    if (!Begin(source, track, &work, &refusal)) {
        return refusal;
    }
    const KeyLine* key = FindKey(FindSection(work.layout, track), row);
    if (key == nullptr) {
        return NoKey(source, track, row);
    }
    work.lines.erase(work.lines.begin() + static_cast<long>(key->line));
    work.firstLine = static_cast<int>(key->line) + 1;
    return Finish(source, &work);
}

Edit SetKeyType(const std::string& source, const std::string& track, int32_t row, int type) {
    Work work;
    Edit refusal;
    if (!Begin(source, track, &work, &refusal)) {
        return refusal;
    }
    const KeyLine* key = FindKey(FindSection(work.layout, track), row);
    if (key == nullptr) {
        return NoKey(source, track, row);
    }
    std::string& line = work.lines[key->line];
    const std::vector<Word> old = WordsOf(line);
    std::string words[3];
    for (int i = 0; i < 2; ++i) {
        words[i] = line.substr(old[static_cast<size_t>(i)].begin,
                               old[static_cast<size_t>(i)].end - old[static_cast<size_t>(i)].begin);
    }
    words[2] = tracktext::KeyTypeName(type);
    line = LayOut(line, words, true);
    work.firstLine = static_cast<int>(key->line) + 1;
    return Finish(source, &work);
}

Edit PasteKeys(const std::string& source, const std::string& track, int32_t row, int32_t spanRows,
               const std::vector<track_key>& keys) {
    Work work;
    Edit refusal;
    if (!Begin(source, track, &work, &refusal)) {
        return refusal;
    }
    // The keys in the span that the paste does not set go; those it sets are
    // rewritten in place, so that their comments stay.
    const int64_t end = static_cast<int64_t>(row) + spanRows;
    for (;;) {
        const Section* section = FindSection(work.layout, track);
        const KeyLine* doomed = nullptr;
        for (size_t i = 0; section != nullptr && i < section->keys.size(); ++i) {
            const KeyLine& k = section->keys[i];
            const bool kept = std::any_of(keys.begin(), keys.end(), [&](const track_key& p) {
                return static_cast<int64_t>(row) + p.row == k.row;
            });
            if (k.row >= row && k.row < end && !kept) {
                doomed = &k;
                break;
            }
        }
        if (doomed == nullptr) {
            break;
        }
        NoteLine(&work, doomed->line);
        work.lines.erase(work.lines.begin() + static_cast<long>(doomed->line));
        Rescan(&work);
    }
    for (const track_key& k : keys) {
        Set(&work, track, static_cast<int32_t>(static_cast<int64_t>(row) + k.row), k.value, k.type);
    }
    return Finish(source, &work);
}

} // namespace sourceedit
