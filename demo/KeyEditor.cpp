/*
 * Runs the key editor: a grid of track columns by rows, a cursor (mTrack, mRow), and a typed
 * buffer holding a number, an image name or, after "/", a track search. HandleKey turns each key
 * into an Action that seeks, carries a new source text built by SourceEdit for the caller, or only
 * carries a note. SetColumns supplies the tracks and their keys that KeyAt, copying and Draw read.
 * Draw paints the panel with quads, then the row labels and one text column per track in view.
 */
#include "KeyEditor.h"

#include "HudText.h"
#include "IndexTracks.h"
#include "SourceEdit.h"
#include "StatusText.h"
#include "TrackText.h"

#include "GL.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The character a key types, or 0; letters in lower case.
char TypedChar(int key, int mods) {
    // Shift with a digit types nothing, while the keypad digits below ignore Shift.
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9 && (mods & GLFW_MOD_SHIFT) == 0) {
        return static_cast<char>('0' + (key - GLFW_KEY_0));
    }
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) {
        return static_cast<char>('0' + (key - GLFW_KEY_KP_0));
    }
    if (key == GLFW_KEY_PERIOD || key == GLFW_KEY_KP_DECIMAL) {
        return '.';
    }
    if (key == GLFW_KEY_MINUS || key == GLFW_KEY_KP_SUBTRACT) {
        // Shift gives '_', which IsNumberChar rejects, so a buffer starting with it is read as a
        // name.
        return (mods & GLFW_MOD_SHIFT) != 0 ? '_' : '-';
    }
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) {
        return static_cast<char>('a' + (key - GLFW_KEY_A));
    }
    // Shift with semicolon gives ':', so a search can hold a track name such as overlay:index.
    if (key == GLFW_KEY_SEMICOLON && (mods & GLFW_MOD_SHIFT) != 0) {
        return ':';
    }
    return 0;
}

bool IsNumberChar(char c) {
    // The characters that may start a number; Enter parses a buffer as a number only when its
    // first character is one of these.
    return (c >= '0' && c <= '9') || c == '.' || c == '-';
}

const char* const kShortTypes[KEY_TYPE_COUNT] = {"step", "lin", "smooth", "ramp"};

std::string RowText(int row) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", row);
    return text;
}

void Quad(float left, float top, float right, float bottom, float r, float g, float b, float a) {
    glColor4f(r, g, b, a);
    glVertex2f(left, top);
    glVertex2f(right, top);
    glVertex2f(right, bottom);
    glVertex2f(left, bottom);
}

} // namespace

void KeyEditor::Toggle(double row) {
    mOpen = !mOpen;
    mTyped.clear();
    mSearching = false;
    mNaming = false;
    if (mOpen) {
        mTrack = 0;
        // The cursor opens on the play row rounded down, with negative rows clamped to 0: row 12.7
        // opens at 12.
        mRow = static_cast<int>(std::floor(std::max(0.0, row)));
    }
}

void KeyEditor::SetColumns(std::vector<Column> columns) {
    // The cursor stays on its track by name when the columns change.
    const std::string current = CursorTrack();
    mColumns = std::move(columns);
    // When the old track is gone, the cursor falls back to the first column; with duplicate names
    // the last match wins.
    mTrack = 0;
    for (size_t i = 0; i < mColumns.size(); ++i) {
        if (mColumns[i].name == current) {
            mTrack = i;
        }
    }
}

std::string KeyEditor::CursorTrack() const {
    // An empty name when there are no columns or the cursor lies past them.
    return mTrack < mColumns.size() ? mColumns[mTrack].name : std::string();
}

const track_key* KeyEditor::KeyAt(int row) const {
    if (mTrack >= mColumns.size()) {
        return nullptr;
    }
    for (const track_key& k : mColumns[mTrack].keys) {
        if (k.row == row) {
            return &k;
        }
    }
    return nullptr;
}

KeyEditor::Action KeyEditor::Edit(const std::string& text, const std::string& note) const {
    Action action;
    action.handled = true;
    action.edit = true;
    action.text = text;
    action.note = note;
    return action;
}

KeyEditor::Action KeyEditor::MoveTo(int row, const Context& context) {
    // The last row is endRow rounded up minus one, so endRow 3061 allows rows 0 to 3060; an endRow
    // of 0 or less pins the cursor to 0.
    const int last = std::max(0, static_cast<int>(std::ceil(context.endRow)) - 1);
    mRow = std::clamp(row, 0, last);
    Action action;
    action.handled = true;
    action.seek = true;
    action.row = mRow;
    action.note = "key editor " + CursorTrack() + " row " + RowText(mRow);
    return action;
}

