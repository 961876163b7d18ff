/*
 * The mask filter replaces each pixel's colour with an average over a window in which the most
 * common luminances dominate: pixels are sorted into 256 luminance bins, and each bin's mean
 * colour counts by its fill raised to a power. weightedMaskOver does this for any WindowShape,
 * sliding a WindowHistogram along each row and handing it to reduceBins; the circular and brush
 * versions differ only in the shape they build. weightedMaskThreaded filters two overlapping
 * copies and joins them. The scatters are separate: they copy pixels to random nearby places in
 * one fixed walk driven by the shared random generator, so their result depends on the order of
 * draws.
 */
#include "imaging/SxWeightedMask.h"

#include "foundation/SxParallel.h"
#include "foundation/SxUtilities.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxRandom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Starting value of the divisor, so that the division stays defined when no bin has any weight;
// the colour is then 0.
constexpr float kInitialDivisor = 0.000001f;

/** ratio^exponent as the weighted average computes it. */
struct BinWeight
{
    // Stays 0 when the exponent is not close to whole, is outside 0..255 or is below 1; std::pow
    // is used then.
    int wholeExponent = 0; // > 0: repeated squaring
    float exponent = 0.0f;

    explicit BinWeight(float e) noexcept : exponent(e)
    {
        // A fraction below 0.001 is dropped, so 8.0005 is computed as 8. A value just under a
        // whole number, such as 7.9999, does not qualify and goes to std::pow.
        if (e - std::floor(e) < 0.001f && e <= 255.0f && e >= 0.0f)
            wholeExponent = static_cast<int>(e);
    }
    float operator()(float ratio) const noexcept
    {
        if (wholeExponent <= 0)
            return static_cast<float>(std::pow(static_cast<double>(ratio), static_cast<double>(exponent)));
        float result = (wholeExponent & 1) != 0 ? ratio : 1.0f;
        float square = ratio;
        // Walks the binary digits of the exponent, squaring once per digit. For 8 it squares three
        // times and multiplies once: 0.5 becomes 0.25, 0.0625 and then 0.00390625.
        for (int bits = wholeExponent >> 1; bits != 0; bits >>= 1)
        {
            square *= square;
            if ((bits & 1) != 0)
                result *= square;
        }
        return result;
    }
    /** Whether an empty bin weighs 0, so skipping it cannot change any sum. */
    bool emptyBinsWeighNothing() const noexcept { return exponent > 0.0f; }
};

/** The reduction over the listed bins (ascending), each with a count above 0 unless the weight of
    an empty bin is not 0, in which case every bin is listed. */
