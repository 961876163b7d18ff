// Whole-image pixel operations of the colour and mask images on a 12-megapixel picture.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <benchmark/benchmark.h>

namespace
{
// Times pixel operations on a 4000 x 3000 colour image and on masks of that size. photo() builds
// one patterned picture on first use and returns a mutable reference to it, so whatever an
// in-place benchmark writes is what the benchmarks run after it start from. Operations that return
// a new image have it released within the same iteration. The rates count bytes of pixel data.
constexpr int benchWidth = 4000;
constexpr int benchHeight = 3000;

SxImageRgbaBytes& photo()
{
    static SxImageRgbaBytes image = []
    {
        SxImageRgbaBytes im(benchWidth, benchHeight);
        // Each component keeps only the low 8 bits of its formula, so the pattern repeats without
        // long flat areas. At x = 300, y = 5 the four values are 297, 300, 5 and 305, stored as
        // 41, 44, 5 and 49.
        for (int y = 0; y < benchHeight; ++y)
            for (int x = 0; x < benchWidth; ++x)
                im.setPixel(sxPackColour(uint8_t(x ^ y), uint8_t(x), uint8_t(y), uint8_t(x + y)), x, y);
        return im;
    }();
    return image;
}

void setBytes(benchmark::State& state)
{
    // One iteration counts 4000 * 3000 * 4 = 48,000,000 bytes. The cast comes first so that the
    // whole product is 64-bit; in 32 bits it would overflow from the 45th iteration on.
    state.SetBytesProcessed(int64_t(state.iterations()) * benchWidth * benchHeight * 4);
}

void BM_ConvertToAndFromRgbaOrder(benchmark::State& state)
{
    auto& image = photo();
    for (auto _ : state)
    {
        image.convertToRgbaOrder();
        image.convertFromRgbaOrder();
        // The conversions work in place and return nothing to hold on to, so this barrier makes
        // the compiler treat the pixel writes as needed.
        benchmark::ClobberMemory();
    }
    // Two passes over the image per iteration, hence the extra factor: 96,000,000 bytes instead of
    // the 48,000,000 of setBytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * benchWidth * benchHeight * 4 * 2);
}
BENCHMARK(BM_ConvertToAndFromRgbaOrder)->Unit(benchmark::kMillisecond);

// What every operation that returns a new 4000 x 3000 image pays before its own work: a fresh
// buffer whose pages are touched for the first time.
void BM_NewImageFirstTouch(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto* image = new SxImageRgbaBytes(benchWidth, benchHeight);
        image->fill(0xFFFFFFFFu);
        benchmark::DoNotOptimize(image->data);
        // Allocation and release both belong to the timed work. Without the release each iteration
        // would keep another 48 MB.
        image->release();
    }
    setBytes(state);
}
BENCHMARK(BM_NewImageFirstTouch)->Unit(benchmark::kMillisecond);

void BM_RotatedClockwise(benchmark::State& state)
{
    auto& image = photo();
    for (auto _ : state)
    {
        // The caller owns the returned image and must release it in the loop. The timing therefore
        // covers a new buffer as well as the rotation; BM_NewImageFirstTouch gives a figure to
        // compare with.
        auto* rotated = image.rotatedClockwise();
        benchmark::DoNotOptimize(rotated->data);
        rotated->release();
    }
    setBytes(state);
}
BENCHMARK(BM_RotatedClockwise)->Unit(benchmark::kMillisecond);

void BM_RotatedCounterClockwise(benchmark::State& state)
{
    auto& image = photo();
    for (auto _ : state)
    {
        auto* rotated = image.rotatedCounterClockwise();
        benchmark::DoNotOptimize(rotated->data);
        rotated->release();
    }
    setBytes(state);
}
BENCHMARK(BM_RotatedCounterClockwise)->Unit(benchmark::kMillisecond);

void BM_Rotated180(benchmark::State& state)
{
    auto& image = photo();
    for (auto _ : state)
    {
        auto* rotated = image.rotated180();
        benchmark::DoNotOptimize(rotated->data);
        rotated->release();
    }
    setBytes(state);
}
BENCHMARK(BM_Rotated180)->Unit(benchmark::kMillisecond);

