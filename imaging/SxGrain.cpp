/*
 * Fills byte masks with layered lattice noise, and lays such grain, or a random scatter of pixels,
 * on images and masks. The grain generators differ in the settings, offsets and corner walk they
 * hand to fillGrain; valueNoiseMask asks SxValueNoise for each pixel instead. The apply functions
 * take a ready grain or make one through givenOrNewGrain, then add its distance from 127. Grain
 * work is split into bands of rows, and generateGrainThreaded also gives the upper half to a
 * thread it waits for. The scatters walk in row order, because they follow one sequence of random
 * draws.
 */
#include "imaging/SxGrain.h"

#include "foundation/SxParallel.h"
#include "imaging/SxBandViews.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxRandom.h"
#include "imaging/SxValueNoise.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct GrainNoiseSetup
{
    float scale, period;
    int octaves;
    float persistence;
};

constexpr GrainNoiseSetup fineGrain{5.0f, 20.0f, 7, 0.75f};
constexpr GrainNoiseSetup coarseGrain{5.0f, 20.0f, 4, 0.75f};

// The slope is 0 at both ends of 0..1, so neighbouring cells meet without a crease: 0.25 becomes
// 0.15625 and 0.5 stays 0.5.
inline float smoothStep(float t) noexcept
{
    return t * t * (3.0f - 2.0f * t);
}

/** trunc of a float sum as a 32-bit key: keys only feed the hash, so a value past the int range
    wraps instead of being undefined. */
inline unsigned truncToKey(float v) noexcept
{
    // 9.0e18 lies just inside the long long range, so the first cast is defined; the second keeps
    // the low 32 bits, so -1.5 becomes -1 and then 4294967295.
    return static_cast<unsigned>(static_cast<long long>(std::trunc(std::clamp(v, -9.0e18f, 9.0e18f))));
}

inline bool validGrainScale(float size, float zoom) noexcept
{
    // The comparisons also fail for NaN. The last one tests the product, because two tiny positive
    // factors can underflow to 0 and fillGrain divides by it.
    return size > 0.0f && zoom > 0.0f && std::isfinite(size) && std::isfinite(zoom) && size / 15.0f * zoom > 0.0f;
}

/** Per octave and column: the lattice column G, the smoothed fraction and whether the next column
    starts a new cell. The same for every row, so worked out once per band. */
struct OctaveColumns
{
    std::vector<int> cell;
    std::vector<float> smoothFraction;
    std::vector<uint8_t> carries;
};

// How a row walks the lattice: carrying the right corners over as the left ones when the next
// column starts a new cell (the grains' own walk, which keeps stale corners where cells are narrower
// than a pixel), or reading each new cell's corners afresh.
enum class CornerWalk
{
    // With a column step of 2.5, columns 0 and 1 lie in cells 0 and 2. Column 1 then blends from
    // the corner of lattice column 1, kept from column 0, towards that of column 3.
    carried,
    // A pixel's value follows from its offset position alone, so pieces filled with different
    // offsets fit together.
    fresh
};

