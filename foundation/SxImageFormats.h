#pragma once
// The PNG, JPEG and GIF formats every image load and save goes through, and the list in which a
// decoder is looked up. Beyond decoding and encoding they carry the image properties:
//   "resX", "resY"            resolution in dots per inch (readers default to 72)
//   "originalImageHadAlpha"   whether the decoded file had an alpha channel
//   "markerCount", "Marker<n>", "MarkerData<n>"   a JPEG's APP and COM segments in file order,
//                             n from 0, the payload as juce::MemoryBlock base-64 text
// The formats keep no shared state: decodes and writes may run on any thread.
#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/** Decoders refuse images larger than this many pixels (or with a side above 65535), so a crafted
    header cannot make them allocate gigabytes: 2^27 pixels (134 megapixels, 16384 x 8192) take
    at most 512 MB as ARGB. */
constexpr int64_t maxDecodedImagePixels = int64_t(1) << 27;

/** Decoders that hold the whole file in memory (JPEG, GIF) refuse a stream longer than this
    before reading it: 512 MB, far beyond any photo of maxDecodedImagePixels. */
constexpr int64_t maxEncodedImageBytes = int64_t(1) << 29;

/** True when a width x height image may be made: both sides 1..65535 and the pixel count within
    maxDecodedImagePixels. 64-bit arithmetic, so any ints may be passed. */
bool isSaneImageSize(int64_t width, int64_t height) noexcept;

/** isSaneImageSize for a decoder: a refused size is kept as the reason of this thread's decode
    ("the picture is 70000 x 70000 pixels, more than 134217728 pixels or 65535 a side"). */
bool acceptDecodedImageSize(int64_t width, int64_t height);

/** Keeps why a decode on this thread refused its input because of a bound. */
void noteImageRefusal(const juce::String& reason);

/** The reason kept by the last decode on this thread that a bound stopped, cleared by the call;
    empty when none was kept. The decoders' interface returns only an image: the reason waits here
    for the caller that shows it. */
juce::String takeImageRefusal();

/** Keeps that a decode on this thread gave an image from data that broke off before its last row
    (the rows past the break are blank or repeated): a photo cut short, or damaged there. */
void noteImageCutShort();

/** Whether the last decode on this thread kept an image of data that broke off, cleared by the
    call. The decoders still give what they read; the caller says the photo is incomplete. */
bool takeImageCutShort();

/** Why the decode of file just failed on this thread, for the message that says so:
    takeImageRefusal, else that the file does not exist, names no regular file (a FIFO, a socket, a
    device, a folder), cannot be read or is no picture this program reads. */
juce::String explainImageFailure(const juce::File& file);

//==================================================================================================
/** PNG: decoded through libpng, written by our own encoder on all cores (SxPngBandWriter.h).
    Decoding sets "resX"/"resY" from a pHYs chunk in pixels per metre (none otherwise) and
    "originalImageHadAlpha"; writing always stores pHYs from "resX"/"resY" (default 72), and an
    image without alpha, or whose every pixel is opaque, as RGB. Images with alpha decode to ARGB
    (premultiplied), others to RGB. */
class SxPNGImageFormat : public juce::ImageFileFormat
{
public:
    juce::String getFormatName() override { return "PNG"; }
    bool canUnderstand(juce::InputStream& input) override;
    bool usesFileExtension(const juce::File& file) override;

    /** A null image for data that is not a PNG or too large; a file that breaks off inside the
        pixel data gives the rows decoded before the break (the rest transparent or black) and
        notes it (noteImageCutShort). */
    juce::Image decodeImage(juce::InputStream& input) override;
    bool writeImageToStream(const juce::Image& image, juce::OutputStream& output) override;

    /** Rows per separately deflated band in this object's writes; 0 (the default) chooses by the
        width. The decoded pixels never depend on it. */
    void setRowsPerBand(int rows) noexcept { rowsPerBand = rows; }

private:
    int rowsPerBand = 0;
};

