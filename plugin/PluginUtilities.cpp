/*
 * Gives the selector code one way to use the host's services, whether or not the host offers them
 * in full. The handle routines choose on each call between the host's procedures and a fallback
 * built on calloc, so a handle must meet the same kind of table from creation to disposal.
 * AcquirePluginGlobals builds on them to keep one block alive across calls. The descriptor closers
 * call through the tables unchecked and need DescriptorProcsUsable to have succeeded first. The
 * last handle error and the suite slots are shared by the whole module.
 */
#include "plugin/PluginUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
/** Our own handle when the host offers none: the record points to its zero-filled block. */
struct FallbackHandle
{
    void* data;
    // Keeps the size that was asked for, so an empty handle reports 0 although one byte is
    // allocated for it.
    int32_t size;
};

// Success does not reset this, so it tells of the latest recorded failure and not of the latest
// call.
HostError lastHandleError = hostNoError;

// A null suite marks a free slot. The name is kept as a pointer, so its text must stay valid until
// the suite is released.
struct SuiteSlot
{
    const char* name = nullptr;
    int32_t version = 0;
    const void* suite = nullptr;
};
SuiteSlot suiteSlots[hostSuiteSlotCount];

/** The first two members of every globals block. */
struct GlobalsPrefix
{
    int16_t* result;
    HostFilterRecord* record;
};

void storeCallInGlobals(void* globals, int16_t* result, HostFilterRecord* record)
{
    GlobalsPrefix prefix{result, record};
    // Copying raw bytes lets this file fill the block without knowing its full type. It works only
    // while the block begins with these two pointers in this order.
    std::memcpy(globals, &prefix, sizeof(prefix));
    if (result != nullptr)
        *result = hostNoError;
}
} // namespace

HostError GetLastHandleError()
{
    return lastHandleError;
}

bool HandleProcsUsable(const HostHandleProcs* procs)
{
    // At least eight procedures must be announced, and the six tested here must be present. One
    // gap rejects the whole table, so host and fallback handles are not mixed.
    return procs != nullptr && procs->version == 1 && procs->numProcs > 7 && procs->newProc != nullptr &&
           procs->disposeProc != nullptr && procs->getSizeProc != nullptr && procs->setSizeProc != nullptr &&
           procs->lockProc != nullptr && procs->unlockProc != nullptr;
}

HostHandle NewHostHandle(const HostHandleProcs* procs, int32_t size)
{
    if (HandleProcsUsable(procs))
        return procs->newProc(size);
    if (size < 0)
    {
        lastHandleError = hostOutOfMemory;
        return nullptr;
    }
    auto* record = static_cast<FallbackHandle*>(std::calloc(1, sizeof(FallbackHandle)));
    // At least one byte is requested because calloc may return null for size 0, which would look
    // like a failed allocation.
    void* block = record != nullptr ? std::calloc(1, std::max<size_t>(size_t(size), 1)) : nullptr;
    if (block == nullptr)
    {
        std::free(record);
        lastHandleError = hostOutOfMemory;
        return nullptr;
    }
    record->data = block;
    record->size = size;
    return reinterpret_cast<HostHandle>(record);
}

void* LockHostHandle(const HostHandleProcs* procs, HostHandle handle, bool moveHigh)
{
    if (handle == nullptr)
        return nullptr;
    if (HandleProcsUsable(procs))
        return procs->lockProc(handle, moveHigh ? 1 : 0);
    // A fallback block does not move, so locking simply returns its address, moveHigh has no
    // effect and unlocking has nothing to undo.
    return reinterpret_cast<FallbackHandle*>(handle)->data;
}

void UnlockHostHandle(const HostHandleProcs* procs, HostHandle handle)
{
    if (handle != nullptr && HandleProcsUsable(procs))
        procs->unlockProc(handle);
}

void DisposeHostHandle(const HostHandleProcs* procs, HostHandle handle)
{
    if (handle == nullptr)
    {
        lastHandleError = hostNilHandle;
        return;
    }
    if (HandleProcsUsable(procs))
    {
        procs->disposeProc(handle);
        return;
    }
    auto* record = reinterpret_cast<FallbackHandle*>(handle);
    // The block goes first because its address is stored in the record.
    std::free(record->data);
    std::free(record);
}

int32_t GetHostHandleSize(const HostHandleProcs* procs, HostHandle handle)
{
    if (handle == nullptr)
        return 0;
    if (HandleProcsUsable(procs))
        return procs->getSizeProc(handle);
    return reinterpret_cast<FallbackHandle*>(handle)->size;
}

void* AcquirePluginGlobals(int16_t* result, HostFilterRecord* record, const HostHandleProcs* procs, size_t size,
                           intptr_t* data, void (*initialise)(void* globals))
{
    // The block must hold the two leading pointers, and its size must fit the 32-bit argument of
    // NewHostHandle.
    if (data == nullptr || size < sizeof(GlobalsPrefix) || size > size_t(INT32_MAX))
        return nullptr;
    // A filled slot means an earlier call created the block. The initialiser is skipped so that
    // the other members keep their values, and the block is returned locked.
    if (*data != 0)
    {
        void* globals = LockHostHandle(procs, reinterpret_cast<HostHandle>(*data), true);
        if (globals != nullptr)
            storeCallInGlobals(globals, result, record);
        return globals;
    }
    HostHandle handle = NewHostHandle(procs, int32_t(size));
    if (handle == nullptr)
        return nullptr;
    void* globals = LockHostHandle(procs, handle, true);
    if (globals == nullptr)
    {
        // The slot is still 0 here, so the new handle would be lost if it were not disposed of.
        // The next call then starts afresh.
        DisposeHostHandle(procs, handle);
        return nullptr;
    }
    storeCallInGlobals(globals, result, record);
    if (initialise != nullptr)
        initialise(globals);
    *data = reinterpret_cast<intptr_t>(handle);
    return globals;
}

