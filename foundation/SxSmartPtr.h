#pragma once
// Intrusive reference counting shared by the image types.
#include <atomic>
#include <memory>

/** Base of every reference-counted image.

    Whoever constructs an object, or receives one from a function that returns a new object, holds
    one reference and ends it with release() (or deletes the object directly while it holds the
    only reference). The count is atomic, so references may be retained and released from several
    threads; the object itself is still used by one thread at a time.
*/
class SxSmartPtr
{
public:
    /** Starts with a count of 1. */
    SxSmartPtr() noexcept = default;

    /** A copy is a new object: its count starts at 1 whatever the source's count is. */
    SxSmartPtr(const SxSmartPtr&) noexcept {}
    SxSmartPtr& operator=(const SxSmartPtr&) = delete;

    virtual ~SxSmartPtr() = default;

    /** Adds one reference. */
    virtual void retain() noexcept;

    /** Ends one reference; the last one deletes the object. Do not touch the object afterwards. */
    virtual void release() noexcept;

    /** The current number of references (for checks and tests). */
    int getReferenceCount() const noexcept { return referenceCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int> referenceCount{1};
};

/** Ends the reference a std::unique_ptr holds: SxOwned<SxImageRgbaBytes> owns one reference and
    releases it when it goes. */
struct SxReleaseReference
{
    void operator()(SxSmartPtr* object) const noexcept
    {
        if (object != nullptr)
            object->release();
    }
};

template <typename T> using SxOwned = std::unique_ptr<T, SxReleaseReference>;

/** Ends the reference `object` holds, if any, and clears the pointer. */
template <typename T> void sxReleaseAndClear(T*& object) noexcept
{
    if (object != nullptr)
        object->release();
    object = nullptr;
}
