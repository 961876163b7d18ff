/*
 * Reduces images and masks to small palettes with libimagequant. Quantising learns a palette from
 * a small sample, then maps the full-size picture onto it and writes the palette colours back in
 * place; a caller's own palette skips the learning and goes straight to the mapping. The library
 * reads R, G, B, A while the images here store A, R, G, B, so the pixels are reordered in place
 * around the library calls and must be back in their own order before anyone else reads them. The
 * library's objects sit in owning pointers, so an early return frees them. Failures are reported
 * as an empty palette or an unchanged picture.
 */
#include "imaging/SxColourQuantise.h"

#include "foundation/SxParallel.h"
#include "foundation/SxSmartPtr.h"
#include "imaging/SxFilterSupport.h"

#include <libimagequant.h>

#include <algorithm>
#include <memory>

namespace
{
// Handed to the library with images and with single colours alike, so that palette and pixels are
// compared on the same scale.
constexpr double kGamma = 0.45455;
constexpr int kDefaultSpeed = 6;
// Side of the square sample a palette is learned from, which bounds the learning cost however
// large the picture is.
constexpr int kSampleSide = 250;
constexpr int kSampleFrom = 500;

// The library's objects must go back through its own destroy functions, not through delete; this
// and the next three deleters tie each handle type to its function.
struct AttrDelete
{
    void operator()(liq_attr* a) const noexcept { liq_attr_destroy(a); }
};
struct ImageDelete
{
    void operator()(liq_image* i) const noexcept { liq_image_destroy(i); }
};
struct HistogramDelete
{
    void operator()(liq_histogram* h) const noexcept { liq_histogram_destroy(h); }
};
struct ResultDelete
{
    void operator()(liq_result* r) const noexcept { liq_result_destroy(r); }
};
// Images made by clone or new in this code are given up through their own release call rather than
// delete.
struct ReleaseImage
{
    void operator()(SxImageRgbaBytes* i) const noexcept { i->release(); }
};
using Attr = std::unique_ptr<liq_attr, AttrDelete>;
using LiqImage = std::unique_ptr<liq_image, ImageDelete>;
using Histogram = std::unique_ptr<liq_histogram, HistogramDelete>;
using Result = std::unique_ptr<liq_result, ResultDelete>;
using OwnedImage = std::unique_ptr<SxImageRgbaBytes, ReleaseImage>;

// Zero or negative sides are refused here because later code turns them into buffer sizes and row
// counts.
bool isUsable(const SxImageRgbaBytes& image) noexcept
{
    return image.data != nullptr && image.width > 0 && image.height > 0;
}

// Brings the caller's numbers into the ranges used with the library: a request for 1 colour
// becomes 2, 1000 becomes 256, and speed 0 becomes 1. Returns null when the library cannot create
// the settings, so callers must test it before use.
Attr makeSettings(int maxColours, int speed)
{
    Attr attr(liq_attr_create());
    if (attr == nullptr)
        return attr;
    // Error bounds as the library's quality range: target 0 is quality 100, an unbounded error 0.
    (void)liq_set_quality(attr.get(), 0, 100);
    (void)liq_set_min_opacity(attr.get(), 255);
    (void)liq_set_max_colors(attr.get(), std::clamp(maxColours, 2, 256));
    (void)liq_set_speed(attr.get(), std::clamp(speed, 1, 10));
    // Keeps the library from moving a transparent colour to the end of the palette.
    liq_set_last_index_transparent(attr.get(), 0);
    return attr;
}

/** The image's bytes in the library's order (R, G, B, A) while it lives; put back on the way out
    unless the pixels were rewritten meanwhile. */
class RgbaOrderScope
{
public:
    // Reorders the pixels first, then collects one pointer per row, the form in which the library
    // takes an image. The pointers lead into the image's own memory, so the image must neither be
    // resized nor freed while the scope lives.
    explicit RgbaOrderScope(SxImageRgbaBytes& im) : image(im)
    {
        reorder(true);
        rows.resize(size_t(image.height));
        for (int y = 0; y < image.height; ++y)
            rows[size_t(y)] = image.getLinePointer(y);
    }
    ~RgbaOrderScope()
    {
        // After a write-back in the image's own order a second reordering would do damage: A, R,
        // G, B would come out as B, A, R, G.
        if (restore)
            reorder(false);
    }
    RgbaOrderScope(const RgbaOrderScope&) = delete;
    RgbaOrderScope& operator=(const RgbaOrderScope&) = delete;

