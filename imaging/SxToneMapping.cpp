/*
 * Recolours pixels by looking their brightness up in a colour ramp, by sending channels through
 * 256-entry tables, or by blending images, and prepares light values and height rows for a bump
 * relief. The whole-image functions check their inputs, build any ramp, table or colour they need
 * on the calling thread, then let forEachRow spread the rows over the cores. Rows share that
 * prepared data read-only and write only their own pixels. gradientMapSharpenedGrey alone depends
 * on neighbouring pixels, so it finishes a separate grey image before it recolours anything. The
 * random tone functions share toneOffsets and toneWeight, so one seed and set of strengths gives
 * the same cast in each form.
 */
#include "imaging/SxToneMapping.h"

#include "foundation/SxParallel.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxRandom.h"
#include "imaging/SxUnsharpMask.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
/** Calls rowWork(y) for rows 0 .. height - 1 of a width-wide job, on all cores. */
template <typename RowWork> void forEachRow(int width, int height, RowWork rowWork)
{
    // Callers pass overlap sizes, which may be zero, so an empty job ends before it is split into
    // bands.
    if (width <= 0 || height <= 0)
        return;
    // Bands may run at the same time, so rowWork must write nothing but row y and treat everything
    // else it captures as read-only.
    runInBands(height, sxMinRowsPerBand(width),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                       rowWork(y);
               });
}

// Views a row's bytes as pixels, whose members are in the order alpha, red, green, blue. A const
// image still yields a writable row, so callers hold source rows through const pointers
// themselves.
inline SxPixel* pixelRow(const SxImageRgbaBytes& image, int y) noexcept
{
    return reinterpret_cast<SxPixel*>(image.getLinePointer(y));
}

/** segmentLength colours from each of the first five stops toward the next, then optionally the
    fifth stop itself. */
std::vector<SxPixel> buildRamp(const std::vector<uint32_t>& stops, int segmentLength, bool withFinalStop)
{
    // Needs at least five stops: stops[4] is read even without the final stop, because the fourth
    // segment heads toward it. Stops after the fifth add no colours here.
    std::vector<SxPixel> ramp;
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < segmentLength; ++i)
        {
            SxPixel entry = SxPixel::fromPacked(stops[static_cast<size_t>(s)]);
            // Step 0 is the stop itself and the next stop is not reached within the segment, so
            // the join holds no repeated entry. With 51 steps the last entry lies 50/51 of the
            // way.
            entry.mixTowards(stops[static_cast<size_t>(s + 1)],
                             static_cast<float>(i) / static_cast<float>(segmentLength));
            ramp.push_back(entry);
        }
    // With a segmentLength of 0 this is the only entry, which keeps the ramp from being empty.
    if (withFinalStop)
        ramp.push_back(SxPixel::fromPacked(stops[4]));
    return ramp;
}

inline int mul255(int x, int y) noexcept
{
    return round255(x * y);
}

inline int softLight(int b, int s) noexcept
{
    // A blend value of 128 is close to neutral. For b = 100, s = 128: screen = 255 - 77 = 178,
    // then 70 + 30 = 100. The sum grows with s and at s = 255 still does not pass 255, so the byte
    // cast cuts nothing off.
    const int screen = 255 - mul255(255 - b, 255 - s);
    return static_cast<uint8_t>(mul255(screen, b) + mul255(mul255(b, s), 255 - b));
}

/** The threefold soft light of the base with the blend, per colour channel. */
inline void softLightThrice(SxPixel& out, const SxPixel& base, const SxPixel& blend) noexcept
{
    // Each pass feeds the last result back in as the base with the same blend value, which
    // strengthens the effect. With s = 0 a pass is b * b / 255, so 128 falls to 64, 16 and then 1.
    auto thrice = [](int b, int s) { return static_cast<uint8_t>(softLight(softLight(softLight(b, s), s), s)); };
    out.r = thrice(base.r, blend.r);
    out.g = thrice(base.g, blend.g);
    out.b = thrice(base.b, blend.b);
}

