#include "foundation/SxImageLoading.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxJpegSections.h"
#include "foundation/SxParallel.h"
#include "platform/KeptFile.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <tiffio.h>
#include <unistd.h>

namespace
{
std::atomic<SxNamedResourceLookup> namedResourceLookup{nullptr};

SxImageRgbaBytes* takeIfFilled(SxImageRgbaBytes* image)
{
    if (image->data != nullptr)
        return image;
    image->release();
    return nullptr;
}

/** The most decoded bytes one stored byte can give under a TIFF compression: a size beyond what
    the file can hold that way is damaged or crafted and is refused before the raster is made. */
uint64_t maxTiffExpansion(uint16_t compression, uint64_t scanlineBytes)
{
    switch (compression)
    {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64; // two bytes repeat one byte 128 times
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1100; // deflate's limit is 1032 to 1
    case COMPRESSION_LZW:
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        return 4096; // a 12-bit code gives at most 4096 bytes; a JPEG block of 64 pixels a few bits
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return 8 * std::max<uint64_t>(scanlineBytes, 1); // a blank fax row takes one bit
    default:
        return uint64_t(1) << 16;
    }
}

/** Whether the file is large enough for the pixel data its header describes: exactly for
    uncompressed data, by the compression's largest ratio otherwise. */
bool pixelDataFits(TIFF* tiff, juce::int64 fileSize)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    uint64_t needed = 0;
    const uint64_t scanline = uint64_t(TIFFScanlineSize64(tiff));
    if (TIFFIsTiled(tiff))
    {
        needed = uint64_t(TIFFTileSize64(tiff)) * TIFFNumberOfTiles(tiff);
    }
    else
    {
        uint32_t height = 0;
        uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        needed = scanline * height * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
    }
    const uint64_t stored = uint64_t(juce::jmax(juce::int64(0), fileSize));
    if (compression == COMPRESSION_NONE)
        return needed <= stored;
    // Sizes are below 2^32 and ratios below 2^24, so the product cannot wrap.
    return needed <= (stored + 1) * maxTiffExpansion(compression, scanline);
}

/** The first directory's orientation, 1 when it has none or a value outside 1..8. */
int tiffOrientation(TIFF* tiff)
{
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

/** R, G, B, A raster rows with premultiplied alpha into the image's A, R, G, B, unpremultiplied. */
void copyTiffRaster(const uint32_t* raster, SxImageRgbaBytes& image)
{
    const int width = image.width;
    sxParallelBands(image.height, sxMinRowsPerBand(width),
                    [raster, &image, width](int yBegin, int yEnd)
                    {
                        for (int y = yBegin; y < yEnd; ++y)
                        {
                            const auto* src = reinterpret_cast<const uint8_t*>(raster + size_t(y) * size_t(width));
                            uint8_t* dst = image.getLinePointer(y);
                            for (int x = 0; x < width; ++x, src += 4, dst += 4)
                            {
                                const uint32_t a = src[3];
                                dst[0] = uint8_t(a);
                                if (a == 255)
                                {
                                    dst[1] = src[0], dst[2] = src[1], dst[3] = src[2];
                                }
                                else if (a == 0)
                                {
                                    dst[1] = dst[2] = dst[3] = 0;
                                }
                                else
                                {
                                    dst[1] = uint8_t(juce::jmin(255u, (src[0] * 255u + a / 2) / a));
                                    dst[2] = uint8_t(juce::jmin(255u, (src[1] * 255u + a / 2) / a));
                                    dst[3] = uint8_t(juce::jmin(255u, (src[2] * 255u + a / 2) / a));
                                }
                            }
                        }
                    });
}

/** The file opened through libtiff, or null: only a regular file is opened, and a reason is kept
    when it is none. TIFFClose closes the descriptor. Errors reported while reading go to
    errorsSeen as well as to libtiff's own output. */
TIFF* openTiffForReading(const juce::File& file, bool* errorsSeen)
{
    juce::String problem;
    const int descriptor = platform::openRegularFileForReading(file, problem);
    if (descriptor < 0)
    {
        noteImageRefusal(problem);
        return nullptr;
    }
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options != nullptr && errorsSeen != nullptr)
        TIFFOpenOptionsSetErrorHandlerExtR(
            options,
            [](TIFF*, void* seen, const char*, const char*, va_list)
            {
                *static_cast<bool*>(seen) = true;
                return 0; // libtiff still writes its message as before
            },
            errorsSeen);
    TIFF* tiff = TIFFFdOpenExt(descriptor, file.getFullPathName().toRawUTF8(), "r", options);
    if (options != nullptr)
        TIFFOpenOptionsFree(options);
    if (tiff == nullptr)
        ::close(descriptor);
    return tiff;
}

