/*
 * Feeds the component's two file readers one scratch file that is rewritten for each case: saved
 * properties, damaged XML, text in several encodings and an oversized file. Bad input must come
 * back as an empty set or an empty list. The oversized case also checks, where allocations can be
 * measured, that the contents were not loaded first.
 */
#include "AppTestSupport.h"

#include "foundation/SxTextFileLines.h"
#include "tests/support/AllocationProbe.h"

#include <unistd.h>

using app_test::RunningApp;
using app_test::ScratchUserFolders;

TEST(GenericAppComponent, ActionDataAndTextFilesFromOutsideReadCleanly)
{
    ScratchUserFolders folders;
    RunningApp running;
    auto& component = running.component();
    const juce::File file = folders.scratch.file("outside.txt");
    // Takes an explicit size, so the bytes go to disk unaltered; each call replaces the whole
    // file.
    const auto write = [&](const char* bytes, size_t size) { file.replaceWithData(bytes, size); };

    SxPropertySet saved;
    saved.setString("name", "Chalk");
    saved.setInt("count", 3);
    file.replaceWithText(saved.createXml()->toString());
    const SxPropertySet read = component.readPropertySetFile(file);
    EXPECT_EQ(read.getIntValue("count"), 3);
    EXPECT_TRUE(component.readTextFileLines(file).isEmpty()); // XML is not a text list

    // The framework's own parser looped for ever on the first and read past the second.
    for (const char* damaged : {"<c><?"
                                "?>t",
                                "<x>&#x"})
    {
        SCOPED_TRACE(damaged);
        write(damaged, std::strlen(damaged));
        EXPECT_EQ(component.readPropertySetFile(file).getAllProperties().size(), 0);
    }
    EXPECT_EQ(component.readPropertySetFile(folders.scratch.file("missing.xml")).getAllProperties().size(), 0);

    struct TextCase
    {
        const char* name;
        std::string bytes;
        juce::StringArray lines;
    };
    // One invalid sequence empties the whole result: "first" is lost though only the second line
    // is bad, and \xe2 opens a three-byte character of which two bytes are present. The byte-order
    // mark is a separate literal because the c, a and f of "caf" are hex digits and would extend
    // the \xbf escape.
    const TextCase texts[] = {
        {"plain lines", "first\nsecond\r\nthird", {"first", "second", "third"}},
        {"byte-order mark",
         "\xef\xbb\xbf"
         "caf\xc3\xa9",
         {juce::String::fromUTF8("caf\xc3\xa9")}},
        {"not UTF-8", "first\n\xff\xfe second", {}},
        {"cut multi-byte character", "ok\n\xe2\x82", {}},
        {"empty", "", {}},
    };
    for (const auto& c : texts)
    {
        SCOPED_TRACE(c.name);
        write(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(component.readTextFileLines(file), c.lines);
    }

    // A file past the bound gives no lines and is not loaded (sparse: the size without the disk).
    write("first\n", 6);
    // Growing the file keeps "first\n" at its start, so an empty result comes from the size check
    // and not from a lack of text.
    ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), maxTextLinesFileBytes + 1), 0);
    LargestAllocationProbe probe;
    EXPECT_TRUE(component.readTextFileLines(file).isEmpty());
    if (LargestAllocationProbe::isAvailable())
    {
        // The bound is 1,048,576 bytes for the largest single allocation.
        EXPECT_LT(probe.largest(), size_t(1) << 20);
    }
}