    /** The pixels were written back in the image's own order. */
    void keep() noexcept { restore = false; }

    void* const* rowPointers() const noexcept { return rows.data(); }

private:
    // Rotates the four bytes of each pixel in place. With toLibrary, 255, 10, 20, 30 (A, R, G, B)
    // becomes 10, 20, 30, 255; without it the same bytes return to 255, 10, 20, 30. The two
    // directions are exact inverses, so a round trip loses nothing.
    void reorder(bool toLibrary)
    {
        const int W = image.width;
        runInBands(image.height, sxMinRowsPerBand(W),
                   [&](int y0, int y1)
                   {
                       for (int y = y0; y < y1; ++y)
                       {
                           uint8_t* p = image.getLinePointer(y);
                           for (int x = 0; x < W; ++x, p += 4)
                           {
                               // All four bytes are read before any is written, since source and
                               // target are the same pixel.
                               const uint8_t a = p[0], r = p[1], g = p[2], b = p[3];
                               if (toLibrary)
                               {
                                   p[0] = r, p[1] = g, p[2] = b, p[3] = a;
                               }
                               else
                               {
                                   // Here a, r, g, b hold the bytes R, G, B, A.
                                   p[0] = b, p[1] = a, p[2] = r, p[3] = g;
                               }
                           }
                       }
                   });
    }

    SxImageRgbaBytes& image;
    std::vector<void*> rows;
    bool restore = true;
};

// The library keeps using the row pointers instead of copying the pixels, so the scope must
// outlive the returned handle. Callers declare the scope first, which makes it the last to be
// destroyed. The image passed must be the one the scope was built on.
LiqImage describe(const liq_attr& attr, const RgbaOrderScope& scope, const SxImageRgbaBytes& image)
{
    return LiqImage(
        liq_image_create_rgba_rows(&attr, const_cast<void**>(scope.rowPointers()), image.width, image.height, kGamma));
}

/** The library's quantisation of the sample's histogram, or null. The sample is consumed. */
Result quantizeSample(liq_attr& attr, SxImageRgbaBytes& sample)
{
    if (!isUsable(sample))
        return nullptr;
    RgbaOrderScope order(sample);
    LiqImage image = describe(attr, order, sample);
    Histogram histogram(liq_histogram_create(&attr));
    if (image == nullptr || histogram == nullptr ||
        liq_histogram_add_image(histogram.get(), &attr, image.get()) != LIQ_OK)
        return nullptr;
    // The histogram has taken in the colours by now, so the library's view of the sample can go
    // before the costly quantising step.
    image.reset();
    liq_result* result = nullptr;
    if (liq_histogram_quantize(histogram.get(), &attr, &result) != LIQ_OK)
        return nullptr;
    return Result(result);
}

/** Remaps the whole image with the result and writes each pixel's palette colour back (alpha
    kept), the index image over the shared part. Returns the palette after remapping, opaque, or
    nothing (and an unchanged image) when the remap fails. */
std::vector<SxPixel> remapAndWriteBack(SxImageRgbaBytes& image, liq_attr& attr, liq_result& result, bool dither,
                                       SxImageAlphaByte* indices)
{
    std::vector<SxPixel> palette;
    const size_t count = size_t(image.width) * size_t(image.height);
    // One palette index per pixel, rows packed without padding. Allocated before the pixels are
    // reordered, so a failure here returns with the image untouched.
    std::unique_ptr<uint8_t[]> remapped(new (std::nothrow) uint8_t[count]);
    if (remapped == nullptr)
        return palette;

    RgbaOrderScope order(image);
    LiqImage described = describe(attr, order, image);
    if (described == nullptr || liq_set_dithering_level(&result, dither ? 1.0f : 0.0f) != LIQ_OK ||
        liq_write_remapped_image(&result, described.get(), remapped.get(), count) != LIQ_OK)
        return palette; // the scope puts the bytes back: the image is as it was
    // Read only after the remap, because the library may refine the palette while remapping; the
    // colours written below then match the indices.
    const liq_palette* entries = liq_get_palette(&result);
    if (entries == nullptr || entries->count == 0)
        return palette;
    for (unsigned i = 0; i < entries->count; ++i)
        palette.push_back({255, entries->entries[i].r, entries->entries[i].g, entries->entries[i].b});

    const int W = image.width;
    // Clips the index copy to the overlap: for an 80 x 60 image and a 100 x 50 index image, 50
    // rows of 80 indices are written and the rest of the index image keeps its old values.
    const int indexRows = indices != nullptr && indices->data != nullptr ? std::min(indices->height, image.height) : 0;
    const int indexColumns = indexRows > 0 ? std::min(indices->width, W) : 0;
    const unsigned last = entries->count - 1;
    runInBands(image.height, sxMinRowsPerBand(W),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* p = image.getLinePointer(y);
                       const uint8_t* index = remapped.get() + size_t(y) * size_t(W);
                       for (int x = 0; x < W; ++x, p += 4)
                       {
                           // The clamp keeps the lookup inside the palette's used entries; count
                           // was checked to be above 0, so last cannot wrap around.
                           const liq_color& c = entries->entries[std::min<unsigned>(index[x], last)];
                           // The pixel is still in library order, with alpha in the fourth byte.
                           // It is saved before that byte is overwritten with blue.
                           const uint8_t alpha = p[3];
                           p[0] = alpha, p[1] = c.r, p[2] = c.g, p[3] = c.b;
                       }
                       if (y < indexRows)
                           std::copy(index, index + indexColumns, indices->getLinePointer(y));
                   }
               });
    order.keep();
    return palette;
}