// Sums octaves of smoothed lattice noise for each pixel. Corner values come from hashing cell,
// lattice row and seed, so nothing is carried from one row to the next and bands can be filled in
// any order. Unusable input leaves the mask as it was.
void fillGrain(SxImageAlphaByte& mask, float size, float zoom, int seed, float columnOffset, float rowOffset,
               const GrainNoiseSetup& setup, CornerWalk walk = CornerWalk::carried)
{
    const int W = mask.width, H = mask.height;
    if (mask.data == nullptr || W <= 0 || H <= 0 || !validGrainScale(size, zoom))
        return;
    SxValueNoise noise(seed);
    noise.setScale(setup.scale);
    noise.setPeriod(setup.period);
    noise.setOctaves(setup.octaves);
    noise.setPersistence(setup.persistence);
    // Bounds the reads of mFrequencies and mWeights. With no octaves left, the sums stay 0 and so
    // does the whole mask.
    const int octaves = std::clamp(noise.mOctaveCount, 0, SxValueNoise::kMaxOctaves);
    const double lattice = static_cast<double>(size / 15.0f * zoom);
    const unsigned noiseSeed = truncToKey(noise.mSeed);
    const float seedValue = static_cast<float>(seed);

    // Filled before the bands start and only read inside them, so the bands can share it.
    std::vector<OctaveColumns> columns(static_cast<size_t>(octaves));
    for (int k = 0; k < octaves; ++k)
    {
        const double step = static_cast<double>(noise.mFrequencies[k]) / lattice;
        OctaveColumns& c = columns[static_cast<size_t>(k)];
        c.cell.resize(static_cast<size_t>(W));
        c.smoothFraction.resize(static_cast<size_t>(W));
        c.carries.resize(static_cast<size_t>(W));
        for (int x = 0; x < W; ++x)
        {
            const double F = (static_cast<double>(x) + static_cast<double>(columnOffset)) * step;
            const double G = std::trunc(F);
            c.cell[static_cast<size_t>(x)] = static_cast<int>(G);
            c.smoothFraction[static_cast<size_t>(x)] = smoothStep(static_cast<float>(F - G));
            c.carries[static_cast<size_t>(x)] = std::trunc(static_cast<double>(x + 1) * step) > G ? 1 : 0;
        }
    }

    // A row costs one pass for each octave, so a band is worth starting with fewer rows; the inner
    // max avoids dividing by 0 octaves.
    runInBands(
        H, std::max(1, sxMinRowsPerBand(W) / std::max(1, octaves)),
        [&](int y0, int y1)
        {
            std::vector<int> accumulators(static_cast<size_t>(W));
            for (int y = y0; y < y1; ++y)
            {
                std::fill(accumulators.begin(), accumulators.end(), 0);
                for (int k = 0; k < octaves; ++k)
                {
                    const double t = (static_cast<double>(y) + static_cast<double>(rowOffset)) *
                                     static_cast<double>(noise.mFrequencies[k]) / lattice;
                    const double u = std::trunc(t);
                    const float rowSmooth = smoothStep(static_cast<float>(t - u));
                    const unsigned uKey = static_cast<unsigned>(static_cast<long long>(u));
                    const unsigned R0 = truncToKey(static_cast<float>(noiseHash16(uKey, noiseSeed)) + seedValue);
                    const unsigned R1 = truncToKey(static_cast<float>(noiseHash16(uKey + 1u, noiseSeed)) + seedValue);
                    const float weight = noise.mWeights[k];
                    const OctaveColumns& c = columns[static_cast<size_t>(k)];
                    int K = noiseHash16(0u, R0), M = noiseHash16(0u, R1);
                    int hashedCell = INT_MIN, J = 0, I = 0;
                    for (int x = 0; x < W; ++x)
                    {
                        const int G = c.cell[static_cast<size_t>(x)];
                        if (G != hashedCell) // the right corners depend only on the cell
                        {
                            if (walk == CornerWalk::fresh)
                            {
                                K = noiseHash16(static_cast<unsigned>(G), R0);
                                M = noiseHash16(static_cast<unsigned>(G), R1);
                            }
                            hashedCell = G;
                            J = noiseHash16(static_cast<unsigned>(G) + 1u, R0);
                            I = noiseHash16(static_cast<unsigned>(G) + 1u, R1);
                        }
                        const float s = c.smoothFraction[static_cast<size_t>(x)];
                        // Blends along the row first, then between the two lattice rows. Each
                        // result and the running sum are cut to int, so reordering the steps or
                        // keeping floats would change the output.
                        const int top = static_cast<int>(static_cast<float>(K) + static_cast<float>(J - K) * s);
                        const int bottom = static_cast<int>(static_cast<float>(M) + static_cast<float>(I - M) * s);
                        int& a = accumulators[static_cast<size_t>(x)];
                        a = static_cast<int>((static_cast<float>(top) + static_cast<float>(bottom - top) * rowSmooth) *
                                                 weight +
                                             static_cast<float>(a));
                        if (walk == CornerWalk::carried && c.carries[static_cast<size_t>(x)] != 0)
                        {
                            K = J;
                            M = I;
                        }
                    }
                }
                uint8_t* out = mask.getLinePointer(y);
                // Dividing by 257 takes the 16-bit scale to bytes: 65535 gives 255 and 32896 gives
                // 128.
                for (int x = 0; x < W; ++x)
                    out[x] = sxTruncToByte(static_cast<double>(accumulators[static_cast<size_t>(x)]) / 257.0);
            }
        });
}

