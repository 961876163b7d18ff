/*
 * Reads a text file whole and splits it into lines, answering with an empty list whenever a check
 * on the way fails.
 */
#include "foundation/SxTextFileLines.h"

#include "foundation/SxCheckedInput.h"
#include "foundation/SxXmlReader.h"
#include "platform/RegularFile.h"

#include <cstring>

juce::StringArray textLinesFromBytes(const void* data, size_t size)
{
    // Anything that parses as XML is refused before the text is looked at.
    if (parseXmlBytes(data, size) != nullptr)
        return {};
    const auto* start = static_cast<const char*>(data);
    if (size >= 3 && std::memcmp(start, "\xef\xbb\xbf", 3) == 0)
        start += 3, size -= 3;
    juce::String text;
    // Bytes that are not UTF-8 give no lines rather than reaching the framework's string code.
    if (!stringFromUtf8(start, size, text) || text.isEmpty())
        return {};
    return juce::StringArray::fromLines(text);
}

juce::StringArray readTextLinesFile(const juce::File& file)
{
    juce::MemoryBlock bytes;
    platform::RegularFileInputStream input(file);
    // The length is tested before memory is filled, and a read shorter than that length counts as
    // a failure, so a partial list is never returned.
    if (!input.openedOk() || input.getTotalLength() > maxTextLinesFileBytes ||
        input.readIntoMemoryBlock(bytes) != (size_t)input.getTotalLength())
        return {};
    return textLinesFromBytes(bytes.getData(), bytes.getSize());
}
