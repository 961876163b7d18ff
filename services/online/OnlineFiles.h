#pragma once
// Helpers the notification and news services share: the checks on names that come from feeds,
// the property-set files they keep, pictures in memory-block base-64 text and the product lists
// that hide or show an item. Any thread unless said otherwise.
#include "foundation/SxPropertySet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SxImageButton;

namespace services
{
/** True when a name from a feed or a cache file may become a file name: not empty, not "." or
    "..", no path separator, no ".." inside, no control character and no leading "~" (the
    framework reads a path starting with "~" as one in the home folder). */
bool isSafeFeedName(const juce::String& name);

/** The file name + suffix in folder when the name is safe (isSafeFeedName) and the file lies
    directly inside the folder; otherwise no file. Every file named by a feed goes through here. */
juce::File feedFileIn(const juce::File& folder, const juce::String& name, const juce::String& suffix);

/** Reads a property set from its XML form; false (the set left empty) when the file is missing or
    does not parse. */
bool readPropertySetFile(const juce::File& file, SxPropertySet& set);
/** The same for a feed's answer held as text. */
bool readPropertySetText(const juce::String& text, SxPropertySet& set);
/** Writes a set's XML form in UTF-8 as a kept file (platform/KeptFile.h), creating its folders;
    false when that fails (the old file is then untouched). */
bool writePropertySetFile(const juce::File& file, const SxPropertySet& set);

/** The largest picture file a cache or reminder file may hold. */
inline constexpr size_t maxStoredPictureBytes = 16u << 20;

/** Decodes memory-block base-64 text ("count.chars"); false, with an empty block, when the count
    does not match the characters that follow it or exceeds maxStoredPictureBytes, checked before
    anything is allocated. */
bool decodeBase64Block(const juce::String& text, juce::MemoryBlock& data);
/** The picture decoded from memory-block base-64 text of an image file; null when either fails. */
juce::Image decodeBase64Picture(const juce::String& text);
/** The picture as JPEG at quality 0.8 in memory-block base-64 text; empty for a null picture. */
juce::String encodeBase64Picture(const juce::Image& picture);

/** GET an address and read its answer as a property set's XML form; false (the set empty) when the
    request fails or the answer does not parse. Blocks; `abort` may be null. */
bool fetchPropertySet(const juce::String& address, SxPropertySet& set, const std::atomic<bool>* abort);

/** Writes the picture as PNG under a temporary name beside `file` and renames it over `file`;
    false, with no file left, when any step fails. */
bool writePngFile(const juce::Image& picture, const juce::File& file);

/** Fetches and decodes a picture (size limits of the image formats apply); null on any failure.
    Blocks; `abort` may be null. */
juce::Image fetchPicture(const juce::String& address, const std::atomic<bool>* abort);

/** A list text split at every "," with each piece trimmed (an empty text gives an empty list). */
juce::StringArray splitProductList(const juce::String& text);
/** True when the bundle identifier, lower-cased and trimmed, contains any entry, lower-cased and
    trimmed (an empty entry is contained in every identifier). */
bool bundleIdMatchesAny(const juce::String& bundleId, const juce::StringArray& entries);

/** The name of an address's file: what follows the last "/" up to the last "." after it. */
juce::String addressFileName(const juce::String& address);

/** The picture button "mainImageButton": the picture as normal, over and down image, kept in
    proportion. Message thread. */
std::unique_ptr<SxImageButton> makePictureButton(const juce::Image& picture);
} // namespace services
