#include "foundation/SxImageFormats.h"

#include "foundation/SxExif.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxPngBandWriter.h"
#include "foundation/SxRawImageFormat.h"
#include "platform/RegularFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

// libpng and libjpeg report errors by longjmp. Every function below that calls them with a setjmp
// holds only plain data, so the jump never skips a destructor; images and buffers are made by the
// callers around them.

bool isSaneImageSize(int64_t width, int64_t height) noexcept
{
    return width > 0 && height > 0 && width <= 65535 && height <= 65535 && width * height <= maxDecodedImagePixels;
}

namespace
{
thread_local juce::String imageRefusal;
thread_local bool imageCutShort = false;
} // namespace

void noteImageCutShort()
{
    imageCutShort = true;
}

bool takeImageCutShort()
{
    return std::exchange(imageCutShort, false);
}

void noteImageRefusal(const juce::String& reason)
{
    imageRefusal = reason;
}

juce::String takeImageRefusal()
{
    return std::exchange(imageRefusal, juce::String());
}

juce::String explainImageFailure(const juce::File& file)
{
    const juce::String reason = takeImageRefusal();
    if (reason.isNotEmpty())
        return reason;
    if (const auto kind = platform::notRegularFileProblem(file); kind.isNotEmpty())
        return kind;
    if (file.existsAsFile())
        return "it is no picture this program reads, or a damaged one";
    return file.exists() ? "the file cannot be read" : "the file does not exist";
}

namespace
{
/** Says that a header claims more pixels than its file's bytes could hold. */
void noteImplausibleImageSize(int64_t width, int64_t height, int64_t pixelsPerByte)
{
    noteImageRefusal("the picture claims " + juce::String(width) + " x " + juce::String(height) +
                     " pixels, more than " + juce::String(pixelsPerByte) + " for each byte of its file");
}
} // namespace

bool acceptDecodedImageSize(int64_t width, int64_t height)
{
    if (isSaneImageSize(width, height))
        return true;
    if (width > 0 && height > 0)
        noteImageRefusal("the picture is " + juce::String(width) + " x " + juce::String(height) +
                         " pixels, more than " + juce::String(maxDecodedImagePixels) + " pixels or 65535 a side");
    return false;
}

namespace
{
/** The rest of the stream, unless it is longer than maxEncodedImageBytes: then false, before a
    stream of known length is read at all. */
bool readEncodedImage(juce::InputStream& input, juce::MemoryBlock& encoded)
{
    const int64_t total = input.getTotalLength();
    bool fits = total < 0 || total - input.getPosition() <= maxEncodedImageBytes;
    if (fits)
    {
        input.readIntoMemoryBlock(encoded, (ssize_t)maxEncodedImageBytes + 1);
        fits = (int64_t)encoded.getSize() <= maxEncodedImageBytes;
    }
    if (!fits)
        noteImageRefusal("the file is larger than " + juce::String(maxEncodedImageBytes >> 20) + " MB");
    return fits;
}

juce::Image makeSoftwareImage(juce::Image::PixelFormat format, int width, int height, bool clear)
{
    return juce::Image(format, width, height, clear, juce::SoftwareImageType());
}

double imageProperty(const juce::Image& image, const char* key, double fallback)
{
    if (const auto* properties = image.getProperties())
        if (const auto* value = properties->getVarPointer(key))
            return double(*value);
    return fallback;
}

/** Clears rows first..height-1 of a software image (what a broken-off decode did not reach). */
void clearRowsFrom(juce::Image::BitmapData& bitmap, int first)
{
    for (int y = juce::jmax(0, first); y < bitmap.height; ++y)
        std::memset(bitmap.getLinePointer(y), 0, size_t(bitmap.lineStride));
}

bool extensionIn(const juce::File& file, const char* extensions)
{
    const auto ext = file.getFileExtension().trimCharactersAtStart(".");
    return ext.isNotEmpty() && juce::StringArray::fromTokens(extensions, ";", "").contains(ext, true);
}

//==================================================================================================
// PNG

void pngSilentWarning(png_structp, png_const_charp)
{
}

void pngErrorJump(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

struct PngSource
{
    juce::InputStream* input = nullptr;
    bool ranOut = false; ///< a read found fewer bytes than the decoder asked for
};

void pngReadFromStream(png_structp png, png_bytep data, size_t length)
{
    // A file that breaks off gives zeros after its last byte, so that the rows inflated from what
    // is there come out before the decoder fails; a read with nothing left ends the decode.
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    const int wanted = int(juce::jmin(length, size_t(std::numeric_limits<int>::max())));
    const int got = juce::jmax(0, source->input->read(data, wanted));
    if (size_t(got) < length)
        source->ranOut = true;
    if (got == 0 && length > 0)
        png_error(png, "end of data");
    std::memset(data + got, 0, length - size_t(got));
}

struct PngHeader
{
    png_uint_32 width = 0, height = 0;
    bool hasAlpha = false;
    bool interlaced = false;
    int passes = 1;
    bool hasPhys = false;
    png_uint_32 physX = 0, physY = 0;
};

bool readPngHeader(png_structp png, png_infop info, PngHeader* h)
{
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_read_info(png, info);
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &h->width, &h->height, &bitDepth, &colourType, &interlace, nullptr, nullptr);

    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER)
    {
        h->hasPhys = true;
        h->physX = x;
        h->physY = y;
    }

    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    h->hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparency;

    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (hasTransparency)
        png_set_tRNS_to_alpha(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    if (!h->hasAlpha)
        png_set_strip_alpha(png);
    png_set_bgr(png); // the framework's pixels are B, G, R(, A) in memory
    h->interlaced = interlace != PNG_INTERLACE_NONE;
    h->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    return png_get_rowbytes(png, info) == size_t(h->width) * (h->hasAlpha ? 4 : 3);
}

struct PngRowTarget
{
    uint8_t* pixels = nullptr;
    size_t stride = 0;
    png_uint_32 height = 0;
    int passes = 1;
    png_uint_32 rowsRead = 0; // over all passes
};

bool readPngRows(png_structp png, PngRowTarget* t)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int pass = 0; pass < t->passes; ++pass)
    {
        for (png_uint_32 y = 0; y < t->height; ++y)
        {
            png_read_row(png, t->pixels + size_t(y) * t->stride, nullptr);
            ++t->rowsRead;
        }
    }
    return true;
}

