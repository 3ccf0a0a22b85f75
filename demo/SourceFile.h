#pragma once
// The track source on disk as the key editor keeps it: the text it last read
// or wrote, every edit written at once and atomically (a temporary file in
// the same folder, fsync, rename over the source), and
// the undo history of those edits. Main thread.
//
// Its own writes are known by their bytes: when the file watcher reports the
// source, Refresh reads it and calls it unchanged when the bytes are what was
// last read or written, so that an edit is not reloaded twice and the history
// goes on; any other bytes are an outside change, and the history is cleared.
// Nothing is left under the source's name half-written: a failed write
// removes its temporary file and leaves the source as it was.
//
// It does NOT parse the text (SourceEdit.h does) or watch the file.
#include "EditHistory.h"

#include <string>

class SourceFile {
  public:
    explicit SourceFile(std::string path) : mPath(std::move(path)) {}

    const std::string& Path() const { return mPath; }
    // The text last read or written.
    const std::string& Text() const { return mText; }
    EditHistory& History() { return mHistory; }

    enum Change {
        CHANGE_NONE,    // the file holds the text last read or written
        CHANGE_OUTSIDE, // someone else changed it: Text() is the new text
        CHANGE_FAILED,  // it cannot be read: *error says why
    };
    // Reads the file again. CHANGE_OUTSIDE also clears the history (*cleared
    // says whether it held anything).
    Change Refresh(std::string* error, bool* cleared = nullptr);

    // Writes text as the new source and keeps the edit for undo. False, with
    // *error "PATH: reason" and nothing changed, when it cannot be written.
    bool Apply(const std::string& text, const std::string& note, std::string* error);
    // Writes the text before the last edit, or after the last one undone.
    // False with *error empty when there is nothing to undo or redo; *note
    // gets the step's note.
    bool Undo(std::string* note, std::string* error);
    bool Redo(std::string* note, std::string* error);

  private:
    bool Write(const std::string& text, std::string* error);

    std::string mPath;
    std::string mText;
    EditHistory mHistory;
};

// Writes bytes to path atomically: a temporary file beside it, written and
// fsynced, given the old file's permissions (0644 for a new one), renamed
// over it. False with *error "PATH: reason" and
// no temporary file left behind.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error);
