#pragma once
// Loading pictures into the system's image types: files (TIFF through libtiff, the rest through the
// format list, JPEG photos turned upright), encoded bytes, and images compiled into the program.
#include <juce_graphics/juce_graphics.h>

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** A new image read from the file, or null when it cannot be read.

    Names ending in "tif" or "tiff" (any case) are read through libtiff; everything else through
    SxImageFormatList by content. A name ending in "jpg" or "jpeg" is turned upright by its Exif
    orientation (3, 6 or 8). The caller owns the result (one reference). Reads the JPEG sections
    under jpegSectionsLock(), so any thread may call it.
*/
SxImageRgbaBytes* loadImageFile(const juce::File& file);

/** Writes the image as an uncompressed TIFF: 8-bit R, G, B and unassociated alpha, contiguous
    strips, with the resolution in dots per inch. Returns false when the file cannot be written. */
bool saveTiffFile(const SxImageRgbaBytes& image, const juce::File& file, float xResolution, float yResolution);

/** The resolution in dots per inch of a photo just decoded from file: for a JPEG, the Exif
    resolution (converted when given per centimetre) read by the last readJpegFileSections of that
    file; otherwise, or when it has none, the decoder's "resX"/"resY" (a JPEG's JFIF density, a
    PNG's pHYs); 72 when those are missing too. Never 0. Call under jpegSectionsLock() when other
    threads read photos. */
juce::Point<float> getPhotoResolution(const juce::File& file, const juce::Image& decoded);

/** The framework's open-file dialog "Image Selection" for photos. Message thread; blocks until the
    user chooses. Returns the chosen file, or a file with an empty path when cancelled. */
juce::File browseForImageFile();

/** browseForImageFile, then loadImageFile of the choice; null when cancelled or unreadable. */
SxImageRgbaBytes* browseAndLoadImageFile();

/** Decodes encoded image bytes (from stream when one is given, else from data and size) through
    the format list. Null when there is nothing to decode or it does not decode. The caller owns
    the result. */
SxImageRgbaBytes* decodeRgbaImage(const void* data, size_t size, juce::InputStream* stream);

/** As decodeRgbaImage, giving each pixel's grey value (R + G + B) / 3. */
SxImageAlphaByte* decodeAlphaImage(const void* data, size_t size, juce::InputStream* stream);

//==================================================================================================
/** The process-wide table of encoded images compiled into the program, filled at start-up by the
    catalogue registrars (on the main thread, before other threads read it) and read without a lock
    afterwards. Names are compared without regard to case; the first match wins. */
struct EmbeddedImageRegistry
{
    juce::StringArray names;
    juce::Array<int> sizes;
    juce::Array<const void*> data; ///< complete image files; never freed

    /** Appends an entry. */
    void add(const juce::String& name, const void* bytes, int size);
};

/** The registry, created on first call (thread-safe). */
EmbeddedImageRegistry& getEmbeddedImageRegistry();

/** The data and size of the first entry named name (any case); null and 0 when none is. */
const void* findEmbeddedImage(const juce::String& name, int& size);

/** A registered image by name, else a resource compiled into the program (see
    setNamedResourceLookup), else the name read as a file path (loadImageFile). Null when none
    gives an image. The caller owns the result. */
SxImageRgbaBytes* loadRgbaImageByName(const juce::String& name);

/** A registered image by name as grey values, else the file of that name. Null when neither. */
SxImageAlphaByte* loadAlphaImageByName(const juce::String& name);

/** How loadRgbaImageByName reaches the program's named resources: a function that returns the
    data of a resource name (UTF-8) and its size, or null. The catalogue of compiled-in resources
    installs it at start-up; without it that step finds nothing. */
using SxNamedResourceLookup = const void* (*)(const char* name, int& size);
void setNamedResourceLookup(SxNamedResourceLookup lookup) noexcept;
