/*
 * Builds small photos and metadata blocks for tests, and takes some of them apart again for
 * checking. Exif data is collected in an ExifBuilder, directory by directory; payload() then works
 * out the offsets and writes it in one go, and segment() and insertSegments() put it into a
 * finished JPEG. The picture writers ask a callback for the colour at each position and pass rows
 * to libjpeg, libpng or libtiff, while the GIF is assembled by hand. The JPEG and PNG writers
 * return an empty vector when their library reports an error, and the TIFF writer returns false.
 */
#include "PhotoFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace fixtures
{
// The byte order has to be known from the start, because the add methods turn their values into
// bytes at once and not when the payload is built.
ExifBuilder::ExifBuilder(bool motorolaOrder) : motorola(motorolaOrder)
{
}

// The index returned is what the other methods take as dir or target. Offsets don't exist yet at
// this stage.
int ExifBuilder::addDirectory()
{
    directories.emplace_back();
    return int(directories.size()) - 1;
}

// Tag 0x0112 becomes 01 12 in Motorola order and 12 01 otherwise.
void ExifBuilder::put16(Bytes& out, uint32_t v) const
{
    if (motorola)
        out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
    else
        out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
}

void ExifBuilder::put32(Bytes& out, uint32_t v) const
{
    if (motorola)
        out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    else
        out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// Format 3 is a 16-bit value, and the count is in values, not bytes. Up to two of them fit into
// the entry itself; three take 6 bytes and go to the data area.
void ExifBuilder::addShorts(int dir, uint16_t tag, std::vector<uint16_t> values)
{
    Entry e{tag, 3, uint32_t(values.size()), {}};
    for (auto v : values)
        put16(e.data, v);
    directories[size_t(dir)].entries.push_back(e);
}

void ExifBuilder::addLong(int dir, uint16_t tag, uint32_t value)
{
    Entry e{tag, 4, 1, {}};
    put32(e.data, value);
    directories[size_t(dir)].entries.push_back(e);
}

// Format 5 is a pair of 32-bit numbers, numerator first. Even one pair takes 8 bytes, so these
// values are stored in the data area.
void ExifBuilder::addRationals(int dir, uint16_t tag, std::vector<std::pair<uint32_t, uint32_t>> values)
{
    Entry e{tag, 5, uint32_t(values.size()), {}};
    for (auto [n, d] : values)
    {
        put32(e.data, n);
        put32(e.data, d);
    }
    directories[size_t(dir)].entries.push_back(e);
}

// The count includes the closing zero byte: "abc" has count 4 and still fits into the entry,
// "abcd" has 5 and moves to the data area.
void ExifBuilder::addText(int dir, uint16_t tag, const std::string& text)
{
    Entry e{tag, 2, uint32_t(text.size() + 1), textBytes(text, true)};
    directories[size_t(dir)].entries.push_back(e);
}

void ExifBuilder::addBytes(int dir, uint16_t tag, uint16_t format, Bytes raw)
{
    // The size is read before the vector is moved from, since the values in a braced list are
    // evaluated from left to right.
    Entry e{tag, format, uint32_t(raw.size()), std::move(raw)};
    directories[size_t(dir)].entries.push_back(e);
}

// The count and the last field are written just as given, so a test can build an entry whose
// offset points outside the block or whose count doesn't match its data.
void ExifBuilder::addRawEntry(int dir, uint16_t tag, uint16_t format, uint32_t count, uint32_t valueOrOffset)
{
    Entry e{tag, format, count, {}};
    e.raw = true;
    e.rawValue = valueOrOffset;
    directories[size_t(dir)].entries.push_back(e);
}

// Stores the index of the directory; payload() replaces it with the real offset. The target may be
// added after the link, but it must exist by the time payload() runs.
void ExifBuilder::addLink(int dir, uint16_t tag, int target)
{
    Entry e{tag, 4, 1, {}};
    e.linkTarget = target;
    directories[size_t(dir)].entries.push_back(e);
}

// A target at or before dir is accepted, which gives a chain that loops.
void ExifBuilder::setNext(int dir, int target)
{
    directories[size_t(dir)].next = target;
}

Bytes ExifBuilder::payload() const
{
    // Offsets from the TIFF header: header, the directories one after another, then the data area.
    std::vector<uint32_t> dirOffsets;
    // The TIFF header takes 8 bytes: two for the byte order, two for the number 42 and four for
    // the offset of the first directory.
    uint32_t offset = 8;
    for (const auto& d : directories)
    {
        dirOffsets.push_back(offset);
        // A directory takes 2 bytes for its count, 12 per entry and 4 for the next offset. With 3
        // entries that is 42, so a second directory starts at 50. Knowing these offsets first
        // allows links forwards as well as backwards.
        offset += uint32_t(2 + 12 * d.entries.size() + 4);
    }
    uint32_t dataOffset = offset;

    Bytes tiff;
    tiff.insert(tiff.end(),
                motorola ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
    put16(tiff, 0x2A);
    // The override puts a chosen offset in the header while the directories keep their places.
    // Without directories the offset is 0.
    put32(tiff, firstOffsetOverride >= 0 ? uint32_t(firstOffsetOverride) : dirOffsets.empty() ? 0 : dirOffsets[0]);

    Bytes data;
    for (const auto& d : directories)
    {
        put16(tiff, uint32_t(d.entries.size()));
        for (const auto& e : d.entries)
        {
            put16(tiff, e.tag);
            put16(tiff, e.format);
            put32(tiff, e.count);
            // Raw entries are tested first, so their value goes out untouched whatever the format
            // says.
            if (e.raw)
                put32(tiff, e.rawValue);
            else if (e.linkTarget >= 0)
                put32(tiff, dirOffsets[size_t(e.linkTarget)]);
            else if (e.data.size() <= 4)
            {
                // Short values start at the first of the four bytes in either byte order, with
                // zeros after them: a single 16-bit 6 in Motorola order gives 00 06 00 00.
                Bytes v = e.data;
                v.resize(4, 0);
                tiff.insert(tiff.end(), v.begin(), v.end());
            }
            else
            {
                // The offset must be taken before the bytes are added, while the size of the area
                // still marks where they will begin.
                put32(tiff, dataOffset + uint32_t(data.size()));
                data.insert(data.end(), e.data.begin(), e.data.end());
                // Keeps the next value at an even offset, as TIFF requires; the area itself starts
                // at an even one, since the header and the directories have even sizes.
                if (data.size() % 2 != 0)
                    data.push_back(0);
            }
        }
        // A next offset of 0 ends the chain.
        put32(tiff, d.next >= 0 ? dirOffsets[size_t(d.next)] : 0);
    }
    tiff.insert(tiff.end(), data.begin(), data.end());

    // The offsets above count from the byte after this 6-byte prefix, so the prefix is added last
    // and doesn't shift them.
    Bytes out = textBytes("Exif");
    out.insert(out.end(), {0, 0});
    out.insert(out.end(), tiff.begin(), tiff.end());
    return out;
}

// The length field counts its own two bytes as well: a payload of 14 gives 00 10. It has 16 bits,
// so the payload can be at most 65533 bytes long. The marker is not included.
Bytes ExifBuilder::section() const
{
    const Bytes p = payload();
    Bytes out{uint8_t((p.size() + 2) >> 8), uint8_t(p.size() + 2)};
    out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Unlike section(), this includes the FF and marker bytes, so the result can go straight into
// insertSegments().
Bytes segment(int marker, const Bytes& payload)
{
    Bytes out{0xFF, uint8_t(marker), uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes textBytes(const std::string& text, bool withNul)
{
    Bytes b(text.begin(), text.end());
    if (withNul)
        b.push_back(0);
    return b;
}

namespace
{
struct JpegFailure
{
    // Must stay the first member: the error handler is given a pointer to this manager and casts
    // it back to the whole struct.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg requires that its error handler does not return, and the default one ends the process.
// The jump leads back to compressJpeg, which cleans up and returns an empty vector.
void jpegFail(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// The pixels are expected row by row without padding, one byte for each component. A storedSpace
// of JCS_UNKNOWN leaves the choice of colour space in the file to libjpeg.
Bytes compressJpeg(int width, int height, int components, J_COLOR_SPACE space, const std::vector<uint8_t>& pixels,
                   int quality, bool progressive, int densityUnit, int xDensity, int yDensity,
                   J_COLOR_SPACE storedSpace = JCS_UNKNOWN, bool adobeMarker = true, int restartRows = 0,
                   bool arithmetic = false)
{
    jpeg_compress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // setjmp returns 0 when it is set up and 1 when the handler jumps back, so this branch runs on
    // errors alone. It comes before the first libjpeg call that could fail.
    if (setjmp(failure.jump))
    {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = space;
    // Chooses its defaults from the input colour space, which must therefore be set already. It
    // also overwrites the other settings, so the caller's own choices follow it.
    jpeg_set_defaults(&info);
    if (storedSpace != JCS_UNKNOWN)
        jpeg_set_colorspace(&info, storedSpace);
    // libjpeg decides on this marker when the colour space is set, so the line has to come after
    // that. The caller can suppress the marker but not force it.
    info.write_Adobe_marker = info.write_Adobe_marker && adobeMarker;
    info.density_unit = uint8_t(densityUnit);
    info.X_density = uint16_t(xDensity);
    info.Y_density = uint16_t(yDensity);
    jpeg_set_quality(&info, quality, TRUE);
    // The list of scans depends on the colour space, which is final by now.
    if (progressive)
        jpeg_simple_progression(&info);
    info.restart_in_rows = restartRows;
    info.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        // libjpeg counts the rows itself, and next_scanline moves on with each row written.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(info.next_scanline) * size_t(width * components));
        jpeg_write_scanlines(&info, &row, 1);
    }
    // The buffer and size variables are brought up to date here; before this, they don't describe
    // the whole file.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    // jpeg_mem_dest allocates this buffer with malloc and leaves the freeing to its caller.
    std::free(buffer);
    return out;
}
} // namespace

namespace
{
// Alpha is dropped, so a translucent colour is stored with its plain red, green and blue.
std::vector<uint8_t> rgbBytes(int width, int height, const std::function<juce::Colour(int, int)>& pixel)
{
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto c = pixel(x, y);
            uint8_t* p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
            p[0] = c.getRed(), p[1] = c.getGreen(), p[2] = c.getBlue();
        }
    return rgb;
}
} // namespace

Bytes writeJpeg(int width, int height, const std::function<juce::Colour(int, int)>& pixel, int quality,
                bool progressive, int densityUnit, int xDensity, int yDensity, int restartRows)
{
    const auto rgb = rgbBytes(width, height, pixel);
    return compressJpeg(width, height, 3, JCS_RGB, rgb, quality, progressive, densityUnit, xDensity, yDensity,
                        JCS_UNKNOWN, true, restartRows);
}

Bytes writeArithmeticJpeg(int width, int height, const std::function<juce::Colour(int, int)>& pixel, bool progressive)
{
    const auto rgb = rgbBytes(width, height, pixel);
    return compressJpeg(width, height, 3, JCS_RGB, rgb, 90, progressive, 1, 72, 72, JCS_UNKNOWN, true, 0, true);
}

Bytes writeCmykJpeg(int width, int height, uint8_t c, uint8_t m, uint8_t y, uint8_t k, CmykStorage storage)
{
    // XOR with 255 inverts a byte: full ink of 255 is stored as 0, as is usual in CMYK files with
    // an Adobe marker.
    const uint8_t flip = storage == CmykStorage::plain ? 0 : 255;
    std::vector<uint8_t> cmyk;
    for (int i = 0; i < width * height; ++i)
        cmyk.insert(cmyk.end(), {uint8_t(c ^ flip), uint8_t(m ^ flip), uint8_t(y ^ flip), uint8_t(k ^ flip)});
    // The plain form leaves the Adobe marker out, which is how a reader can tell it from the
    // inverted forms. For YCCK, libjpeg converts the CMYK samples itself.
    return compressJpeg(width, height, 4, JCS_CMYK, cmyk, 100, false, 1, 72, 72,
                        storage == CmykStorage::adobeYcck ? JCS_YCCK : JCS_CMYK, storage != CmykStorage::plain);
}

Bytes insertSegments(const Bytes& jpeg, const std::vector<Bytes>& segments, bool dropApp0)
{
    size_t insertAt = 2;
    size_t resumeAt = 2;
    if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0)
    {
        // The length counts its own two bytes but not the marker, so an APP0 of the usual length
        // 16, starting at 2, ends at 20. The new segments go after it, or in its place if it is
        // dropped.
        const size_t app0End = 4 + size_t((jpeg[4] << 8) | jpeg[5]);
        insertAt = dropApp0 ? 2 : app0End;
        resumeAt = app0End;
    }
    Bytes out(jpeg.begin(), jpeg.begin() + long(insertAt));
    for (const auto& s : segments)
        out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), jpeg.begin() + long(resumeAt), jpeg.end());
    return out;
}

namespace
{
// The target vector is the pointer handed to png_set_write_fn.
void pngWriteToVector(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// libpng's default flush treats the output pointer as a FILE. Here it is a vector, so a function
// of our own is needed even with nothing to flush.
void pngFlushNothing(png_structp)
{
}
} // namespace

Bytes writePng(const PngWriteOptions& spec, const std::function<juce::Colour(int, int)>& pixel)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on an error, and the caller gets an empty vector.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, pngWriteToVector, pngFlushNothing);
    png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The density, the palette and its transparency have to be set before png_write_info, which
    // writes them out.
    if (spec.writePhys)
        png_set_pHYs(png, info, spec.physX, spec.physY, spec.physUnit);
    if (spec.colourType == PNG_COLOR_TYPE_PALETTE)
    {
        png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        png_set_PLTE(png, info, palette, 4);
        if (spec.transparentPaletteEntry)
        {
            // One alpha value covers palette entry 0, red; the entries without a value stay
            // opaque.
            png_byte alpha[1] = {0};
            png_set_tRNS(png, info, alpha, 1, nullptr);
        }
    }
    png_write_info(png, info);

    const int channels = spec.colourType == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                         : spec.colourType == PNG_COLOR_TYPE_RGB        ? 3
                         : spec.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                        : 1;
    const int bytesPerSample = spec.bitDepth == 16 ? 2 : 1;
    // Seven passes for an interlaced image and one otherwise. libpng wants every full row in each
    // pass and picks the pixels it needs, so the callback must give the same colour each time it
    // is asked.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
    {
        for (int y = 0; y < spec.height; ++y)
        {
            Bytes row;
            for (int x = 0; x < spec.width; ++x)
            {
                const auto c = pixel(x, y);
                uint8_t samples[4] = {c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()};
                // Grey images take their grey value from red; with alpha, the second sample must
                // be alpha and not green.
                if (spec.colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
                    samples[1] = c.getAlpha();
                if (spec.colourType == PNG_COLOR_TYPE_PALETTE)
                {
                    // Palette index: 0 red, 1 green, 2 blue, 3 white.
                    samples[0] = c.getRed() == 255 && c.getGreen() == 0   ? 0
                                 : c.getGreen() == 255 && c.getRed() == 0 ? 1
                                 : c.getBlue() == 255 && c.getRed() == 0  ? 2
                                                                          : 3;
                }
                for (int ch = 0; ch < channels; ++ch)
                {
                    // At 16 bits the byte is written twice, which scales 0..255 exactly to
                    // 0..65535: 0x80 becomes 0x8080 and 255 becomes 65535.
                    row.push_back(samples[ch]);
                    if (bytesPerSample == 2)
                        row.push_back(samples[ch]);
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes writeGif(int width, int height, const std::vector<int>& indices, int transparentIndex)
{
    Bytes out = textBytes("GIF89a");
    out.insert(out.end(), {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8)});
    out.insert(out.end(), {0x91, 0, 0}); // global table of 4 entries
    out.insert(out.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    // Says which index is transparent, and must stand before the image it applies to.
    if (transparentIndex >= 0)
        out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparentIndex), 0});
    out.insert(out.end(),
               {0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), 0});

    // LZW with a minimum code size of 2: a clear code before every pixel keeps every code 3 bits wide.
    std::vector<int> codes;
    for (int index : indices)
    {
        // Code 4 clears the table and code 5 ends the data; pixels are codes 0 to 3. Without the
        // repeated clearing the decoder's table would grow and it would start to expect 4-bit
        // codes.
        codes.push_back(4);
        codes.push_back(index);
    }
    codes.push_back(5);
    Bytes packed;
    uint32_t bits = 0;
    int numBits = 0;
    for (int code : codes)
    {
        // Codes are packed from the lowest bit up. A single pixel of index 1 gives the codes 4, 1,
        // 5, which make 4 + 8 + 320 = 332, stored as 4C 01.
        bits |= uint32_t(code) << numBits;
        numBits += 3;
        while (numBits >= 8)
        {
            packed.push_back(uint8_t(bits));
            bits >>= 8;
            numBits -= 8;
        }
    }
    if (numBits > 0)
        packed.push_back(uint8_t(bits));

    out.push_back(2);
    for (size_t pos = 0; pos < packed.size(); pos += 255)
    {
        // The length of a sub-block is one byte, so longer data is split; a length of 0 after the
        // loop ends it.
        const size_t n = std::min<size_t>(255, packed.size() - pos);
        out.push_back(uint8_t(n));
        out.insert(out.end(), packed.begin() + long(pos), packed.begin() + long(pos + n));
    }
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}

// Walks the chunks after the 8-byte signature. If no pHYs chunk is found, the result keeps its
// default values.
Phys readPhys(const Bytes& png)
{
    Phys phys;
    size_t pos = 8;
    auto be32 = [&](size_t p)
    { return (uint32_t(png[p]) << 24) | (uint32_t(png[p + 1]) << 16) | (uint32_t(png[p + 2]) << 8) | png[p + 3]; };
    while (pos + 12 <= png.size())
    {
        const uint32_t length = be32(pos);
        if (std::memcmp(&png[pos + 4], "pHYs", 4) == 0 && length == 9)
        {
            phys.x = be32(pos + 8);
            phys.y = be32(pos + 12);
            phys.unit = png[pos + 16];
            return phys;
        }
        // Length, type and checksum take 12 bytes around the data: after the 13 bytes of IHDR at
        // position 8, the next chunk starts at 33.
        pos += 12 + length;
    }
    return phys;
}

// Starts behind the two bytes of the start marker and returns each segment's payload without
// marker or length.
std::vector<std::pair<int, Bytes>> listJpegSegments(const Bytes& jpeg)
{
    std::vector<std::pair<int, Bytes>> result;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF)
    {
        const int marker = jpeg[pos + 1];
        const size_t length = size_t((jpeg[pos + 2] << 8) | jpeg[pos + 3]);
        // A segment that claims more than is left ends the list and is not reported.
        if (pos + 2 + length > jpeg.size())
            break;
        result.emplace_back(marker, Bytes(jpeg.begin() + long(pos + 4), jpeg.begin() + long(pos + 2 + length)));
        // Compressed picture data follows the scan header and has no segment lengths to walk by,
        // so the list ends with that header.
        if (marker == 0xDA)
            break;
        pos += 2 + length;
    }
    return result;
}

bool writeTiff(const juce::File& file, int width, int height, const std::function<juce::Colour(int, int)>& pixel,
               const TiffWriteOptions& spec)
{
    TIFF* tiff = TIFFOpen(file.getFullPathName().toRawUTF8(), spec.bigEndian ? "wb" : "wl");
    if (tiff == nullptr)
        return false;
    // TIFFSetField takes variable arguments and can't check their types, so the casts must match
    // the type that libtiff expects for each tag.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(spec.rowsPerStrip));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(spec.compression));
    // Zero means that the tag is left out, which lets tests cover files that don't have it.
    if (spec.orientation != 0)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(spec.orientation));
    if (spec.resolutionUnit != 0)
    {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, spec.xResolution);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, spec.yResolution);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(spec.resolutionUnit));
    }
    std::vector<uint8_t> row(size_t(width) * 3);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto c = pixel(x, y);
            row[3 * size_t(x)] = c.getRed(), row[3 * size_t(x) + 1] = c.getGreen(),
                    row[3 * size_t(x) + 2] = c.getBlue();
        }
        // The loop stops at the first row that fails, but the file is closed in both cases.
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

// Halves are rounded down: at a width of 5, the right side starts at x = 2.
juce::Colour quadrantColour(int x, int y, int width, int height)
{
    const bool right = x >= width / 2, bottom = y >= height / 2;
    if (!bottom)
        return right ? juce::Colour(0, 255, 0) : juce::Colour(255, 0, 0);
    return right ? juce::Colour(255, 255, 255) : juce::Colour(0, 0, 255);
}

Bytes quadrantJpeg(int quality, int densityUnit, int density)
{
    return writeJpeg(
        16, 8, [](int x, int y) { return quadrantColour(x, y, 16, 8); }, quality, false, densityUnit, density, density);
}

// With no bytes, JUCE deletes the file instead of leaving an empty one.
bool writeFile(const juce::File& file, const Bytes& bytes)
{
    return file.replaceWithData(bytes.data(), bytes.size());
}

Bytes readFile(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    const auto* p = static_cast<const uint8_t*>(block.getData());
    return Bytes(p, p + block.getSize());
}

// The tolerance is inclusive and applies to each channel separately, alpha included: 250 and 255
// are near at 5 but not at 4.
bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace fixtures