// The outcome of a SourceEdit as an action: the text to write, or the
// refusal's line as the note.
static KeyEditor::Action FromEdit(const sourceedit::Edit& edit, const std::string& note) {
    KeyEditor::Action action;
    action.handled = true;
    if (edit.outcome == sourceedit::EDIT_DONE) {
        action.edit = true;
        action.text = edit.text;
        action.note = note;
    } else if (edit.outcome == sourceedit::EDIT_UNCHANGED) {
        action.note = note + ": no change";
    } else {
        action.note = "refused: " + edit.message;
    }
    return action;
}

KeyEditor::Action KeyEditor::Enter(const Context& context) {
    // The buffer and its mode are saved and then cleared, so every Enter ends the typing, whether
    // or not it succeeds.
    const std::string typed = mTyped;
    const bool searching = mSearching;
    const bool naming = mNaming;
    mTyped.clear();
    mSearching = false;
    mNaming = false;
    Action action;
    action.handled = true;
    if (searching) {
        for (size_t i = 0; i < mColumns.size(); ++i) {
            // A case-sensitive substring search from the first column; the first track holding the
            // text wins and the cursor keeps its row.
            if (mColumns[i].name.find(typed) != std::string::npos) {
                mTrack = i;
                return MoveTo(mRow, context);
            }
        }
        action.note = "no track holds \"" + typed + "\"";
        return action;
    }
    const std::string track = CursorTrack();
    // An empty buffer, or no track under the cursor, does nothing and leaves no note.
    if (typed.empty() || track.empty()) {
        return action;
    }
    float value = 0.0f;
    const IndexTrack* index = FindIndexTrack(track);
    // The "=" mode, or a buffer not starting with a digit, dot or minus, is an image name, which
    // only index tracks accept.
    if (naming || !IsNumberChar(typed[0])) {
        if (index == nullptr || !IndexFromLabel(*index, typed, &value)) {
            action.note = "no image named \"" + typed + "\" for " + track;
            return action;
        }
    } else {
        char* end = nullptr;
        value = std::strtof(typed.c_str(), &end);
        // The whole buffer must parse: "1.5x" stops strtof at the x and is refused, and "-inf"
        // parses but is not finite.
        if (end == typed.c_str() || *end != '\0' || !std::isfinite(value)) {
            action.note = "\"" + typed + "\" is not a number";
            return action;
        }
    }
    std::string note =
        "set " + track + " " + RowText(mRow) + " = " + sourceedit::FormatValue(value);
    if (index != nullptr) {
        note += " (" + IndexLabel(*index, value) + ")";
    }
    return FromEdit(sourceedit::SetKey(*context.source, track, mRow, value), note);
}

