/*
 * Turns preset settings and a thumbnail into file bytes and back, and holds the rules for preset
 * names, their order, favourites and categories. Saving runs from the name check through
 * encodePresetFile to platform::writeKeptFile. Loading runs from readWholeFile to
 * parsePresetSettings, which chooses a form by the first four bytes and hands the binary forms to
 * parsePairStream. The parsers gather pairs in a local set and copy them to the caller's only when
 * the whole input has passed. The functions share constants but keep no state between calls.
 */
#include "app/presets/PresetFile.h"

#include "foundation/FileProblems.h"
#include "foundation/SxCheckedInput.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxRect.h"
#include "foundation/SxXmlReader.h"
#include "platform/KeptFile.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cstring>

namespace presets
{
// These names are part of the path where presets are looked for. Changing one leaves presets
// already saved under the old name unlisted.
const char* const layerPresetFolderName = "Layer_Presets";
const char* const effectPresetFolderName = "EffectPresets";
const char* const userPresetsCategory = "User Presets";

namespace
{
// Builds the value lowest byte first, whatever the machine's own byte order; the caller must have
// checked that four bytes are there. The bytes 56 45 52 33 (hex) give 0x33524556, which is
// version3Magic.
juce::int32 readInt32At(const uint8_t* bytes)
{
    return (juce::int32)((juce::uint32)bytes[0] | ((juce::uint32)bytes[1] << 8) | ((juce::uint32)bytes[2] << 16) |
                         ((juce::uint32)bytes[3] << 24));
}

/** A pair stream that must fill [data, data + size) exactly: every pair whole, valid UTF-8, and
    nothing after the last. Counts are never trusted for an allocation. */
bool parsePairStream(const uint8_t* data, size_t size, SxPropertySet& settings)
{
    if (size < 4)
        return false;
    // The count is read as signed, so the test below must reject a negative one before the cast to
    // size_t would make it huge. With a size of 10, at most (10 - 4) / 2 = 3 pairs are accepted.
    const juce::int32 count = readInt32At(data);
    // Every pair takes at least its two zero bytes; no preset holds more pairs than a stored set.
    if (count < 0 || (size_t)count > (size - 4) / 2 || count > SxPropertySet::maxStoredPairs)
        return false;

    size_t position = 4;
    auto nextText = [&](juce::String& text)
    {
        // The search is bounded by the bytes left, so a text without its closing zero fails here
        // instead of running past the data. At the very end zero bytes are left and nothing is
        // found.
        const auto* zero = (const uint8_t*)std::memchr(data + position, 0, size - position);
        if (zero == nullptr)
            return false;
        const auto length = (size_t)(zero - (data + position));
        if (!stringFromUtf8(data + position, length, text))
            return false;
        position += length + 1;
        return true;
    };

    // Pairs gather here first, so a fault in a late pair leaves nothing half read in the caller's
    // set.
    SxPropertySet read;
    SxPropertySet::PairWriter pairs(read);
    for (juce::int32 i = 0; i < count; ++i)
    {
        juce::String key, value;
        if (!nextText(key) || !nextText(value))
            return false;
        // A pair with an empty key is not stored, but it still uses up one of the count and its
        // bytes.
        if (key.isNotEmpty())
            pairs.set(key, value);
    }
    // Bytes left after the last pair mean that count and length disagree. A count of 0, or pairs
    // with empty keys alone, leaves the set empty and is refused too.
    if (position != size || read.getAllProperties().size() == 0)
        return false;
    settings.getAllProperties() = read.getAllProperties();
    return true;
}

bool readWholeFile(const juce::File& file, juce::MemoryBlock& bytes)
{
    // The size is checked before memory is taken for it. The limit of 64 MiB also keeps the casts
    // to int below in range.
    const auto size = file.getSize();
    if (!file.existsAsFile() || size <= 0 || size > maxPresetFileSize)
        return false;
    platform::RegularFileInputStream input(file);
    if (!input.openedOk())
        return false;
    bytes.setSize((size_t)size);
    // A file that shrank after its size was taken gives a short read, which counts as a failure.
    return input.read(bytes.getData(), (int)size) == (int)size;
}
} // namespace

juce::String presetExtension(int kind)
{
    if (kind == effectPreset)
        return ".pre";
    if (kind == layerPreset)
        return ".prel";
    return {};
}

bool isValidPresetName(const juce::String& name)
{
    // ";" separates the stored favourites: such a name could not stay one.
    if (name.trim().isEmpty() || name.contains("..") || name.containsAnyOf("/\\;"))
        return false;
    // Walks whole characters, not bytes, so the parts of a multi-byte character are not tested one
    // by one.
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;
    return true;
}

juce::String presetNameProblem(const juce::String& name)
{
    if (isValidPresetName(name))
        return {};
    // A ";" is reported first even when the name breaks another rule as well: "a;b/c" gets the
    // message about ";".
    return juce::String("The preset could not be saved: a preset name cannot ") +
           (name.containsChar(';') ? "hold \";\"" : "be empty or hold \"/\", \"\\\", \"..\" or a control character") +
           ". Please choose another name.";
}

bool isLayerPresetFile(const juce::File& file)
{
    // The extension is compared without regard to case, the folder's name with it. The folder must
    // be the file's direct parent.
    return file.getFileExtension().equalsIgnoreCase(".prel") ||
           file.getParentDirectory().getFileName() == layerPresetFolderName;
}

//==================================================================================================
juce::Image makePresetThumbnail(const SxImageRgbaBytes& render)
{
    // A render without pixels skips the scaling below, so the picture keeps this fill and the
    // result still has the full size.
    SxImageRgbaBytes picture(thumbnailSize, thumbnailSize);
    picture.fill(0x000000FFu);
    if (render.data != nullptr && render.width > 0 && render.height > 0)
    {
        // The edges name the last pixel, not the size: a render 800 wide ends at 799, the
        // thumbnail at 399.
        const SxRect source(0.0f, 0.0f, (float)(render.width - 1), (float)(render.height - 1));
        SxRect cover = source;
        cover.fillAspectAround(0.0f, 0.0f, (float)(thumbnailSize - 1), (float)(thumbnailSize - 1));
        picture.drawScaled(render, source, cover, SxInterpolationMethod::areaAverage);
    }
    SxImageRgbaBytes grey(thumbnailSize, thumbnailSize);
    grey.fill(0x7F7F7FFFu);
    grey.compositeOver(picture);
    // A framework image of its own: createJuceImage would keep a reference to this stack object.
    juce::Image thumbnail(juce::Image::ARGB, thumbnailSize, thumbnailSize, false);
    grey.writeToJuceImage(thumbnail, SxRect(0.0f, 0.0f, 0.0f, 0.0f), false);
    return thumbnail;
}

juce::MemoryBlock encodePresetFile(const SxPropertySet& settings, const juce::Image& thumbnail)
{
    juce::MemoryOutputStream out;
    out.writeInt(version3Magic);
    // Offset and length are not known until the stream and the picture are written. Two zeros hold
    // their places and are overwritten in the finished bytes.
    out.writeInt(0);
    out.writeInt(0);
    settings.writeToStream(out);
    // After the 12 header bytes and a stream of 100 bytes the offset is 112. Without a thumbnail
    // nothing follows, so the end equals the offset and the length is 0.
    const auto offset = (juce::int64)out.getPosition();
    if (thumbnail.isValid())
    {
        SxJPEGImageFormat jpeg;
        jpeg.setQuality(0.85f);
        jpeg.writeImageToStream(thumbnail, out);
    }
    const auto end = (juce::int64)out.getPosition();
    juce::MemoryBlock bytes(out.getData(), out.getDataSize());
    auto* header = (uint8_t*)bytes.getData();
    const juce::int32 fields[2] = {(juce::int32)offset, (juce::int32)(end - offset)};
    // Offset goes to bytes 4 to 7 and length to bytes 8 to 11, lowest byte first as readInt32At
    // expects. An offset of 300 is stored as 44, 1, 0, 0.
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b)
            header[4 + i * 4 + b] = (uint8_t)(((juce::uint32)fields[i] >> (8 * b)) & 0xffu);
    return bytes;
}

