// Photo codecs: opening a 12-megapixel camera JPEG (progressive, turned upright by its Exif
// orientation) and a 12-megapixel TIFF stored transposed, and writing a 12-megapixel picture as PNG
// and JPEG. Also the decode of the paper grain and the canvas paper from the content bundle, which
// the first drawing of a process waits for.
#include "foundation/SxAppDelegate.h"
#include "foundation/SxContentBundle.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageLoading.h"
#include "foundation/SxImageRgbaBytes.h"

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

namespace
{
// Size of the upright photo. Both files store or show it turned, so width and height change places
// in places below.
constexpr int photoWidth = 4000, photoHeight = 3000;

/** Smooth gradients with a little texture: compresses like a photo, not like flat colour. */
void photoPixel(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b)
{
    // The shift keeps the top four bits of a product that wraps at 32 bits, so grain lies between
    // 0 and 15.
    const uint32_t grain = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 28;
    // The division comes before the exclusive or, so grain alters the low four bits alone: x =
    // 2000 gives 127, which ends up between 112 and 127.
    r = uint8_t((x * 255) / photoWidth ^ grain);
    g = uint8_t((y * 255) / photoHeight + grain);
    // Diagonal bands 32 pixels wide. The largest sum, 3999 + 2999, gives 218, so the value does
    // not wrap.
    b = uint8_t(((x + y) / 32) & 0xFF);
}

/** A progressive JPEG of the photo with an Exif block saying "turn clockwise" (orientation 6). */
juce::File writeCameraJpeg()
{
    std::vector<uint8_t> row(size_t(photoWidth) * 3);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so the calls below return no
    // failure to check.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates the memory and enlarges it as needed. The
    // pointer and size are final only after jpeg_finish_compress, and the caller frees the buffer.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = photoWidth;
    info.image_height = photoHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set first. It also resets the quality and scan settings, so
    // both calls below must follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);

    // Exif, Intel order: one directory holding Orientation = 6.
    const uint8_t exif[] = {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0,
                            0x12, 0x01, 3,   0,   1, 0, 0,   0,   6,    0, 0, 0, 0, 0, 0, 0};
    // An extra marker is allowed only after jpeg_start_compress and before the first scanline.
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof(exif));

    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
    while (info.next_scanline < info.image_height)
    {
        const int y = int(info.next_scanline);
        for (int x = 0; x < photoWidth; ++x)
            photoPixel(x, y, row[size_t(x) * 3], row[size_t(x) * 3 + 1], row[size_t(x) * 3 + 2]);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // A progressive file needs several passes over the whole picture, so much of the compression
    // happens here, after the last row was handed in.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);

    const juce::File file =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tamsor-bench-camera.jpg");
    file.replaceWithData(buffer, size);
    std::free(buffer);
    return file;
}

/** An uncompressed RGB TIFF of the photo stored transposed (orientation 5, as scanners and
    editors may write it): the loader's widest turn, a quarter turn and a mirror. */
juce::File writeTransposedTiff()
{
    const juce::File file =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tamsor-bench-transposed.tif");
    TIFF* tiff = TIFFOpen(file.getFullPathName().toRawUTF8(), "w");
    if (tiff == nullptr)
        return file;
    // Width and height are swapped on purpose: the stored raster has 4000 rows of 3000 pixels.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(photoHeight));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(photoWidth));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    // 4000 rows make 250 strips, each 3000 x 3 x 16 = 144,000 bytes.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    // Stored rows are the picture's columns from the left, and stored columns are its rows from
    // the top. That is why photoPixel gets its arguments swapped below: row 100, column 7 holds
    // the photo's pixel x = 100, y = 7.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_LEFTTOP);
    std::vector<uint8_t> row(size_t(photoHeight) * 3);
    for (int y = 0; y < photoWidth; ++y)
    {
        for (int x = 0; x < photoHeight; ++x)
            photoPixel(y, x, row[size_t(x) * 3], row[size_t(x) * 3 + 1], row[size_t(x) * 3 + 2]);
        TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    }
    // Closing writes out the last strip and the directory; until then the file cannot be read
    // back.
    TIFFClose(tiff);
    return file;
}

juce::Image renderedPicture()
{
    // The image is left uncleared because the loops write every pixel. The software type keeps the
    // pixels in ordinary memory.
    juce::Image image(juce::Image::ARGB, photoWidth, photoHeight, false, juce::SoftwareImageType());
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < photoHeight; ++y)
    {
        uint8_t* p = bitmap.getLinePointer(y);
        for (int x = 0; x < photoWidth; ++x, p += 4)
        {
            // JUCE's ARGB pixels lie in memory as blue, green, red, alpha on little-endian
            // machines, hence the reversed indices. With alpha at 255, premultiplied and plain
            // colours are the same.
            photoPixel(x, y, p[2], p[1], p[0]);
            p[3] = 255;
        }
    }
    return image;
}

