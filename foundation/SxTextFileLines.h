#pragma once
// Plain text files read as lists of lines (one entry a line), for lists kept outside property sets.
#include <juce_core/juce_core.h>

#include <cstdint>

/** Text files larger than this are not loaded: 16 MB. */
constexpr int64_t maxTextLinesFileBytes = int64_t(16) << 20;

/** The lines of a text file that is not XML, a leading UTF-8 byte-order mark skipped. Empty for an
    XML file, an empty one, one that is not UTF-8 text, or one larger than maxTextLinesFileBytes
    (checked before it is loaded). */
juce::StringArray readTextLinesFile(const juce::File& file);

/** As readTextLinesFile, for the file's bytes. */
juce::StringArray textLinesFromBytes(const void* data, size_t size);