bool DescriptorProcsUsable(const HostDescriptorParameters* parameters, bool* newerVersion)
{
    if (newerVersion != nullptr)
        *newerVersion = false;
    if (parameters == nullptr)
        return false;
    const auto* read = parameters->readDescriptorProcs;
    const auto* write = parameters->writeDescriptorProcs;
    // Worked out before the tables are tested for null, so a newer version is reported even when
    // the other table is absent.
    const bool newer = parameters->descriptorParametersVersion > 0 || (read != nullptr && read->version > 0) ||
                       (write != nullptr && write->version > 0);
    if (newer && newerVersion != nullptr)
        *newerVersion = true;
    if (parameters->descriptorParametersVersion != 0 || read == nullptr || write == nullptr)
        return false;
    if (read->version != 0 || read->numProcs < 18 || write->version != 0 || write->numProcs < 16)
        return false;
    return read->openReadDescriptorProc != nullptr && read->closeReadDescriptorProc != nullptr &&
           read->getKeyProc != nullptr && read->getTextProc != nullptr && write->openWriteDescriptorProc != nullptr &&
           write->closeWriteDescriptorProc != nullptr && write->putTextProc != nullptr;
}

HostError CloseDescriptorReader(HostDescriptorParameters* parameters, const HostHandleProcs* procs,
                                HostReadToken& token)
{
    const HostError closed = parameters->readDescriptorProcs->closeReadDescriptorProc(token);
    if (parameters->descriptor != nullptr)
        DisposeHostHandle(procs, parameters->descriptor);
    // Clearing the pointer keeps CloseDescriptorWriter from disposing of the same descriptor a
    // second time.
    parameters->descriptor = nullptr;
    token = nullptr;
    return closed;
}

HostError CloseDescriptorWriter(HostDescriptorParameters* parameters, const HostHandleProcs* procs,
                                HostWriteToken& token)
{
    if (parameters->descriptor != nullptr)
        DisposeHostHandle(procs, parameters->descriptor);
    parameters->descriptor = nullptr;
    // Starts as null so that the host sees no descriptor if the close procedure supplies none.
    HostHandle written = nullptr;
    parameters->writeDescriptorProcs->closeWriteDescriptorProc(token, &written);
    parameters->descriptor = written;
    parameters->recordInfo = 0;
    token = nullptr;
    return hostNoError;
}

void ScaleRect(HostRect& rect, double factor)
{
    // With factor 0.5, a side of 101 becomes 50 and a side of -3 becomes -1.
    auto scaled = [factor](int16_t side) { return int16_t(std::trunc(double(side) * factor)); };
    rect = {scaled(rect.top), scaled(rect.left), scaled(rect.bottom), scaled(rect.right)};
}

HostFixed16 ToFixed16(int value)
{
    // Shifting the unsigned form keeps negative values well defined: 3 gives 0x30000 and -1 gives
    // 0xFFFF0000.
    return HostFixed16(uint32_t(value) << 16);
}

DialogPosition PlaceDialogOverParent(const DialogPlacementInput& in)
{
    int allowance = in.captionButtonWidth;
    // Without a system menu a third is taken off: an allowance of 30 becomes 20.
    if (!in.hasSystemMenu)
        allowance -= allowance / 3;
    // A parent at 100 that is 800 wide, a dialog of 300 and an allowance of 30 give 100 + 250 - 30
    // = 320. A dialog wider than its parent gets no centring offset.
    int x = in.parentLeft + std::max(in.parentWidth - in.dialogWidth, 0) / 2 - allowance;
    if (x + in.dialogWidth > in.screenWidth)
        x = std::max(0, in.screenWidth - in.dialogWidth);
    int y = in.parentTop + std::max(in.parentHeight - in.dialogHeight, 0) / 3;
    // A dialog that would pass the lower edge is moved up to end there. One taller than the screen
    // starts at 0.
    if (y + in.dialogHeight > in.screenHeight)
        y = std::max(0, in.screenHeight - in.dialogHeight);
    return {x, y};
}

void RecordAcquiredSuite(int slot, const char* name, int32_t version, const void* suite)
{
    if (slot >= 0 && slot < hostSuiteSlotCount)
        suiteSlots[slot] = {name, version, suite};
}

int ReleaseAllSuites(HostBasicSuite* basicSuite)
{
    int released = 0;
    for (auto& slot : suiteSlots)
    {
        if (slot.suite == nullptr)
            continue;
        // Without a usable basic suite the slots are still emptied and counted. Emptying them
        // means a second call releases nothing and returns 0.
        if (basicSuite != nullptr && basicSuite->releaseSuite != nullptr)
            basicSuite->releaseSuite(slot.name, slot.version);
        slot = {};
        ++released;
    }
    return released;
}
