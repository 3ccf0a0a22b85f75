#pragma once
// The edit mode's key editor: the tracks as columns (the source's, in source
// order, then the demo's tracks the source lacks), rows as lines around the
// cursor with bar and beat lines, each key with its value and type, the
// cursor cell and the playhead; and the keys that move the cursor and edit.
//
// It decides, the edit mode does: HandleKey turns a key into an Action (a
// seek, a new source text made with SourceEdit, a status note), and the edit
// mode writes, reloads and prints. So it holds no file, device or player.
// Draw draws with HudText and plain GL quads into the rectangle it is given,
// setting the state it needs (as HudText does). Main thread.
//
// Keys while open: Up/Down a row, PageUp/PageDown a bar, Left/Right a track;
// '/' text Enter jumps to the first track whose name holds the text; digits,
// '.' and '-' then Enter set a key (the type of the key before, or step);
// on an index track a name (or '=' then a name) sets the index; Delete
// removes the key; I cycles its type; Alt+Up/Down nudge it by 1 (Shift 10,
// Ctrl 0.1); Ctrl+C copies the track's keys in the loop (or the cursor's
// bar), Ctrl+V pastes them at the cursor; Escape cancels typing, else closes.
#include "data.h"

#include <string>
#include <vector>

class HudText;

struct EditorRect {
    int x = 0; // window pixels from the top-left
    int y = 0;
    int width = 0;
    int height = 0;
};

class KeyEditor {
  public:
    struct Column {
        std::string name;
        std::vector<track_key> keys;
        // In tools/beatkeys' block: shown, not edited.
        bool generated = false;
    };

    struct Action {
        bool handled = false;
        // Pause and move the picture and music to row.
        bool seek = false;
        double row = 0.0;
        // Write text as the new source.
        bool edit = false;
        std::string text;
        // The status line's note ("set fade:fg_black 32 = 1"), or "".
        std::string note;
    };

    // What the host knows that a key needs.
    struct Context {
        const std::string* source = nullptr; // the text last written or read
        double endRow = 0.0;
        bool looping = false;
        double loopStart = 0.0;
        double loopEnd = 0.0;
    };

    bool IsOpen() const { return mOpen; }
    // Opens with the cursor on the first track at row (rounded down), or closes.
    void Toggle(double row);
    // The columns after every load of the source.
    void SetColumns(std::vector<Column> columns);

    Action HandleKey(int key, int mods, const Context& context);

    int CursorRow() const { return mRow; }
    // Something is being typed (a number, a name or a search).
    bool Typing() const { return mSearching || mNaming || !mTyped.empty(); }
    // The cursor's track, "" when there are no columns.
    std::string CursorTrack() const;

    // Draws the view into area; playRow is the picture's row.
    void Draw(const HudText& text, const EditorRect& area, double playRow, int windowWidth,
              int windowHeight) const;

  private:
    Action Edit(const std::string& text, const std::string& note) const;
    Action Enter(const Context& context);
    Action MoveTo(int row, const Context& context);
    const track_key* KeyAt(int row) const;

    bool mOpen = false;
    std::vector<Column> mColumns;
    size_t mTrack = 0;
    int mRow = 0;
    // What is being typed: a number or a name ("" for nothing), or a search.
    std::string mTyped;
    bool mSearching = false;
    bool mNaming = false;
    // The copied keys, rows from the start of their span.
    std::vector<track_key> mClipboard;
    int mClipboardSpan = 0;
};