struct ToneOffsets
{
    float red, green, blue;
};

ToneOffsets toneOffsets(int seed, float redStrength, float greenStrength, float blueStrength)
{
    // A random value of 0.5 gives no shift; a value of 1 at strength 1 gives 0.35 * 128 = 44.8
    // levels.
    auto offset = [&](int channel, float strength)
    { return (randomAtCoordinate(channel, seed) * 0.7f - 0.35f) * (strength * 128.0f); };
    // Red and green are drawn in their own statements ahead of blue, which fixes the order of the
    // draws as channels 0, 1, 2.
    const float red = offset(0, redStrength);
    const float green = offset(1, greenStrength);
    return {red, green, offset(2, blueStrength)};
}

/** The mid-tone weight of an input value: 0 at 0 and 255, 1 in the middle. */
float toneWeight(int i) noexcept
{
    const float pi = juce::MathConstants<float>::pi;
    // The upper half restarts at step 1 and is flipped below, so the weight peaks evenly at 127
    // and 128 and falls to 0 at 255, where step is 128. Inputs 64 and 191 both weigh 0.5.
    const int step = i <= 127 ? i : i - 127;
    const float angle = static_cast<float>(step) * (1.0f / 128.0f) * pi;
    const auto u = static_cast<float>((1.0 - std::cos(static_cast<double>(angle))) * 0.5);
    return i <= 127 ? u : 1.0f - u;
}

void fillCurve(uint8_t* curve, float offset) noexcept
{
    // An offset of 44.8 moves input 64 by 44.8 * 0.5 = 22.4, giving 86 after truncation. Inputs 0
    // and 255 have weight 0 and stay put.
    for (int i = 0; i < 256; ++i)
        curve[i] = sxTruncToByte(offset * toneWeight(i) + static_cast<float>(i));
}

struct ToneCurves
{
    uint8_t red[256], green[256], blue[256];
    explicit ToneCurves(const ToneOffsets& o) noexcept
    {
        fillCurve(red, o.red);
        fillCurve(green, o.green);
        fillCurve(blue, o.blue);
    }
};

/** The posterise table, or false when the levels change nothing. */
bool posteriseTable(int levels, uint8_t table[256]) noexcept
{
    // The table is left unwritten here, so callers must not read it after a false result.
    if (levels < 2)
        return false;
    levels = std::min(levels, 256);
    // From 129 levels up both d and c are 1, so the table is already the identity.
    const int d = static_cast<int>(255.0f / static_cast<float>(levels - 1));
    const int c = 256 / levels;
    // The limit matters when 256 does not divide evenly: 3 levels give d = 127 and c = 85, so v =
    // 255 lands in a fourth step, 3 * 127 = 381, and is held at 255.
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<uint8_t>(std::min(d * (v / c), 255));
    return true;
}
} // namespace

void gradientMapFiveStops(const std::vector<uint32_t>& stops, SxImageRgbaBytes& image)
{
    if (stops.size() < 5 || image.data == nullptr)
        return;
    // Five stops give segments of 51 and 205 colours. Further stops only shorten the segments, and
    // from 256 stops the length is 0, so the whole image takes the fifth stop's colour.
    const std::vector<SxPixel> ramp =
        buildRamp(stops, 255 / static_cast<int>(std::min<size_t>(stops.size(), 256)), true);
    const int L = static_cast<int>(ramp.size());
    forEachRow(image.width, image.height,
               [&](int y)
               {
                   SxPixel* row = pixelRow(image, y);
                   for (int x = 0; x < image.width; ++x)
                   {
                       const SxPixel p = row[x];
                       const float v = 0.32f * p.r + 0.39f * p.g + 0.29f * p.b;
                       // White reaches 255 * 205 / 255 = 205 with five stops, one past the end, so
                       // the clamp brings it back to 204.
                       const int index = std::clamp(static_cast<int>(v * static_cast<float>(L) / 255.0f), 0, L - 1);
                       row[x] = ramp[static_cast<size_t>(index)];
                   }
               });
}