void reduceBins(const int* counts, const int* const sums[4], const uint8_t* bins, int binCount, const BinWeight& weigh,
                uint8_t* pixel, int channels) noexcept
{
    // Starting at 1 keeps the ratio below defined when every count is 0.
    int m = 1;
    for (int i = 0; i < binCount; ++i)
        m = std::max(m, counts[bins[i]]);
    const float largest = static_cast<float>(m);
    float accumulators[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float divisor = kInitialDivisor;
    for (int i = 0; i < binCount; ++i)
    {
        const int bin = bins[i];
        const int count = counts[bin];
        // The fullest bin has ratio 1 and weight 1, and the others are measured against it. With
        // exponent 8, counts 10 and 5 weigh 1 and about 0.0039, so mean values 200 and 100 give
        // about 199.6 rather than the plain average of 167.
        const float weight = weigh(static_cast<float>(count) / largest);
        // Channel 0 is skipped throughout, so sums[0] may be null and pixel[0] keeps its value. An
        // empty bin has no mean colour and adds none, yet its weight still goes into the divisor.
        if (count > 0)
            for (int c = 1; c < channels; ++c)
                accumulators[c] += weight * static_cast<float>(sums[c][bin]) / static_cast<float>(count);
        divisor += weight;
    }
    for (int c = 1; c < channels; ++c)
        pixel[c] = sxTruncToByte(accumulators[c] / divisor);
}

const uint8_t* allBins() noexcept
{
    // Built on first use; C++ guarantees that one thread fills it while others wait, so the bands
    // can share it.
    static const auto bins = []
    {
        std::array<uint8_t, 256> b{};
        for (int i = 0; i < 256; ++i)
            b[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        return b;
    }();
    return bins.data();
}

/** The window's histogram, slid along a row: counts and colour sums per luminance bin and the set
    of non-empty bins, so each step touches only the window's edges and the bins in use. */
class WindowHistogram
{
public:
    void add(int bin, const uint8_t* argb) noexcept
    {
        // A bin's bit changes only when its count leaves or returns to 0. Bin 130 is bit 2 of word
        // 2.
        if (counts[bin]++ == 0)
            used[bin >> 6] |= uint64_t(1) << (bin & 63);
        red[bin] += argb[1];
        green[bin] += argb[2];
        blue[bin] += argb[3];
    }
    // The pixel must have been added before with the same bin. The sums are integers, so adding
    // and removing along a whole row leaves no rounding error behind.
    void remove(int bin, const uint8_t* argb) noexcept
    {
        if (--counts[bin] == 0)
            used[bin >> 6] &= ~(uint64_t(1) << (bin & 63));
        red[bin] -= argb[1];
        green[bin] -= argb[2];
        blue[bin] -= argb[3];
    }
    void clear() noexcept
    {
        std::memset(counts, 0, sizeof counts);
        std::memset(red, 0, sizeof red);
        std::memset(green, 0, sizeof green);
        std::memset(blue, 0, sizeof blue);
        std::memset(used, 0, sizeof used);
    }
    void writeColour(const BinWeight& weigh, uint8_t* pixel) const noexcept
    {
        const int* const sums[4] = {nullptr, red, green, blue};
        // With an exponent of 0 or below an empty bin has a weight too, so the short list of used
        // bins would give another divisor.
        if (!weigh.emptyBinsWeighNothing())
        {
            reduceBins(counts, sums, allBins(), 256, weigh, pixel, 4);
            return;
        }
        uint8_t bins[256];
        int n = 0;
        // Takes the lowest set bit, then clears it with bits - 1, so bins come out in ascending
        // order. The floats are therefore added in the same order as over all 256 bins, and both
        // lists give the same pixel.
        for (int word = 0; word < 4; ++word)
            for (uint64_t bits = used[word]; bits != 0; bits &= bits - 1)
                bins[n++] = static_cast<uint8_t>(word * 64 + __builtin_ctzll(bits));
        reduceBins(counts, sums, bins, n, weigh, pixel, 4);
    }

private:
    int counts[256] = {};
    int red[256] = {}, green[256] = {}, blue[256] = {};
    uint64_t used[4] = {};
};

/** The window as a set of offsets (dx, dy) in -n..n, with the offsets that enter and leave it when
    it moves one column to the right. */
struct WindowShape
{
    int n = 0;
    std::vector<uint8_t> inside; // (2n + 1)^2, row dy + n, column dx + n
    // Column offsets for each row dy + n: the whole window, what a step to the right adds and what
    // it drops. Entering and leaving offsets both count from the centre before the step.
    std::vector<std::vector<int>> members, entering, leaving;

    template <typename Inside> WindowShape(int radius, Inside isInside) : n(radius)
    {
        const int side = 2 * n + 1;
        inside.assign(size_t(side) * size_t(side), 0);
        // The whole grid is filled before the lists are made, because these look at the neighbours
        // of each offset.
        for (int dy = -n; dy <= n; ++dy)
            for (int dx = -n; dx <= n; ++dx)
                inside[size_t(dy + n) * size_t(side) + size_t(dx + n)] = isInside(dx, dy) ? 1 : 0;
        members.resize(size_t(side));
        entering.resize(size_t(side));
        leaving.resize(size_t(side));
        for (int dy = -n; dy <= n; ++dy)
            for (int dx = -n; dx <= n; ++dx)
            {
                // Each gap in a row is handled by itself, so the shape may have holes or separate
                // pieces. For a disc with n = 1 the middle row has members -1, 0, 1, with 2
                // entering and -1 leaving.
                if (!at(dx, dy))
                    continue;
                members[size_t(dy + n)].push_back(dx);
                if (!at(dx + 1, dy))
                    entering[size_t(dy + n)].push_back(dx + 1); // relative to the old centre
                if (!at(dx - 1, dy))
                    leaving[size_t(dy + n)].push_back(dx);
            }
    }
    // Offsets beyond the square count as outside, so a shape that touches its border still gets
    // entering and leaving offsets there.
    bool at(int dx, int dy) const noexcept
    {
        const int side = 2 * n + 1;
        return dx >= -n && dx <= n && dy >= -n && dy <= n &&
               inside[size_t(dy + n) * size_t(side) + size_t(dx + n)] != 0;
    }
};

/** The weighted mask of the image over the window shape, in place. */
void weightedMaskOver(SxImageRgbaBytes& image, const WindowShape& shape)
{
    const int W = image.width, H = image.height;
    if (image.data == nullptr || W <= 0 || H <= 0)
        return;
    // Windows read this copy while the results go into the image; otherwise pixels already
    // filtered would feed into later windows.
    const SxImageRgbaBytes copy(image);
    // Needed for the whole image before the second pass, since a window reaches into rows of other
    // bands.
    std::vector<uint8_t> luminance(size_t(W) * size_t(H));
    runInBands(H, sxMinRowsPerBand(W),
               [&](int y0, int y1)
               {
                   for (size_t i = size_t(y0) * size_t(W); i < size_t(y1) * size_t(W); ++i)
                   {
                       const uint8_t* p = copy.data + i * 4;
                       luminance[i] =
                           static_cast<uint8_t>(static_cast<int>(0.2126 * p[1] + 0.7152 * p[2] + 0.0722 * p[3]));
                   }
               });
    // At exponent 8 a bin half as full as the fullest weighs 1/256, and empty bins weigh 0, so
    // only bins in use are visited.
    const BinWeight weigh(8.0f);
    const int n = shape.n;
    const int windowArea = (2 * n + 1) * (2 * n + 1);
    // A row costs more with a larger window, so fewer rows make a band worthwhile: the minimum is
    // divided by the window area, up to 64, and stays at least 1. With n = 2 the divisor is 25.
    runInBands(H, std::max(1, sxMinRowsPerBand(W) / std::max(1, std::min(windowArea, 64))),
               [&](int y0, int y1)
               {
                   // Each band has its own histogram and rebuilds it for every row, so the result
                   // does not depend on where the bands are cut.
                   WindowHistogram window;
                   auto visit = [&](int x, int y, bool adding)
                   {
                       // Columns outside the image are passed over both when adding and when
                       // removing, so the counts stay balanced. Windows at the edges simply hold
                       // fewer pixels.
                       if (x < 0 || x >= W)
                           return;
                       const size_t i = size_t(y) * size_t(W) + size_t(x);
                       if (adding)
                           window.add(luminance[i], copy.data + i * 4);
                       else
                           window.remove(luminance[i], copy.data + i * 4);
                   };
                   for (int y = y0; y < y1; ++y)
                   {
                       window.clear();
                       // Rows are clipped here, which is why visit checks only columns.
                       const int firstRow = std::max(y - n, 0), lastRow = std::min(y + n, H - 1);
                       for (int yy = firstRow; yy <= lastRow; ++yy)
                           for (const int dx : shape.members[size_t(yy - y + n)])
                               visit(dx, yy, true);
                       uint8_t* row = image.getLinePointer(y);
                       for (int x = 0; x < W; ++x)
                       {
                           // The lists count from the previous centre, x - 1. With n = 1, the step
                           // to x = 5 drops column 3 and adds column 6 in the middle row.
                           if (x > 0)
                               for (int yy = firstRow; yy <= lastRow; ++yy)
                               {
                                   const size_t r = size_t(yy - y + n);
                                   for (const int dx : shape.leaving[r])
                                       visit(x - 1 + dx, yy, false);
                                   for (const int dx : shape.entering[r])
                                       visit(x - 1 + dx, yy, true);
                               }
                           window.writeColour(weigh, row + size_t(x) * 4);
                       }
                   }
               });
}

// NaN fails both comparisons and is refused as well.
bool acceptedSize(float size) noexcept
{
    return size >= 0.0f && size <= maxWeightedMaskSize;
}

/** The shared walk of the two scatters: three shared draws per position in row order; move(x, y,
    tx, ty) is called when the target lies inside. */
template <typename Move> void scatterInPlace(int W, int H, float radius, int seed, float turn, Move move)
{
    seedSharedRandom(seed);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            // All three numbers are drawn before any test, so a skipped target does not shift the
            // random sequence for the positions after it.
            const float r1 = sharedRandomFloat();
            const float r2 = sharedRandomFloat();
            const float r3 = sharedRandomFloat();
            const auto angle = static_cast<float>(static_cast<double>(r1) * turn - juce::MathConstants<double>::pi);
            // The length runs from -radius to radius for draws in 0..1. With radius 4, turn pi and
            // draws 0.5, 0.75, 0.5, the angle is -pi/2, the length in x is 2 and in y 0, so the
            // target lies two columns to the left.
            const float fx = std::floor(static_cast<float>(std::sin(angle)) * (radius * r2 * 2.0f - radius));
            const float fy = std::floor(static_cast<float>(std::cos(angle)) * (radius * r3 * 2.0f - radius));
            // Compared as floats first so a huge radius cannot overflow the int conversion.
            if (!(std::fabs(fx) < static_cast<float>(W)) || !(std::fabs(fy) < static_cast<float>(H)))
                continue;
            const int tx = x + static_cast<int>(fx), ty = y + static_cast<int>(fy);
            // The move happens in the same image, so a target further along the walk is
            // overwritten before its own turn and then passes on the new value. The walk therefore
            // cannot be split or reordered without changing the result.
            if (tx >= 0 && tx < W && ty >= 0 && ty < H)
                move(x, y, tx, ty);
        }
}

// The caller owns the returned image. Rows first to first + rows - 1 must lie inside the source.
SxImageRgbaBytes* copyRows(const SxImageRgbaBytes& image, int first, int rows)
{
    auto* band = new SxImageRgbaBytes(image.width, rows);
    std::memcpy(band->data, image.getLinePointer(first), size_t(rows) * size_t(image.width) * 4);
    return band;
}
} // namespace

