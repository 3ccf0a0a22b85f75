#pragma once
// The key editor's undo and redo: each edit kept as the whole text of the
// track source before and after it, so that undoing gives the file back byte
// for byte whatever the edit touched. Without limit while the edit mode runs
// (the demo's source is some 30 KB a step). Pure data; main thread.
//
// It does NOT write files: the caller writes the text Undo or Redo hands out.
#include <string>
#include <vector>

class EditHistory {
  public:
    struct Step {
        std::string before;
        std::string after;
        // What the edit did, for the status line ("set fade:fg_black 32 = 1").
        std::string note;
    };

    // A new edit: it can be undone, and what was undone can no longer be redone.
    void Push(std::string before, std::string after, std::string note);
    // The step to undo (write its before), or null when there is none. The
    // pointer is valid until the next Push or Clear.
    const Step* Undo();
    // The step to redo (write its after), or null when there is none.
    const Step* Redo();
    // Both ways forgotten: the file changed under the history.
    void Clear();

    size_t UndoCount() const { return mDone; }
    size_t RedoCount() const { return mSteps.size() - mDone; }

  private:
    std::vector<Step> mSteps;
    // Steps [0, mDone) are done; the rest were undone and can be redone.
    size_t mDone = 0;
};