juce::MemoryBlock encodeVersion2PresetFile(const SxPropertySet& settings)
{
    juce::MemoryOutputStream out;
    out.writeInt(version2Magic);
    settings.writeToStream(out);
    return out.getMemoryBlock();
}

bool savePresetFile(const juce::File& folder, const juce::String& name, int kind, const SxPropertySet& settings,
                    const juce::Image& thumbnail, juce::String* problem)
{
    // Gives the failure paths one form: the reason goes to the caller if it is wanted, and the
    // false can be returned directly.
    const auto refuse = [problem](const juce::String& why)
    {
        if (problem != nullptr)
            *problem = why;
        return false;
    };
    if (!isValidPresetName(name) || presetExtension(kind).isEmpty())
        return refuse(isValidPresetName(name) ? juce::String("The preset could not be saved: it is of no known kind.")
                                              : presetNameProblem(name));
    const auto target = folder.getChildFile(name + presetExtension(kind));
    // A name that still leaves the folder (it should not after the check) is refused outright.
    if (target.getParentDirectory() != folder)
        return refuse("The preset could not be saved: \"" + name + "\" names no file in its folder.");
    const juce::String notSaved = "The preset could not be saved as \"" + target.getFullPathName() + "\": ";
    if (const auto made = platform::makeFolders(folder); made.failed())
        return refuse(notSaved + "its folder could not be made (" + made.getErrorMessage() + ").");

    const auto bytes = encodePresetFile(settings, thumbnail);
    if (const auto outcome = platform::writeKeptFile(target, bytes.getData(), bytes.getSize()); !outcome.succeeded())
        return refuse(notSaved + outcome.stepText() +
                      (outcome.error != 0 ? " (" + platform::systemErrorText(outcome.error) + ")" : juce::String()) +
                      ".");

    // Only a complete new preset replaces the other kind of the same name and the old sidecar.
    folder.getChildFile(name + presetExtension(kind == effectPreset ? layerPreset : effectPreset)).deleteFile();
    // readPresetThumbnail prefers a sidecar to the embedded picture, so an old one would hide the
    // new thumbnail. The result of the deletion does not change the outcome: the preset is already
    // stored.
    folder.getChildFile(name + ".jpg").deleteFile();
    return true;
}