// Goes over all 256 bins because the caller's exponent may give empty bins a weight. Channels
// beyond 4 are ignored, and pixel[0] is left as it is.
void weightedAverageColour(const int histogram[256], const int sums[4][256], float exponent, uint8_t* pixel,
                           int channels) noexcept
{
    const int* const sumRows[4] = {sums[0], sums[1], sums[2], sums[3]};
    reduceBins(histogram, sumRows, allBins(), 256, BinWeight(exponent), pixel, std::min(channels, 4));
}

void weightedMaskCircular(SxImageRgbaBytes& image, float size)
{
    if (!acceptedSize(size))
        return;
    // Sizes 4 and 5 both give n = 2, a disc of 13 pixels; a size below 2 leaves only the pixel
    // itself.
    const int n = static_cast<int>(size) / 2;
    weightedMaskOver(image, WindowShape(n, [n](int dx, int dy) { return dx * dx + dy * dy <= n * n; }));
}

void weightedMask(SxImageRgbaBytes& image, const SxImageAlphaByte& brush, float size)
{
    if (!acceptedSize(size) || image.data == nullptr)
        return;
    const int a = static_cast<int>(size);
    const int n = a / 2;
    // The side a + 1 covers every index the shape asks for: dx + n goes up to 2n, which is at most
    // a.
    SxImageAlphaByte scaled(a + 1, a + 1);
    if (brush.data != nullptr && brush.width > 0 && brush.height > 0)
        scaled.drawScaled(brush, SxRect(0.0f, 0.0f, float(brush.width - 1), float(brush.height - 1)),
                          SxRect(0.0f, 0.0f, float(a), float(a)), SxInterpolationMethod::bilinear);
    // The scaled brush becomes a yes or no shape: values from 128 up belong to the window, and
    // softer edges carry no partial weight.
    weightedMaskOver(image,
                     WindowShape(n, [&](int dx, int dy) { return scaled.getLinePointer(dy + n)[dx + n] >= 128; }));
}