KeyEditor::Action KeyEditor::HandleKey(int key, int mods, const Context& context) {
    Action none;
    none.handled = true;
    const bool ctrl = (mods & GLFW_MOD_CONTROL) != 0;
    const bool alt = (mods & GLFW_MOD_ALT) != 0;
    const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
    const std::string track = CursorTrack();

    if (key == GLFW_KEY_ESCAPE) {
        // Escape first cancels any typing; only an Escape with nothing typed closes the editor.
        if (!mTyped.empty() || mSearching || mNaming) {
            mTyped.clear();
            mSearching = false;
            mNaming = false;
            none.note = "typing cancelled";
            return none;
        }
        Toggle(mRow);
        none.note = "key editor closed";
        return none;
    }
    if (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) {
        return Enter(context);
    }
    if (key == GLFW_KEY_BACKSPACE) {
        if (!mTyped.empty()) {
            mTyped.pop_back();
        }
        return none;
    }
    // Typing: a search, a name, or a number.
    const char c = ctrl || alt ? 0 : TypedChar(key, mods);
    const bool typing = mSearching || mNaming || !mTyped.empty();
    if (key == GLFW_KEY_SLASH && !typing) {
        mSearching = true;
        return none;
    }
    if (key == GLFW_KEY_EQUAL && !typing) {
        mNaming = true;
        return none;
    }
    // Outside typing, a letter starts a buffer only on an index track, and never 'e' or 'i'; 'i'
    // stays free for the type cycle below.
    if (c != 0 && (typing || IsNumberChar(c) ||
                   (c >= 'a' && c <= 'z' && c != 'e' && c != 'i' && FindIndexTrack(track)))) {
        // The buffer holds at most 64 characters; further ones are dropped silently.
        if (mTyped.size() < 64) {
            mTyped.push_back(c);
        }
        return none;
    }
    if (typing) {
        // Any other key while typing is ignored rather than acted on.
        return none;
    }

    if (alt && (key == GLFW_KEY_UP || key == GLFW_KEY_DOWN)) {
        const track_key* k = KeyAt(mRow);
        if (k == nullptr) {
            none.note = "no key of " + track + " at row " + RowText(mRow) + " to nudge";
            return none;
        }
        // Shift nudges by 10, Ctrl by 0.1 and neither by 1; Shift wins when both are held.
        const float step = shift ? 10.0f : ctrl ? 0.1f : 1.0f;
        const float value = k->value + (key == GLFW_KEY_UP ? step : -step);
        return FromEdit(sourceedit::SetKey(*context.source, track, mRow, value),
                        "set " + track + " " + RowText(mRow) + " = " +
                            sourceedit::FormatValue(value));
    }
    if (ctrl && key == GLFW_KEY_C) {
        // Without a loop, the copy covers the whole bar holding the cursor row, from its multiple
        // of kRowsPerBar for one bar.
        int start = mRow / kRowsPerBar * kRowsPerBar;
        int end = start + kRowsPerBar;
        if (context.looping) {
            // The loop's ends are rounded up, so a loop from 31.5 to 64 copies rows 32 to 63.
            start = static_cast<int>(std::ceil(context.loopStart));
            end = static_cast<int>(std::ceil(context.loopEnd));
        }
        mClipboard.clear();
        // Keys are stored relative to start, and the span is at least 1, so even a copy of no keys
        // or a reversed loop counts as something to paste.
        mClipboardSpan = std::max(1, end - start);
        if (mTrack < mColumns.size()) {
            for (const track_key& k : mColumns[mTrack].keys) {
                if (k.row >= start && k.row < end) {
                    mClipboard.push_back({k.row - start, k.value, k.type});
                }
            }
        }
        none.note = "copied " + std::to_string(mClipboard.size()) + " keys of " + track + " " +
                    RowText(start) + " - " + RowText(end);
        return none;
    }
    if (ctrl && key == GLFW_KEY_V) {
        // A span of 0 means nothing has been copied since the editor was made.
        if (mClipboardSpan == 0) {
            none.note = "nothing copied";
            return none;
        }
        return FromEdit(
            sourceedit::PasteKeys(*context.source, track, mRow, mClipboardSpan, mClipboard),
            "pasted " + std::to_string(mClipboard.size()) + " keys to " + track + " " +
                RowText(mRow) + " - " + RowText(mRow + mClipboardSpan));
    }
    // Other Ctrl combinations are left unhandled for the caller.
    if (ctrl) {
        none.handled = false;
        return none;
    }
    switch (key) {
    case GLFW_KEY_UP:
        return MoveTo(mRow - 1, context);
    case GLFW_KEY_DOWN:
        return MoveTo(mRow + 1, context);
    case GLFW_KEY_PAGE_UP:
        return MoveTo(mRow - kRowsPerBar, context);
    case GLFW_KEY_PAGE_DOWN:
        return MoveTo(mRow + kRowsPerBar, context);
    case GLFW_KEY_LEFT:
    case GLFW_KEY_RIGHT:
        if (!mColumns.empty()) {
            // The column index stops at both ends instead of wrapping; MoveTo then reports the new
            // track and seeks to the same row.
            mTrack = key == GLFW_KEY_LEFT ? (mTrack == 0 ? 0 : mTrack - 1)
                                          : std::min(mTrack + 1, mColumns.size() - 1);
        }
        return MoveTo(mRow, context);
    case GLFW_KEY_DELETE:
        return FromEdit(sourceedit::DeleteKey(*context.source, track, mRow),
                        "deleted " + track + " " + RowText(mRow));
    case GLFW_KEY_I: {
        const track_key* k = KeyAt(mRow);
        // Cycles the key's type to the next one, wrapping after the last; a row with no key asks
        // for KEY_STEP.
        const int type = k != nullptr ? (k->type + 1) % KEY_TYPE_COUNT : KEY_STEP;
        return FromEdit(sourceedit::SetKeyType(*context.source, track, mRow, type),
                        "type " + track + " " + RowText(mRow) + " " + tracktext::KeyTypeName(type));
    }
    default:
        none.handled = false;
        return none;
    }
}

// --- drawing ---

