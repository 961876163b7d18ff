// The exported entry point: selectors, the start, continue and finish steps and the recorded
// action string.
#include "platform/ExchangeLocations.h"
#include "plugin/ExchangeResult.h"
#include "plugin/HostInterface.h"
#include "plugin/PluginState.h"
#include "plugin/PluginUtilities.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

// C linkage keeps the exported name unmangled, so PluginMain can be found under the plain name
// that the description table gives. Default visibility keeps it exported even when the build hides
// other symbols.
#define TAMSOR_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// Reading and recording both use this key. If they used different ones, a recorded action would
// not be found again on replay.
constexpr HostKey actionKey = hostKey("aeSA");
/** A recorded action text or kept action block larger than this is not a settings document. */
constexpr int64_t maxActionBytes = maxResultActionBytes;

// One instance serves the whole loaded module. PluginMain refreshes its pointers on the calls that
// carry a filter record, while keptActionBlock has to last from the continue step to the finish
// step.
PluginModuleState moduleState;

bool writeInt32(std::FILE* file, int32_t value)
{
    // Shifting an unsigned copy fixes the byte order as lowest first on any machine and is well
    // defined for negative values: 0x01020304 is written as 04 03 02 01, and -1 as four FF bytes.
    const uint32_t bits = uint32_t(value);
    const unsigned char bytes[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    return std::fwrite(bytes, 1, 4, file) == 4;
}

bool writeBlock(std::FILE* file, const void* bytes, int32_t length)
{
    // A zero length writes only the four-byte count and never touches the pointer, so a picture
    // without a mask may pass null here.
    return writeInt32(file, length) && (length == 0 || std::fwrite(bytes, 1, size_t(length), file) == size_t(length));
}

bool writeString(std::FILE* file, const char* text)
{
    // The count includes the NUL, so "Tamsor" is written as the length 7 followed by seven bytes.
    return writeBlock(file, text, int32_t(std::strlen(text) + 1));
}

bool writeMarkerFile(const std::string& path)
{
    // "e": close-on-exec, so the image editor's other programs do not inherit the file.
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    if (file == nullptr)
        return false;
    const bool written = writeInt32(file, platform::exchange::markerValue);
    // fclose stands first so that the file is closed even after a failed write. It also flushes
    // the buffer, so a full disk may show up only here.
    return std::fclose(file) == 0 && written;
}

void buildPaths()
{
    auto& paths = moduleState.paths;
    paths.application = platform::applicationProgramPath();
    paths.imageFile = platform::localDataFilePath(platform::exchange::imageFileName);
    paths.startFlagFile = platform::localDataFilePath(platform::exchange::startFlagFileName);
    paths.resultMarkerFile = platform::localDataFilePath(platform::exchange::resultMarkerFileName);
    paths.actionDataFile = platform::localDataFilePath(platform::exchange::actionDataFileName);
}

// Ends the exchange of pixels with the host, after success as well as failure: the empty
// rectangles ask for nothing more and the code tells the two cases apart.
void ClearRequestRects(int16_t code)
{
    if (auto* record = moduleState.record)
        record->inRect = record->outRect = record->maskRect = HostRect{0, 0, 0, 0};
    setHostResult(code);
}

// Describes one request for all planes of the picture and lets advanceState fetch it. The data
// pointers and row sizes in the record belong to this request only after that call has succeeded.
HostError RequestWholeImage(HostFilterRecord& record, const HostRect& rect, double scale)
{
    record.inRect = rect;
    ScaleRect(record.inRect, scale);
    record.outRect = rect;
    ScaleRect(record.outRect, scale);
    if (record.haveMask)
    {
        // The mask follows the host's filterRect and not the rect argument, so its size can differ
        // from the picture's. That is why the start step works out the mask bytes separately.
        record.maskRect = record.filterRect;
        ScaleRect(record.maskRect, scale);
    }
    record.inLoPlane = record.outLoPlane = 0;
    // Planes count from 0 and both ends are included, so three planes give the range 0 to 2.
    record.inHiPlane = record.outHiPlane = int16_t(record.planes - 1);
    record.inputRate = ToFixed16(1);
    if (record.haveMask)
        record.maskRate = ToFixed16(1);
    record.inputPadding = record.outputPadding = -1;
    if (record.haveMask)
        record.maskPadding = -1;
    return record.advanceState();
}

/** The text under one key, with a NUL after it; null on error. */
char* ReadDescriptorText(HostReadDescriptorProcs& procs, const HostHandleProcs* handleProcs, HostReadToken token,
                         int32_t& length)
{
    HostHandle text = nullptr;
    if (procs.getTextProc(token, &text) != hostNoError || text == nullptr)
        return nullptr;
    const int32_t size = GetHostHandleSize(handleProcs, text);
    char* copy = nullptr;
    // A negative size must be turned away before the casts to size_t, where it would become huge.
    // Size 0 is accepted and gives an empty string, not null.
    if (size >= 0 && size <= maxActionBytes)
    {
        const void* bytes = LockHostHandle(handleProcs, text, false);
        // Allocated with malloc because the text ends up in the globals block, whose owner
        // releases it with std::free. The extra byte holds the NUL.
        copy = bytes != nullptr ? static_cast<char*>(std::malloc(size_t(size) + 1)) : nullptr;
        if (copy != nullptr)
        {
            std::memcpy(copy, bytes, size_t(size));
            copy[size] = '\0';
            // The length stops at the first NUL inside the text, so it can be smaller than the
            // handle: the five bytes "ab", NUL, "cd" give 2.
            length = int32_t(std::strlen(copy));
        }
        UnlockHostHandle(handleProcs, text);
    }
    DisposeHostHandle(handleProcs, text);
    return copy;
}

/** Reads the recorded action into the globals; true for a replay run (the host asks for no dialog). */
bool ReadActionString(PluginGlobals& globals, HostFilterRecord& record)
{
    auto* parameters = record.descriptorParameters;
    if (!DescriptorProcsUsable(parameters))
        return false;
    auto& procs = *parameters->readDescriptorProcs;
    HostKey noKeys[] = {0};
    HostReadToken token = procs.openReadDescriptorProc(parameters->descriptor, noKeys);
    if (token != nullptr)
    {
        HostKey key = 0;
        uint32_t type = 0;
        int32_t flags = 0;
        while (procs.getKeyProc(token, &key, &type, &flags))
        {
            if (key != actionKey)
                continue;
            int32_t length = 0;
            if (char* text = ReadDescriptorText(procs, record.handleProcs, token, length))
            {
                // If the key occurs twice, the later text replaces the earlier one, which is freed
                // here. A text that could not be read leaves the earlier one in place.
                std::free(globals.actionText);
                globals.actionText = text;
                globals.actionTextLength = length;
            }
        }
        // Closing also disposes of the host's descriptor and clears the pointer to it, so the
        // recorded action can be read only once per descriptor.
        CloseDescriptorReader(parameters, record.handleProcs, token);
    }
    // This depends on playInfo alone and can be true although no text was found. The caller
    // therefore tests actionText as well.
    return parameters->playInfo != 1;
}

HostError RecordActionString(HostFilterRecord& record)
{
    const auto& kept = moduleState.keptActionBlock;
    auto* parameters = record.descriptorParameters;
    // Having nothing to record, or a host without usable descriptors, counts as success because
    // the filter's result does not depend on it.
    if (kept.empty() || !DescriptorProcsUsable(parameters))
        return hostNoError;
    HostWriteToken token = parameters->writeDescriptorProcs->openWriteDescriptorProc();
    if (token == nullptr)
        return hostNoError;
    // The kept block need not contain a NUL, so the search is bounded by its size. The handle gets
    // the text without a terminator, and ReadDescriptorText adds one when it is read back.
    const size_t length = strnlen(kept.data(), kept.size());
    if (HostHandle text = NewHostHandle(record.handleProcs, int32_t(length)))
    {
        if (void* bytes = LockHostHandle(record.handleProcs, text, false))
        {
            std::memcpy(bytes, kept.data(), length);
            UnlockHostHandle(record.handleProcs, text);
            parameters->writeDescriptorProcs->putTextProc(token, actionKey, text);
        }
        DisposeHostHandle(record.handleProcs, text);
    }
    // Reached even when no text could be put, because an opened writer has to be closed and its
    // descriptor handed to the host.
    return CloseDescriptorWriter(parameters, record.handleProcs, token);
}

/** The action data file holds the text with CRLF line ends, as a text-mode stream writes it. */
bool writeActionDataFile(const char* text)
{
    std::FILE* file = std::fopen(moduleState.paths.actionDataFile.c_str(), "wbe");
    if (file == nullptr)
        return false;
    bool written = true;
    // Turns "a", newline, "b" into the bytes 61 0D 0A 62. The loop stops at the first failed
    // write, and the final NUL is not written.
    for (const char* c = text; *c != '\0' && written; ++c)
        written = (*c == '\n' ? std::fputs("\r\n", file) >= 0 : std::fputc(*c, file) != EOF);
    return std::fclose(file) == 0 && written;
}

/** Writes the request file; false (with a reason) when it cannot be written or a block is too long. */
bool WriteExchangeRequest(PluginGlobals& globals, HostFilterRecord& record, int64_t pixelBytes, int64_t maskBytes)
{
    // The order is fixed: name, action block, fourteen 32-bit header values, pixel block, mask
    // block. No field carries a tag, so adding or moving one shifts everything after it for the
    // reader.
    std::FILE* file = std::fopen(moduleState.paths.imageFile.c_str(), "wbe");
    if (file == nullptr)
    {
        reportPluginFailure("cannot create the exchange file " + moduleState.paths.imageFile);
        return false;
    }
    // From here on a failure only clears the flag. Later writes are skipped through the && chains,
    // and control still reaches the single fclose.
    bool written = writeString(file, "Tamsor");
    const bool replay = ReadActionString(globals, record);
    if (replay && globals.actionText != nullptr)
    {
        // The extra 1 takes in the NUL that ReadDescriptorText placed after the text, so the block
        // has the same form as one from writeString.
        written = written && writeBlock(file, globals.actionText, globals.actionTextLength + 1);
        if (!writeActionDataFile(globals.actionText))
            written = false;
    }
    else
    {
        // A zero count holds the place of the action block, so the header that follows is still
        // found in sequence.
        written = written && writeInt32(file, 0);
    }
    // The header: rectangles left, top, right, bottom; 16-bit fields sign-extended.
    const int32_t header[14] = {record.inHiPlane,       record.inLoPlane,    record.inRect.left,
                                record.inRect.top,      record.inRect.right, record.inRect.bottom,
                                record.imageMode,       record.inRowBytes,   int32_t(record.haveMask),
                                record.maskRect.left,   record.maskRect.top, record.maskRect.right,
                                record.maskRect.bottom, record.maskRowBytes};
    for (int32_t value : header)
        written = written && writeInt32(file, value);
    // The narrowing casts lose nothing because the start step has already refused blocks above the
    // 32-bit maximum.
    written = written && writeBlock(file, record.inData, int32_t(pixelBytes));
    written = written && writeBlock(file, record.maskData, int32_t(maskBytes));
    if (std::fclose(file) != 0)
        written = false;
    if (!written)
        reportPluginFailure("cannot write the exchange file " + moduleState.paths.imageFile);
    return written;
}

void HandlePrepareSelector()
{
    // PluginMain has just stored this call's result location, which need not stay valid after the
    // call. Dropping it turns setHostResult into a no-op until the next call supplies a new one.
    moduleState.result = nullptr;
}

void HandleStartSelector(PluginGlobals& globals, HostFilterRecord& record)
{
    // The globals outlive a run, so text may remain from one that never reached the finish step.
    // Freeing it first keeps an old action out of this request.
    std::free(globals.actionText);
    globals.actionText = nullptr;
    globals.actionTextLength = 0;
    if (record.advanceState != nullptr)
        record.advanceState();
    globals.resultDelivered = false;

    if (record.abortProc == nullptr || record.progressProc == nullptr || record.advanceState == nullptr ||
        record.displayPixels == nullptr)
    {
        reportPluginFailure("the host lacks a required procedure");
        ClearRequestRects(hostUserCancelled);
        return;
    }

    // HostRect runs top, left, bottom, right, so the vertical size comes first: a picture 600 wide
    // and 400 high gives 0, 0, 400, 600.
    const HostRect whole{0, 0, record.imageSize.v, record.imageSize.h};
    // Cleared before the request so that the null test further down can tell whether the host
    // really supplied buffers.
    record.inData = record.outData = nullptr;
    if (HostError refused = RequestWholeImage(record, whole, 1.0); refused != hostNoError)
    {
        // A host that refuses the full plane count gets one more try with three planes. If that
        // fails too, its own error code becomes the result.
        record.planes = 3;
        if (HostError again = RequestWholeImage(record, whole, 1.0); again != hostNoError)
        {
            setHostResult(again);
            return;
        }
    }

    const int64_t width = int64_t(record.inRect.right) - record.inRect.left;
    const int64_t height = int64_t(record.inRect.bottom) - record.inRect.top;
    // Whole rows are sent, including any padding the host adds: 304 bytes per row over 50 rows
    // make 15200 bytes. The 64-bit product cannot overflow before it is compared.
    const int64_t pixelBytes = int64_t(record.inRowBytes) * height;
    const int64_t maskBytes =
        record.haveMask ? (int64_t(record.maskRect.bottom) - record.maskRect.top) * record.maskRowBytes : 0;
    constexpr int64_t maxBlock = std::numeric_limits<int32_t>::max();
    // Block lengths are stored as signed 32-bit counts. Rows of 120000 bytes over 30000 lines need
    // 3600000000 bytes, more than 2147483647, and are refused.
    if (width <= 0 || height <= 0 || record.inRowBytes <= 0 || pixelBytes > maxBlock || maskBytes < 0 ||
        maskBytes > maxBlock)
    {
        reportPluginFailure("the host's picture does not fit an exchange request");
        ClearRequestRects(hostUserCancelled);
        return;
    }
    // A layout the program cannot convert would come back as transparent black.
    if (platform::exchange::bytesPerPixelOf(record.imageMode, record.planes) == 0)
    {
        reportPluginFailure("the host's picture has a layout Tamsor does not take (image mode " +
                            std::to_string(record.imageMode) + ", " + std::to_string(record.planes) + " planes)");
        ClearRequestRects(hostUserCancelled);
        return;
    }
    if (record.inData == nullptr || (maskBytes > 0 && record.maskData == nullptr))
    {
        reportPluginFailure("the host granted the request without its pixels");
        ClearRequestRects(hostUserCancelled);
        return;
    }

    // An earlier run's marker would make a run that writes nothing return the request as its result.
    std::remove(moduleState.paths.resultMarkerFile.c_str());
    // The request is complete and closed before the start flag appears, and both exist before the
    // application is launched. If either fails, nothing is launched.
    if (!WriteExchangeRequest(globals, record, pixelBytes, maskBytes) ||
        !writeMarkerFile(moduleState.paths.startFlagFile))
    {
        ClearRequestRects(hostUserCancelled);
        return;
    }

    RunWaitDialog();
    // The wait reports a cancel through the host's result location, so it is read back here. After
    // a normal end the rectangles stay set, because the continue step takes the picture size from
    // inRect.
    if (moduleState.result != nullptr && *moduleState.result == hostUserCancelled)
        ClearRequestRects(hostUserCancelled);
}

/** Reads the result into the host's output buffer and keeps its action block; false when there
    is no complete result to take. */
bool ReadExchangeResult(HostFilterRecord& record, int64_t height)
{
    // The result is read from the same path the request was written to, so the file counts as a
    // result only once the caller has seen the result marker.
    std::FILE* file = std::fopen(moduleState.paths.imageFile.c_str(), "rbe");
    if (file == nullptr)
        return false;
    const bool ok = readExchangeResult(file, static_cast<uint8_t*>(record.outData),
                                       int64_t(record.outRowBytes) * height, moduleState.keptActionBlock);
    std::fclose(file);
    if (!ok)
        reportPluginFailure("the application's result could not be read");
    return ok;
}

void HandleContinueSelector(PluginGlobals& globals, HostFilterRecord& record)
{
    // The host may call continue again after the picture has been handed over. The rectangles are
    // already empty by then, so there is nothing left to do.
    if (globals.resultDelivered)
        return;
    std::FILE* marker = std::fopen(moduleState.paths.resultMarkerFile.c_str(), "rbe");
    if (marker == nullptr)
    {
        globals.resultDelivered = false;
        ClearRequestRects(hostUserCancelled);
        return;
    }
    // Set before the result is read, so a result that turns out to be unreadable is not tried
    // again on a further call.
    globals.resultDelivered = true;
    std::fclose(marker);

    const int16_t width = int16_t(record.inRect.right - record.inRect.left);
    const int16_t height = int16_t(record.inRect.bottom - record.inRect.top);
    if (!ReadExchangeResult(record, height))
    {
        ClearRequestRects(hostUserCancelled);
        return;
    }
    // The order matters: the output buffer is already filled, outRect names the area it covers,
    // advanceState hands it over, and only then are the rectangles emptied.
    record.outRect = HostRect{0, 0, height, width};
    record.inData = record.outData = nullptr;
    record.advanceState();
    ClearRequestRects(hostNoError);
}

void HandleFinishSelector(PluginGlobals& globals, HostFilterRecord& record)
{
    // The recorded action read at start went into the request; the globals outlive the run.
    std::free(globals.actionText);
    // The pointer must be null after the free, since the next start step frees it again.
    globals.actionText = nullptr;
    globals.actionTextLength = 0;
    // The application is ended before its files are removed, so it is not still working on them.
    endLaunchedApplication();
    std::remove(moduleState.paths.imageFile.c_str());
    std::remove(moduleState.paths.startFlagFile.c_str());
    // Has to run before the kept block is cleared, because that block is the text being recorded.
    RecordActionString(record);
    moduleState.keptActionBlock.clear();
    moduleState.keptActionBlock.shrink_to_fit();
    record.haveMask = 0;
    moduleState.result = nullptr;
}
} // namespace

