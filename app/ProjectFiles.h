#pragma once
// Project files: a whole document (the photo at full size, its resolution, the layer stack and
// the colour history) in one file. The current form is the tag "VER2" and a property-pair stream;
// the older form, read only, is an int32, the stack's XML text ended by a zero byte and the photo
// as an image block. Only foundation code here, so the reader can be fuzzed on its own.
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPropertySet.h"
#include "foundation/SxSmartPtr.h"

#include <juce_core/juce_core.h>

/** The first int32 of a current-form project: the bytes "VER2". */
constexpr juce::int32 projectFileTag = 0x32524556;
/** The key prefix of the photo in a project's set. */
inline const char* const projectImagePrefix = "ORIG_IMAGE";
/** Larger files are refused before anything is read. */
constexpr juce::int64 maxProjectFileSize = juce::int64(1) << 31;
/** The largest side the compressed image form can store (its sizes are 16-bit). */
constexpr int maxCompressedImageSide = 32767;

enum class ProjectReadStatus
{
    opened,
    /** Not a project, cut short, damaged, or without a readable photo. */
    unreadable,
    /** Begins "VER" and a digit above 2: written by a later version of the program. */
    newerVersion,
};

/** What a project file holds, read completely before a document is touched. */
struct ProjectContents
{
    /** The pairs: the layer stack and the colours (and, in the current form, the photo keys). */
    SxPropertySet set;
    /** The photo at full size; one reference. */
    SxOwned<SxImageRgbaBytes> source;
    /** Dots per inch; the older form stores none. */
    juce::Point<float> resolution{72.0f, 72.0f};
    bool hasResolution = false;
    /** Why the file could not be read, for the message that says so; empty when it was read. */
    juce::String problem;
};

/** Reads a project from a stream of at most maxProjectFileSize bytes. */
ProjectReadStatus readProjectStream(juce::InputStream& input, ProjectContents& contents);

/** Reads a project file. */
ProjectReadStatus readProjectFile(const juce::File& file, ProjectContents& contents);

/** Writes "VER2" and the set's pair stream to a temporary file beside `target` and renames it over
    the target only when complete; false (the old file kept) when anything failed. */
bool writeProjectFile(const juce::File& target, const SxPropertySet& set);

/** Adds the photo (compressed, or the plain form beyond 32767 pixels a side) and "doc_WidthDPI",
    "doc_HeightDPI". */
void writeProjectDocumentProperties(SxPropertySet& set, const SxImageRgbaBytes& source, juce::Point<float> resolution);

/** The photo in either stored form, or null when there is none or it is damaged or empty. */
SxImageRgbaBytes* readProjectImage(const SxPropertySet& set);

/** A stored resolution; 72 when missing, not a number, zero or negative. */
float readProjectResolution(const SxPropertySet& set, const char* key);

/** The file a project chosen as `chosen` is written to: the extension (any other, or none)
    becomes "." + extension in the same folder. */
juce::File projectFileForChoice(const juce::File& chosen, const juce::String& extension);
