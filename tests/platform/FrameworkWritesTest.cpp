// The program ignores SIGXFSZ, so a write past the user's file-size limit stops short and the next
// one fails with EFBIG instead of ending the program. The framework's own writers must then report
// the failure and leave the file they replace as it was, never rename a cut temporary over it.
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/TempFolder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

using test_support::ScopedFileSizeLimit;
using test_support::TempFolder;

namespace
{
/** Lines of letters that do not compress away, the same for the same count: 51 bytes a line. */
juce::String payloadText(int lines)
{
    juce::Random random(7);
    std::string text;
    for (int line = 0; line < lines; ++line)
    {
        for (int i = 0; i < 50; ++i)
            text += static_cast<char>('a' + random.nextInt(26));
        text += '\n';
    }
    return juce::String(text);
}

bool savedProperties(const juce::File& file, juce::PropertiesFile::StorageFormat format, const juce::String& drawing)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = format;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile properties(file, options);
    properties.setValue("drawing", drawing);
    // Small enough to stay in the stream's buffer until its last flush.
    properties.setValue("name", "chalk");
    return properties.save();
}

struct ReplaceCase
{
    const char* what;
    std::function<bool(const juce::File&)> write;
};

} // namespace

TEST(FrameworkWrites, AWriteCutByTheSizeLimitLeavesTheTargetAsItWasAndIsReported)
{
    // About 4 KB, a settings file's size, which a framework stream's buffer (8 or 16 KB) holds until
    // its last flush; and about 100 KB, which passes the buffer straight to the file.
    for (const int lines : {80, 2000})
    {
        const auto text = payloadText(lines);
        SCOPED_TRACE(juce::String(text.getNumBytesAsUTF8()) + " bytes");
        const ReplaceCase cases[] = {
            {"File::replaceWithData",
             [&](const juce::File& f) { return f.replaceWithData(text.toRawUTF8(), text.getNumBytesAsUTF8()); }},
            {"File::replaceWithText", [&](const juce::File& f) { return f.replaceWithText(text); }},
            {"XmlElement::writeTo",
             [&](const juce::File& f)
             {
                 juce::XmlElement document("DRAWING");
                 document.setAttribute("strokes", text);
                 return document.writeTo(f);
             }},
            {"PropertiesFile::save as XML",
             [&](const juce::File& f) { return savedProperties(f, juce::PropertiesFile::storeAsXML, text); }},
            {"PropertiesFile::save as binary",
             [&](const juce::File& f) { return savedProperties(f, juce::PropertiesFile::storeAsBinary, text); }},
            {"PropertiesFile::save as compressed binary", [&](const juce::File& f)
             { return savedProperties(f, juce::PropertiesFile::storeAsCompressedBinary, text); }},
        };
        for (const auto& c : cases)
        {
            TempFolder scratch;
            // Unlimited first, for the size the whole file has: the limit then cuts its last few
            // bytes, so the write that stops short is the last one and no later write fails on its own.
            const auto probe = scratch.file("probe");
            ASSERT_TRUE(c.write(probe)) << c.what;
            const auto wholeSize = probe.getSize();
            ASSERT_GT(wholeSize, 1000) << c.what;
            ASSERT_TRUE(probe.deleteFile());

            const auto target = scratch.file("settings");
            juce::MemoryBlock before;
            before.setSize(200000);
            for (size_t i = 0; i < before.getSize(); ++i)
                static_cast<char*>(before.getData())[i] = static_cast<char>('0' + i % 10);
            ASSERT_TRUE(target.replaceWithData(before.getData(), before.getSize()));

            bool written = true;
            {
                ScopedFileSizeLimit limit(static_cast<rlim_t>(wholeSize - 10));
                ASSERT_TRUE(limit.limited());
                written = c.write(target);
            }

            EXPECT_FALSE(written) << c.what;
            juce::MemoryBlock after;
            ASSERT_TRUE(target.loadFileAsData(after));
            EXPECT_TRUE(after == before) << c.what << ": " << after.getSize() << " bytes";
            const auto files = scratch.folder.findChildFiles(juce::File::findFiles, false);
            EXPECT_EQ(files.size(), 1) << c.what << ": the temporary file is left behind";
        }
    }
}

TEST(FrameworkWrites, AStreamWhoseLastWriteIsShortReportsTheError)
{
    const auto text = payloadText(2000);
    const auto size = text.getNumBytesAsUTF8();
    struct StreamCase
    {
        const char* what;
        size_t bufferSize;
    };
    // Through the buffer, whose last flush stops short, and straight to the file, whose last write
    // does.
    for (const auto& c : {StreamCase{"buffered", 16384}, StreamCase{"unbuffered", 0}})
    {
        TempFolder scratch;
        ScopedFileSizeLimit limit(static_cast<rlim_t>(size - 10));
        ASSERT_TRUE(limit.limited());
        juce::FileOutputStream out(scratch.file("cut"), c.bufferSize);
        ASSERT_TRUE(out.openedOk()) << c.what;
        for (size_t offset = 0; offset < size; offset += 1000)
            out.write(text.toRawUTF8() + offset, std::min<size_t>(1000, size - offset));
        out.flush();
        EXPECT_TRUE(out.getStatus().failed()) << c.what;
        EXPECT_TRUE(out.getStatus().getErrorMessage().contains(std::strerror(EFBIG)))
            << c.what << ": " << out.getStatus().getErrorMessage();
    }
}

TEST(FrameworkWrites, ALogTrimmedPastTheSizeLimitKeepsItsLines)
{
    TempFolder scratch;
    const auto log = scratch.file("program.log");
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(log.replaceWithData(lines.data(), lines.size()));
    juce::MemoryBlock before;
    ASSERT_TRUE(log.loadFileAsData(before));
    ASSERT_GT(before.getSize(), 150000u);

    {
        // The trimmed copy (the last 128 KB) does not fit; nor does the log's first message.
        ScopedFileSizeLimit limit(100000);
        ASSERT_TRUE(limit.limited());
        juce::FileLogger logger(log, "started", 131072);
    }

    juce::MemoryBlock after;
    ASSERT_TRUE(log.loadFileAsData(after));
    EXPECT_TRUE(after == before) << after.getSize() << " bytes";
    EXPECT_EQ(scratch.folder.findChildFiles(juce::File::findFiles, false).size(), 1)
        << "the temporary file is left behind";
}