void KeyEditor::Draw(const HudText& text, const EditorRect& area, double playRow, int windowWidth,
                     int windowHeight) const {
    if (!mOpen || !text.Ok() || area.width <= 0 || area.height <= 0) {
        return;
    }
    // Scale follows the window height, 0.55 at 720 pixels and never below 0.4: at 1080 pixels it
    // is 0.825.
    const float scale = std::max(0.4f, static_cast<float>(windowHeight) / 720.0f * 0.55f);
    const int lineHeight = text.LineHeight(scale);
    // Two lines are kept back for the header and margins; at least one row is always shown.
    const int rowsShown = std::max(1, area.height / lineHeight - 2);
    // The cursor row sits mid-panel, so firstRow can be negative near the start of the track.
    const int firstRow = mRow - rowsShown / 2;
    const int labelWidth = text.Width({"00000"}, scale) + lineHeight;
    const int columnWidth = text.Width({"fade:fg_black__"}, scale);
    const int columnsShown = std::max(1, (area.width - labelWidth) / columnWidth);
    // The cursor's column stays in view: columns scroll by whole pages.
    const size_t firstColumn = mTrack / static_cast<size_t>(columnsShown) * columnsShown;
    const float top = static_cast<float>(area.y + lineHeight + lineHeight / 2);

    // The panel, the bar and beat lines, the cursor cell and the playhead,
    // in one batch of quads.
    SetPixelDrawing(windowWidth, windowHeight);
    const float left = static_cast<float>(area.x);
    const float right = static_cast<float>(area.x + area.width);
    glBegin(GL_QUADS);
    Quad(left, static_cast<float>(area.y), right, static_cast<float>(area.y + area.height), 0.06f,
         0.06f, 0.08f, 1.0f);
    for (int i = 0; i < rowsShown; ++i) {
        const int row = firstRow + i;
        const float y = top + static_cast<float>(i * lineHeight);
        if (row % kRowsPerBar == 0) {
            Quad(left, y, right, y + 2.0f, 0.5f, 0.5f, 0.6f, 1.0f);
        } else if (row % kRowsPerBeat == 0) {
            Quad(left, y, right, y + 1.0f, 0.3f, 0.3f, 0.35f, 1.0f);
        }
    }
    const float cursorX = static_cast<float>(area.x + labelWidth +
                                             static_cast<int>(mTrack - firstColumn) * columnWidth);
    const float cursorY = top + static_cast<float>((mRow - firstRow) * lineHeight);
    Quad(cursorX - 2.0f, cursorY, cursorX + static_cast<float>(columnWidth) - 4.0f,
         cursorY + static_cast<float>(lineHeight), 0.2f, 0.45f, 0.9f, 0.7f);
    // playRow keeps its fraction, so the playhead sits between row lines and is drawn only inside
    // the shown rows.
    const float playY = top + static_cast<float>((playRow - firstRow) * lineHeight);
    if (playY >= top && playY < top + static_cast<float>(rowsShown * lineHeight)) {
        Quad(left, playY, right, playY + 2.0f, 1.0f, 0.35f, 0.2f, 1.0f);
    }
    glEnd();

    // The row labels, then one column of text per track in view.
    std::vector<std::string> labels = {mTyped.empty() && !mSearching && !mNaming
                                           ? std::string("row")
                                           : (mSearching ? "/"
                                              : mNaming  ? "="
                                                         : "") +
                                                 mTyped};
    for (int i = 0; i < rowsShown; ++i) {
        labels.push_back(RowText(firstRow + i));
    }
    // The first label is the header: "row", or the typed buffer after its mode's sign.
    text.Draw(labels, area.x + lineHeight / 2, area.y + lineHeight / 2, scale, 0.8f, 0.8f, 0.9f,
              windowWidth, windowHeight);
    for (size_t c = firstColumn; c < mColumns.size() && c < firstColumn + columnsShown; ++c) {
        const Column& column = mColumns[c];
        const IndexTrack* index = FindIndexTrack(column.name);
        // One line per shown row plus the header; rows without a key stay empty so the cells line
        // up with the row labels.
        std::vector<std::string> lines(static_cast<size_t>(rowsShown) + 1);
        lines[0] = column.name;
        for (const track_key& k : column.keys) {
            if (k.row < firstRow || k.row >= firstRow + rowsShown) {
                continue;
            }
            std::string cell =
                index != nullptr ? IndexLabel(*index, k.value) : sourceedit::FormatValue(k.value);
            // A key type outside the table is shown with the first short name.
            const int type = k.type >= 0 && k.type < KEY_TYPE_COUNT ? k.type : 0;
            lines[static_cast<size_t>(k.row - firstRow) + 1] = cell + " " + kShortTypes[type];
        }
        // Generated columns are drawn dimmer, in (0.7, 0.75, 0.55), and the other columns in
        // white.
        const float green = column.generated ? 0.75f : 1.0f;
        text.Draw(lines, area.x + labelWidth + static_cast<int>(c - firstColumn) * columnWidth,
                  area.y + lineHeight / 2, scale, column.generated ? 0.7f : 1.0f, green,
                  column.generated ? 0.55f : 1.0f, windowWidth, windowHeight);
    }
}
