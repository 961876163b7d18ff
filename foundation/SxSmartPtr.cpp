#include "foundation/SxSmartPtr.h"

void SxSmartPtr::retain() noexcept
{
    referenceCount.fetch_add(1, std::memory_order_relaxed);
}

void SxSmartPtr::release() noexcept
{
    // acq_rel: the thread that deletes sees every write made under the other references.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}
