/*
 * Averages a byte picture along short paths that bend with a tensor field, one direction at a
 * time. For each angle the whole field is turned into a table of two-byte steps; each pixel then
 * walks its path through that table, reading an interleaved copy of the source, and adds the
 * path's mean to a float sum. The sums go back into the image after the last angle, so no path
 * ever reads a smoothed pixel. The step table is shared by all bands and refilled per angle, so it
 * must be complete before the walks start.
 */
#include "imaging/SxTensorStreamlines.h"

#include "imaging/SxCImgSupport.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
/** A path stops after this many samples: where the field is zero a path stands still, and an
    endless length (or a step length near 0) would otherwise never end. */
constexpr int kMaxSamples = 4096;

/** Paths walked side by side. */
constexpr int kLanes = 8;

/** One path in progress. */
struct PathWalk
{
    // walked grows by the caller's stepLength per sample, not by the distance px and py really
    // move, and is compared with length.
    float px = 0.0f, py = 0.0f, walked = 0.0f, length = 0.0f;
    // Plain sums of bytes: at most 4096 * 255 = 1044480, which is below 2^24, so the float sums
    // stay exact.
    float val[3] = {0.0f, 0.0f, 0.0f};
    // Still 0 after the walk means the path never started.
    int samples = 0;
    bool active = false;
};

/** Quantised step of one field cell: byte = int(component * 64 + 128), so b stands for
    (b - 128) / 64 pixels. A component that is not a number stands still. */
inline uint8_t quantiseStep(float component) noexcept
{
    // 1.1 gives 198.4, cut to 198, which reads back as 70 / 64 = 1.09375; -1.1 gives 57.6, cut to
    // 57, which reads back as -1.109375.
    const float q = component * 64.0f + 128.0f;
    // The negated test catches NaN along with values at or below 0; q == q is false only for NaN,
    // which becomes 128, a step of zero.
    if (!(q > 0.0f))
        return q == q ? 0 : 128;
    return q >= 255.0f ? 255 : static_cast<uint8_t>(static_cast<int>(q));
}

/** The step vectors of one direction (vx, vy) over the field: the tensor applied to the direction
    and normalised to 1.1 pixels, two bytes per cell (x then y). */
void buildDirectionField(const SxCImgFloat& field, float vx, float vy, std::vector<uint8_t>& steps)
{
    const int fw = field.width(), fh = field.height();
    // The xx, xy and yy planes lie one after another, so adding plane moves to the same cell of
    // the next one.
    const size_t plane = static_cast<size_t>(fw) * static_cast<size_t>(fh);
    runInBands(fh, sxMinRowsPerBand(fw),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const size_t row = static_cast<size_t>(y) * static_cast<size_t>(fw);
                       const float* gxx = field.data() + row;
                       const float* gxy = gxx + plane;
                       const float* gyy = gxy + plane;
                       uint8_t* out = steps.data() + row * 2;
                       for (int x = 0; x < fw; ++x)
                       {
                           const float u = gxx[x] * vx + gxy[x] * vy;
                           const float v = gxy[x] * vx + gyy[x] * vy;
                           // The 1e-5 keeps the root above zero: an all-zero tensor gives u = v =
                           // 0 and the byte 128, so the path stands still. Very short vectors get
                           // a step of less than 1.1 pixels.
                           const float l = 1.1f / std::sqrt(u * u + 1e-5f + v * v);
                           out[2 * x] = quantiseStep(l * u);
                           out[2 * x + 1] = quantiseStep(l * v);
                       }
                   }
               });
}
} // namespace