void BM_Fill(benchmark::State& state)
{
    auto& image = photo();
    for (auto _ : state)
    {
        image.fill(0xFF336699u);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

void BM_FillRect(benchmark::State& state)
{
    auto& image = photo();
    for (auto _ : state)
    {
        // The rectangle starts 10 pixels in and its far values are 3989 and 2989, so it leaves a
        // border untouched. The rate still counts the whole image, which keeps it comparable with
        // BM_Fill.
        image.fillRect(SxRect(10.0f, 10.0f, benchWidth - 11.0f, benchHeight - 11.0f), 0xFF336699u);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_FillRect)->Unit(benchmark::kMillisecond);

void BM_Clear(benchmark::State& state)
{
    auto& image = photo();
    for (auto _ : state)
    {
        image.clear();
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMillisecond);

void BM_InvertColours(benchmark::State& state)
{
    auto& image = photo();
    for (auto _ : state)
    {
        image.invertColours();
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_InvertColours)->Unit(benchmark::kMillisecond);

void BM_Flip(benchmark::State& state)
{
    auto& image = photo();
    const bool horizontal = state.range(0) != 0;
    for (auto _ : state)
    {
        image.flip(horizontal);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_Flip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PremultiplyUnpremultiply(benchmark::State& state)
{
    auto& image = photo();
    for (auto _ : state)
    {
        // The second call turns the colours back, so repeated iterations don't multiply them by
        // alpha again and again. Both passes are counted in the rate below.
        image.premultiplyInPlace();
        image.unpremultiplyInPlace();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * benchWidth * benchHeight * 4 * 2);
}
BENCHMARK(BM_PremultiplyUnpremultiply)->Unit(benchmark::kMillisecond);

void BM_CopyFrom(benchmark::State& state)
{
    auto& image = photo();
    // Made before the loop at the source's size, so its construction is not timed.
    SxImageRgbaBytes target(benchWidth, benchHeight);
    for (auto _ : state)
    {
        target.copyFrom(image);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BM_CopyFrom)->Unit(benchmark::kMillisecond);

void BM_MaskFromGrey(benchmark::State& state)
{
    auto& image = photo();
    SxImageAlphaByte mask;
    for (auto _ : state)
    {
        mask.setFromRgbaGrey(image);
        benchmark::DoNotOptimize(mask.data);
    }
    // Counts the 4-byte source pixels that are read, not the single byte per pixel that is
    // written.
    setBytes(state);
}
BENCHMARK(BM_MaskFromGrey)->Unit(benchmark::kMillisecond);

void BM_MaskRotateClockwise(benchmark::State& state)
{
    SxImageAlphaByte mask(benchWidth, benchHeight);
    for (auto _ : state)
    {
        // A quarter turn swaps the sides, so iterations alternate between a 4000 x 3000 and a 3000
        // x 4000 mask; the pixel count stays the same.
        mask.rotateClockwise();
        benchmark::DoNotOptimize(mask.data);
    }
    // A mask has one byte per pixel, so setBytes with its factor of 4 does not fit here.
    state.SetBytesProcessed(int64_t(state.iterations()) * benchWidth * benchHeight);
}
BENCHMARK(BM_MaskRotateClockwise)->Unit(benchmark::kMillisecond);
} // namespace

// Every opened photo arrives as a framework image (RGB from JPEG, ARGB from PNG).
void BM_FromFrameworkImage(benchmark::State& state)
{
    const auto format = state.range(0) == 0 ? juce::Image::RGB : juce::Image::ARGB;
    // The last argument leaves the new pixels uncleared, which is fine because the loop below
    // writes every one of them.
    juce::Image source(format, benchWidth, benchHeight, false);
    {
        // The inner scope ends the write access before the image is read by the conversions. Alpha
        // runs from 200 to 231, for example 203 at x = 35, so the ARGB source has no fully opaque
        // pixel; the RGB source stores no alpha.
        juce::Image::BitmapData bitmap(source, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < benchHeight; ++y)
            for (int x = 0; x < benchWidth; ++x)
                bitmap.setPixelColour(
                    x, y, juce::Colour::fromRGBA(uint8_t(x), uint8_t(y), uint8_t(x ^ y), uint8_t(200 + (x & 31))));
    }
    for (auto _ : state)
    {
        SxImageRgbaBytes converted(source);
        benchmark::DoNotOptimize(converted.data);
    }
    setBytes(state);
}
BENCHMARK(BM_FromFrameworkImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
