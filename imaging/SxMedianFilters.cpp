/*
 * Computes square-window medians from two-level counts: 16 coarse bins choose a range of values,
 * and 16 fine counters inside that bin choose the value. The image-level filters reduce two images
 * to their overlap and hand raw pointers to medianFilterStriped, which cuts the height into bands
 * and the width into stripes and runs filterStripe on each. A band builds its column histograms
 * from the source alone, so no counts pass between bands. The threaded variants cut the image into
 * two overlapping copies, run those same filters on them and join before writing back.
 */
#include "imaging/SxMedianFilters.h"

#include "foundation/SxParallel.h"
#include "imaging/SxFilterSupport.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int bytesPerColumn = 1088; // 16 coarse and 256 fine 32-bit counters
// It also keeps the square of 2r + 1, about 2^60, inside the 64-bit counters.
constexpr int maxRadius = 1 << 29;   // keeps every column count 2r + 1 inside 32 bits

/** Calls visit(index, count) for each distinct index of the clamped window center - r .. center + r
    over 0 .. size - 1, with how often it occurs: O(min(2r + 1, size)). */
template <typename Visit> void forClampedWindow(int64_t center, int64_t r, int size, Visit visit)
{
    // Positions before the first index or after the last are folded into one visit with a larger
    // count. Center 0, r 2 and size 5 give index 0 three times, then 1 and 2 once each: 5 in all,
    // as wide as the window.
    const int64_t lo = center - r, hi = center + r;
    if (size == 1)
    {
        // With a single index both edge cases below would visit it and count the centre twice, so
        // the whole width is given here.
        visit(0, hi - lo + 1);
        return;
    }
    if (lo <= 0)
        visit(0, std::min<int64_t>(hi, 0) - lo + 1);
    for (int64_t j = std::max<int64_t>(lo, 1); j <= std::min<int64_t>(hi, size - 2); ++j)
        visit(int(j), 1);
    if (hi >= size - 1)
        visit(size - 1, hi - std::max<int64_t>(lo, size - 1) + 1);
}

// The index is 64-bit because a position plus or minus a radius of up to 2^29 may leave the 32-bit
// range before it is clamped.
int clampIndex(int64_t i, int size) noexcept
{
    return int(std::clamp<int64_t>(i, 0, size - 1));
}

/** The column histograms of one stripe and one channel: coarse[column][16] and, for each coarse
    bin, fine[bin][column][16], so a bin's columns lie side by side. */
struct ColumnHistograms
{
    int columns = 0;
    std::vector<int32_t> coarse, fine;
    // Must run before the accessors are used: fineOf takes its row length from columns. Zeroing
    // here lets one object serve stripe after stripe.
    void reset(int n)
    {
        columns = n;
        coarse.assign(size_t(n) * 16, 0);
        fine.assign(size_t(n) * 256, 0);
    }
    int32_t* coarseOf(int c) noexcept { return coarse.data() + size_t(c) * 16; }
    int32_t* fineOf(int bin, int c) noexcept { return fine.data() + (size_t(bin) * size_t(columns) + size_t(c)) * 16; }
    // Both levels change together, so a coarse counter equals the sum of its 16 fine ones; the
    // median search relies on that. Value 90 counts in coarse bin 5 and in fine slot 10, as 5 * 16
    // + 10 = 90.
    void add(int c, uint8_t v, int32_t count) noexcept
    {
        coarseOf(c)[v >> 4] += count;
        fineOf(v >> 4, c)[v & 15] += count;
    }
};

// What all bands share, read and not changed while they run. The pointers are borrowed, and the
// strides are in bytes.
struct StripeJob
{
    const uint8_t* source;
    uint8_t* destination;
    int width, height, sourceStride, destinationStride, r, channels;
};

/** Rows y0..y1 - 1 and output columns x0..x1 - 1 of one channel. Count is the window counter type:
    32 bits while (2r + 1)^2 fits, else 64. */