WeightedMaskThread::WeightedMaskThread(SxImageRgbaBytes& bandToFilter, const SxImageAlphaByte& brushMask,
                                       float windowSize)
    : juce::Thread("WeightedMaskThread"), band(bandToFilter), brush(brushMask), size(windowSize)
{
}

// Filters the band in place; the caller reads it only after the thread has ended.
void WeightedMaskThread::run()
{
    weightedMask(band, brush, size);
}

void weightedMaskThreaded(SxImageRgbaBytes& image, const SxImageAlphaByte& brush, float size)
{
    if (!acceptedSize(size) || image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    if (getCachedNumCpus() <= 1)
    {
        weightedMask(image, brush, size);
        return;
    }
    // Each band takes c extra rows beyond the middle, more than the window's reach of c / 2, so
    // the rows kept see the same neighbours as in the whole image. With 100 rows and size 10, the
    // top band has rows 0..59 and the bottom band rows 40..99.
    const int h = image.height, half = h / 2, c = static_cast<int>(size);
    const int topRows = std::min(c + half, h);
    const int bottomFirst = std::max(half - c, 0);
    // An image one row high has no upper half; the bottom band then covers it alone.
    SxOwned<SxImageRgbaBytes> top(topRows > 0 && half > 0 ? copyRows(image, 0, topRows) : nullptr);
    SxOwned<SxImageRgbaBytes> bottom(copyRows(image, bottomFirst, h - bottomFirst));
    // The worker gets this copy while the calling thread reads the original brush. The band and
    // the copy are declared before the worker, so they are destroyed after it.
    const SxImageAlphaByte brushCopy(brush);
    std::unique_ptr<WeightedMaskThread> worker;
    if (top)
    {
        worker = std::make_unique<WeightedMaskThread>(*top, brushCopy, size);
        if (!worker->startThread())
            worker->run(); // no thread to be had: the caller filters the band itself
    }
    weightedMask(*bottom, brush, size);
    if (worker)
        worker->waitForThreadToExit(-1); // no time limit: the band is needed whole
    // The image is written only now, after both bands are done. The extra rows, whose windows were
    // cut off at the band's edge, are dropped: in the example above, the bottom half starts at row
    // 10 of its band.
    const size_t rowBytes = size_t(image.width) * 4;
    if (top)
        std::memcpy(image.data, top->data, size_t(half) * rowBytes);
    std::memcpy(image.getLinePointer(half), bottom->getLinePointer(half - bottomFirst), size_t(h - half) * rowBytes);
}

// Null data or a NaN radius returns before seeding, so the shared generator is left untouched. The
// half turn still reaches every direction, because the random lengths can be negative.
void scatterRgba(SxImageRgbaBytes& image, float radius, int seed)
{
    if (image.data == nullptr || std::isnan(radius))
        return;
    scatterInPlace(
        image.width, image.height, radius, seed, juce::MathConstants<double>::pi,
        [&](int x, int y, int tx, int ty)
        { std::memcpy(image.getLinePointer(ty) + size_t(tx) * 4, image.getLinePointer(y) + size_t(x) * 4, 4); });
}

// Draws its angle from a full turn, so the same seed and radius generally move pixels to other
// places than in scatterRgba.
void scatterAlpha(SxImageAlphaByte& mask, float radius, int seed)
{
    if (mask.data == nullptr || std::isnan(radius))
        return;
    scatterInPlace(mask.width, mask.height, radius, seed, juce::MathConstants<double>::twoPi,
                   [&](int x, int y, int tx, int ty) { mask.getLinePointer(ty)[tx] = mask.getLinePointer(y)[x]; });
}