void InitPluginGlobals(void* block)
{
    // The result and record members are left alone because AcquirePluginGlobals has filled them
    // just before. The text pointer must be set here, as the start step frees it without knowing
    // whether the memory began as zeros.
    auto* globals = static_cast<PluginGlobals*>(block);
    globals->actionText = nullptr;
    globals->actionTextLength = 0;
    globals->resultDelivered = false;
}

PluginModuleState& pluginState()
{
    return moduleState;
}

void setHostResult(int16_t code)
{
    if (moduleState.result != nullptr)
        *moduleState.result = code;
}

void reportPluginFailure(const std::string& message)
{
    std::fprintf(stderr, "Tamsor Plugin: %s\n", message.c_str());
    std::fflush(stderr);
}

TAMSOR_PLUGIN_EXPORT void PluginMain(int16_t selector, void* parameterBlock, intptr_t* data, int16_t* result)
{
    // The about call passes a different record type, so it must be handled before the cast to
    // HostFilterRecord. It needs no globals and leaves the result untouched.
    if (selector == filterSelectorAbout)
    {
        if (parameterBlock != nullptr)
            moduleState.basicSuite = static_cast<HostAboutRecord*>(parameterBlock)->sSPBasic;
        return;
    }
    auto* record = static_cast<HostFilterRecord*>(parameterBlock);
    if (record == nullptr)
        return;
    moduleState.result = result;
    moduleState.record = record;
    moduleState.basicSuite = record->sSPBasic;
    // Cleared first so that a failed acquisition does not leave a pointer from an earlier call
    // behind.
    moduleState.globals = nullptr;

    auto* globals = static_cast<PluginGlobals*>(
        AcquirePluginGlobals(result, record, record->handleProcs, sizeof(PluginGlobals), data, InitPluginGlobals));
    if (globals == nullptr)
    {
        if (result != nullptr)
            *result = hostOutOfMemory;
        return;
    }
    moduleState.globals = globals;
    buildPaths();

    switch (selector)
    {
    case filterSelectorPrepare:
        HandlePrepareSelector();
        break;
    case filterSelectorStart:
        HandleStartSelector(*globals, *record);
        break;
    case filterSelectorContinue:
        HandleContinueSelector(*globals, *record);
        break;
    case filterSelectorFinish:
        HandleFinishSelector(*globals, *record);
        break;
    // Other selectors do nothing and report success, since acquiring the globals has already set
    // the result to 0.
    default:
        break;
    }
    // Balances the lock taken by AcquirePluginGlobals. The address may change once the block is
    // unlocked, so each call has to lock it again.
    if (data != nullptr && *data != 0)
        UnlockHostHandle(record->handleProcs, reinterpret_cast<HostHandle>(*data));
}

namespace
{
/** Released when the host unloads the module. */
struct SuiteReleaseAtUnload
{
    // Static objects of one source file are destroyed in reverse order, so moduleState, defined
    // further up, still exists when this runs.
    ~SuiteReleaseAtUnload() { ReleaseAllSuites(moduleState.basicSuite); }
} suiteReleaseAtUnload;
} // namespace