/** The given grain, or else a new threaded grain of width x height (box-blurred when blurRadius is
    above 0) held by made; null when there is no usable grain. */
const SxImageAlphaByte* givenOrNewGrain(const SxImageAlphaByte* grain, std::unique_ptr<SxImageAlphaByte>& made,
                                        int width, int height, float size, float zoom, int seed, float blurRadius)
{
    // The returned pointer may refer to the mask that made owns, so callers must keep made alive
    // while they use it. A grain passed in is not blurred.
    if (grain == nullptr)
    {
        if (!validGrainScale(size, zoom))
            return nullptr;
        made = std::make_unique<SxImageAlphaByte>(width, height);
        generateGrainThreaded(*made, size, zoom, seed);
        if (blurRadius > 0.0f)
            boxBlurAlphaBlended(*made, *made, blurRadius);
        grain = made.get();
    }
    return grain->data != nullptr ? grain : nullptr;
}

/** v + (grain - 127) per channel, clamped, then mixed back toward the old pixel by 1 - x. */
void addOffsetsAndMixBack(SxPixel& pixel, int dr, int dg, int db, float x) noexcept
{
    // Saved because the channels are overwritten before the mix needs the old values. The sums
    // below are ints, so 250 + 20 is clamped to 255 instead of wrapping.
    const SxPixel before = pixel;
    pixel.r = static_cast<uint8_t>(std::clamp(pixel.r + dr, 0, 255));
    pixel.g = static_cast<uint8_t>(std::clamp(pixel.g + dg, 0, 255));
    pixel.b = static_cast<uint8_t>(std::clamp(pixel.b + db, 0, 255));
    pixel.mixTowards(before.toPacked(), 1.0f - x);
}

/** The shared walk of the two scatters: the destination starts as a copy of the source (unless
    they are one image); for each source position in row order two shared draws pick the target,
    and write(x, y, tx, ty) stores there when it lies inside the destination. */
template <typename Image, typename Write>
void scatterWalk(const Image& source, Image& destination, float spread, int seed, Write write)
{
    if (source.data == nullptr || destination.data == nullptr || std::isnan(spread))
        return;
    // When both are one image there is no untouched copy, so later positions can pick up pixels
    // that earlier ones moved.
    if (source.data != destination.data)
        destination.copyFrom(source);
    seedSharedRandom(seed);
    const float half = spread * 0.5f;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
        {
            // Both draws are taken even if the target is then rejected, which keeps the later
            // positions on the same draws whatever happens here.
            const float r1 = sharedRandomFloat();
            const float r2 = sharedRandomFloat();
            // A draw of 0.5 keeps the column; with spread 10, a draw of 0.9 at x = 20 gives 9 + 20
            // - 5 = 24. Values between -1 and 0 truncate to 0, so they still count as inside.
            const float fx = r1 * spread + static_cast<float>(x) - half;
            const float fy = r2 * spread + static_cast<float>(y) - half;
            // Compared before truncating, so a huge spread cannot overflow the int conversion.
            if (fx > -1.0f && fy > -1.0f && fx < static_cast<float>(destination.width) &&
                fy < static_cast<float>(destination.height))
                write(x, y, static_cast<int>(fx), static_cast<int>(fy));
        }
}
} // namespace

GenerateGrainThread::GenerateGrainThread(SxImageAlphaByte& bandToFill, float grainSize, float grainZoom, int grainSeed,
                                         float columns, float rows)
    : juce::Thread("GenerateGrainThread"), band(bandToFill), size(grainSize), zoom(grainZoom), seed(grainSeed),
      columnOffset(columns), rowOffset(rows)
{
}