// Common path of the quantising functions: learn from paletteSource, apply to image. Both may be
// the same object, because learning works on a separate copy and is over before image is modified.
// An empty result means nothing was changed.
std::vector<SxPixel> quantizeWithSample(SxImageRgbaBytes& image, int maxColours, bool dither,
                                        const SxImageRgbaBytes& paletteSource, SxImageAlphaByte* indices)
{
    if (!isUsable(image) || !isUsable(paletteSource))
        return {};
    Attr attr = makeSettings(maxColours, kDefaultSpeed);
    OwnedImage sample(makePaletteSample(paletteSource, image));
    if (attr == nullptr || sample == nullptr)
        return {};
    Result result = quantizeSample(*attr, *sample);
    // Frees the sample before the remap allocates its full-size index buffer.
    sample.reset();
    if (result == nullptr)
        return {};
    return remapAndWriteBack(image, *attr, *result, dither, indices);
}

// Plain channel sum from 0 to 765, without perceptual weights: pure red (255) ranks darker than a
// grey of 90, 90, 90 (270).
int brightness(const SxPixel& p) noexcept
{
    return int(p.r) + int(p.g) + int(p.b);
}
} // namespace

// Returns a new image the caller must release. The size test looks at sizeOf, not at source: a 499
// x 499 picture gives a full copy of source, while 500 x 20 gives a 250 x 250 one, stretched
// without regard to proportions. A copy is made even for small pictures because learning reorders
// the sample's bytes in place.
SxImageRgbaBytes* makePaletteSample(const SxImageRgbaBytes& source, const SxImageRgbaBytes& sizeOf)
{
    if (sizeOf.width < kSampleFrom && sizeOf.height < kSampleFrom)
        return source.clone();
    auto* sample = new SxImageRgbaBytes(kSampleSide, kSampleSide);
    sample->drawScaled(source, SxRect(0.0f, 0.0f, float(source.width - 1), float(source.height - 1)),
                       SxRect(0.0f, 0.0f, float(kSampleSide - 1), float(kSampleSide - 1)),
                       SxInterpolationMethod::bilinear);
    return sample;
}

std::vector<SxPixel> quantizeImage(SxImageRgbaBytes& image, int maxColours, bool dither, SxImageAlphaByte* indices)
{
    return quantizeWithSample(image, maxColours, dither, image, indices);
}

std::vector<SxPixel> quantizeImageWithPaletteFrom(SxImageRgbaBytes& image, int maxColours, bool dither,
                                                  const SxImageRgbaBytes& paletteSource)
{
    return quantizeWithSample(image, maxColours, dither, paletteSource, nullptr);
}

