// Halftone screens from spot-function threshold matrices.
#include "imaging/SxHalftone.h"

#include "imaging/SxBlendSupport.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
// Highest (1) at the centre and lowest (-1) in the corners. High values become high thresholds, so
// the corners light first and the centre last.
double roundSpot(double x, double y)
{
    return 1.0 - (x * x + y * y);
}

// Every position of a row has the same value, so the ranking fills a row from left to right before
// it moves to another.
double lineSpot(double, double y)
{
    return std::fabs(y);
}

// The share of the cell where |x| + |y| is smaller than here: a diamond of area 2s^2 out of 4,
// less four tips of (s - 1)^2 once it passes the edges. That runs evenly from 0 to 1, which is why
// it needs no ranking. s = 1 gives 0.5, s = 2 gives 1.
double diamondSpot(double x, double y)
{
    const double s = std::fabs(x) + std::fabs(y);
    if (s <= 1.0)
        return (2.0 * s * s) * 0.25;
    return (2.0 * s * s - 4.0 * (s - 1.0) * (s - 1.0)) * 0.25;
}

// A round dot about the centre inside the diamond |x| + |y| <= 1, and a round one about the
// nearest corner outside it, falling to -1 in the corner itself.
double euclideanSpot(double x, double y)
{
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (ax + ay > 1.0)
        return (ax - 1.0) * (ax - 1.0) + (ay - 1.0) * (ay - 1.0) - 1.0;
    return 1.0 - (ay * ay + ax * ax);
}

double psDiamondSpot(double x, double y)
{
    const double ax = std::fabs(x), ay = std::fabs(y), s = ax + ay;
    if (s <= 0.75)
        return 1.0 - (ay * ay + ax * ax);
    // In this middle band x counts for more than y, so the value falls faster sideways than up or
    // down and the dot is stretched along y.
    if (s <= 1.23)
        return 1.0 - (ay * 0.76 + ax);
    return (ax - 1.0) * (ax - 1.0) + (ay - 1.0) * (ay - 1.0) - 1.0;
}

// The % of a negative number is zero or negative in C++: -3 % 8 is -3, which becomes 5 here. m
// must be positive.
inline int64_t positiveModulo(int64_t v, int64_t m) noexcept
{
    const int64_t r = v % m;
    return r < 0 ? r + m : r;
}

// The table's closing entry has no function, so its index has to fall back to 0 as well.
inline int validSpot(int spotIndex) noexcept
{
    return spotIndex >= 0 && spotIndex < halftoneSpotFunctionCount ? spotIndex : 0;
}

/** One screen: the matrix coordinates of a position and the channel's coverage there. */
struct Screen
{
    double sine = 0.0, cosine = 0.0;

    void cellOf(int X, int Y, int64_t w, int64_t& tu, int64_t& tv) const noexcept
    {
        // Rotates the position and rounds to the nearest cell step. floor(v + 0.5) rounds the same
        // way on both sides of zero, where a plain cast would make the steps around zero uneven.
        const int64_t u = int64_t(std::floor(sine * Y + cosine * X + 0.5));
        const int64_t v = int64_t(std::floor(cosine * Y - sine * X + 0.5));
        tu = positiveModulo(u, w);
        tv = positiveModulo(v, w);
    }
};
} // namespace

// The order is part of the interface, since callers pass positions in this table; the count in the
// header must match the named entries.
const HalftoneSpotFunction halftoneSpotFunctions[] = {
    {"Round", roundSpot, 0},          {"Line", lineSpot, 0},
    {"Diamond", diamondSpot, 1},      {"PS Square (Euclidean Dot)", euclideanSpot, 0},
    {"PS Diamond", psDiamondSpot, 0}, {"", nullptr, 0},
};

HalftoneSettings makeHalftoneSettings(float cellSize, int oversample, int mode, int spotIndex)
{
    HalftoneSettings settings;
    settings.cellSize = cellSize;
    settings.oversample = std::clamp(oversample, 1, maxHalftoneOversample);
    const double starting[4] = {45.0, 15.0, 75.0, 0.0};
    for (int i = 0; i < 4; ++i)
        settings.templates[i] = {starting[i], validSpot(spotIndex)};
    if (mode == 0 || mode == 3)
    {
        settings.singleScreen = true;
        for (int i = 1; i < 4; ++i)
            settings.templates[i].angleDegrees = mode == 0 ? 15.0 : 45.0;
    }
    return settings;
}

std::vector<uint8_t> buildSpotThresholdMatrix(int spotIndex, int w)
{
    if (w < 1)
        return {};
    const HalftoneSpotFunction& spot = halftoneSpotFunctions[validSpot(spotIndex)];
    const size_t count = size_t(w) * size_t(w);
    std::vector<double> values(count);
    for (int j = 0; j < w; ++j)
        for (int i = 0; i < w; ++i)
        {
            // A one-position cell samples its centre.
            const double x = w == 1 ? 0.0 : (double(i) / double(w - 1) - 0.5) * 2.0;
            const double y = w == 1 ? 0.0 : (double(j) / double(w - 1) - 0.5) * 2.0;
            values[size_t(j) * size_t(w) + size_t(i)] = std::clamp(spot.function(x, y), -1.0, 1.0);
        }
    std::vector<uint8_t> matrix(count);
    if (spot.balanced != 0)
    {
        // 254 rather than 255 keeps each threshold below 255, so a full channel exceeds them all.
        for (size_t k = 0; k < count; ++k)
            matrix[k] = uint8_t(int(values[k] * 254.0));
        return matrix;
    }
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    // Equal values are common in symmetric spots; the stable sort keeps their order, and so the
    // matrix, reproducible.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
    // The rank stays below count, so thresholds end at 254 or lower: four positions get 0, 63, 127
    // and 191.
    for (size_t n = 0; n < count; ++n)
        matrix[order[n]] = uint8_t(n * 255 / count);
    return matrix;
}