// Fills the whole band without checking for a stop request, so the owner has to wait for it to
// finish.
void GenerateGrainThread::run()
{
    generateGrainRows(band, size, zoom, seed, columnOffset, rowOffset);
}

// Treats the mask as a piece of a larger one: row y is computed as row y + rowOffset, which
// generateGrainThreaded relies on for its lower half.
void generateGrainRows(SxImageAlphaByte& mask, float size, float zoom, int seed, float columnOffset, float rowOffset)
{
    fillGrain(mask, size, zoom, seed, columnOffset, rowOffset, fineGrain);
}

void generateGrainMask(SxImageAlphaByte& mask, float size, float zoom, int octaves, float persistence, int seed)
{
    fillGrain(mask, size, zoom, seed, 0.0f, 0.0f, GrainNoiseSetup{20.0f, 10.0f, octaves, persistence});
}

void generateGrainMaskFourOctaves(SxImageAlphaByte& mask, float size, float zoom, int seed)
{
    fillGrain(mask, size, zoom, seed, 0.0f, 0.0f, coarseGrain);
}

void generateCoarseGrainRows(SxImageAlphaByte& mask, float size, float zoom, int seed, float columnOffset,
                             float rowOffset)
{
    fillGrain(mask, size, zoom, seed, columnOffset, rowOffset, coarseGrain, CornerWalk::fresh);
}

void generateGrainThreaded(SxImageAlphaByte& mask, float size, float zoom, int seed)
{
    if (mask.data == nullptr || mask.width <= 0 || mask.height <= 0 || !validGrainScale(size, zoom))
        return;
    // The lower band takes the odd row: height 5 splits into 2 and 3, and height 1 leaves the
    // upper band empty, so no thread is made.
    const int half = mask.height / 2;
    MaskBandView top(mask, 0, half);
    MaskBandView bottom(mask, half, mask.height - half);
    // Declared after the views, so it is joined and gone before they are.
    std::unique_ptr<GenerateGrainThread> worker;
    if (half > 0)
    {
        worker = std::make_unique<GenerateGrainThread>(top.view, size, zoom, seed);
        if (!worker->startThread())
            worker->run(); // no thread to be had: the caller fills the band itself
    }
    // The row offset continues the lattice where the upper band stops, so the halves join without
    // a seam.
    generateGrainRows(bottom.view, size, zoom, seed, 0.0f, static_cast<float>(half));
    if (worker)
        worker->waitForThreadToExit(-1); // no time limit: the band's rows are needed
}

void valueNoiseMask(SxImageAlphaByte& mask, int seed, float scale, float period, float octaves, float zoom)
{
    const float noiseScale = scale * zoom;
    if (mask.data == nullptr || !(noiseScale > 0.0f) || !(period > 0.0f) || !std::isfinite(noiseScale) ||
        !std::isfinite(period) || !std::isfinite(octaves))
        return;
    SxValueNoise noise(seed);
    noise.setScale(noiseScale);
    noise.setPeriod(period);
    // Clamped while still a float, because casting a value outside the int range is undefined.
    noise.setOctaves(static_cast<int>(std::clamp(octaves, -1.0f, 64.0f)));
    const int W = mask.width;
    runInBands(mask.height, std::max(1, sxMinRowsPerBand(W) / 8),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* out = mask.getLinePointer(y);
                       for (int x = 0; x < W; ++x)
                           out[x] =
                               sxTruncToByte(noise.getValue(static_cast<float>(x), static_cast<float>(y)) * 255.0f);
                   }
               });
}