void gradientMapSharpenedGrey(SxImageRgbaBytes& image, const std::vector<uint32_t>& stops)
{
    if (stops.size() < 5 || stops.size() > 256 || image.data == nullptr)
        return; // beyond 256 stops the segments would hold no colour
    // Five stops give segments of 63 and 252 colours; at the limit of 256 stops each segment still
    // holds one colour. The fifth stop is approached but not itself an entry.
    const std::vector<SxPixel> ramp = buildRamp(stops, 255 / (static_cast<int>(stops.size()) - 1), false);
    const int L = static_cast<int>(ramp.size());
    // The grey is taken before any pixel is overwritten, because sharpening needs the original
    // neighbours.
    SxImageAlphaByte grey(image);
    const double radius = static_cast<double>(std::max(image.width, image.height)) / 1024.0 * 80.0;
    // Input and output may be the same image, since unsharpMaskAlpha copies the source in that
    // case. Amount 1 doubles the difference from the blur: grey 150 over a blurred 120 becomes
    // 180.
    unsharpMaskAlpha(grey, grey, radius, 1.0);
    forEachRow(image.width, image.height,
               [&](int y)
               {
                   SxPixel* row = pixelRow(image, y);
                   const uint8_t* g = grey.getLinePointer(y);
                   for (int x = 0; x < image.width; ++x)
                   {
                       // Grey 255 gives h = L, one past the last entry, hence the limit on the
                       // next line.
                       const int h = static_cast<int>(static_cast<float>(g[x]) * static_cast<float>(L) / 255.0f);
                       row[x] = ramp[static_cast<size_t>(h < 0 ? 0 : std::min(h, L - 1))];
                   }
               });
}

void buildRandomToneCurves(int seed, float redStrength, float greenStrength, float blueStrength,
                           std::vector<uint8_t>& red, std::vector<uint8_t>& green, std::vector<uint8_t>& blue)
{
    const ToneCurves curves(toneOffsets(seed, redStrength, greenStrength, blueStrength));
    red.assign(curves.red, curves.red + 256);
    green.assign(curves.green, curves.green + 256);
    blue.assign(curves.blue, curves.blue + 256);
}

void randomTonePixel(SxPixel& pixel, int seed, float redStrength, float greenStrength, float blueStrength)
{
    // Uses the same formula as fillCurve for just the three values needed. The offsets are drawn
    // again on every call, so randomToneImage suits whole images better.
    const ToneOffsets o = toneOffsets(seed, redStrength, greenStrength, blueStrength);
    pixel.r = sxTruncToByte(o.red * toneWeight(pixel.r) + static_cast<float>(pixel.r));
    pixel.g = sxTruncToByte(o.green * toneWeight(pixel.g) + static_cast<float>(pixel.g));
    pixel.b = sxTruncToByte(o.blue * toneWeight(pixel.b) + static_cast<float>(pixel.b));
}

void randomToneImage(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, int seed, float redStrength,
                     float greenStrength, float blueStrength)
{
    if (destination.data == nullptr || source.data == nullptr)
        return;
    // The random draws finish here, before the rows are split, so no worker touches the shared
    // generator.
    const ToneCurves curves(toneOffsets(seed, redStrength, greenStrength, blueStrength));
    const int W = std::min(destination.width, source.width);
    forEachRow(W, std::min(destination.height, source.height),
               [&](int y)
               {
                   const SxPixel* in = pixelRow(source, y);
                   SxPixel* out = pixelRow(destination, y);
                   for (int x = 0; x < W; ++x)
                   {
                       const SxPixel p = in[x];
                       out[x] = SxPixel{p.a, curves.red[p.r], curves.green[p.g], curves.blue[p.b]};
                   }
               });
}