bool readPlainGreyPngHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, width, height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    return bitDepth == 8 && colourType == PNG_COLOR_TYPE_GRAY && interlace == PNG_INTERLACE_NONE &&
           png_get_valid(png, info, PNG_INFO_tRNS) == 0 && png_get_rowbytes(png, info) == size_t(*width);
}

juce::Image decodePng(juce::InputStream& input)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorJump, pngSilentWarning);
    if (png == nullptr)
        return {};
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    PngSource source{&input};
    png_set_read_fn(png, &source, pngReadFromStream);

    juce::Image image;
    PngHeader header;
    if (readPngHeader(png, info, &header) && acceptDecodedImageSize(header.width, header.height))
    {
        const int w = int(header.width), h = int(header.height);
        image = makeSoftwareImage(header.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, w, h, header.interlaced);
        juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readWrite);

        PngRowTarget target;
        target.pixels = bitmap.data;
        target.stride = size_t(bitmap.lineStride);
        target.height = header.height;
        target.passes = header.passes;
        const bool complete = readPngRows(png, &target);

        if (!complete && target.rowsRead == 0)
        {
            image = {};
        }
        else
        {
            if (!complete && !header.interlaced)
                clearRowsFrom(bitmap, int(target.rowsRead));
            // Rows made of the zeros read past the end are not the photo's either.
            if (!complete || source.ranOut)
                noteImageCutShort();

            if (header.hasAlpha)
            {
                for (int y = 0; y < h; ++y)
                {
                    auto* p = reinterpret_cast<juce::PixelARGB*>(bitmap.getLinePointer(y));
                    for (int x = 0; x < w; ++x)
                        p[x].premultiply();
                }
            }

            auto* properties = image.getProperties();
            if (header.hasPhys && header.physX > 0 && header.physY > 0)
            {
                // A pHYs of 0 would give a resolution of 0: such a file keeps the reader's 72.
                properties->set("resX", double(float(header.physX) / 39.3701f));
                properties->set("resY", double(float(header.physY) / 39.3701f));
            }
            properties->set("originalImageHadAlpha", image.hasAlphaChannel());
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

png_uint_32 pixelsPerMetre(double dotsPerInch)
{
    const double v = double(float(dotsPerInch)) * 39.3701;
    if (!(v > 0))
        return 0;
    return v >= 2147483647.0 ? 0x7FFFFFFFu : png_uint_32(v); // PNG's largest four-byte value
}

//==================================================================================================
// JPEG

struct JpegErrorJump
{
    jpeg_error_mgr manager;
    jmp_buf jump;
    bool endedEarly;              // the reader went past the last byte (it does so for an end marker too)
    bool dataMissing;             // ... and the decoder then lacked bits of a scan: libjpeg makes up the rest
    bool endedBeforeLastBlockRow; // the reader went past the last byte before a scan's last row of blocks
};

void jpegErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegErrorJump*>(info->err)->jump, 1);
}