//==================================================================================================
bool parsePresetSettings(const void* data, size_t size, bool acceptXml, SxPropertySet& settings)
{
    // Cleared before the first check, so a refusal leaves an empty set and not the caller's
    // earlier settings.
    settings.getAllProperties().clear();
    if (data == nullptr || size < 4 || (juce::int64)size > maxPresetFileSize)
        return false;
    const auto* bytes = (const uint8_t*)data;
    const juce::int32 magic = readInt32At(bytes);
    if (magic == version3Magic)
    {
        if (size < (size_t)headerSize)
            return false;
        // The offset also marks the end of the pair stream: 112 hands over the 100 bytes that
        // start at byte 12. An offset equal to the size is accepted, since that is a preset
        // without a picture. The length field is not consulted.
        const juce::int32 offset = readInt32At(bytes + 4);
        if (offset < headerSize || (size_t)offset > size)
            return false;
        return parsePairStream(bytes + headerSize, (size_t)offset - headerSize, settings);
    }
    if (magic == version2Magic)
        return parsePairStream(bytes + 4, size - 4, settings);
    if (!acceptXml)
        return false;

    juce::String text;
    if (!stringFromUtf8(bytes, size, text))
        return false;
    const auto xml = parseXmlText(text);
    if (xml == nullptr || xml->getFirstChildElement() == nullptr)
        return false;
    // The XML form goes through a local set too, and a document that yields no pairs is refused
    // like an empty stream.
    SxPropertySet read;
    read.restoreFromXml(*xml);
    if (read.getAllProperties().size() == 0)
        return false;
    settings.getAllProperties() = read.getAllProperties();
    return true;
}

bool readPresetSettings(const juce::File& file, bool acceptXml, SxPropertySet& settings)
{
    // Cleared here as well, because readWholeFile can fail before parsePresetSettings gets to do
    // it.
    settings.getAllProperties().clear();
    juce::MemoryBlock bytes;
    return readWholeFile(file, bytes) && parsePresetSettings(bytes.getData(), bytes.getSize(), acceptXml, settings);
}

juce::Image decodeEmbeddedThumbnail(const void* data, size_t size)
{
    if (data == nullptr || size < (size_t)headerSize)
        return {};
    const auto* bytes = (const uint8_t*)data;
    // Unlike in parsePresetSettings, an offset equal to the size is refused here, as no picture
    // bytes would follow it.
    const juce::int32 offset = readInt32At(bytes + 4);
    if (readInt32At(bytes) != version3Magic || offset < headerSize || (size_t)offset >= size)
        return {};
    // The false makes the stream read the caller's bytes in place, so they must stay alive until
    // the decoding is done.
    juce::MemoryInputStream jpegBytes(bytes + offset, size - (size_t)offset, false);
    SxJPEGImageFormat jpeg;
    return jpeg.decodeImage(jpegBytes);
}

juce::File presetThumbnailSource(const juce::File& preset, const juce::Array<juce::File>& thumbnailFiles)
{
    const auto name = preset.getFileNameWithoutExtension();
    // The first match wins, so the order of the list decides between two pictures of the same
    // name.
    for (const auto& thumbnail : thumbnailFiles)
        if (thumbnail.getFileNameWithoutExtension() == name)
            return thumbnail;
    return preset;
}