SxImageRgbaBytes* loadTiffFile(const juce::File& file)
{
    bool errorsSeen = false;
    TIFF* tiff = openTiffForReading(file, &errorsSeen);
    if (tiff == nullptr)
        return nullptr;

    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // 64-bit size arithmetic and a limit: a crafted header cannot overflow the raster size or ask
    // for more than its file can hold.
    if (!acceptDecodedImageSize(width, height) || !pixelDataFits(tiff, file.getSize()))
    {
        TIFFClose(tiff);
        return nullptr;
    }

    auto* raster = static_cast<uint32_t*>(_TIFFmalloc(tmsize_t(uint64_t(width) * height * 4)));
    if (raster == nullptr)
    {
        TIFFClose(tiff);
        return nullptr;
    }

    // Asking for the file's own orientation gives the pixels as stored, top row first: libtiff's
    // reader would only flip them, never turn them, so the turn is ours as for a JPEG.
    const int orientation = tiffOrientation(tiff);
    SxImageRgbaBytes* image = nullptr;
    // The reader goes on past a strip it cannot read: the photo is there but cut short.
    errorsSeen = false;
    if (TIFFReadRGBAImageOriented(tiff, width, height, raster, orientation, 0) != 0)
    {
        image = takeIfFilled(new SxImageRgbaBytes(int(width), int(height)));
        if (image != nullptr)
            copyTiffRaster(raster, *image);
        if (image != nullptr && errorsSeen)
            noteImageCutShort();
    }
    _TIFFfree(raster);
    TIFFClose(tiff);
    return image != nullptr ? turnPhotoUpright(image, orientation) : nullptr;
}

/** XResolution and YResolution of the first directory in dots per inch (converted from
    centimetres); 0, 0 when either is missing or has no absolute unit. */
juce::Point<float> readTiffResolution(const juce::File& file)
{
    TIFF* tiff = openTiffForReading(file, nullptr);
    if (tiff == nullptr)
        return {};
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    const bool haveBoth =
        TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) == 1 && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) == 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFClose(tiff);
    if (!haveBoth || (unit != RESUNIT_INCH && unit != RESUNIT_CENTIMETER))
        return {};
    const float perInch = unit == RESUNIT_CENTIMETER ? 2.54f : 1.0f;
    return {x * perInch, y * perInch};
}
} // namespace

SxPhotoFileKind getPhotoFileKind(const juce::File& file)
{
    uint8_t b[4] = {};
    platform::RegularFileInputStream stream(file);
    if (!stream.openedOk() || stream.read(b, 4) != 4)
        return SxPhotoFileKind::other;
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return SxPhotoFileKind::jpeg;
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    if ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
        (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43)))
        return SxPhotoFileKind::tiff;
    return SxPhotoFileKind::other;
}

SxImageRgbaBytes* turnPhotoUpright(SxImageRgbaBytes* image, int orientation)
{
    if (image == nullptr)
        return nullptr;
    SxImageRgbaBytes* turned = nullptr;
    switch (orientation)
    {
    case 2:
        image->flip(true);
        return image;
    case 4:
        image->flip(false);
        return image;
    case 3:
        turned = image->rotated180();
        break;
    case 5: // transpose: a clockwise turn mirrored left-right
    case 6:
    case 7: // transverse: a clockwise turn mirrored top-bottom
        turned = image->rotatedClockwise();
        break;
    case 8:
        turned = image->rotatedCounterClockwise();
        break;
    default:
        return image;
    }
    image->release();
    if (turned == nullptr || (turned = takeIfFilled(turned)) == nullptr)
        return nullptr;
    if (orientation == 5 || orientation == 7)
        turned->flip(orientation == 5);
    return turned;
}

