/*
 * Keeps every step in one vector plus a count of done steps. Undo and Redo only move that count,
 * and Push first drops every undone step, then appends.
 */
#include "EditHistory.h"

#include <utility>

void EditHistory::Push(std::string before, std::string after, std::string note) {
    mSteps.resize(mDone);
    mSteps.push_back({std::move(before), std::move(after), std::move(note)});
    mDone = mSteps.size();
}

const EditHistory::Step* EditHistory::Undo() {
    if (mDone == 0) {
        return nullptr;
    }
    return &mSteps[--mDone];
}

const EditHistory::Step* EditHistory::Redo() {
    if (mDone == mSteps.size()) {
        return nullptr;
    }
    return &mSteps[mDone++];
}

void EditHistory::Clear() {
    mSteps.clear();
    mDone = 0;
}
