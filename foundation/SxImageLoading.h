#pragma once
// Loading pictures into the system's image types: files (TIFF through libtiff, the rest through the
// format list, photos turned upright by their orientation), encoded bytes, and images compiled into
// the program.
#include <juce_graphics/juce_graphics.h>

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** What a photo file holds, told by its first bytes whatever its name. */
enum class SxPhotoFileKind
{
    other, ///< anything else, or a file that cannot be read
    jpeg,
    tiff, ///< classic or BigTIFF, either byte order
};

SxPhotoFileKind getPhotoFileKind(const juce::File& file);

/** The photo turned to be seen upright from its Exif or TIFF orientation: 1 as stored, 2 mirrored
    left-right, 3 turned half way, 4 mirrored top-bottom, 5 transposed, 6 turned clockwise,
    7 transversed, 8 turned counter-clockwise; any other value leaves it as it is.

    Takes the caller's reference to image. Returns image itself for the values that keep its size
    (2 and 4 mirror it in place, so it must not be shared), else a new image with image released;
    null when image is null or the new image could not be made.
*/
SxImageRgbaBytes* turnPhotoUpright(SxImageRgbaBytes* image, int orientation);

/** A new image read from the file, or null when it cannot be read.

    The content decides, not the name: a TIFF is read through libtiff, everything else through
    SxImageFormatList. JPEGs and TIFFs are turned upright by their orientation (turnPhotoUpright;
    a JPEG's from the main image's Exif directory). The caller owns the result (one reference).
    Reads the JPEG sections under jpegSectionsLock(), so any thread may call it.
*/
SxImageRgbaBytes* loadImageFile(const juce::File& file);

/** Writes the image as an uncompressed TIFF: 8-bit R, G, B and unassociated alpha, contiguous
    strips, with the resolution in dots per inch, in the place of `file` once whole
    (platform::KeptFileWriter). Returns false when the file cannot be written. */
bool saveTiffFile(const SxImageRgbaBytes& image, const juce::File& file, float xResolution, float yResolution);

/** The same TIFF written from the start of the open, empty file `descriptor` (left open). False,
    with errno telling why where the system said, when it could not be written. */
bool saveTiffToDescriptor(const SxImageRgbaBytes& image, int descriptor, float xResolution, float yResolution);

/** The resolution in dots per inch of a photo file (its content decides what it is):
    - a TIFF: its XResolution and YResolution, converted when given per centimetre;
    - a JPEG: the Exif resolution (converted when given per centimetre) read by the last
      readJpegFileSections of that file;
    otherwise, or when those are missing or have no absolute unit, the decoded image's
    "resX"/"resY" (a JPEG's JFIF density, a PNG's pHYs; pass a null image for a TIFF); 72 when
    those are missing too. Never 0. Call under jpegSectionsLock() when other threads read photos.
*/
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