void posteriseRgb(SxImageRgbaBytes& image, int levels)
{
    uint8_t table[256];
    if (image.data == nullptr || !posteriseTable(levels, table))
        return;
    forEachRow(image.width, image.height,
               [&](int y)
               {
                   SxPixel* row = pixelRow(image, y);
                   for (int x = 0; x < image.width; ++x)
                   {
                       row[x].r = table[row[x].r];
                       row[x].g = table[row[x].g];
                       row[x].b = table[row[x].b];
                   }
               });
}

void posteriseMask(SxImageAlphaByte& mask, int levels)
{
    uint8_t table[256];
    if (mask.data == nullptr || !posteriseTable(levels, table))
        return;
    forEachRow(mask.width, mask.height,
               [&](int y)
               {
                   uint8_t* row = mask.getLinePointer(y);
                   for (int x = 0; x < mask.width; ++x)
                       row[x] = table[row[x]];
               });
}

void softLightBlend(SxImageRgbaBytes& destination, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend)
{
    if (destination.data == nullptr || base.data == nullptr || blend.data == nullptr)
        return;
    const int W = std::min(destination.width, base.width);
    forEachRow(W, std::min(destination.height, base.height),
               [&](int y)
               {
                   const SxPixel* in = pixelRow(base, y);
                   const SxPixel* over = y < blend.height ? pixelRow(blend, y) : nullptr;
                   SxPixel* out = pixelRow(destination, y);
                   for (int x = 0; x < W; ++x)
                   {
                       // Both pixels are copied before out[x] is written, which lets the
                       // destination be either input. Beyond the blend's edge s is zero, so the
                       // base is darkened strongly and the alpha becomes 0.
                       const SxPixel s = over != nullptr && x < blend.width ? over[x] : SxPixel{};
                       const SxPixel b = in[x];
                       softLightThrice(out[x], b, s);
                       out[x].a = s.a;
                   }
               });
}

void softLightColourThroughMask(SxImageRgbaBytes& destination, const SxImageRgbaBytes& base,
                                const SxImageAlphaByte& mask, uint32_t packedColour)
{
    if (destination.data == nullptr || base.data == nullptr)
        return;
    const SxPixel colour = SxPixel::fromPacked(packedColour);
    const int W = std::min(destination.width, base.width);
    forEachRow(W, std::min(destination.height, base.height),
               [&](int y)
               {
                   const SxPixel* in = pixelRow(base, y);
                   // A missing mask or a row below it counts as mask 0 rather than ending the
                   // call.
                   const uint8_t* m = mask.data != nullptr && y < mask.height ? mask.getLinePointer(y) : nullptr;
                   SxPixel* out = pixelRow(destination, y);
                   for (int x = 0; x < W; ++x)
                   {
                       const int maskValue = m != nullptr && x < mask.width ? m[x] : 0;
                       SxPixel tinted = colour;
                       // The shift divides by 256, so a full mask with an opaque colour gives
                       // 65025 >> 8 = 254, not 255.
                       tinted.a = static_cast<uint8_t>((maskValue * colour.a) >> 8);
                       // Starting from opaque mid-grey means a weak mask pulls the blend value
                       // toward 128, where soft light barely changes the base.
                       SxPixel s{255, 128, 128, 128};
                       s.blendOver(tinted.toPacked());
                       const SxPixel b = in[x];
                       softLightThrice(out[x], b, s);
                       out[x].a = b.a;
                   }
               });
}