//==================================================================================================
/** JPEG through libjpeg. Decoding always gives an RGB image with "resX"/"resY" from the JFIF
    density (72 without one) and keeps every APP and COM segment as properties; four-colour files
    (CMYK or YCCK, inverted as Adobe stores them when they carry its marker) become the RGB their
    inks print. Writing puts the density and those segments back (not the old JFIF or Adobe
    header, and with any Exif orientation set to 1: the pixels written are already upright). */
class SxJPEGImageFormat : public juce::ImageFileFormat
{
public:
    juce::String getFormatName() override { return "JPEG"; }
    bool canUnderstand(juce::InputStream& input) override;
    bool usesFileExtension(const juce::File& file) override;

    /** A null image for data of 16 bytes or fewer, not a JPEG or too large. A file that breaks off
        gives what the decoder recovered and notes it (noteImageCutShort). The stream is left just
        after the last byte used. */
    juce::Image decodeImage(juce::InputStream& input) override;

    /** Writes the image (alpha dropped) with the quality of this object; a negative quality
        becomes 0.85 and stays so. */
    bool writeImageToStream(const juce::Image& image, juce::OutputStream& output) override;

    /** 0..1, or negative for the default (0.85). */
    void setQuality(float newQuality) noexcept { quality = newQuality; }
    float getQuality() const noexcept { return quality; }

private:
    float quality = -1.0f;
};

/** The pixels of an 8-bit grey PNG (no transparency, not interlaced: the format of the papers and
    grains) decoded straight into a mask, the same values the PNG decoder and a grey mask of its
    colour image give; null for any other file, which the caller decodes the general way. A file
    that breaks off gives the rows before the break and zeros after them. */
class SxImageAlphaByte;
SxImageAlphaByte* sxDecodeGreyPng(const void* data, size_t size);

//==================================================================================================
/** GIF: the first image of the file, through giflib: RGB, or ARGB when a transparent colour was
    declared ("originalImageHadAlpha" tells which); interlaced files are put in row order. A size
    the file's remaining bytes cannot hold is refused before allocating; a stream that breaks off
    gives the rows before the break and notes it (noteImageCutShort). Writing is refused. */
class SxGIFImageFormat : public juce::ImageFileFormat
{
public:
    juce::String getFormatName() override { return "GIF"; }
    bool canUnderstand(juce::InputStream& input) override;
    bool usesFileExtension(const juce::File& file) override;
    juce::Image decodeImage(juce::InputStream& input) override;

    /** Always false; nothing is written. */
    bool writeImageToStream(const juce::Image& image, juce::OutputStream& output) override;
};

//==================================================================================================
/** The one list in which every image load looks up its decoder: PNG, JPEG (default quality), GIF
    and the raw format JRA (SxRawImageFormat.h), in that order. Use these instead of the
    framework's juce::ImageFileFormat statics, which know only the framework's own formats.
    The list is built once, on first use, from any thread, and lives until the process ends; its
    format objects serve for decoding (make your own SxJPEGImageFormat to write with a quality). */
struct SxImageFormatList
{
    /** The four formats followed by a null pointer. Not owned by the caller. */
    static juce::ImageFileFormat* const* getFormats();

    /** The first format that understands the stream's content; the stream is put back where it was
        after every question. Null when none does. */
    static juce::ImageFileFormat* findImageFormatForStream(juce::InputStream& input);

    /** The first format that claims the file's extension, or null. */
    static juce::ImageFileFormat* findImageFormatForFileExtension(const juce::File& file);

    /** Decodes with the format found by content; a null image when none understands it. */
    static juce::Image loadFrom(juce::InputStream& input);

    /** The file through an 8192-byte buffered stream; a null image when it cannot be read or is no
        regular file (platform::RegularFileInputStream: a FIFO is refused, never waited on). */
    static juce::Image loadFrom(const juce::File& file);

    /** As loadFrom, with the reason of a failure in error: the bound a decoder refused, else that
        the file does not exist, cannot be read or is no picture this program reads (or a damaged one). */
    static juce::Image loadFrom(const juce::File& file, juce::String& error);

    /** Encoded bytes in memory (not copied). */
    static juce::Image loadFrom(const void* data, size_t size);
};