SxImageRgbaBytes* loadImageFile(const juce::File& file)
{
    const SxPhotoFileKind kind = getPhotoFileKind(file);
    if (kind == SxPhotoFileKind::tiff)
        return loadTiffFile(file);

    const juce::Image decoded = SxImageFormatList::loadFrom(file);
    if (!decoded.isValid())
        return nullptr;
    SxImageRgbaBytes* image = takeIfFilled(new SxImageRgbaBytes(decoded));
    if (image == nullptr || kind != SxPhotoFileKind::jpeg)
        return image;

    int orientation = 0;
    {
        const std::lock_guard<std::recursive_mutex> lock(jpegSectionsLock());
        discardJpegSections();
        readJpegFileSections(file.getFullPathName().toRawUTF8(), jpegReadMetadata | jpegReadAnyFile);
        orientation = getJpegMetadata().orientation;
    }
    return turnPhotoUpright(image, orientation);
}

bool saveTiffFile(const SxImageRgbaBytes& image, const juce::File& file, float xResolution, float yResolution)
{
    platform::KeptFileWriter written(file);
    if (!saveTiffToDescriptor(image, written.descriptor(), xResolution, yResolution))
        written.fail(errno);
    return written.commit().succeeded();
}

bool saveTiffToDescriptor(const SxImageRgbaBytes& image, int descriptor, float xResolution, float yResolution)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0 || descriptor < 0)
        return false;
    // libtiff closes the descriptor it was given; a program started meanwhile must not inherit it.
    const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return false;
    TIFF* tiff = TIFFFdOpen(own, "picture.tif", "w");
    if (tiff == nullptr)
    {
        ::close(own);
        return false;
    }

    const uint16_t extraSamples[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    // Without this tag readers take the fourth sample for an unknown extra and drop the alpha.
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extraSamples);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, xResolution);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, yResolution);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);

    std::vector<uint8_t> row(size_t(image.width) * 4);
    bool ok = true;
    for (int y = 0; y < image.height && ok; ++y)
    {
        const uint8_t* src = image.getLinePointer(y);
        for (int x = 0; x < image.width; ++x)
        {
            row[4 * size_t(x)] = src[4 * x + 1];
            row[4 * size_t(x) + 1] = src[4 * x + 2];
            row[4 * size_t(x) + 2] = src[4 * x + 3];
            row[4 * size_t(x) + 3] = src[4 * x];
        }
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    // The last strip and the directory are written here: a full disk shows only now.
    ok = ok && TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    return ok;
}

juce::Point<float> getPhotoResolution(const juce::File& file, const juce::Image& decoded)
{
    juce::Point<float> resolution;
    switch (getPhotoFileKind(file))
    {
    case SxPhotoFileKind::tiff:
        resolution = readTiffResolution(file);
        break;
    case SxPhotoFileKind::jpeg:
    {
        const auto& metadata = getJpegMetadata();
        const float perInch = metadata.resolutionUnit == 3 ? 2.54f : 1.0f;
        resolution = {metadata.xResolution * perInch, metadata.yResolution * perInch};
        break;
    }
    case SxPhotoFileKind::other:
        break;
    }
    if (resolution.x > 0 && resolution.y > 0)
        return resolution;

    if (const auto* properties = decoded.getProperties())
    {
        resolution = {float(double(properties->getWithDefault("resX", 72))),
                      float(double(properties->getWithDefault("resY", 72)))};
        if (resolution.x > 0 && resolution.y > 0)
            return resolution;
    }
    return {72, 72};
}