void smoothAlongTensorStreamlines(SxCImgBytes& image, const SxCImgFloat& field, float amplitude, float stepLength,
                                  float angleStep, float lengthFactor, const SxImageAlphaByte* mask)
{
    if (image.is_empty() || image.spectrum() < 3 || image.depth() != 1 || field.is_empty() || field.spectrum() < 3)
        return;
    const int w = image.width(), h = image.height();
    if (mask != nullptr && (mask->data == nullptr || mask->width != w || mask->height != h))
        return;
    // A step below 1 degree would never advance the angle (360 mod 0); far above 360 there is one
    // direction anyway, and the cap keeps the integer conversion defined.
    if (!(angleStep >= 1.0f))
        angleStep = 1.0f;
    angleStep = std::min(angleStep, 1.0e6f);

    const int fw = field.width(), fh = field.height();
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<uint8_t> source; // the three planes interleaved, so a sample reads one place
    std::vector<float> sums;     // per pixel and channel, the sum of the direction means
    std::vector<uint8_t> steps;
    std::vector<int> cellColumn, cellRow;
    // Everything is allocated before the image is touched, so a failure here leaves the picture
    // whole.
    const bool allocated = cimgGuarded("streamline smoothing",
                                       [&]
                                       {
                                           source.resize(pixels * 3);
                                           sums.assign(pixels * 3, 0.0f);
                                           steps.resize(static_cast<size_t>(fw) * static_cast<size_t>(fh) * 2);
                                           cellColumn.resize(static_cast<size_t>(w));
                                           cellRow.resize(static_cast<size_t>(h));
                                       });
    if (!allocated)
        return;

    const uint8_t* planes[3] = {image.data(0, 0, 0, 0), image.data(0, 0, 0, 1), image.data(0, 0, 0, 2)};
    runInBands(h, sxMinRowsPerBand(w),
               [&](int y0, int y1)
               {
                   for (size_t i = static_cast<size_t>(y0) * static_cast<size_t>(w);
                        i < static_cast<size_t>(y1) * static_cast<size_t>(w); ++i)
                       for (int c = 0; c < 3; ++c)
                           source[i * 3 + static_cast<size_t>(c)] = planes[c][i];
               });

    // Path positions are always whole pixels inside the image, so the field cell of every column
    // and row is worked out once.
    const float rx = static_cast<float>(fw) / static_cast<float>(w);
    // With fh = 50 and h = 100, row 99 gives 49.5 and so cell 49; the min below holds the index
    // inside the field should the float product round up to fh.
    const float ry = static_cast<float>(fh) / static_cast<float>(h);
    for (int x = 0; x < w; ++x)
        cellColumn[static_cast<size_t>(x)] = std::min(static_cast<int>(static_cast<float>(x) * rx), fw - 1);
    for (int y = 0; y < h; ++y)
        cellRow[static_cast<size_t>(y)] = std::min(static_cast<int>(static_cast<float>(y) * ry), fh - 1);
    // The inverse of quantiseStep as a table: 0 is -2 pixels, 128 is 0, 192 is 1 and 255 is
    // 1.984375.
    float stepOf[256];
    for (int b = 0; b < 256; ++b)
        stepOf[b] = static_cast<float>(b - 128) / 64.0f;

    // A negative amplitude makes this NaN; the length then fails its > 0 test and each pixel adds
    // its own value.
    const float reach = std::sqrt(2.0f * amplitude);
    // With a step length of 0, walked would never reach length, so such paths are not started.
    const bool walking = stepLength > 0.0f;
    const float maxX = static_cast<float>(w - 1), maxY = static_cast<float>(h - 1);
    // With angleStep 30 the loop runs at 0, 30 and so on up to 330, twelve directions, and this is
    // 12.
    const float directionsPerTurn = 360.0f / angleStep;
    const float degreesToRadians = 3.14159265358979f / 180.0f;

    for (float theta = static_cast<float>(360 % static_cast<int>(angleStep)) * 0.5f; theta < 360.0f; theta += angleStep)
    {
        // One table per direction costs one square root per field cell; a sample then needs only a
        // lookup.
        buildDirectionField(field, std::cos(theta * degreesToRadians), std::sin(theta * degreesToRadians), steps);
        runInBands(
            h, sxMinRowsPerBand(w),
            [&](int y0, int y1)
            {
                for (int y = y0; y < y1; ++y)
                {
                    const size_t fieldRow =
                        static_cast<size_t>(cellRow[static_cast<size_t>(y)]) * static_cast<size_t>(fw);
                    const uint8_t* maskRow = mask != nullptr ? mask->getLinePointer(y) : nullptr;
                    // Each band adds only to the sums of its own rows, so no locking is needed,
                    // although its paths may read source rows of other bands.
                    float* rowSums = sums.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
                    // Each path is a chain of dependent lookups; walking a few paths side by side
                    // lets the processor overlap them. Every path is walked exactly as alone.
                    for (int x0 = 0; x0 < w; x0 += kLanes)
                    {
                        const int count = std::min(kLanes, w - x0);
                        PathWalk walks[kLanes];
                        bool anyActive = false;
                        for (int l = 0; l < count; ++l)
                        {
                            const int x = x0 + l;
                            const uint8_t* cell =
                                steps.data() + (fieldRow + static_cast<size_t>(cellColumn[static_cast<size_t>(x)])) * 2;
                            const float fx = stepOf[cell[0]], fy = stepOf[cell[1]];
                            // The first step's size sets the whole length. A step of 1.094 with
                            // amplitude 60 and lengthFactor 0.8 gives about 1.094 * 10.95 * 0.8 =
                            // 9.6; with stepLength 2, walked reaches 10 at the fifth sample, so
                            // the path holds five.
                            float length = std::sqrt(fx * fx + 1e-5f + fy * fy) * reach * lengthFactor;
                            if (maskRow != nullptr)
                                length *= static_cast<float>(maskRow[x]) / 255.0f;
                            PathWalk& p = walks[l];
                            p.px = static_cast<float>(x);
                            p.py = static_cast<float>(y);
                            p.length = length;
                            // The start is a pixel of the image, so an active path takes at least
                            // one sample, its own pixel.
                            p.active = walking && length > 0.0f;
                            anyActive = anyActive || p.active;
                        }
                        while (anyActive)
                        {
                            anyActive = false;
                            for (int l = 0; l < count; ++l)
                            {
                                PathWalk& p = walks[l];
                                if (!p.active)
                                    continue;
                                // Tested before the lookups, since the last step may have left the
                                // image. The samples taken so far are kept, so paths near a border
                                // average fewer pixels.
                                if (!(p.px >= 0.0f && p.px <= maxX && p.py >= 0.0f && p.py <= maxY))
                                {
                                    p.active = false;
                                    continue;
                                }
                                // Positions are not negative here, so adding 0.5 and cutting
                                // rounds to the nearest pixel; with px at most w - 1 the result
                                // stays a valid column.
                                const int cx = static_cast<int>(p.px + 0.5f), cy = static_cast<int>(p.py + 0.5f);
                                const uint8_t* at =
                                    steps.data() +
                                    (static_cast<size_t>(cellRow[static_cast<size_t>(cy)]) * static_cast<size_t>(fw) +
                                     static_cast<size_t>(cellColumn[static_cast<size_t>(cx)])) *
                                        2;
                                const uint8_t* src =
                                    source.data() +
                                    (static_cast<size_t>(cy) * static_cast<size_t>(w) + static_cast<size_t>(cx)) * 3;
                                p.walked += stepLength;
                                ++p.samples;
                                p.val[0] += src[0];
                                p.val[1] += src[1];
                                p.val[2] += src[2];
                                // The step comes from the cell just sampled, so the path turns
                                // with the field at each sample.
                                p.px += stepOf[at[0]];
                                p.py += stepOf[at[1]];
                                // Checked after the sample, so a length shorter than one step
                                // still gives one sample.
                                p.active = !(p.walked >= p.length || p.samples >= kMaxSamples);
                                anyActive = anyActive || p.active;
                            }
                        }
                        for (int l = 0; l < count; ++l)
                        {
                            PathWalk& p = walks[l];
                            const int x = x0 + l;
                            // A path that was never started takes its own pixel as its one sample,
                            // which also avoids dividing by zero.
                            if (p.samples == 0)
                            {
                                const uint8_t* src =
                                    source.data() +
                                    (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
                                p.val[0] = src[0];
                                p.val[1] = src[1];
                                p.val[2] = src[2];
                                p.samples = 1;
                            }
                            const float k = static_cast<float>(p.samples);
                            float* sum = rowSums + static_cast<size_t>(x) * 3;
                            // Dividing per path gives each direction the same weight, however many
                            // samples its path took.
                            sum[0] += p.val[0] / k;
                            sum[1] += p.val[1] / k;
                            sum[2] += p.val[2] / k;
                        }
                    }
                }
            });
    }

    // The walks are over, so the planes can be overwritten; the 0.5 added below turns truncation
    // into rounding.
    uint8_t* out[3] = {image.data(0, 0, 0, 0), image.data(0, 0, 0, 1), image.data(0, 0, 0, 2)};
    runInBands(h, sxMinRowsPerBand(w),
               [&](int y0, int y1)
               {
                   for (size_t i = static_cast<size_t>(y0) * static_cast<size_t>(w);
                        i < static_cast<size_t>(y1) * static_cast<size_t>(w); ++i)
                       for (int c = 0; c < 3; ++c)
                           out[c][i] = sxTruncToByte(sums[i * 3 + static_cast<size_t>(c)] / directionsPerTurn + 0.5f);
               });
}

void smoothAlongTensorsRgba(SxImageRgbaBytes& image, float amplitude, float stepLength, float angleStep,
                            float lengthFactor, const SxCImgFloat* field, const SxImageAlphaByte* mask)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    // Declared outside the block because field may point at it until the smoothing is done.
    SxCImgFloat own;
    if (field == nullptr)
    {
        own = computeDiffusionTensors(SxImageAlphaByte(image));
        if (own.is_empty())
            return;
        field = &own;
    }
    SxCImgBytes planes = rgbaToCImgRgb(image);
    if (planes.is_empty())
        return;
    smoothAlongTensorStreamlines(planes, *field, amplitude, stepLength, angleStep, lengthFactor, mask);
    rgbaFromCImgRgb(planes, image);
}