// Takes the mask through a temporary grey colour image, since the quantiser works on colour pixels
// only; the mask is written once, at the end.
void quantizeMask(SxImageAlphaByte& mask, int maxColours, bool dither)
{
    if (mask.data == nullptr || mask.width <= 0 || mask.height <= 0)
        return;
    SxImageRgbaBytes grey(mask.width, mask.height);
    if (grey.data == nullptr)
        return;
    grey.setGreyFromAlpha(mask);
    (void)quantizeImage(grey, maxColours, dither, nullptr);
    mask.setFromRgbaGrey(grey);
}

// Learns without remapping, so the image is only read. The palette may hold fewer colours than
// asked for, and it is empty on failure.
std::vector<SxPixel> learnPalette(const SxImageRgbaBytes& image, int maxColours, bool sortByBrightness, int speed)
{
    std::vector<SxPixel> palette;
    if (!isUsable(image))
        return palette;
    Attr attr = makeSettings(maxColours, speed);
    OwnedImage sample(makePaletteSample(image, image));
    if (attr == nullptr || sample == nullptr)
        return palette;
    Result result = quantizeSample(*attr, *sample);
    if (result == nullptr || liq_set_dithering_level(result.get(), 0.0f) != LIQ_OK)
        return palette;
    const liq_palette* entries = liq_get_palette(result.get());
    if (entries == nullptr)
        return palette;
    for (unsigned i = 0; i < entries->count; ++i)
        palette.push_back({255, entries->entries[i].r, entries->entries[i].g, entries->entries[i].b});

    // Exchange sort, darkest first. Its quadratic cost stays small because a palette has at most
    // 256 entries, about 32,640 comparisons.
    if (sortByBrightness)
        for (size_t i = 0; i + 1 < palette.size(); ++i)
            for (size_t j = i + 1; j < palette.size(); ++j)
                if (brightness(palette[j]) < brightness(palette[i]))
                    std::swap(palette[i], palette[j]);
    return palette;
}

// Maps the image onto colours the caller chose, keeping each pixel's alpha. An empty palette, or a
// failure in the library, leaves the image as it was.
void remapToPalette(SxImageRgbaBytes& image, const std::vector<SxPixel>& palette, bool dither)
{
    if (!isUsable(image) || palette.empty())
        return;
    if (palette.size() == 1)
    {
        // The library wants two colours at least; one needs no search.
        const SxPixel only = palette.front();
        const int W = image.width;
        runInBands(image.height, sxMinRowsPerBand(W),
                   [&](int y0, int y1)
                   {
                       for (int y = y0; y < y1; ++y)
                       {
                           uint8_t* p = image.getLinePointer(y);
                           for (int x = 0; x < W; ++x, p += 4)
                               p[1] = only.r, p[2] = only.g, p[3] = only.b;
                       }
                   });
        return;
    }

    // Colours past the first 256 are ignored, as an index has to fit in one byte. The same count
    // becomes the colour limit, leaving room for each given colour.
    const int count = int(std::min<size_t>(palette.size(), 256));
    Attr attr = makeSettings(count, kDefaultSpeed);
    Histogram histogram(attr != nullptr ? liq_histogram_create(attr.get()) : nullptr);
    if (histogram == nullptr)
        return;
    // A histogram of nothing but the given colours, each also fixed: the palette is exactly them
    // (the library refuses a histogram that holds only fixed colours).
    std::vector<liq_histogram_entry> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const SxPixel& c = palette[size_t(i)];
        entries[size_t(i)] = {liq_color{c.r, c.g, c.b, c.a}, 1};
        if (liq_histogram_add_fixed_color(histogram.get(), entries[size_t(i)].color, kGamma) != LIQ_OK)
            return;
    }
    if (liq_histogram_add_colors(histogram.get(), attr.get(), entries.data(), count, kGamma) != LIQ_OK)
        return;
    liq_result* made = nullptr;
    if (liq_histogram_quantize(histogram.get(), attr.get(), &made) != LIQ_OK)
        return;
    Result result(made);
    (void)remapAndWriteBack(image, *attr, *result, dither, nullptr);
}
