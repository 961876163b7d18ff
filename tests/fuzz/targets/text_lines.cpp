// A plain text list file, read as the application reads one: an XML file, an empty one or bytes
// that are not UTF-8 give no lines, and every line read is a line of the text.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxTextFileLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto lines = readTextLinesFile(fuzz::writeScratchFile(data, size, "list.txt"));
    FUZZ_CHECK(lines == textLinesFromBytes(data, size));
    int64_t characters = 0;
    for (const auto& line : lines)
        characters += line.getNumBytesAsUTF8();
    FUZZ_CHECK(characters <= (int64_t)size);
    return 0;
}
