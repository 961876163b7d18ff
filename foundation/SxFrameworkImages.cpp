// Framework images made from colour images and masks, and colour images read back from them.
#include "foundation/SxFrameworkImages.h"

#include "foundation/SxParallel.h"

#include <algorithm>

namespace
{
/** premultiplied[a][c] = trunc(c * (a / 255)), the factor a float: the copy's exact rounding. */
struct PremultiplyTable
{
    // Alpha is the first index, so a pixel picks its row of 256 results once and looks up its
    // three colours there.
    uint8_t values[256][256];

    PremultiplyTable() noexcept
    {
        for (int a = 0; a < 256; ++a)
        {
            // The factor is rounded to float before the multiplication, and the product is cut,
            // not rounded. For alpha 128 it is about 0.50196, so colour 200 gives 100.39 and is
            // stored as 100. Alpha 255 gives exactly 1 and leaves colours unchanged.
            const float f = float(a) / 255.0f;
            for (int c = 0; c < 256; ++c)
                values[a][c] = uint8_t(int(float(c) * f));
        }
    }
};

const PremultiplyTable& premultiplyTable()
{
    // Built on first use. Initialisation of a local static is thread-safe, so bands that arrive
    // together wait for one finished table, which is then only read.
    static const PremultiplyTable table;
    return table;
}

/** A, R, G, B pixels to premultiplied framework B, G, R, A; src and dst may be the same row. */
void premultiplyRow(const uint8_t* src, uint8_t* dst, int count) noexcept
{
    // Fetched once per row, which keeps the static's initialisation check out of the pixel loop.
    const auto& table = premultiplyTable();
    for (int x = 0; x < count; ++x, src += 4, dst += 4)
    {
        // All four bytes are read before the first write. When src and dst are the same row,
        // storing blue in dst[0] overwrites the alpha that src[0] held.
        const uint8_t a = src[0], r = src[1], g = src[2], b = src[3];
        const uint8_t* t = table.values[a];
        dst[0] = t[b];
        dst[1] = t[g];
        dst[2] = t[r];
        dst[3] = a;
    }
}

/** Converts every row of a colour image to premultiplied framework order into dst rows. */
void premultiplyImage(const SxImageRgbaBytes& image, uint8_t* dst, size_t dstLineStride)
{
    // Each band handles rows first up to but not including end, and row y writes only to its own
    // dst row, so the bands need no lock.
    sxParallelBands(image.height, sxMinRowsPerBand(image.width),
                    [&](int first, int end)
                    {
                        for (int y = first; y < end; ++y)
                            premultiplyRow(image.getLinePointer(y), dst + size_t(y) * dstLineStride, image.width);
                    });
}

/** Inclusive integer bounds of a rectangle clipped to the colour image (empty: the whole image) and
    kept inside the framework image too. */
juce::Rectangle<int> clippedRegion(const SxRect& rect, int width, int height, const juce::Image& other)
{
    SxRect r = rect;
    r.clipTo(0.0f, 0.0f, float(width - 1), float(height - 1));
    // Casting to int drops fractions, and the limits are applied again as integers, now with the
    // framework image's size too. With a colour image 100 wide, a framework image 80 wide and a
    // rectangle from 10.7 to 250, x0 is 10 and x1 is 79.
    const int x0 = std::max(int(r.left), 0), y0 = std::max(int(r.top), 0);
    const int x1 = std::min({int(r.right), width - 1, other.getWidth() - 1});
    const int y1 = std::min({int(r.bottom), height - 1, other.getHeight() - 1});
    // No overlap gives an empty rectangle, which both callers test before touching pixels.
    if (x1 < x0 || y1 < y0)
        return {};
    // The ends are inclusive, hence the 1 added to each size: 10 to 79 is 70 pixels.
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

juce::Colour colourOfPacked(uint32_t packed)
{
    const SxPixel p = SxPixel::fromPacked(packed);
    return juce::Colour(p.r, p.g, p.b, p.a);
}

/** Fills and outlines the rectangle of a style, rounded and inset when it has a corner size. */
void paintRectangle(juce::Image& image, const SxRect& rect, juce::Colour fill, juce::Colour outline, float cornerSize,
                    float thickness)
{
    juce::Graphics g(image);
    g.setOpacity(1.0f);
    // Converts inclusive bounds to a size: left 10 and right 19 cover 10 pixels.
    const juce::Rectangle<float> area(rect.left, rect.top, rect.right - rect.left + 1.0f,
                                      rect.bottom - rect.top + 1.0f);
    if (cornerSize > 0.0f)
    {
        // A rounded outline is stroked centred on its path, so half of it would fall outside the
        // bounds. Insetting by half the thickness, 2 for a thickness of 4, keeps it within them.
        // The square branch needs no inset because drawRect draws its line inside the area.
        const auto inset = area.reduced(thickness * 0.5f);
        g.setColour(fill);
        g.fillRoundedRectangle(inset, cornerSize);
        g.setColour(outline);
        g.drawRoundedRectangle(inset, cornerSize, thickness);
    }
    else
    {
        g.setColour(fill);
        g.fillRect(area);
        g.setColour(outline);
        g.drawRect(area, thickness);
    }
}
} // namespace

//==================================================================================================

ImageRGBAPixelData::ImageRGBAPixelData(const SxImageRgbaBytes& sourceImage)
    : juce::ImagePixelData(juce::Image::ARGB, sourceImage.width, sourceImage.height), lineStride(sourceImage.width * 4),
      source(const_cast<SxImageRgbaBytes*>(&sourceImage))
{
    // Counts a reference although the parameter is const, which is why the constructor casts const
    // away. The destructor's release is its counterpart.
    source->retain();
    // The memory is left uninitialised because the conversion on the next line writes each row in
    // full.
    imageData.allocate(size_t(std::max(height, 1)) * size_t(lineStride), false);
    premultiplyImage(*source, imageData.get(), size_t(lineStride));
}

ImageRGBAPixelData::~ImageRGBAPixelData()
{
    source->release();
}

std::unique_ptr<juce::LowLevelGraphicsContext> ImageRGBAPixelData::createLowLevelContext()
{
    // The temporary Image adds a counted reference to this object, and the renderer keeps a copy
    // of it. The object must therefore already be owned by a counted pointer; otherwise dropping
    // the last such reference would delete it.
    return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(this));
}