void halftoneScreenFilter(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float cellSize, int oversample,
                          int mode, int spotIndex)
{
    const HalftoneSettings settings = makeHalftoneSettings(cellSize, oversample, mode, spotIndex);
    const int ov = settings.oversample;
    const float cell = std::max(1.0f, std::fabs(settings.cellSize));
    const float scaled = cell * float(ov);
    // Cells beyond any picture's size are limited so the matrix stays small (16 MB at most).
    const int64_t w = std::max<int64_t>(1, int64_t(std::min(std::round(scaled), 4096.0f)));
    const int r = ov / 2;
    // The sum of the tent weights without their factor 255. For r = 2 one axis weighs 1, 2, 3, 2,
    // 1 = 9, so the window sums to 81 = 3^4.
    const unsigned norm = unsigned((r + 1) * (r + 1) * (r + 1) * (r + 1));
    // makeHalftoneSettings gives all templates the same spot, so one matrix serves every screen;
    // only the angles differ.
    const std::vector<uint8_t> matrix = buildSpotThresholdMatrix(settings.templates[1].spotIndex, int(w));

    Screen screens[3];
    for (int c = 0; c < 3; ++c)
    {
        const float radians = float(settings.templates[c + 1].angleDegrees * 3.141592653589793 / 180.0);
        screens[c] = {std::sin(double(radians)), std::cos(double(radians))};
    }

    // Tent weights of the sample window, as in the norm.
    std::vector<unsigned> weights(size_t(2 * r + 1) * size_t(2 * r + 1));
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            weights[size_t(dy + r) * size_t(2 * r + 1) + size_t(dx + r)] =
                unsigned((r - std::abs(dx) + 1) * (r - std::abs(dy) + 1) * 255);

    const uint8_t* m = matrix.data();
    // The cell is at least oversample wide and the window reaches oversample / 2 either way, so an
    // offset position wraps at most once.
    auto wrap = [w](int64_t v) { return v < 0 ? v + w : (v >= w ? v - w : v); };
    // Adds to each sum the weights of the window's matrix positions whose threshold the value
    // exceeds. The window moves over thresholds, not over neighbouring pixels, so a picture pixel
    // depends on its own colour and position alone.
    auto coverage = [&](const Screen& screen, int X, int Y, const int* values, int channels, unsigned* sums)
    {
        int64_t tu, tv;
        screen.cellOf(X, Y, w, tu, tv);
        int64_t columns[2 * 16 + 1];
        // The array holds the 33 columns of r = 16; a wider window wraps each column as it is
        // used.
        const bool smallWindow = r <= 16;
        if (smallWindow)
            for (int dx = -r; dx <= r; ++dx)
                columns[dx + r] = wrap(tu + dx);
        const unsigned* weight = weights.data();
        for (int dy = -r; dy <= r; ++dy)
        {
            const uint8_t* row = m + wrap(tv + dy) * w;
            for (int dx = -r; dx <= r; ++dx, ++weight)
            {
                const int t = row[smallWindow ? columns[dx + r] : wrap(tu + dx)];
                // The test is strict: 0 exceeds no threshold and gives 0, while 255 exceeds them
                // all and gives 255 * norm / norm = 255. At the largest r, 32, the sum reaches
                // 302409855, which fits in 32 bits.
                for (int c = 0; c < channels; ++c)
                    if (values[c] > t)
                        sums[c] += *weight;
            }
        }
    };

    sxblend::forEachPixel(
        destination, sxblend::wholeSpan(destination.width, destination.height),
        [&](int x, int y, SxPixel)
        {
            const SxPixel p = sxblend::pixelAt(source, x, y);
            const int values[3] = {p.r, p.g, p.b};
            unsigned sums[3] = {0, 0, 0};
            const int X = x * ov, Y = y * ov;
            // With one screen the three channels share each threshold lookup; otherwise the window
            // is walked once per channel at its own angle.
            if (settings.singleScreen)
                coverage(screens[0], X, Y, values, 3, sums);
            else
                for (int c = 0; c < 3; ++c)
                    coverage(screens[c], X, Y, values + c, 1, sums + c);
            return SxPixel{p.a, uint8_t(sums[0] / norm), uint8_t(sums[1] / norm), uint8_t(sums[2] / norm)};
        });
}

void thresholdByScreen(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, const SxImageAlphaByte& screen)
{
    if (screen.data == nullptr)
        return;
    sxblend::forEachPixel(
        destination, sxblend::wholeSpan(destination.width, destination.height),
        [&](int x, int y, SxPixel)
        {
            const SxPixel p = sxblend::pixelAt(source, x, y);
            // Method 3 reads a mask at the clamped truncated position.
            const int t = screen.sample(float(x), float(y), SxInterpolationMethod::areaAverage);
            // Strictly greater, so a screen value of 255 turns every channel to 0.
            return SxPixel{p.a, uint8_t(p.r > t ? 255 : 0), uint8_t(p.g > t ? 255 : 0), uint8_t(p.b > t ? 255 : 0)};
        });
}