template <typename Count>
void filterStripe(const StripeJob& job, int channel, int y0, int y1, int x0, int x1, ColumnHistograms& columns)
{
    const int W = job.width, H = job.height, r = job.r, ch = job.channels;
    // The columns that the windows of this stripe can reach after clamping; histogram column c
    // stands for image column cA + c. Outputs 100 to 199 with r 10 in a wide image need columns 90
    // to 209, so n is 120.
    const int cA = std::max(x0 - r, 0), cB = std::min<int64_t>(int64_t(x1) - 1 + r, W - 1);
    const int n = cB - cA + 1;
    columns.reset(n);
    auto sourceValue = [&](int x, int y)
    { return job.source[size_t(y) * size_t(job.sourceStride) + size_t(x) * size_t(ch) + size_t(channel)]; };
    // Counts the first row's whole window from the source, edge rows weighted by their repeats, so
    // a band needs nothing from the band above.
    forClampedWindow(y0, r, H,
                     [&](int row, int64_t count)
                     {
                         for (int c = 0; c < n; ++c)
                             columns.add(c, sourceValue(cA + c, row), int32_t(count));
                     });
    // The number of window values that come before the median, half of (2r + 1)^2 - 1: for r 1 it
    // is 4, which selects the fifth smallest of nine.
    const int64_t t = 2 * int64_t(r) * (int64_t(r) + 1);
    Count window[16];
    Count fineWindow[16][16];
    // The x at which each bin's fine window was last correct. A bin is brought up to date when the
    // median falls into it, which spares the work for the others.
    int64_t fineCurrentAt[16];
    for (int y = y0; y < y1; ++y)
    {
        if (y > y0)
        {
            // Near the top the leaving row is a repeat of row 0: with r 2, the step to y 1 takes
            // one of its three counts away and adds row 3.
            const int leave = clampIndex(int64_t(y) - r - 1, H), enter = clampIndex(int64_t(y) + r, H);
            if (leave != enter)
                for (int c = 0; c < n; ++c)
                {
                    columns.add(c, sourceValue(cA + c, leave), -1);
                    columns.add(c, sourceValue(cA + c, enter), 1);
                }
        }
        std::fill(window, window + 16, Count(0));
        forClampedWindow(x0, r, W,
                         [&](int c, int64_t count)
                         {
                             const int32_t* h = columns.coarseOf(c - cA);
                             for (int b = 0; b < 16; ++b)
                                 window[b] += Count(h[b]) * Count(count);
                         });
        // The row step changed the column counts, so fine windows of the previous row are stale.
        // This value is far enough back to force a rebuild at first use, and halving it keeps the
        // subtraction from x from overflowing.
        std::fill(fineCurrentAt, fineCurrentAt + 16, INT64_MIN / 2);
        uint8_t* out = job.destination + size_t(y) * size_t(job.destinationStride) + size_t(channel);
        for (int x = x0; x < x1; ++x)
        {
            if (x > x0)
            {
                const int32_t* enter = columns.coarseOf(clampIndex(int64_t(x) + r, W) - cA);
                const int32_t* leave = columns.coarseOf(clampIndex(int64_t(x) - r - 1, W) - cA);
                for (int b = 0; b < 16; ++b)
                    window[b] += Count(enter[b] - leave[b]);
            }
            // Skips whole bins while the values up to their end number at most t. With t 4, bin 0
            // holding 3 and bin 1 holding 2, the sum 3 passes and 5 stops, so the median lies in
            // bin 1 with 3 values below it.
            int64_t below = 0;
            int bin = 0;
            while (bin < 15 && below + int64_t(window[bin]) <= t)
                below += int64_t(window[bin++]);

            Count* fine = fineWindow[bin];
            // Beyond this gap the old and new windows have no column position in common, so
            // summing anew costs no more than stepping through every column between.
            if (x - fineCurrentAt[bin] > 2 * int64_t(r) + 1)
            {
                std::fill(fine, fine + 16, Count(0));
                forClampedWindow(x, r, W,
                                 [&](int c, int64_t count)
                                 {
                                     const int32_t* h = columns.fineOf(bin, c - cA);
                                     for (int f = 0; f < 16; ++f)
                                         fine[f] += Count(h[f]) * Count(count);
                                 });
            }
            else
                for (int64_t u = fineCurrentAt[bin] + 1; u <= x; ++u)
                {
                    // Catches up one column at a time from the last correct position, with the
                    // same clamping as the coarse window so that the two levels agree.
                    const int32_t* enter = columns.fineOf(bin, clampIndex(u + r, W) - cA);
                    const int32_t* leave = columns.fineOf(bin, clampIndex(u - r - 1, W) - cA);
                    for (int f = 0; f < 16; ++f)
                        fine[f] += Count(enter[f] - leave[f]);
                }
            fineCurrentAt[bin] = x;
            // Goes on from the count the coarse search left. In the example above, with one 16 and
            // one 17 in bin 1, the sum 4 passes and 5 stops at level 1, giving 17.
            int level = 0;
            while (level < 15 && below + int64_t(fine[level]) <= t)
                below += int64_t(fine[level++]);
            out[size_t(x) * size_t(ch)] = uint8_t(bin * 16 + level);
        }
    }
}

