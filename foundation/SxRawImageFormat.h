#pragma once
// "JRA": the framework's pixel memory behind a 15-byte header, fast to write and read back.
#include <juce_graphics/juce_graphics.h>

/** The raw image format of the format list (SxImageFormats.h).

    Layout, integers little-endian: "JRA", width (int32), height (int32), alpha flag (int32: 1 for
    ARGB, 0 for RGB), then height rows of the software image's memory: B, G, R, A premultiplied
    (ARGB) or B, G, R (RGB), each row padded to a multiple of 4 bytes.
    No shared state: any thread.
*/
class RAWJuceImageFormat : public juce::ImageFileFormat
{
public:
    juce::String getFormatName() override { return "JRA"; }

    /** True when the first 3 bytes are "JRA". */
    bool canUnderstand(juce::InputStream& input) override;

    /** True for the extension "jra". */
    bool usesFileExtension(const juce::File& file) override;

    /** The image, or a null image when the header is short or asks for an empty or too large image
        (isSaneImageSize), or the stream holds fewer pixel bytes than the header promises. A stream
        of unknown length that ends inside the rows gives the rows read (the rest cleared). */
    juce::Image decodeImage(juce::InputStream& input) override;

    /** Writes the header and rows; images other than ARGB and RGB are written as ARGB. False on the
        first failed write (the partial output stays) or for a null image. */
    bool writeImageToStream(const juce::Image& image, juce::OutputStream& output) override;
};
