#pragma once
// The exchange files between the filter plug-in and the application: little-endian int32 values,
// sized strings and sized blocks over one C file, and the host's picture header.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <vector>

/** The host's picture header as the host has it: rectangles left, top, right, bottom (exclusive). */
struct HostImageHeader
{
    int16_t inHiPlane = 0, inLoPlane = 0;
    int16_t inLeft = 0, inTop = 0, inRight = 0, inBottom = 0;
    int16_t imageMode = 0;
    int32_t inRowBytes = 0;
    uint8_t haveMask = 0;
    int16_t maskLeft = 0, maskTop = 0, maskRight = 0, maskBottom = 0;
    int32_t maskRowBytes = 0;

    int width() const { return int(inRight) - int(inLeft); }
    int height() const { return int(inBottom) - int(inTop); }
    int planes() const { return int(inHiPlane) - int(inLoPlane) + 1; }
    int maskWidth() const { return int(maskRight) - int(maskLeft); }
    int maskHeight() const { return int(maskBottom) - int(maskTop); }
    /** The pixel block's length the header promises: inRowBytes x height, in 64 bits. */
    int64_t pixelBlockLength() const { return int64_t(inRowBytes) * int64_t(height()); }

    /** Why a request with these block lengths cannot be converted safely; empty when it can. */
    juce::String findProblem(int64_t pixelLength, int64_t maskLength) const;
};

/** Bytes per pixel of a listed layout (mode 1 or 10 with 1 or 2 planes, 3 or 11 with 3 or 4); 0
    for a layout the conversions do not know. */
int hostBytesPerPixelOf(int imageMode, int planes);

/** The largest host picture the application takes, in pixels. */
constexpr int64_t maxHostPixels = int64_t(1) << 28;

/** Reader and writer of the exchange primitives over a C file it does not own: destroying it
    leaves the file open. A read that runs short, or a size beyond the file, marks it failed. */
class HandOverFile
{
public:
    explicit HandOverFile(std::FILE* file);

    bool isOpen() const { return mFile != nullptr; }
    /** Closes the file; false when its last bytes could not be written. */
    bool close();
    /** True once a read ran short or a length failed its check. */
    bool failed() const { return mFailed; }
    /** Bytes between the read position and the end of the file. */
    int64_t bytesLeft() const;

    int32_t readInt32();
    /** A sized string's text up to its first NUL; a length beyond the file or maxLength fails. */
    juce::String readString(int32_t maxLength = 1 << 20);
    /** Reads n bytes; false (and failed) when fewer arrive. */
    bool readBytes(void* buffer, int64_t n);
    /** Moves past n bytes that lie in the file. */
    bool skipBytes(int64_t n);
    /** A block's length that the rest of the file holds and that is at most maxLength; -1 (and
        failed) otherwise. */
    int64_t readBlockLength(int64_t maxLength);

    bool writeInt32(int32_t value);
    bool writeString(const juce::String& text);
    bool writeBlock(const void* bytes, int32_t n);
    /** The action document's text as a sized string. */
    bool writeActionData(const juce::String& document);

    /** The 14 values of the picture header: 16-bit fields keep their low 16 bits, haveMask its low byte. */
    bool readHostRecord(HostImageHeader& record);
    bool writeHostRecord(const HostImageHeader& record);

private:
    std::FILE* mFile = nullptr;
    bool mFailed = false;
};

/** A request as the application reads it. */
struct ImageExchangeRequest
{
    juce::String productName;
    int32_t actionLength = 0;
    HostImageHeader record;
    std::vector<uint8_t> pixels, mask;
};

/** Reads a request from the file's start: with headerOnly the product name and action length,
    else all of it, every length checked against the file before anything is allocated. Empty
    when it succeeded, else why it failed. */
juce::String readHostRequest(HandOverFile& file, ImageExchangeRequest& request, bool headerOnly);