void jpegSilentMessage(j_common_ptr)
{
}
void jpegSilentEmit(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto* errors = reinterpret_cast<JpegErrorJump*>(info->err);
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF)
    {
        errors->endedEarly = true;
        const auto* decoding = reinterpret_cast<j_decompress_ptr>(info);
        if (info->is_decompressor && decoding->input_iMCU_row + 1 < decoding->total_iMCU_rows)
            errors->endedBeforeLastBlockRow = true;
    }
    // The stand-in end marker where a scan still needed bits (after a restart marker too).
    else if (errors->endedEarly && code == JWRN_HIT_MARKER)
        errors->dataMissing = true;
}

void installJpegErrors(JpegErrorJump& errors)
{
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegSilentMessage;
    errors.manager.emit_message = jpegSilentEmit;
}

struct JpegDecoder
{
    jpeg_decompress_struct info;
    JpegErrorJump errors;
    bool created;
    bool cmyk;
    bool invertedInks; // Adobe's four-colour files store 255 for no ink
};

/** A baseline JPEG spends at least two bits on each 8 x 8 block (a zero DC difference and an end
    of block), so even a flat image holds at most 256 pixels per byte; progressive files reach
    somewhat more. A size beyond this ratio (and past a small floor) is not in the file: libjpeg
    would allocate for it and spend seconds inventing grey. */
constexpr int64_t maxJpegPixelsPerByte = 1024;
constexpr int64_t jpegPixelsAlwaysAllowed = int64_t(1) << 20;

bool isPlausibleJpegSize(int64_t width, int64_t height, size_t encodedSize)
{
    const int64_t pixels = width * height;
    if (pixels <= jpegPixelsAlwaysAllowed || pixels <= int64_t(encodedSize) * maxJpegPixelsPerByte)
        return true;
    noteImplausibleImageSize(width, height, maxJpegPixelsPerByte);
    return false;
}

bool startJpegDecode(JpegDecoder* d, const uint8_t* data, size_t size)
{
    d->info.err = &d->errors.manager;
    if (setjmp(d->errors.jump))
        return false;

    jpeg_create_decompress(&d->info);
    d->created = true;
    jpeg_mem_src(&d->info, data, (unsigned long)size);
    jpeg_save_markers(&d->info, JPEG_COM, 0xFFFF);
    for (int i = 0; i < 16; ++i)
        jpeg_save_markers(&d->info, JPEG_APP0 + i, 0xFFFF);
    jpeg_read_header(&d->info, TRUE);

    d->cmyk =
        d->info.num_components == 4 && (d->info.jpeg_color_space == JCS_CMYK || d->info.jpeg_color_space == JCS_YCCK);
    d->info.out_color_space = d->cmyk ? JCS_CMYK : JCS_EXT_BGR;
    d->invertedInks = d->info.saw_Adobe_marker != 0;

    if (!acceptDecodedImageSize(d->info.image_width, d->info.image_height) ||
        !isPlausibleJpegSize(d->info.image_width, d->info.image_height, size))
        return false;
    jpeg_start_decompress(&d->info);
    return d->info.output_width == d->info.image_width && d->info.output_height == d->info.image_height;
}

struct JpegRowTarget
{
    uint8_t* pixels = nullptr;
    size_t stride = 0;
    uint8_t* cmykRow = nullptr;
    JDIMENSION rowsRead = 0;
};

/** Four-colour pixels (YCCK already turned into CMYK by libjpeg) as B, G, R: each colour is what
    its ink and the black ink leave of white, red = (255 - C) x (255 - K) / 255. */
void cmykRowToBgr(const uint8_t* cmyk, uint8_t* bgr, JDIMENSION width, bool invertedInks) noexcept
{
    const uint32_t flip = invertedInks ? 0 : 255; // inverted values are already 255 - ink
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3)
    {
        const uint32_t white = cmyk[3] ^ flip;
        bgr[0] = uint8_t(((cmyk[2] ^ flip) * white + 127) / 255);
        bgr[1] = uint8_t(((cmyk[1] ^ flip) * white + 127) / 255);
        bgr[2] = uint8_t(((cmyk[0] ^ flip) * white + 127) / 255);
    }
}

