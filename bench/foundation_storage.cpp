// Saving and loading images and property sets: what a project save or load spends its time on.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPropertySet.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
// A painted mask: smooth gradients with grain, compressible the way real masks are.
SxImageAlphaByte* makeMask(int w, int h)
{
    auto* mask = new SxImageAlphaByte(w, h);
    // A fixed start value makes the same mask on every run, so its compressed size does not vary
    // between runs.
    uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
    {
        uint8_t* row = mask->getLinePointer(y);
        for (int x = 0; x < w; ++x)
        {
            // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. Two of the
            // high bits give a grain of 0 to 3: at x = 100, y = 60 the gradient is 160 >> 4 = 10
            // and the stored value 10 to 13.
            state = state * 1664525u + 1013904223u;
            row[x] = uint8_t(((x + y) >> 4) + ((state >> 28) & 3));
        }
    }
    return mask;
}

// Builds a fully repeatable picture with the same generator as makeMask, here with a grain of 0 to
// 7 on two of the components. The caller owns the result and must release it.
SxImageRgbaBytes* makePhoto(int w, int h)
{
    auto* image = new SxImageRgbaBytes(w, h);
    uint32_t state = 777;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            state = state * 1664525u + 1013904223u;
            const auto grain = uint8_t((state >> 27) & 7);
            image->setPixel(sxPackColour(255, uint8_t(x / 8 + grain), uint8_t(y / 8 + grain), uint8_t((x + y) / 16)), x,
                            y);
        }
    return image;
}

void MaskToPropertySetCompressed(benchmark::State& state)
{
    auto* mask = makeMask(4000, 3000);
    for (auto _ : state)
    {
        // A new set per iteration means that each save starts from an empty one.
        SxPropertySet set;
        mask->saveToPropertySet(set, "mask", false);
        benchmark::DoNotOptimize(set.getAllProperties().size());
    }
    // Counts the uncompressed mask, 12,000,000 bytes, whatever size the stored data has.
    state.SetBytesProcessed(int64_t(state.iterations()) * 4000 * 3000);
    mask->release();
}
BENCHMARK(MaskToPropertySetCompressed)->Unit(benchmark::kMillisecond);

void MaskFromPropertySetCompressed(benchmark::State& state)
{
    auto* mask = makeMask(4000, 3000);
    SxPropertySet set;
    // Saved once before the loop, so only loading is timed. The load must use the same key and
    // flag as this call.
    mask->saveToPropertySet(set, "mask", false);
    for (auto _ : state)
    {
        auto* loaded = SxImageAlphaByte::loadFromPropertySet(set, "mask", false);
        // The result is dereferenced at once, so the benchmark depends on the load succeeding.
        benchmark::DoNotOptimize(loaded->data);
        loaded->release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4000 * 3000);
    mask->release();
}
BENCHMARK(MaskFromPropertySetCompressed)->Unit(benchmark::kMillisecond);

void PhotoThroughPairStream(benchmark::State& state)
{
    // A project's source image: stored compressed as a value, then the set through the pair stream.
    auto* photo = makePhoto(2000, 1500);
    SxPropertySet set;
    photo->saveToPropertySet(set, "ORIG_IMAGE", false);
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        set.writeToStream(out);
        // With false the stream reads straight from the buffer of out instead of copying it, so
        // out must stay alive and unchanged while in is used.
        juce::MemoryInputStream in(out.getData(), out.getDataSize(), false);
        SxPropertySet read;
        read.readFromStream(in);
        auto* loaded = SxImageRgbaBytes::loadFromPropertySet(read, "ORIG_IMAGE", false);
        benchmark::DoNotOptimize(loaded->data);
        loaded->release();
    }
    // Counts the 12,000,000 raw pixel bytes once, although the set is both written and read.
    // Compression happened before the loop; loading the image from the set is inside it.
    state.SetBytesProcessed(int64_t(state.iterations()) * 2000 * 1500 * 4);
    photo->release();
}
BENCHMARK(PhotoThroughPairStream)->Unit(benchmark::kMillisecond);
} // namespace
