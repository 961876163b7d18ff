#pragma once
// What the fuzz targets share: scratch files for readers that take a path, the application folder
// that raw and swap files live in, and the text and property-set forms that most stored records
// arrive in.
#include "foundation/SxPropertySet.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

/** Stops the run with a message when a property of the reader does not hold (a finding). */
#define FUZZ_CHECK(condition) ::fuzz::check((condition), #condition, __FILE__, __LINE__)

namespace fuzz
{
void check(bool holds, const char* what, const char* file, int line);

/** Reads every pair the way callers do: each value as a number, a colour, XML and a nested set. */
void readEveryValue(SxPropertySet& set);

/** Writing the set as a pair stream and reading that back gives the same pairs. */
void checkPairStreamRoundTrip(SxPropertySet& set);

/** A file of this process's scratch folder holding exactly the bytes (for readers that take a
    path). The folder goes when the process ends. */
juce::File writeScratchFile(const uint8_t* data, size_t size, const char* name);

/** Points XDG_RUNTIME_DIR at a private folder of this process (once), so the aliases of names that
    are not UTF-8 (platform/OutsideBytes.h) are made, and may be deleted, there alone. */
void usePrivateRuntimeFolder();

/** Registers an application name once per process and makes its data folder, where raw image
    files and swap files are kept. */
void ensureApplicationFolder();

/** The bytes as a property set through the program's XML reader; empty when they are not XML. */
SxPropertySet propertySetFromXmlBytes(const uint8_t* data, size_t size);

/** The bytes as text when they are UTF-8, which every stored value is by the time a reader hands
    it on (the pair stream and the XML reader refuse anything else); false otherwise. */
bool textFromBytes(const uint8_t* data, size_t size, juce::String& text);

/** Splits the input at its first zero byte: a key or option text before it, the record after it
    (no zero byte: all of it is the record, the key empty). */
struct SplitInput
{
    juce::String head;
    const uint8_t* rest;
    size_t restSize;
};
SplitInput splitAtFirstZero(const uint8_t* data, size_t size);

/** Opens the bytes as the program opens a photo file (decoder chosen by content, turned upright,
    its resolution read) when they begin with the signature, and decodes them from memory as the
    content bundle and the blob store do. Other inputs are skipped, so each format's target stays
    on its own decoder. */
void openPhotoBytes(const uint8_t* data, size_t size, const std::initializer_list<const char*>& signatures,
                    const char* fileName);
} // namespace fuzz