bool readJpegRows(JpegDecoder* d, JpegRowTarget* t)
{
    if (setjmp(d->errors.jump))
        return false;

    auto& info = d->info;
    const JDIMENSION width = info.output_width;
    while (info.output_scanline < info.output_height)
    {
        const JDIMENSION y = info.output_scanline;
        if (d->cmyk)
        {
            JSAMPROW row = t->cmykRow;
            if (jpeg_read_scanlines(&info, &row, 1) == 1)
                cmykRowToBgr(row, t->pixels + size_t(y) * t->stride, width, d->invertedInks);
        }
        else
        {
            JSAMPROW rows[16];
            const JDIMENSION n = juce::jmin<JDIMENSION>(16, info.output_height - y);
            for (JDIMENSION i = 0; i < n; ++i)
                rows[i] = t->pixels + size_t(y + i) * t->stride;
            jpeg_read_scanlines(&info, rows, n);
        }
        t->rowsRead = info.output_scanline;
    }
    return true;
}

/** Whether the scans read gave every coefficient of every component: each component was in a scan,
    and in a progressive file each coefficient was refined to its last bit. A file that ends between
    two scans lacks the later ones though every row comes out. */
bool jpegScansAreComplete(const jpeg_decompress_struct& info)
{
    for (int c = 0; c < info.num_components; ++c)
        if (info.comp_info[c].quant_table == nullptr) // kept from a component's first scan
            return false;
    if (info.progressive_mode && info.coef_bits != nullptr)
        for (int c = 0; c < info.num_components; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (info.coef_bits[c][k] != 0)
                    return false;
    return true;
}

/** Whether the rows read lack data of the file: the reader stopped, or the data ran out before the
    scans were complete. Reading past the last byte alone is no loss: a file without its end marker
    is whole. The arithmetic decoder reads on into a marker by design, and its writer may leave off
    the trailing zero bytes of a scan, so its data is whole when it runs out only in a scan's last
    row of blocks (a cut inside that row cannot be told from such an end). Asked before
    finishJpegDecode. */
bool jpegRowsLackData(const JpegDecoder& d, bool rowsRead)
{
    if (!rowsRead)
        return true;
    if (!d.errors.endedEarly)
        return false;
    if (!jpegScansAreComplete(d.info))
        return true;
    return d.info.arith_code ? d.errors.endedBeforeLastBlockRow : d.errors.dataMissing;
}

/** Ends a decode whose rows were all read; the kept segments are gone afterwards. */
void finishJpegDecode(JpegDecoder* d)
{
    if (setjmp(d->errors.jump))
        return;
    jpeg_finish_decompress(&d->info);
}

/** The decoder's resolution from a JFIF header: dots per inch as they stand, dots per centimetre
    converted; an aspect-ratio-only header, or a density of 0 or 1, leaves 72. */
bool jfifResolution(const jpeg_decompress_struct& info, int& x, int& y)
{
    if (!info.saw_JFIF_marker || info.X_density <= 1 || info.Y_density <= 1)
        return false;
    if (info.density_unit == 1)
    {
        x = info.X_density;
        y = info.Y_density;
        return true;
    }
    if (info.density_unit == 2)
    {
        x = juce::roundToInt(info.X_density * 2.54);
        y = juce::roundToInt(info.Y_density * 2.54);
        return true;
    }
    return false;
}

juce::Image decodeJpeg(juce::InputStream& input)
{
    const auto streamStart = input.getPosition();
    juce::MemoryBlock encoded;
    if (!readEncodedImage(input, encoded) || encoded.getSize() <= 16)
        return {};

    auto decoder = std::make_unique<JpegDecoder>();
    std::memset(decoder.get(), 0, sizeof(JpegDecoder));
    installJpegErrors(decoder->errors);

    juce::Image image;
    if (startJpegDecode(decoder.get(), static_cast<const uint8_t*>(encoded.getData()), encoded.getSize()))
    {
        const int w = int(decoder->info.output_width), h = int(decoder->info.output_height);
        image = makeSoftwareImage(juce::Image::RGB, w, h, false);
        auto* properties = image.getProperties();
        properties->set("originalImageHadAlpha", false);
        properties->set("resX", 72);
        properties->set("resY", 72);

        juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readWrite);
        std::vector<uint8_t> cmykRow(decoder->cmyk ? size_t(w) * 4 : 0);
        JpegRowTarget target;
        target.pixels = bitmap.data;
        target.stride = size_t(bitmap.lineStride);
        target.cmykRow = cmykRow.data();

        const bool rowsRead = readJpegRows(decoder.get(), &target);
        if (jpegRowsLackData(*decoder, rowsRead))
            noteImageCutShort();
        if (rowsRead)
        {
            int count = 0;
            for (auto* m = decoder->info.marker_list; m != nullptr; m = m->next, ++count)
            {
                properties->set("Marker" + juce::String(count), int(m->marker));
                properties->set("MarkerData" + juce::String(count),
                                juce::MemoryBlock(m->data, m->data_length).toBase64Encoding());
            }
            if (count > 0)
                properties->set("markerCount", count);

            int x = 72, y = 72;
            if (jfifResolution(decoder->info, x, y))
            {
                properties->set("resX", x);
                properties->set("resY", y);
            }
            finishJpegDecode(decoder.get());
        }
        else
        {
            clearRowsFrom(bitmap, int(target.rowsRead));
        }
    }

    if (decoder->created)
    {
        if (decoder->info.src != nullptr)
            input.setPosition(streamStart + juce::int64(encoded.getSize() - decoder->info.src->bytes_in_buffer));
        jpeg_destroy_decompress(&decoder->info);
    }
    return image;
}

