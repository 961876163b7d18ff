#pragma once
// The preset file: "VER3", the thumbnail's offset and length (int32 little-endian), the settings as
// a property-pair stream, then a 400 x 400 JPEG thumbnail to the end of the file. Older files hold
// "VER2" and the stream alone, or (effect presets only) the settings as XML. Effect presets end in
// ".pre" and hold the whole stack; layer presets end in ".prel" and hold the selected layers.
// Also the rules the preset browser lists presets by: the name order, favourites and categories.
// Every function here may run on any thread.
#include "foundation/SxPropertySet.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

class SxImageRgbaBytes;

namespace presets
{
enum PresetKind
{
    effectPreset = 0,
    layerPreset = 1
};

constexpr juce::int32 version3Magic = 0x33524556; ///< "VER3" little-endian
constexpr juce::int32 version2Magic = 0x32524556; ///< "VER2"
constexpr int headerSize = 12;
constexpr int thumbnailSize = 400;
/** Larger files are refused unread: no preset comes near this. */
constexpr juce::int64 maxPresetFileSize = juce::int64(64) << 20;

/** The folder of layer presets; a ".pre" file there is applied as a layer preset too. */
extern const char* const layerPresetFolderName;
extern const char* const effectPresetFolderName;
/** The one category shown when the effect-presets folder has no sub-folders. */
extern const char* const userPresetsCategory;

/** ".pre" for effect presets, ".prel" for layer presets, empty for any other kind. */
juce::String presetExtension(int kind);

/** True when the name may become a file name: not empty, no path separator, no "..", no control
    character, and no ";" (it separates the stored favourites). Checked before any file is touched. */
bool isValidPresetName(const juce::String& name);
/** Why the name cannot be a preset's, for the user; empty for a name isValidPresetName takes. */
juce::String presetNameProblem(const juce::String& name);

/** A layer preset: extension ".prel" (any case) or lying in the "Layer_Presets" folder. */
bool isLayerPresetFile(const juce::File& file);

//==================================================================================================
// Writing

/** The browser's picture of a render: the render scaled to cover 400 x 400, centred and cropped,
    laid over opaque grey 127 (transparent parts show the grey). */
juce::Image makePresetThumbnail(const SxImageRgbaBytes& render);

/** The whole file: header, pair stream and the thumbnail as a quality-85 JPEG (none when the
    thumbnail is invalid). */
juce::MemoryBlock encodePresetFile(const SxPropertySet& settings, const juce::Image& thumbnail);

/** The older form, "VER2" and the pair stream without a thumbnail: the factory presets, whose
    thumbnails lie beside them as ".jpg" files. */
juce::MemoryBlock encodeVersion2PresetFile(const SxPropertySet& settings);

/** Writes "<folder>/<name><extension of kind>" through a temporary file in the folder that
    replaces the target only when it is complete; only then are the other kind's file of that name
    and the sidecar "<name>.jpg" deleted. Makes the folder when missing. False, touching nothing
    (an old preset stays), for a refused name or kind or any failed write, with why in `problem`
    (the file and the system's words) when one is given. */
bool savePresetFile(const juce::File& folder, const juce::String& name, int kind, const SxPropertySet& settings,
                    const juce::Image& thumbnail, juce::String* problem = nullptr);

//==================================================================================================
// Reading

/** The settings of a preset file's bytes, checked whole before the caller changes anything:
    "VER3" (its offset inside the file), "VER2", or with acceptXml the XML form. False for a
    damaged or cut file, a stream that does not end where it should, text that is not UTF-8, or no
    pairs at all; `settings` is then left empty. */
bool parsePresetSettings(const void* data, size_t size, bool acceptXml, SxPropertySet& settings);

/** As parsePresetSettings for a file; false for a missing, unreadable or oversized one. */
bool readPresetSettings(const juce::File& file, bool acceptXml, SxPropertySet& settings);

/** The embedded JPEG of "VER3" bytes; a null image for other forms, an offset outside the data or
    a picture that does not decode. */
juce::Image decodeEmbeddedThumbnail(const void* data, size_t size);

/** The picture the browser shows for a preset: the sidecar among `thumbnailFiles` whose name
    without extension equals the preset's exactly (case too), else the embedded thumbnail, else a
    null image. Reads only the header and the JPEG, never the settings. */
juce::Image readPresetThumbnail(const juce::File& preset, const juce::Array<juce::File>& thumbnailFiles);
/** The file readPresetThumbnail reads: the picture of the preset's name among `thumbnailFiles`, else
    the preset itself. */
juce::File presetThumbnailSource(const juce::File& preset, const juce::Array<juce::File>& thumbnailFiles);

//==================================================================================================
// Order, favourites and categories

/** Negative, zero or positive as a sorts before, with or after b: byte by byte, but a run of digits
    in both compares as a number (leading zeros ignored, any length); a digit sorts before any other
    byte, and a text that ends first comes first. */
int compareAlphanumeric(const juce::String& a, const juce::String& b);

/** Sorts files by their lower-case file names (extension included) with compareAlphanumeric. */
void sortPresetFiles(juce::Array<juce::File>& files);

/** The favourites stored as "A;B;": the trimmed text cut at each ";" (repeated ";" skipped); text
    after the last ";" is ignored, and so are empty names. */
juce::StringArray parseFavourites(const juce::String& stored);
/** Each name followed by ";". */
juce::String formatFavourites(const juce::StringArray& favourites);

/** The settings' key of the favourites. */
inline const char* const favouritesKey = "presetFavString";
/** Has the saves of `settings` keep the favourites as a list of names: a star added or removed in
    one process stays beside those of another process on the same settings. */
void saveFavouritesAsList(const juce::PropertiesFile& settings);

/** A category folder's tile name: its name without the part from its last ".". */
juce::String categoryNameOfFolder(const juce::File& folder);

/** The category folders under root (hidden ones too), sorted by sortPresetFiles, as tile names. */
juce::StringArray findPresetCategories(const juce::File& root);
} // namespace presets