juce::ImagePixelData::Ptr ImageRGBAPixelData::clone()
{
    return new ImageRGBAPixelData(*source);
}

std::unique_ptr<juce::ImageType> ImageRGBAPixelData::createType() const
{
    // The framework asks for this type when it derives new images, for example by rescaling, so
    // those are ordinary software images without a link to the source.
    return std::make_unique<juce::SoftwareImageType>();
}

void ImageRGBAPixelData::initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                                              juce::Image::BitmapData::ReadWriteMode)
{
    // Byte position of the requested corner: for a width of 100, x 3 and y 2 give 2 * 400 + 3 * 4
    // = 812. The size set below is what remains from there to the end of the buffer. The access
    // mode is ignored because callers work directly on this memory; no change message is sent
    // here, so code that writes has to send it.
    const size_t offset = size_t(y) * size_t(lineStride) + size_t(x) * size_t(pixelStride);
    bitmap.data = imageData.get() + offset;
    bitmap.size = size_t(height) * size_t(lineStride) - offset;
    bitmap.pixelFormat = pixelFormat;
    bitmap.lineStride = lineStride;
    bitmap.pixelStride = pixelStride;
}

//==================================================================================================

ImageRGBAPixelDataNoCopy::ImageRGBAPixelDataNoCopy(SxImageRgbaBytes& sourceImage)
    : juce::ImagePixelData(juce::Image::ARGB, sourceImage.width, sourceImage.height), lineStride(sourceImage.width * 4),
      source(&sourceImage)
{
    source->retain();
}