struct JpegStreamDestination
{
    jpeg_destination_mgr manager;
    juce::OutputStream* output;
    bool failed;
    JOCTET buffer[16384];
};

void jpegInitDestination(j_compress_ptr info)
{
    auto* d = reinterpret_cast<JpegStreamDestination*>(info->dest);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = sizeof(d->buffer);
}

boolean jpegEmptyOutputBuffer(j_compress_ptr info)
{
    auto* d = reinterpret_cast<JpegStreamDestination*>(info->dest);
    if (!d->output->write(d->buffer, sizeof(d->buffer)))
        d->failed = true;
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = sizeof(d->buffer);
    return TRUE;
}

void jpegTermDestination(j_compress_ptr info)
{
    auto* d = reinterpret_cast<JpegStreamDestination*>(info->dest);
    const size_t n = sizeof(d->buffer) - d->manager.free_in_buffer;
    if (n > 0 && !d->output->write(d->buffer, n))
        d->failed = true;
}

struct JpegMarkerToWrite
{
    int code;
    const uint8_t* data;
    unsigned size;
};

struct JpegEncodeJob
{
    jpeg_compress_struct info;
    JpegErrorJump errors;
    JpegStreamDestination destination;
    bool created;
    int width, height;
    const uint8_t* pixels;
    size_t stride;
    bool premultipliedArgb; // rows go through rowBuffer, unpremultiplied, alpha dropped
    uint8_t* rowBuffer;
    int quality;
    uint16_t xDensity, yDensity;
    const JpegMarkerToWrite* markers;
    int numMarkers;
};

bool runJpegEncode(JpegEncodeJob* j)
{
    j->info.err = &j->errors.manager;
    if (setjmp(j->errors.jump))
        return false;

    jpeg_create_compress(&j->info);
    j->created = true;
    j->destination.manager.init_destination = jpegInitDestination;
    j->destination.manager.empty_output_buffer = jpegEmptyOutputBuffer;
    j->destination.manager.term_destination = jpegTermDestination;
    j->info.dest = &j->destination.manager;

    j->info.image_width = JDIMENSION(j->width);
    j->info.image_height = JDIMENSION(j->height);
    j->info.input_components = 3;
    j->info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&j->info);
    j->info.write_JFIF_header = TRUE;
    j->info.density_unit = 1;
    j->info.X_density = j->xDensity;
    j->info.Y_density = j->yDensity;
    j->info.dct_method = JDCT_FLOAT;
    j->info.optimize_coding = TRUE;
    jpeg_set_quality(&j->info, j->quality, TRUE);
    jpeg_start_compress(&j->info, TRUE);

    for (int i = 0; i < j->numMarkers; ++i)
        jpeg_write_marker(&j->info, j->markers[i].code, j->markers[i].data, j->markers[i].size);

    for (int y = 0; y < j->height; ++y)
    {
        const uint8_t* src = j->pixels + size_t(y) * j->stride;
        JSAMPROW row;
        if (j->premultipliedArgb)
        {
            for (int x = 0; x < j->width; ++x)
                sxUnpremultiplyFrameworkBgr(src + 4 * x, j->rowBuffer + 3 * x);
            row = j->rowBuffer;
        }
        else
        {
            row = const_cast<JSAMPROW>(src);
        }
        jpeg_write_scanlines(&j->info, &row, 1);
    }
    jpeg_finish_compress(&j->info);
    return true;
}