void blendFourByMask(SxImageRgbaBytes& a, const SxImageRgbaBytes& b, const SxImageRgbaBytes& c,
                     const SxImageRgbaBytes& d, const SxImageAlphaByte& mask)
{
    if (a.data == nullptr || b.data == nullptr || c.data == nullptr || d.data == nullptr || mask.data == nullptr)
        return;
    const int W = std::min({a.width, b.width, c.width, d.width, mask.width});
    const int H = std::min({a.height, b.height, c.height, d.height, mask.height});
    forEachRow(W, H,
               [&](int y)
               {
                   SxPixel* rowA = pixelRow(a, y);
                   const SxPixel *rowB = pixelRow(b, y), *rowC = pixelRow(c, y), *rowD = pixelRow(d, y);
                   const uint8_t* m = mask.getLinePointer(y);
                   for (int x = 0; x < W; ++x)
                   {
                       // The branches change between mask values 63 and 64 and between 127 and
                       // 128. Mask 64 gives v = 0.251 and t = 0.004, almost pure d, while 127
                       // gives t = 0.992, almost c.
                       const float v = static_cast<float>(m[x]) / 255.0f;
                       SxPixel start, target;
                       float t;
                       if (v >= 0.5f)
                       {
                           start = rowC[x];
                           target = rowB[x];
                           t = (v - 0.5f) * 2.0f;
                       }
                       else if (v >= 0.25f)
                       {
                           start = rowD[x];
                           target = rowC[x];
                           t = (v - 0.25f) * 4.0f;
                       }
                       else
                       {
                           start = rowA[x];
                           target = rowD[x];
                           t = v * 4.0f;
                       }
                       // The result is built in a local copy and stored last, so image a serves as
                       // both input and output. Its old colour counts only for mask values below
                       // 64.
                       start.blendOverWithOpacity(target.toPacked(), t);
                       rowA[x] = start;
                   }
               });
}

void bumpMapSetup(SxBumpMapParameters& parameters, float azimuth, float elevation, float depth)
{
    const double toRadians = juce::MathConstants<double>::pi / 180.0;
    const double a = static_cast<double>(azimuth) * toRadians, e = static_cast<double>(elevation) * toRadians;
    // Truncated toward zero: azimuth 0 and elevation 30 give lx = 220, ly = 0 and lz = 127, while
    // compensation keeps the sine unrounded.
    parameters.lx = static_cast<int>(std::cos(a) * std::cos(e) * 255.0);
    parameters.ly = static_cast<int>(std::sin(a) * std::cos(e) * 255.0);
    parameters.compensation = std::sin(e);
    parameters.lz = static_cast<int>(std::sin(e) * 255.0);
    // NaN is caught first because std::max would pass it on and its conversion to int is
    // undefined. Depth 3 gives nz = 510; depths above 1530 give 0.
    const int nz = static_cast<int>(1530.0f / (std::isnan(depth) ? 1.0f : std::max(depth, 1.0f)));
    parameters.nz2 = nz * nz;
    // Needs lz from above. With nz at most 1530 both products fit an int; lz = 127 and nz = 510
    // give 64770.
    parameters.nzlz = parameters.lz * nz;
    for (int i = 0; i < 256; ++i)
        parameters.lookup[i] = i;
}

void bumpRowToHeights(const uint8_t* row, uint8_t* out, int width, int bytesPerPixel, bool hasAlpha,
                      const uint8_t table[256])
{
    if (row == nullptr || out == nullptr || table == nullptr)
        return;
    // The stride follows hasAlpha, not bytesPerPixel, so the two must agree: 1 or 3 bytes without
    // alpha, 2 or 4 with it.
    for (int x = 0; x < width; ++x)
    {
        if (bytesPerPixel < 3)
        {
            const int g = row[0];
            // Integer division truncates: grey 200 at alpha 128 looks up entry 100.
            out[x] = hasAlpha ? table[g * row[1] / 255] : table[g];
            row += hasAlpha ? 2 : 1;
        }
        else
        {
            // The weights add up to 1, so white gives 255.5, truncated to 255, and the index stays
            // inside the table.
            const int y = static_cast<int>(0.2126 * row[0] + 0.7152 * row[1] + 0.0722 * row[2] + 0.5);
            out[x] = hasAlpha ? table[static_cast<int>(row[3] * y / 255.0)] : table[y];
            row += hasAlpha ? 4 : 3;
        }
    }
}