ImageRGBAPixelDataNoCopy::~ImageRGBAPixelDataNoCopy()
{
    source->release();
}

std::unique_ptr<juce::LowLevelGraphicsContext> ImageRGBAPixelDataNoCopy::createLowLevelContext()
{
    return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(this));
}

juce::ImagePixelData::Ptr ImageRGBAPixelDataNoCopy::clone()
{
    // The framework's duplicateIfShared relies on clone, so for this class it does not yield
    // independent pixels: writes to the duplicate appear in the first image too.
    return new ImageRGBAPixelDataNoCopy(*source);
}

std::unique_ptr<juce::ImageType> ImageRGBAPixelDataNoCopy::createType() const
{
    return std::make_unique<juce::SoftwareImageType>();
}

void ImageRGBAPixelDataNoCopy::initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                                                    juce::Image::BitmapData::ReadWriteMode)
{
    const size_t offset = size_t(y) * size_t(lineStride) + size_t(x) * size_t(pixelStride);
    // The source's data pointer is looked up at each call, not cached at construction.
    bitmap.data = source->data + offset;
    bitmap.size = size_t(height) * size_t(lineStride) - offset;
    bitmap.pixelFormat = pixelFormat;
    bitmap.lineStride = lineStride;
    bitmap.pixelStride = pixelStride;
}

//==================================================================================================
// Colour image members

juce::Image SxImageRgbaBytes::createJuceImage() const
{
    // The pixel data classes need a non-empty source, so an empty one gives a null image, which
    // callers detect with isValid.
    if (data == nullptr || width <= 0 || height <= 0)
        return {};
    return juce::Image(new ImageRGBAPixelData(*this));
}

void SxImageRgbaBytes::createJuceImage(juce::Image& out) const
{
    out = createJuceImage();
}

juce::Image SxImageRgbaBytes::createJuceImageInPlace()
{
    if (data == nullptr || width <= 0 || height <= 0)
        return {};
    // From here on the buffer holds premultiplied B, G, R, A: the bytes 128, 200, 0, 0 become 0,
    // 0, 100, 128. Code that reads this object as A, R, G, B no longer gets its colours, and a
    // second call would convert the converted bytes again.
    premultiplyImage(*this, data, size_t(width) * 4);
    return juce::Image(new ImageRGBAPixelDataNoCopy(*this));
}

void SxImageRgbaBytes::writeToJuceImage(juce::Image& image, const SxRect& rect, bool notify) const
{
    if (data == nullptr || !image.isValid())
        return;
    const auto region = clippedRegion(rect, width, height, image);
    {
        // The inner scope ends the pixel access before the change message goes out, since some
        // image types finish their writes when the BitmapData is destroyed.
        const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readWrite);
        // Other formats and empty regions leave the image untouched, and no message is sent even
        // when notify is set.
        if (bitmap.pixelFormat != juce::Image::ARGB || region.isEmpty())
            return;
        sxParallelBands(region.getHeight(), sxMinRowsPerBand(region.getWidth()),
                        [&](int first, int end)
                        {
                            for (int y = region.getY() + first; y < region.getY() + end; ++y)
                            {
                                const uint8_t* s = getLinePointer(y) + size_t(region.getX()) * 4;
                                uint8_t* d = bitmap.getPixelPointer(region.getX(), y);
                                for (int x = 0; x < region.getWidth(); ++x, s += 4, d += bitmap.pixelStride)
                                {
                                    const int a = s[0];
                                    // Integer premultiplication that divides by 256, not 255, so
                                    // results can differ by one from the table used by
                                    // createJuceImage: 200 at alpha 255 gives 51127 >> 8 = 199
                                    // here and 200 there.
                                    d[0] = uint8_t((s[3] * a + 127) >> 8);
                                    d[1] = uint8_t((s[2] * a + 127) >> 8);
                                    d[2] = uint8_t((s[1] * a + 127) >> 8);
                                    d[3] = uint8_t(a);
                                }
                            }
                        });
    }
    // Listeners such as texture caches learn of new pixels through this message. A caller writing
    // several regions can pass false until the last one.
    if (notify)
        if (auto* pixelData = image.getPixelData())
            pixelData->sendDataChangeMessage();
}