uint16_t jfifDensity(double dotsPerInch)
{
    // Truncated as the header stores whole dots; kept within 1..65535 so a bad property can
    // neither wrap nor write a density of 0.
    if (!(dotsPerInch >= 1))
        return dotsPerInch == dotsPerInch ? 1 : 72;
    return dotsPerInch >= 65535 ? 65535 : uint16_t(dotsPerInch);
}

/** Whether a kept segment goes back into a written file. The writer makes its own JFIF header,
    and an Adobe header describes the colour transform of the file it came from, not of ours. */
bool isMarkerToCopy(int code, const juce::MemoryBlock& payload)
{
    const auto* d = static_cast<const char*>(payload.getData());
    const size_t n = payload.getSize();
    if (code != JPEG_COM && (code < JPEG_APP0 || code > JPEG_APP0 + 15))
        return false;
    if (n > 65533)
        return false;
    if (code == JPEG_APP0 && n >= 5 && (std::memcmp(d, "JFIF\0", 5) == 0 || std::memcmp(d, "Adobe", 5) == 0))
        return false;
    if (code == JPEG_APP0 + 14 && n >= 5 && std::memcmp(d, "Adobe", 5) == 0)
        return false;
    return true;
}

//==================================================================================================
// GIF

struct GifSource
{
    const uint8_t* data;
    size_t size;
    size_t position;
    bool terminatorGiven;
};

/** The file's bytes, then once a block terminator: giflib reads the one after the last pixel's
    block before it hands over the last row, and a file that lacks only that and its trailer still
    gives that row. Where pixels are missing, the terminator ends their data early all the same. */
int gifRead(GifFileType* gif, GifByteType* buffer, int length)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    const size_t count = std::min(size_t(std::max(length, 0)), source->size - source->position);
    std::memcpy(buffer, source->data + source->position, count);
    source->position += count;
    if (count == 0 && length > 0 && !source->terminatorGiven)
    {
        source->terminatorGiven = true;
        buffer[0] = 0;
        return 1;
    }
    return int(count);
}

struct GifCloser
{
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

/** LZW output per byte of input: a 12-bit code stands for at most 4096 pixels, so no stream holds
    more than about 2730 pixels per byte; a size beyond what the bytes left can hold is refused
    before anything is allocated. */
constexpr int64_t maxGifPixelsPerByte = 4096;

/** The first image of a GIF through giflib: its own size, the local palette or else the global one,
    the transparent index of the last graphic control block before it, interlaced rows put in
    place. Rows the data does not reach stay clear. */
juce::Image decodeGif(const uint8_t* data, size_t size)
{
    GifSource source{data, size, 0, false};
    int error = 0;
    const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, gifRead, &error));
    if (gif == nullptr)
        return {};

    int transparent = NO_TRANSPARENT_COLOR;
    for (;;)
    {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR || record == TERMINATE_RECORD_TYPE)
            return {};
        if (record == EXTENSION_RECORD_TYPE)
        {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                return {};
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr)
            {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            while (block != nullptr)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    return {};
            continue;
        }
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
    }

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
        return {};
    const GifImageDesc& desc = gif->Image;
    const int width = desc.Width, height = desc.Height;
    const int64_t bytesLeft = int64_t(size - source.position);
    if (!acceptDecodedImageSize(width, height))
        return {};
    if (int64_t(width) * height > (bytesLeft + 1) * maxGifPixelsPerByte)
    {
        noteImplausibleImageSize(width, height, maxGifPixelsPerByte);
        return {};
    }
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;

    // Indices past the palette are black, and transparent in an image with alpha.
    juce::PixelARGB palette[256] = {};
    if (map != nullptr)
        for (int i = 0; i < std::min(map->ColorCount, 256); ++i)
            palette[i].setARGB(255, map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
    const bool hasAlpha = transparent >= 0 && transparent < 256;
    if (hasAlpha)
        palette[transparent].setARGB(0, 0, 0, 0);

    juce::Image image = makeSoftwareImage(hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
    image.getProperties()->set("originalImageHadAlpha", hasAlpha);
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    std::vector<GifPixelType> line((size_t)width);

    static constexpr int passStart[] = {0, 4, 2, 1};
    static constexpr int passStep[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass)
    {
        const int step = desc.Interlace ? passStep[pass] : 1;
        for (int y = desc.Interlace ? passStart[pass] : 0; y < height; y += step)
        {
            // A stream that breaks off keeps the rows before the break.
            if (DGifGetLine(gif.get(), line.data(), width) == GIF_ERROR)
            {
                noteImageCutShort();
                return image;
            }
            uint8_t* row = bitmap.getLinePointer(y);
            for (int x = 0; x < width; ++x)
            {
                const juce::PixelARGB& colour = palette[line[size_t(x)]];
                if (hasAlpha)
                    reinterpret_cast<juce::PixelARGB*>(row)[x].set(colour);
                else
                    reinterpret_cast<juce::PixelRGB*>(row)[x].set(colour);
            }
        }
    }
    return image;
}
} // namespace