juce::Image readPresetThumbnail(const juce::File& preset, const juce::Array<juce::File>& thumbnailFiles)
{
    // Getting the preset itself back means that no sidecar matched. Once one matches, its result
    // is returned whatever it is, and the embedded picture is not tried.
    if (const auto thumbnail = presetThumbnailSource(preset, thumbnailFiles); thumbnail != preset)
        return SxImageFormatList::loadFrom(thumbnail);

    platform::RegularFileInputStream input(preset);
    const auto size = preset.getSize();
    if (!input.openedOk() || size < headerSize || size > maxPresetFileSize)
        return {};
    uint8_t header[headerSize];
    if (input.read(header, headerSize) != headerSize || readInt32At(header) != version3Magic)
        return {};
    const juce::int32 offset = readInt32At(header + 4);
    // The first test also stops a negative offset before it is used as a position.
    if (offset < headerSize || offset >= size || !input.setPosition(offset))
        return {};
    SxJPEGImageFormat jpeg;
    return jpeg.decodeImage(input);
}

//==================================================================================================
int compareAlphanumeric(const juce::String& a, const juce::String& b)
{
    const char* pa = a.toRawUTF8();
    const char* pb = b.toRawUTF8();
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (*pa != 0 && *pb != 0)
    {
        const bool digitA = isDigit(*pa), digitB = isDigit(*pb);
        if (digitA && digitB)
        {
            // Compare the runs as numbers without converting them: skip leading zeros, then the
            // longer run is larger, else the first differing digit decides.
            while (*pa == '0' && isDigit(pa[1]))
                ++pa;
            // Both loops stop at the last digit of their run, so "000" is left as "0" and still
            // has a length of 1.
            while (*pb == '0' && isDigit(pb[1]))
                ++pb;
            // For "a2" and "a10" the runs have lengths 1 and 2, so "a2" comes first although the
            // digit 2 is above 1. "a007" and "a7" both leave a single 7 and compare as equal.
            size_t lengthA = 0, lengthB = 0;
            while (isDigit(pa[lengthA]))
                ++lengthA;
            while (isDigit(pb[lengthB]))
                ++lengthB;
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            if (const int digits = std::strncmp(pa, pb, lengthA); digits != 0)
                return digits < 0 ? -1 : 1;
            pa += lengthA;
            pb += lengthB;
            continue;
        }
        if (digitA != digitB)
            return digitA ? -1 : 1;
        // Compared as unsigned, so that UTF-8 bytes from 128 up sort after ASCII even where char
        // is signed.
        if (*pa != *pb)
            return (unsigned char)*pa < (unsigned char)*pb ? -1 : 1;
        ++pa;
        ++pb;
    }
    if (*pa == 0 && *pb == 0)
        return 0;
    return *pa == 0 ? -1 : 1;
}

void sortPresetFiles(juce::Array<juce::File>& files)
{
    // Names that differ only in case or leading zeros compare as equal, and std::sort promises no
    // fixed order among those.
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b)
              { return compareAlphanumeric(a.getFileName().toLowerCase(), b.getFileName().toLowerCase()) < 0; });
}

juce::StringArray parseFavourites(const juce::String& stored)
{
    juce::StringArray favourites;
    juce::String text = stored.trim();
    // Traced for ";A;;B;C": the leading ";" adds nothing, A is added, the doubled ";" is skipped,
    // B is added, and C ends the loop unread because no ";" follows it.
    while (text.containsChar(';'))
    {
        const int separator = text.indexOfChar(';');
        if (separator > 0)
            favourites.add(text.substring(0, separator));
        int next = separator + 1;
        while (next < text.length() && text[next] == ';')
            ++next;
        text = text.substring(next);
    }
    return favourites;
}

juce::String formatFavourites(const juce::StringArray& favourites)
{
    // The ";" after the last name is needed too, because parseFavourites drops a text that has
    // none behind it.
    juce::String text;
    for (const auto& name : favourites)
        text << name << ";";
    return text;
}

void saveFavouritesAsList(const juce::PropertiesFile& settings)
{
    // The separator must stay the one formatFavourites writes, or the stored text would be divided
    // in the wrong places.
    saveSettingAsItemList(settings, favouritesKey, ";");
}

juce::String categoryNameOfFolder(const juce::File& folder)
{
    const auto name = folder.getFileName();
    // "Nature.v2.pack" becomes "Nature.v2"; a name without a dot stays whole.
    const int dot = name.lastIndexOfChar('.');
    return dot >= 0 ? name.substring(0, dot) : name;
}

juce::StringArray findPresetCategories(const juce::File& root)
{
    auto folders = root.findChildFiles(juce::File::findDirectories, false, "*");
    // Sorted before the names are cut, so a part that the tile does not show can still decide the
    // order.
    sortPresetFiles(folders);
    juce::StringArray names;
    for (const auto& folder : folders)
        names.add(categoryNameOfFolder(folder));
    return names;
}
} // namespace presets
