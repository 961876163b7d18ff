/*
 * Keeps a linear history in a vector of fixed length, where mCurrent marks the state shown and
 * mTop the last one redo may reach.
 */
#include "app/SxUndo.h"

SxUndo::SxUndo()
{
    reset();
}

void SxUndo::reset()
{
    mSnapshots.assign(capacity, SxPropertySet());
    mCurrent = -1;
    mTop = -1;
}

void SxUndo::push(const SxPropertySet& snapshot)
{
    ++mCurrent;
    // A sixth push makes mCurrent 5: it returns to 4 and the snapshots move down one slot.
    if (mCurrent > capacity - 1)
    {
        mCurrent = capacity - 1;
        mSnapshots.erase(mSnapshots.begin());
        mSnapshots.push_back(SxPropertySet());
    }
    mTop = mCurrent;
    mSnapshots[(size_t)mCurrent] = snapshot;
}

SxPropertySet SxUndo::undo()
{
    --mCurrent;
    if (mCurrent < 0)
    {
        mCurrent = 0;
        return {};
    }
    return mSnapshots[(size_t)mCurrent];
}

SxPropertySet SxUndo::redo()
{
    mCurrent = std::min(mCurrent + 1, capacity - 1);
    if (mCurrent > mTop)
    {
        mCurrent = mTop;
        return {};
    }
    return mSnapshots[(size_t)mCurrent];
}
