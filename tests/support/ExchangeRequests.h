#pragma once
// Builds and parses the image exchange files of the editor bridge byte for byte, so the tests of
// both sides (and the fuzzing seeds) start from the same requests, and forged ones.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support
{
/** A request: header fields as the host has them, blocks as bytes. The optional lengths replace
    the honest ones to forge a request. */
struct ExchangeRequest
{
    std::string productName = "Tamsor";
    std::string actionText; ///< empty: an interactive run (action block of length 0)
    int32_t inHiPlane = 2, inLoPlane = 0;
    int32_t inLeft = 0, inTop = 0, inRight = 0, inBottom = 0;
    int32_t imageMode = 3;
    int32_t inRowBytes = 0;
    int32_t haveMask = 0;
    int32_t maskLeft = 0, maskTop = 0, maskRight = 0, maskBottom = 0;
    int32_t maskRowBytes = 0;
    std::vector<uint8_t> pixels, mask;
    std::optional<int32_t> productNameLength, actionLength, pixelLength, maskLength;

    /** A width x height picture of the mode's layout with every sample given by sample(x, y, plane),
        rows at width x bytes per pixel + padding. 16-bit samples are stored little-endian. */
    static ExchangeRequest picture(int mode, int planes, int width, int height,
                                   uint16_t (*sample)(int x, int y, int plane), int padding = 0);
    /** Adds a mask covering left, top, right, bottom with every value given by value(x, y). */
    void setMask(int left, int top, int right, int bottom, uint8_t (*value)(int x, int y));

    std::vector<uint8_t> bytes() const;
    bool writeTo(const std::string& path) const;
};

/** The result file the application writes: its name, action document and pixel block. */
struct ExchangeResult
{
    std::string name, actionDocument;
    std::vector<uint8_t> pixels;
    bool complete = false; ///< every length was within the file
};

ExchangeResult parseExchangeResult(const std::vector<uint8_t>& bytes);
/** Parses a request as the plug-in writes it; nullopt when cut short. */
std::optional<ExchangeRequest> parseExchangeRequest(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> exchangeResultBytes(const ExchangeResult& result);
std::vector<uint8_t> readFileBytes(const std::string& path);
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
/** Writes what an editor leaves for a program it starts into the exchange folder: an 8 x 8 grey
    request in mode 3 and the start flag. */
bool writeSmallHostStart(const std::string& exchangeFolder);
} // namespace test_support