juce::File browseForImageFile()
{
    juce::FileChooser chooser("Image Selection", juce::File(), "*.jpg;*.jpeg;*.png;*.tiff;*.tif", true);
    if (chooser.browseForFileToOpen())
        return chooser.getResult();
    return juce::File();
}

SxImageRgbaBytes* browseAndLoadImageFile()
{
    const juce::File file = browseForImageFile();
    if (file.getFullPathName().isEmpty())
        return nullptr;
    return loadImageFile(file);
}

namespace
{
juce::Image decodeWithFormats(const void* data, size_t size, juce::InputStream* stream)
{
    if (stream != nullptr)
        return SxImageFormatList::loadFrom(*stream);
    return SxImageFormatList::loadFrom(data, size);
}
} // namespace

SxImageRgbaBytes* decodeRgbaImage(const void* data, size_t size, juce::InputStream* stream)
{
    if (stream == nullptr && (data == nullptr || size == 0))
        return nullptr;
    const juce::Image decoded = decodeWithFormats(data, size, stream);
    if (!decoded.isValid())
        return nullptr;
    return takeIfFilled(new SxImageRgbaBytes(decoded));
}

SxImageAlphaByte* decodeAlphaImage(const void* data, size_t size, juce::InputStream* stream)
{
    SxImageRgbaBytes* colour = decodeRgbaImage(data, size, stream);
    if (colour == nullptr)
        return nullptr;
    auto* grey = new SxImageAlphaByte(*colour);
    colour->release();
    if (grey->data == nullptr)
    {
        grey->release();
        return nullptr;
    }
    return grey;
}

//==================================================================================================

void EmbeddedImageRegistry::add(const juce::String& name, const void* bytes, int size)
{
    names.add(name);
    sizes.add(size);
    data.add(bytes);
}

EmbeddedImageRegistry& getEmbeddedImageRegistry()
{
    static EmbeddedImageRegistry registry;
    return registry;
}

const void* findEmbeddedImage(const juce::String& name, int& size)
{
    const auto& registry = getEmbeddedImageRegistry();
    for (int i = 0; i < registry.names.size(); ++i)
    {
        if (registry.names[i].equalsIgnoreCase(name))
        {
            size = registry.sizes[i];
            return registry.data[i];
        }
    }
    size = 0;
    return nullptr;
}

void setNamedResourceLookup(SxNamedResourceLookup lookup) noexcept
{
    namedResourceLookup.store(lookup);
}

namespace
{
juce::File fileForName(const juce::String& name)
{
    if (name.isEmpty())
        return {};
    return juce::File::isAbsolutePath(name) ? juce::File(name)
                                            : juce::File::getCurrentWorkingDirectory().getChildFile(name);
}
} // namespace

SxImageRgbaBytes* loadRgbaImageByName(const juce::String& name)
{
    int size = 0;
    if (const void* bytes = findEmbeddedImage(name, size))
        if (auto* image = decodeRgbaImage(bytes, size_t(juce::jmax(0, size)), nullptr))
            return image;

    if (auto lookup = namedResourceLookup.load())
    {
        int resourceSize = 0;
        if (const void* bytes = lookup(name.toRawUTF8(), resourceSize); bytes != nullptr && resourceSize > 0)
            if (auto* image = decodeRgbaImage(bytes, size_t(resourceSize), nullptr))
                return image;
    }

    const juce::File file = fileForName(name);
    return file == juce::File() ? nullptr : loadImageFile(file);
}

SxImageAlphaByte* loadAlphaImageByName(const juce::String& name)
{
    int size = 0;
    if (const void* bytes = findEmbeddedImage(name, size))
        if (auto* image = decodeAlphaImage(bytes, size_t(juce::jmax(0, size)), nullptr))
            return image;

    const juce::File file = fileForName(name);
    if (file == juce::File() || !file.existsAsFile())
        return nullptr;
    platform::RegularFileInputStream stream(file);
    if (!stream.openedOk())
        return nullptr;
    return decodeAlphaImage(nullptr, 0, &stream);
}
