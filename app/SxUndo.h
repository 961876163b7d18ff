#pragma once
// The undo store: the last five snapshots of the layer stack and the position of the one shown.
#include "foundation/SxPropertySet.h"

#include <vector>

/** Snapshots oldest first. A push after undos drops the states redo could have reached; a sixth
    push drops the oldest. Message thread. */
class SxUndo
{
public:
    static constexpr int capacity = 5;

    SxUndo();
    virtual ~SxUndo() = default;

    /** Five empty snapshots, nothing current. */
    void reset();
    /** Stores a copy after the current position, which it becomes (and the newest redo reaches). */
    void push(const SxPropertySet& snapshot);
    /** Steps back; a copy of the snapshot there, or an empty set when there is nothing to undo. */
    SxPropertySet undo();
    /** Steps forward; a copy of the snapshot there, or an empty set when there is nothing to redo. */
    SxPropertySet redo();

    int getCurrent() const { return mCurrent; }
    int getTop() const { return mTop; }

private:
    std::vector<SxPropertySet> mSnapshots;
    int mCurrent = -1;
    int mTop = -1;
};