/** The image as two views: the band of rows [first, first + rows) of a mask or colour image. */
template <typename Image> Image* copyRows(const Image& image, int first, int rows, int bytesPerPixel)
{
    // Rows are taken as packed, width times bytesPerPixel apart. The caller owns the result and
    // gives it up through release().
    auto* band = new Image(image.width, rows);
    std::memcpy(band->data, image.data + size_t(first) * size_t(image.width) * size_t(bytesPerPixel),
                size_t(rows) * size_t(image.width) * size_t(bytesPerPixel));
    return band;
}

// Filters one band in place on its own thread. It holds a reference, so the band has to outlive
// the thread.
template <typename Image, void (*Filter)(const Image&, Image&, int)> class MedianBandThread : public juce::Thread
{
public:
    MedianBandThread(const juce::String& name, Image& bandToFilter, int radius)
        : juce::Thread(name), band(bandToFilter), r(radius)
    {
    }
    void run() override { Filter(band, band, r); }

private:
    Image& band;
    int r;
};

/** The two-band split shared by both threaded filters: the top band (rows 0 .. half - 1 and r
    below) on a worker, the bottom band (rows half .. h - 1 and r above, clipped) on the caller,
    each written back over the rows it owns once the worker has ended. */
template <typename Image, void (*Filter)(const Image&, Image&, int)>
void filterInTwoBands(Image& image, int r, int bytesPerPixel, const char* threadName)
{
    const int h = image.height;
    if (image.data == nullptr || image.width <= 0 || h <= 0)
        return;
    r = std::clamp(r, 0, maxRadius);
    const int half = h / 2;
    // Each band carries r rows beyond those it owns, so its owned rows see full windows. For h 10
    // and r 2, half is 5: the top band has rows 0 to 6 and the bottom band rows 3 to 9.
    const int topRows = int(std::min<int64_t>(int64_t(r) + half, h));
    const int bottomFirst = std::max(half - r, 0);
    // A one-row image has half equal to 0, hence no top band and no worker; the bottom band does
    // it all. Both copies are made before the worker starts.
    std::unique_ptr<Image, void (*)(Image*)> top(topRows > 0 && half > 0 ? copyRows(image, 0, topRows, bytesPerPixel)
                                                                         : nullptr,
                                                 [](Image* i)
                                                 {
                                                     if (i)
                                                         i->release();
                                                 });
    std::unique_ptr<Image, void (*)(Image*)> bottom(copyRows(image, bottomFirst, h - bottomFirst, bytesPerPixel),
                                                    [](Image* i) { i->release(); });
    std::unique_ptr<MedianBandThread<Image, Filter>> worker;
    if (top)
    {
        worker = std::make_unique<MedianBandThread<Image, Filter>>(threadName, *top, r);
        worker->startThread();
    }
    Filter(*bottom, *bottom, r);
    if (worker)
        worker->waitForThreadToExit(-1); // no time limit: the band is needed whole
    const size_t rowBytes = size_t(image.width) * size_t(bytesPerPixel);
    if (top)
        std::memcpy(image.data, top->data, size_t(half) * rowBytes);
    // Skips the borrowed rows at the head of the bottom band, 5 - 3 = 2 in the example above,
    // whose windows were cut off.
    std::memcpy(image.data + size_t(half) * rowBytes, bottom->data + size_t(half - bottomFirst) * rowBytes,
                size_t(h - half) * rowBytes);
}
} // namespace