void applyGrainToImage(SxImageRgbaBytes& image, const SxImageAlphaByte* grain, float size, float zoom, int seed,
                       float strength, const SxRect* rect)
{
    if (image.data == nullptr)
        return;
    std::unique_ptr<SxImageAlphaByte> made;
    grain = givenOrNewGrain(grain, made, image.width, image.height, size, zoom, seed, 0.0f);
    if (grain == nullptr)
        return;
    // Only the area shared by image and grain is touched, cut down to rect when one is given and
    // not empty. The span's right and bottom are inclusive, hence the + 1 below.
    const SxPixelSpan span =
        intersectWithImage(rect != nullptr && !rect->isEmpty() ? rect : nullptr, std::min(image.width, grain->width),
                           std::min(image.height, grain->height));
    if (span.isEmpty())
        return;
    runInBands(span.bottom - span.top + 1, sxMinRowsPerBand(span.right - span.left + 1),
               [&](int r0, int r1)
               {
                   for (int y = span.top + r0; y < span.top + r1; ++y)
                   {
                       auto* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
                       const uint8_t* g = grain->getLinePointer(y);
                       for (int x = span.left; x <= span.right; ++x)
                       {
                           // Grain 127 is neutral. At strength 0.5 a grain of 147 adds 10 to red,
                           // green and blue; alpha is not written.
                           const float o = static_cast<float>(g[x] - 127) * strength;
                           SxPixel& p = row[x];
                           p.r = sxTruncToByte(static_cast<float>(p.r) + o);
                           p.g = sxTruncToByte(static_cast<float>(p.g) + o);
                           p.b = sxTruncToByte(static_cast<float>(p.b) + o);
                       }
                   }
               });
}

void applyGrainToMask(SxImageAlphaByte& mask, const SxImageAlphaByte* grain, float size, float zoom, int seed,
                      float amount)
{
    if (mask.data == nullptr)
        return;
    std::unique_ptr<SxImageAlphaByte> made;
    grain = givenOrNewGrain(grain, made, mask.width, mask.height, size, zoom, seed, zoom * 1.5f);
    if (grain == nullptr)
        return;
    // NaN would pass through clamp and make the int cast below undefined, so it counts as 0, which
    // leaves the mask unchanged.
    const float mix = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
    const int m = static_cast<int>((1.0f - mix) * 256.0f);
    const int W = std::min(mask.width, grain->width);
    runInBands(std::min(mask.height, grain->height), sxMinRowsPerBand(W),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* v = mask.getLinePointer(y);
                       const uint8_t* g = grain->getLinePointer(y);
                       for (int x = 0; x < W; ++x)
                       {
                           const int h = std::clamp(g[x] - 127 + v[x], 0, 255);
                           // Equals (h * (256 - m) + m * v) / 256 rounded to nearest, with exact
                           // halves going down. m = 0 gives h and m = 256 gives v; for m = 128, v
                           // = 100 and h = 101, -25600 >> 8 is -100 and the result is 100.
                           v[x] = static_cast<uint8_t>(-((h * (m - 256) - m * v[x] + 128) >> 8));
                       }
                   }
               });
}

void addGrainToPixel(SxPixel& pixel, uint8_t grain, float x) noexcept
{
    const int b = grain - 127;
    addOffsetsAndMixBack(pixel, b, b, b, x);
}

// Each channel has its own grain, so the colour balance can shift as well as the brightness.
void addGrainToPixelRgb(SxPixel& pixel, uint8_t grainRed, uint8_t grainGreen, uint8_t grainBlue, float x) noexcept
{
    addOffsetsAndMixBack(pixel, grainRed - 127, grainGreen - 127, grainBlue - 127, x);
}

// Moves whole packed pixels. When two sources land on one target, the later one in row order wins.
void scatterPixels(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float spread, int seed)
{
    scatterWalk(source, destination, spread, seed,
                [&](int x, int y, int tx, int ty)
                { destination.setPixel(sxLoadPacked(source.getLinePointer(y) + size_t(x) * 4), tx, ty); });
}

// Makes the same draws as scatterPixels, so a mask and an image of equal sizes, spread and seed
// are scattered alike.
void scatterMask(const SxImageAlphaByte& source, SxImageAlphaByte& destination, float spread, int seed)
{
    scatterWalk(source, destination, spread, seed,
                [&](int x, int y, int tx, int ty)
                { destination.getLinePointer(ty)[tx] = source.getLinePointer(y)[x]; });
}
