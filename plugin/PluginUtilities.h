#pragma once
// Small routines for talking to the host: memory handles, procedure-table checks, descriptor
// readers and writers, request rectangles and the placement of the wait over the host's window.
#include "plugin/HostInterface.h"

#include <cstddef>

/** The last error of the fallback handles: -108 when an allocation failed, -109 for a missing handle. */
HostError GetLastHandleError();

bool HandleProcsUsable(const HostHandleProcs* procs);

/** New, lock and dispose through the host's procedures when usable, else through our own
    zero-filled fallback handles. */
HostHandle NewHostHandle(const HostHandleProcs* procs, int32_t size);
void* LockHostHandle(const HostHandleProcs* procs, HostHandle handle, bool moveHigh);
void UnlockHostHandle(const HostHandleProcs* procs, HostHandle handle);
void DisposeHostHandle(const HostHandleProcs* procs, HostHandle handle);
/** The size of a host handle (0 for none). */
int32_t GetHostHandleSize(const HostHandleProcs* procs, HostHandle handle);

/** The per-run block kept in the host's data slot: re-locked when the slot holds one, else
    allocated and passed to `initialise`. Stores the result location and filter record in the
    block (which must start with those two pointers) and sets the result to 0. Null on failure. */
void* AcquirePluginGlobals(int16_t* result, HostFilterRecord* record, const HostHandleProcs* procs, size_t size,
                           intptr_t* data, void (*initialise)(void* globals));

/** True when descriptors can be read and written: version 0 parameters, version 0 read procedures
    (18 or more) and write procedures (16 or more) with every procedure we call. A newer version is
    reported through `newerVersion` when given, and counts as unusable. */
bool DescriptorProcsUsable(const HostDescriptorParameters* parameters, bool* newerVersion = nullptr);

/** Closes the reader, disposes of and clears the descriptor it read; the close procedure's result. */
HostError CloseDescriptorReader(HostDescriptorParameters* parameters, const HostHandleProcs* procs,
                                HostReadToken& token);

/** Disposes of the old descriptor, stores the writer's new one, sets recordInfo 0; returns 0. */
HostError CloseDescriptorWriter(HostDescriptorParameters* parameters, const HostHandleProcs* procs,
                                HostWriteToken& token);

/** Each side multiplied by factor and truncated toward zero. */
void ScaleRect(HostRect& rect, double factor);

/** value in 16.16 fixed point (1 gives 0x10000). */
HostFixed16 ToFixed16(int value);

struct DialogPlacementInput
{
    int parentLeft, parentTop, parentWidth, parentHeight; ///< client area in screen coordinates
    int dialogWidth, dialogHeight;
    int screenWidth, screenHeight;
    int captionButtonWidth;
    bool hasSystemMenu;
};

struct DialogPosition
{
    int x, y;
};

/** Centred across and a third down over the parent, moved left by the caption allowance, and
    kept on the screen. */
DialogPosition PlaceDialogOverParent(const DialogPlacementInput& input);

/** How many host suites the module can hold, and releasing the acquired ones through the basic
    suite (done when the module is unloaded). */
constexpr int hostSuiteSlotCount = 21;
void RecordAcquiredSuite(int slot, const char* name, int32_t version, const void* suite);
int ReleaseAllSuites(HostBasicSuite* basicSuite);