void SxImageRgbaBytes::readFromJuceImage(const juce::Image& image, const SxRect& rect)
{
    if (data == nullptr || !image.isValid())
        return;
    const auto region = clippedRegion(rect, width, height, image);
    const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readOnly);
    if (bitmap.pixelFormat != juce::Image::ARGB || region.isEmpty())
        return;
    sxParallelBands(region.getHeight(), sxMinRowsPerBand(region.getWidth()),
                    [&](int first, int end)
                    {
                        for (int y = region.getY() + first; y < region.getY() + end; ++y)
                        {
                            const uint8_t* s = bitmap.getPixelPointer(region.getX(), y);
                            uint8_t* d = getLinePointer(y) + size_t(region.getX()) * 4;
                            for (int x = 0; x < region.getWidth(); ++x, s += bitmap.pixelStride, d += 4)
                            {
                                const int a = s[3];
                                // Colour cannot be recovered at zero alpha, and dividing by it
                                // must be avoided, so the pixel becomes all zero.
                                if (a == 0)
                                {
                                    d[0] = d[1] = d[2] = d[3] = 0;
                                    continue;
                                }
                                d[0] = uint8_t(a);
                                // Undoes the premultiplication. The cut loses a little: 200 at
                                // alpha 128 was stored as 100 and returns as 25500 / 128 = 199.
                                // The limit of 255 catches colours larger than their alpha, such
                                // as 130 at alpha 128, which would give 258.
                                d[1] = uint8_t(std::min(255, s[2] * 255 / a));
                                d[2] = uint8_t(std::min(255, s[1] * 255 / a));
                                d[3] = uint8_t(std::min(255, s[0] * 255 / a));
                            }
                        }
                    });
}

void SxImageRgbaBytes::drawRectangle(const SxRectangleStyle& style)
{
    // Drawing happens in a premultiplied copy, which is then read back over the whole image.
    // Translucent pixels outside the rectangle make the same round trip and may shift slightly.
    // The copy retains and releases this object, so it must be a reference-counted heap image here
    // too.
    juce::Image image = createJuceImage();
    if (!image.isValid())
        return;
    paintRectangle(image, style.rect, colourOfPacked(style.fillColour), colourOfPacked(style.outlineColour),
                   style.cornerSize, style.outlineThickness);
    const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
    {
        uint8_t* d = getLinePointer(y);
        for (int x = 0; x < width; ++x, d += 4)
        {
            // getPixelColour returns the colour with premultiplication undone, as this buffer
            // stores it.
            const auto c = bitmap.getPixelColour(x, y);
            d[0] = c.getAlpha();
            d[1] = c.getRed();
            d[2] = c.getGreen();
            d[3] = c.getBlue();
        }
    }
}

//==================================================================================================
// Mask members

SxImageAlphaByte::SxImageAlphaByte(const juce::Image& image)
    : SxImageAlphaByte(image.isValid() ? image.getWidth() : 0, image.isValid() ? image.getHeight() : 0)
{
    if (data == nullptr)
        return;
    const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readOnly);
    const auto format = bitmap.pixelFormat;
    // An unsupported format leaves the mask as the size constructor made it.
    if (format != juce::Image::ARGB && format != juce::Image::RGB && format != juce::Image::SingleChannel)
        return;
    sxParallelBands(height, sxMinRowsPerBand(width),
                    [&](int first, int end)
                    {
                        for (int y = first; y < end; ++y)
                        {
                            const uint8_t* s = bitmap.getLinePointer(y);
                            uint8_t* d = getLinePointer(y);
                            for (int x = 0; x < width; ++x, s += bitmap.pixelStride)
                            {
                                // The sum does not depend on channel order. ARGB bytes are
                                // averaged while still premultiplied, so transparency darkens the
                                // result: white at alpha 128 gives 128. Single-channel values are
                                // copied as they are.
                                if (format == juce::Image::ARGB)
                                    d[x] = s[3] == 0 ? 0 : uint8_t((s[0] + s[1] + s[2]) / 3);
                                else if (format == juce::Image::RGB)
                                    d[x] = uint8_t((s[0] + s[1] + s[2]) / 3);
                                else
                                    d[x] = s[0];
                            }
                        }
                    });
}

