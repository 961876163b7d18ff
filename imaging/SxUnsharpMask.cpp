#include "imaging/SxUnsharpMask.h"

#include "imaging/SxBoxBlur.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxGaussianLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// How one line is blurred: by the kernel, or by three box passes of width boxWidth.
struct BlurPlan
{
    std::vector<double> kernel;
    int taps = 0;
    int boxWidth = 0;

    explicit BlurPlan(double sigma)
    {
        if (sigma < 10.0)
        {
            taps = makeGaussianKernel(sigma, kernel);
            return;
        }
        // The three-box approximation of a Gaussian: d = sqrt(2 pi) * 3 sigma / 4, rounded.
        const float rootTwoPi =
            static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(6.283185307179586))));
        boxWidth = static_cast<int>(static_cast<double>(rootTwoPi) * (3.0 * sigma) * 0.25 + 0.5);
    }

    // Filters `a` (n samples of `channels` bytes) and leaves the result in b; a is scratch.
    void filter(uint8_t* a, uint8_t* b, int n, int channels) const
    {
        if (taps > 0)
        {
            convolveLine(kernel.data(), taps, a, b, n, channels);
            return;
        }
        if (boxWidth % 2 == 1)
        {
            boxBlurLinePass(boxWidth, 0, a, b, n, channels);
            boxBlurLinePass(boxWidth, 0, b, a, n, channels);
            boxBlurLinePass(boxWidth, 0, a, b, n, channels);
        }
        else
        {
            // Even widths: one pass leaning each way, then a centred one a sample wider.
            boxBlurLinePass(boxWidth, -1, a, b, n, channels);
            boxBlurLinePass(boxWidth, 1, b, a, n, channels);
            boxBlurLinePass(boxWidth + 1, 0, a, b, n, channels);
        }
    }
};

// Columns are filtered in strips of this many, as one line with 4 * kStripColumns channels, so
// each row of a strip is one contiguous read.
constexpr int kStripColumns = 16;

void gaussianBlurInto(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, const BlurPlan& plan)
{
    const int width = source.width;
    const int height = source.height;
    const size_t rowBytes = static_cast<size_t>(width) * 4;

    runInBands(height, 16,
               [&](int y0, int y1)
               {
                   std::vector<uint8_t> a(rowBytes), b(rowBytes);
                   for (int y = y0; y < y1; ++y)
                   {
                       std::memcpy(a.data(), source.getLinePointer(y), rowBytes);
                       plan.filter(a.data(), b.data(), width, 4);
                       std::memcpy(destination.getLinePointer(y), b.data(), rowBytes);
                   }
               });

    const int strips = (width + kStripColumns - 1) / kStripColumns;
    runInBands(strips, 1,
               [&](int s0, int s1)
               {
                   const size_t stripBytesMax = static_cast<size_t>(kStripColumns) * 4;
                   std::vector<uint8_t> a(stripBytesMax * static_cast<size_t>(height)), b(a.size());
                   for (int strip = s0; strip < s1; ++strip)
                   {
                       const int firstColumn = strip * kStripColumns;
                       const int columns = std::min(kStripColumns, width - firstColumn);
                       const size_t stripBytes = static_cast<size_t>(columns) * 4;
                       for (int y = 0; y < height; ++y)
                           std::memcpy(a.data() + static_cast<size_t>(y) * stripBytes,
                                       destination.getLinePointer(y) + static_cast<size_t>(firstColumn) * 4,
                                       stripBytes);
                       plan.filter(a.data(), b.data(), height, columns * 4);
                       for (int y = 0; y < height; ++y)
                           std::memcpy(destination.getLinePointer(y) + static_cast<size_t>(firstColumn) * 4,
                                       b.data() + static_cast<size_t>(y) * stripBytes, stripBytes);
                   }
               });
}

// destination = clamp(trunc(s + (s - b) * amount)) over `bytesPerRow` bytes of each row, where b
// is what the destination holds. Every (s, b) pair is worked out once, in double as the formula
// says, so each byte costs one lookup.
template <typename Image>
void sharpenRows(Image& destination, const Image& source, int rows, size_t bytesPerRow, double amount)
{
    std::vector<uint8_t> table(256 * 256);
    for (int s = 0; s < 256; ++s)
        for (int b = 0; b < 256; ++b)
        {
            const double v = s + (static_cast<double>(s) - b) * amount;
            table[static_cast<size_t>(s * 256 + b)] =
                static_cast<uint8_t>(!(v > 0.0) ? 0 : (v >= 255.0 ? 255 : static_cast<int>(v)));
        }
    const uint8_t* lookup = table.data();
    runInBands(rows, 32,
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const uint8_t* s = source.getLinePointer(y);
                       uint8_t* d = destination.getLinePointer(y);
                       for (size_t i = 0; i < bytesPerRow; ++i)
                           d[i] = lookup[static_cast<size_t>(s[i]) * 256 + d[i]];
                   }
               });
}

template <typename Image> std::unique_ptr<Image> copyIfSame(const Image& source, const Image& destination)
{
    return &source == &destination ? std::make_unique<Image>(source) : nullptr;
}
} // namespace

void unsharpMaskRgba(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double sigma, double amount)
{
    if (source.width <= 0 || source.height <= 0)
        return;
    if (destination.width < source.width || destination.height < source.height)
    {
        // Every line is filtered whole, so work at the source's size and hand over the overlap.
        SxImageRgbaBytes full(source.width, source.height);
        unsharpMaskRgba(full, source, sigma, amount);
        destination.copyFrom(full);
        return;
    }
    auto copy = copyIfSame(source, destination);
    const SxImageRgbaBytes& s = copy ? *copy : source;
    const BlurPlan plan(sigma);
    gaussianBlurInto(s, destination, plan);
    sharpenRows(destination, s, s.height, static_cast<size_t>(s.width) * 4, amount);
}

void unsharpMaskRgbaBox(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, double sigma, double amount)
{
    auto copy = copyIfSame(source, destination);
    const SxImageRgbaBytes& s = copy ? *copy : source;
    boxBlurRgba(s, destination, static_cast<float>(sigma * 1.75));
    const int w = std::min(s.width, destination.width);
    const int h = std::min(s.height, destination.height);
    if (w > 0 && h > 0)
        sharpenRows(destination, s, h, static_cast<size_t>(w) * 4, amount);
}

void unsharpMaskAlpha(SxImageAlphaByte& destination, const SxImageAlphaByte& source, double sigma, double amount)
{
    auto copy = copyIfSame(source, destination);
    const SxImageAlphaByte& s = copy ? *copy : source;
    boxBlurAlpha(s, destination, static_cast<float>(sigma * 1.75), nullptr);
    const int w = std::min(s.width, destination.width);
    const int h = std::min(s.height, destination.height);
    if (w > 0 && h > 0)
        sharpenRows(destination, s, h, static_cast<size_t>(w), amount);
}