void BM_LoadUprightCameraJpeg12MP(benchmark::State& state)
{
    // Written on the first call and kept, since the library may call this function several times
    // while settling the iteration count.
    static const juce::File file = writeCameraJpeg();
    for (auto _ : state)
    {
        SxImageRgbaBytes* image = loadImageFile(file);
        // The file stores 4000 x 3000, so a width of 3000 shows that the quarter turn was applied.
        if (image == nullptr || image->width != photoHeight)
            state.SkipWithError("the photo did not load upright");
        benchmark::DoNotOptimize(image);
        // Released inside the loop so that pictures do not pile up; the release is therefore part
        // of the measured time.
        if (image != nullptr)
            image->release();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(photoWidth) * photoHeight);
}

void BM_LoadTransposedTiff12MP(benchmark::State& state)
{
    static const juce::File file = writeTransposedTiff();
    for (auto _ : state)
    {
        SxImageRgbaBytes* image = loadImageFile(file);
        // The raster is stored 3000 wide, so a width of 4000 shows that the axes were swapped.
        if (image == nullptr || image->width != photoWidth)
            state.SkipWithError("the TIFF did not load upright");
        benchmark::DoNotOptimize(image);
        if (image != nullptr)
            image->release();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(photoWidth) * photoHeight);
}

void BM_EncodePng12MP(benchmark::State& state)
{
    static const juce::Image picture = renderedPicture();
    SxPNGImageFormat png;
    for (auto _ : state)
    {
        // Reserves 50,331,648 bytes, a little more than the 48,000,000 of raw pixels, to keep
        // buffer growth out of the timing. A new stream each time starts empty.
        juce::MemoryOutputStream out(size_t(48) << 20);
        if (!png.writeImageToStream(picture, out))
            state.SkipWithError("PNG write failed");
        benchmark::DoNotOptimize(out.getData());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(photoWidth) * photoHeight);
}

void BM_EncodeJpeg12MP(benchmark::State& state)
{
    static const juce::Image picture = renderedPicture();
    SxJPEGImageFormat jpeg;
    for (auto _ : state)
    {
        // 16,777,216 bytes are reserved up front, so output up to that size needs no reallocation.
        juce::MemoryOutputStream out(size_t(16) << 20);
        if (!jpeg.writeImageToStream(picture, out))
            state.SkipWithError("JPEG write failed");
        benchmark::DoNotOptimize(out.getData());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(photoWidth) * photoHeight);
}

// Registers itself as the application delegate for as long as it lives. The destructor clears the
// registration instead of restoring an earlier one, so two must not overlap.
class ProductNames : public SxAppDelegate
{
public:
    ProductNames() { SxAppDelegate::setInstance(this); }
    ~ProductNames() override { SxAppDelegate::setInstance(nullptr); }
    juce::String getAppName() const override { return "Tamsor"; }
};

/** One bundle picture read and decoded as the first render does, without the process's cache. */
void BM_DecodeBundlePaper(benchmark::State& state)
{
    // Stays in scope for the whole loop, so the delegate is set during each load and cleared on
    // return, also after the break.
    ProductNames names;
    const char* entry = state.range(0) == 0 ? "Charcoal_Uneven_t" : "Canvas_2_Large_t";
    state.SetLabel(entry);
    int64_t pixels = 0;
    for (auto _ : state)
    {
        SxImageAlphaByte* paper = loadBundleAlphaImage("Canvas", entry);
        if (paper == nullptr)
        {
            // SkipWithError does not leave the loop by itself; the break keeps the null pointer
            // from the width read below.
            state.SkipWithError("not in the bundle");
            break;
        }
        // Summed from the loaded size, because the two entries need not have the same dimensions.
        pixels += int64_t(paper->width) * paper->height;
        paper->release();
    }
    state.SetItemsProcessed(pixels);
}
} // namespace

// The arguments 0 and 1 choose the bundle entry, and the label set in the function names it in the
// report.
BENCHMARK(BM_DecodeBundlePaper)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUprightCameraJpeg12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTransposedTiff12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePng12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeJpeg12MP)->Unit(benchmark::kMillisecond);