SxImageAlphaByte* sxDecodeGreyPng(const void* data, size_t size)
{
    if (data == nullptr || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0)
        return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorJump, pngSilentWarning);
    if (png == nullptr)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    juce::MemoryInputStream input(data, size, false);
    PngSource source{&input};
    png_set_read_fn(png, &source, pngReadFromStream);

    SxImageAlphaByte* mask = nullptr;
    png_uint_32 width = 0, height = 0;
    if (readPlainGreyPngHeader(png, info, &width, &height) && acceptDecodedImageSize(width, height))
    {
        mask = new SxImageAlphaByte(int(width), int(height));
        PngRowTarget target;
        target.pixels = mask->data;
        target.stride = size_t(width);
        target.height = height;
        // Nothing read is no image, as the general decoder has it; the rows after a break stay zero.
        if (mask->data == nullptr || (!readPngRows(png, &target) && target.rowsRead == 0))
            sxReleaseAndClear(mask);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return mask;
}

//==================================================================================================

bool SxPNGImageFormat::canUnderstand(juce::InputStream& input)
{
    char header[4];
    return input.read(header, 4) == 4 && header[1] == 'P' && header[2] == 'N' && header[3] == 'G';
}

bool SxPNGImageFormat::usesFileExtension(const juce::File& file)
{
    return extensionIn(file, "png");
}

juce::Image SxPNGImageFormat::decodeImage(juce::InputStream& input)
{
    return decodePng(input);
}

bool SxPNGImageFormat::writeImageToStream(const juce::Image& source, juce::OutputStream& output)
{
    if (!source.isValid())
        return false;

    juce::Image image = source;
    if (image.getFormat() != juce::Image::ARGB && image.getFormat() != juce::Image::RGB)
        image = image.convertedToFormat(juce::Image::ARGB);

    const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readOnly);
    SxPngPicture picture;
    picture.width = image.getWidth();
    picture.height = image.getHeight();
    picture.hasAlpha = image.getFormat() == juce::Image::ARGB;
    picture.pixels = bitmap.data;
    picture.stride = size_t(bitmap.lineStride);
    picture.physX = pixelsPerMetre(imageProperty(source, "resX", 72));
    picture.physY = pixelsPerMetre(imageProperty(source, "resY", 72));
    return sxWritePngInBands(picture, output, rowsPerBand);
}

//==================================================================================================

bool SxJPEGImageFormat::canUnderstand(juce::InputStream& input)
{
    uint8_t header[10];
    return input.read(header, 10) == 10 && header[0] == 0xFF && header[1] == 0xD8 && header[2] == 0xFF;
}

bool SxJPEGImageFormat::usesFileExtension(const juce::File& file)
{
    return extensionIn(file, "jpeg;jpg");
}

juce::Image SxJPEGImageFormat::decodeImage(juce::InputStream& input)
{
    return decodeJpeg(input);
}