juce::Image SxImageAlphaByte::createJuceImage() const
{
    if (data == nullptr || width <= 0 || height <= 0)
        return {};
    // The software type is requested explicitly so the pixels lie in ordinary memory. They are not
    // cleared, because the loop sets all four bytes of each pixel.
    juce::Image image(juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    sxParallelBands(height, sxMinRowsPerBand(width),
                    [&](int first, int end)
                    {
                        for (int y = first; y < end; ++y)
                        {
                            const uint8_t* s = getLinePointer(y);
                            uint8_t* d = bitmap.getLinePointer(y);
                            for (int x = 0; x < width; ++x, d += bitmap.pixelStride)
                            {
                                d[0] = d[1] = d[2] = s[x];
                                d[3] = 255;
                            }
                        }
                    });
    return image;
}

void SxImageAlphaByte::copyRegionToDisplayImage(juce::Image& target, float left, float top, float right,
                                                float bottom) const
{
    if (data == nullptr || !target.isValid() || target.getFormat() != juce::Image::ARGB)
        return;
    // Fractions are dropped before clipping, so a right edge of 9.9 makes column 9 the last one
    // copied.
    SxRect region{float(int(left)), float(int(top)), float(int(right)), float(int(bottom))};
    region.clipTo(0.0f, 0.0f, float(width - 1), float(height - 1));
    const int x0 = std::max(0, int(region.left)), y0 = std::max(0, int(region.top));
    const int x1 = std::min({int(region.right), width - 1, target.getWidth() - 1});
    const int y1 = std::min({int(region.bottom), height - 1, target.getHeight() - 1});
    if (x1 < x0 || y1 < y0)
        return;
    // Maps just the region, so its rows count from y0 and its first pixel is column x0, while the
    // mask pointer needs x0 added.
    const juce::Image::BitmapData bitmap(target, x0, y0, x1 - x0 + 1, y1 - y0 + 1, juce::Image::BitmapData::readWrite);
    for (int y = y0; y <= y1; ++y)
    {
        const uint8_t* s = getLinePointer(y) + x0;
        uint8_t* d = bitmap.getLinePointer(y - y0);
        for (int x = x0; x <= x1; ++x, ++s, d += bitmap.pixelStride)
        {
            d[0] = d[1] = d[2] = *s;
            d[3] = 255;
        }
    }
}

void SxImageAlphaByte::drawRectangle(const SxMaskRectangleStyle& style)
{
    juce::Image image = createJuceImage();
    if (!image.isValid())
        return;
    // These colours are opaque, as is the image made from the mask, so premultiplication changes
    // nothing and pixels the drawing does not touch come back with their exact values.
    const auto grey = [](uint8_t v) { return juce::Colour(v, v, v); };
    paintRectangle(image, style.rect, grey(style.fillValue), grey(style.outlineValue), style.cornerSize,
                   style.outlineThickness);
    const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
    {
        uint8_t* d = getLinePointer(y);
        // Red, green and blue are equal in a grey image, so one channel is enough. At antialiased
        // corners it holds the blend of old value and drawn grey.
        for (int x = 0; x < width; ++x)
            d[x] = bitmap.getPixelColour(x, y).getRed();
    }
}