void medianFilterStriped(const uint8_t* source, uint8_t* destination, int width, int height, int sourceStride,
                         int destinationStride, int r, int channelCount, int budgetBytes, int firstChannel)
{
    firstChannel = std::max(firstChannel, 0);
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0 || channelCount <= 0)
        return;
    r = std::clamp(r, 0, maxRadius);
    if (r == 0)
    {
        // Whole rows are moved when every channel is wanted; otherwise bytes are picked by their
        // channel. Bytes between the row's end and the stride stay untouched.
        for (int y = 0; y < height; ++y)
        {
            uint8_t* out = destination + size_t(y) * size_t(destinationStride);
            const uint8_t* in = source + size_t(y) * size_t(sourceStride);
            if (firstChannel == 0)
                std::memmove(out, in, size_t(width) * size_t(channelCount));
            else
                for (size_t i = 0; i < size_t(width) * size_t(channelCount); ++i)
                    if (int(i % size_t(channelCount)) >= firstChannel)
                        out[i] = in[i];
        }
        return;
    }
    // Output column ranges of the stripes: each stripe's histograms cover its outputs and r beyond.
    std::vector<std::pair<int, int>> stripes;
    // The default budget gives 524288 / 1088 = 481 columns. With r 10 each stripe has 461 outputs,
    // so a width of 1000 is cut at 461 and 922. From r 241 on no output would fit, and one stripe
    // takes the full width.
    const int64_t budgetColumns = std::max(budgetBytes, 0) / bytesPerColumn;
    if (budgetColumns - 2 * int64_t(r) < 1 || width <= budgetColumns)
        stripes.push_back({0, width});
    else
    {
        const int64_t outputsPerStripe = budgetColumns - 2 * int64_t(r);
        for (int64_t x = 0; x < width; x += outputsPerStripe)
            stripes.push_back({int(x), int(std::min<int64_t>(x + outputsPerStripe, width))});
    }
    const StripeJob job{source, destination, width, height, sourceStride, destinationStride, r, channelCount};
    // A window count can reach (2r + 1)^2. The first radius to need 64 bits is 23170, where 46341
    // squared passes 2^31.
    const bool wideCounts = (2 * int64_t(r) + 1) * (2 * int64_t(r) + 1) >= (int64_t(1) << 31);
    // Every band first counts up to 2r + 1 rows, so the band size grows with r to keep that
    // start-up work in proportion.
    runInBands(height, std::max(sxMinRowsPerBand(width), std::min(r, height)),
               [&](int y0, int y1)
               {
                   ColumnHistograms columns;
                   for (int channel = firstChannel; channel < channelCount; ++channel)
                       for (const auto& [x0, x1] : stripes)
                       {
                           if (wideCounts)
                               filterStripe<int64_t>(job, channel, y0, y1, x0, x1, columns);
                           else
                               filterStripe<int32_t>(job, channel, y0, y1, x0, x1, columns);
                       }
               });
}

void medianFilterColor(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, int r)
{
    const int W = std::min(source.width, destination.width), H = std::min(source.height, destination.height);
    if (W <= 0 || H <= 0 || source.data == nullptr || destination.data == nullptr)
        return;
    std::unique_ptr<SxImageRgbaBytes> copy;
    // Compares the pixel pointers, since two image objects may refer to the same pixels. Stripes
    // read up to r columns into their neighbours' outputs, so filtering in place would mix old and
    // new values.
    if (source.data == destination.data)
        copy = std::make_unique<SxImageRgbaBytes>(source);
    const SxImageRgbaBytes& in = copy ? *copy : source;
    // The strides come from each image's full width while W and H are the overlap, so images of
    // different widths still line up row by row.
    medianFilterStriped(in.data, destination.data, W, H, in.width * 4, destination.width * 4, r, 4);
}

void medianFilterAlpha(const SxImageAlphaByte& source, SxImageAlphaByte& destination, int r)
{
    const int W = std::min(source.width, destination.width), H = std::min(source.height, destination.height);
    if (W <= 0 || H <= 0 || source.data == nullptr || destination.data == nullptr)
        return;
    std::unique_ptr<SxImageAlphaByte> copy;
    if (source.data == destination.data)
        copy = std::make_unique<SxImageAlphaByte>(source);
    const SxImageAlphaByte& in = copy ? *copy : source;
    medianFilterStriped(in.data, destination.data, W, H, in.width, destination.width, r, 1);
}

void medianFilterColorThreaded(SxImageRgbaBytes& image, int r)
{
    filterInTwoBands<SxImageRgbaBytes, medianFilterColor>(image, r, 4, "MedianFilterColorThread");
}

void medianFilterAlphaThreaded(SxImageAlphaByte& image, int r)
{
    filterInTwoBands<SxImageAlphaByte, medianFilterAlpha>(image, r, 1, "MedianFilterAlphaThread");
}

void medianFilterRgbClamped(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float radius)
{
    if (source.data == nullptr || destination.data == nullptr)
        return;
    // Written as a negation so that NaN, which fails every comparison, also takes the copying
    // path.
    if (!(radius > 0.0f) || 3.0f * radius > float(destination.width) || 3.0f * radius > float(destination.height))
    {
        if (source.data != destination.data)
            destination.copyFrom(source);
        return;
    }
    const int W = std::min(source.width, destination.width), H = std::min(source.height, destination.height);
    std::unique_ptr<SxImageRgbaBytes> copy;
    if (source.data == destination.data)
        copy = std::make_unique<SxImageRgbaBytes>(source);
    const SxImageRgbaBytes& in = copy ? *copy : source;
    // Has to come before the filter, which writes only channels 1 to 3; afterwards it would
    // overwrite the medians.
    destination.copyFrom(in); // alpha stays the centre pixel's
    medianFilterStriped(in.data, destination.data, W, H, in.width * 4, destination.width * 4, int(std::lround(radius)),
                        4, medianStripeBudgetBytes, 1);
}