bool SxJPEGImageFormat::writeImageToStream(const juce::Image& source, juce::OutputStream& output)
{
    if (!source.isValid())
        return false;

    if (quality < 0)
        quality = 0.85f;
    const int libjpegQuality = int(juce::jlimit(0.0, 100.0, std::nearbyint(double(quality) * 100.0)));

    juce::Image image = source;
    if (image.getFormat() != juce::Image::ARGB && image.getFormat() != juce::Image::RGB)
        image = image.convertedToFormat(juce::Image::RGB);

    // The kept segments, decoded before the encoder starts.
    std::vector<juce::MemoryBlock> payloads;
    std::vector<JpegMarkerToWrite> markers;
    if (const auto* properties = source.getProperties())
    {
        const int count = juce::jmin(int(imageProperty(source, "markerCount", 0)), properties->size());
        payloads.reserve(size_t(juce::jmax(0, count)));
        for (int i = 0; i < count; ++i)
        {
            const int code = int(imageProperty(source, ("Marker" + juce::String(i)).toRawUTF8(), 0));
            juce::MemoryBlock payload;
            if (!payload.fromBase64Encoding((*properties)["MarkerData" + juce::String(i)].toString()))
                continue;
            if (!isMarkerToCopy(code, payload))
                continue;
            if (code == JPEG_APP0 + 1)
                resetExifOrientation(static_cast<uint8_t*>(payload.getData()), payload.getSize());
            payloads.push_back(std::move(payload));
            markers.push_back({code, nullptr, 0});
        }
        for (size_t i = 0; i < markers.size(); ++i)
        {
            markers[i].data = static_cast<const uint8_t*>(payloads[i].getData());
            markers[i].size = unsigned(payloads[i].getSize());
        }
    }

    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readOnly);
    std::vector<uint8_t> rowBuffer(size_t(image.getWidth()) * 3);

    auto job = std::make_unique<JpegEncodeJob>();
    std::memset(job.get(), 0, sizeof(JpegEncodeJob));
    installJpegErrors(job->errors);
    job->destination.output = &output;
    job->width = image.getWidth();
    job->height = image.getHeight();
    job->pixels = bitmap.data;
    job->stride = size_t(bitmap.lineStride);
    job->premultipliedArgb = image.getFormat() == juce::Image::ARGB;
    job->rowBuffer = rowBuffer.data();
    job->quality = libjpegQuality;
    job->xDensity = jfifDensity(imageProperty(source, "resX", 72));
    job->yDensity = jfifDensity(imageProperty(source, "resY", 72));
    job->markers = markers.data();
    job->numMarkers = int(markers.size());

    const bool ok = runJpegEncode(job.get());
    if (job->created)
        jpeg_destroy_compress(&job->info);
    return ok && !job->destination.failed;
}

//==================================================================================================

bool SxGIFImageFormat::canUnderstand(juce::InputStream& input)
{
    char header[4];
    return input.read(header, 4) == 4 && header[0] == 'G' && header[1] == 'I' && header[2] == 'F';
}

bool SxGIFImageFormat::usesFileExtension(const juce::File& file)
{
    return extensionIn(file, "gif");
}

juce::Image SxGIFImageFormat::decodeImage(juce::InputStream& input)
{
    juce::MemoryBlock encoded;
    if (!readEncodedImage(input, encoded))
        return {};
    return decodeGif(static_cast<const uint8_t*>(encoded.getData()), encoded.getSize());
}

bool SxGIFImageFormat::writeImageToStream(const juce::Image&, juce::OutputStream&)
{
    return false;
}

//==================================================================================================

juce::ImageFileFormat* const* SxImageFormatList::getFormats()
{
    struct List
    {
        SxPNGImageFormat png;
        SxJPEGImageFormat jpeg;
        SxGIFImageFormat gif;
        RAWJuceImageFormat raw;
        juce::ImageFileFormat* formats[5] = {&png, &jpeg, &gif, &raw, nullptr};
    };
    static List list; // made once, thread-safely, on first use
    return list.formats;
}

juce::ImageFileFormat* SxImageFormatList::findImageFormatForStream(juce::InputStream& input)
{
    const auto start = input.getPosition();
    for (auto* const* f = getFormats(); *f != nullptr; ++f)
    {
        const bool understood = (*f)->canUnderstand(input);
        input.setPosition(start);
        if (understood)
            return *f;
    }
    return nullptr;
}

juce::ImageFileFormat* SxImageFormatList::findImageFormatForFileExtension(const juce::File& file)
{
    for (auto* const* f = getFormats(); *f != nullptr; ++f)
        if ((*f)->usesFileExtension(file))
            return *f;
    return nullptr;
}

juce::Image SxImageFormatList::loadFrom(juce::InputStream& input)
{
    if (auto* format = findImageFormatForStream(input))
        return format->decodeImage(input);
    return {};
}

juce::Image SxImageFormatList::loadFrom(const juce::File& file)
{
    platform::RegularFileInputStream stream(file);
    if (!stream.openedOk())
    {
        noteImageRefusal(stream.problem());
        return {};
    }
    juce::BufferedInputStream buffered(stream, 8192);
    return loadFrom(buffered);
}

juce::Image SxImageFormatList::loadFrom(const juce::File& file, juce::String& error)
{
    takeImageRefusal();
    takeImageCutShort();
    const juce::Image image = loadFrom(file);
    error = image.isValid() ? juce::String() : explainImageFailure(file);
    return image;
}

juce::Image SxImageFormatList::loadFrom(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    juce::MemoryInputStream stream(data, size, false);
    return loadFrom(stream);
}
