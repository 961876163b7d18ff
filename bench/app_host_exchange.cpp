// The image editor's exchange for a 4000 x 3000 picture: the host's pixels to the application's
// image and the finished picture back, in the layouts an editor sends most (8-bit RGBA and
// 16-bit RGBA).
#include "app/HostPixelConversion.h"
#include "foundation/SxImageRgbaBytes.h"

#include <benchmark/benchmark.h>

namespace
{
// Builds a made-up host record and pixel block of 4000 x 3000 and times the conversion in each
// direction. hostRecord() describes the layout, hostPixels() fills a block of the length that
// record reports, and both benchmarks take the mode and plane count as their two arguments. The
// way back first converts the block once, untimed, so that the image it exports holds varied
// pixels.
constexpr int pictureWidth = 4000, pictureHeight = 3000;

HostImageHeader hostRecord(int mode, int planes)
{
    HostImageHeader record;
    record.imageMode = int16_t(mode);
    // The highest plane index, not the count: 4 planes give 3.
    record.inHiPlane = int16_t(planes - 1);
    record.inRight = pictureWidth;
    record.inBottom = pictureHeight;
    record.inRowBytes = pictureWidth * hostBytesPerPixelOf(mode, planes);
    return record;
}

std::vector<uint8_t> hostPixels(const HostImageHeader& record)
{
    std::vector<uint8_t> pixels(size_t(record.pixelBlockLength()));
    uint32_t state = 12345;
    for (auto& byte : pixels)
    {
        // Unsigned arithmetic wraps at 32 bits, and the fixed seed repeats the same bytes on each
        // run. The top byte is taken because the low bits of such a generator repeat quickly.
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    // On a little-endian machine the odd byte is a sample's high one, so clearing its top bit caps
    // the sample at 0x7FFF, or 32767.
    if (record.imageMode == 11) // keep 16-bit samples within the host's scale
        for (size_t i = 1; i < pixels.size(); i += 2)
            pixels[i] &= 0x7F;
    return pixels;
}

void BM_HostPixelsToImage(benchmark::State& state)
{
    const auto record = hostRecord(int(state.range(0)), int(state.range(1)));
    const auto pixels = hostPixels(record);
    SxImageRgbaBytes image(pictureWidth, pictureHeight);
    for (auto _ : state)
    {
        convertHostPixels(record, pixels.data(), image);
        benchmark::DoNotOptimize(image.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pictureWidth) * pictureHeight);
}

void BM_ImageToHostLayout(benchmark::State& state)
{
    const auto record = hostRecord(int(state.range(0)), int(state.range(1)));
    const auto pixels = hostPixels(record);
    SxImageRgbaBytes image(pictureWidth, pictureHeight);
    convertHostPixels(record, pixels.data(), image);
    for (auto _ : state)
    {
        // Each round receives and destroys its own block, so that cost is timed too.
        auto block = convertToHostLayout(record, image);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pictureWidth) * pictureHeight);
}
} // namespace

BENCHMARK(BM_HostPixelsToImage)->Args({3, 4})->Args({11, 4})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageToHostLayout)->Args({3, 4})->Args({11, 4})->Unit(benchmark::kMillisecond)->UseRealTime();
