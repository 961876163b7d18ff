// The application's result file read back by the plug-in: forged lengths are refused against the
// file, and the pixels copied never pass the host's room or the file's end.
#include "plugin/ExchangeResult.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Writes the value as four bytes, lowest first, whatever the machine's own byte order: 100 becomes
// 64 00 00 00 in hex and -1 becomes FF FF FF FF.
void appendInt32(std::string& bytes, int32_t value)
{
    // The cast to unsigned keeps the shift of a negative value well defined, and the cast to char
    // keeps only the lowest eight bits of what is left.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(char(uint32_t(value) >> shift));
}

std::string block(const std::string& content)
{
    // A length and then that many bytes: "act" gives 03 00 00 00 and the three letters, and an
    // empty content gives four zero bytes alone.
    std::string bytes;
    appendInt32(bytes, int32_t(content.size()));
    return bytes + content;
}
} // namespace

TEST(ExchangeResult, LengthsAreCheckedAgainstTheFileAndTheRoom)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        int64_t room;
        bool read;
        std::string action; // kept when read
        std::string pixels; // the start of the host's buffer afterwards
    };
    std::string negativeName, nameBeyondEnd, actionBeyondEnd, actionBeyondBound, negativePixels;
    appendInt32(negativeName, -1);
    appendInt32(nameBeyondEnd, 100);
    actionBeyondEnd = block("Tamsor");
    appendInt32(actionBeyondEnd, 50);
    actionBeyondEnd += "abc";
    actionBeyondBound = block("Tamsor");
    appendInt32(actionBeyondBound, int32_t(maxResultActionBytes + 1));
    negativePixels = block("Tamsor") + block("act");
    appendInt32(negativePixels, -4);
    std::string shortPixels = block("Tamsor") + block("act");
    // Eight bytes promised, three present: unlike a short name or action this is still read, and
    // the rest of the buffer keeps its dots.
    appendInt32(shortPixels, 8);
    shortPixels += "PIX";

    const Case cases[] = {
        {"a whole result", block("Tamsor") + block("<doc/>") + block("ABCDEFGH"), 8, true, "<doc/>", "ABCDEFGH"},
        {"more pixels than room", block("Tamsor") + block("a") + block("ABCDEFGH"), 4, true, "a", "ABCD...."},
        {"fewer pixels than promised", shortPixels, 8, true, "act", "PIX....."},
        {"an empty action", block("Tamsor") + block("") + block("AB"), 8, true, "", "AB......"},
        {"a negative name length", negativeName, 8, false, "", "........"},
        {"a name past the end", nameBeyondEnd, 8, false, "", "........"},
        {"an action past the end", actionBeyondEnd, 8, false, "", "........"},
        {"an action past the bound", actionBeyondBound, 8, false, "", "........"},
        {"a negative pixel length", negativePixels, 8, false, "", "........"},
        {"cut after the name", block("Tamsor"), 8, false, "", "........"},
    };
    test_support::TempFolder folder;
    for (const auto& c : cases)
    {
        const juce::File file = folder.file("result.dat");
        // The same file serves every case, so its whole content is replaced and nothing of a
        // longer earlier case is left behind.
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        std::FILE* handle = std::fopen(file.getFullPathName().toRawUTF8(), "rb");
        ASSERT_NE(handle, nullptr);
        // The buffer has eight bytes even when the room given is four, so a write beyond the room
        // would show in the tail of "ABCD....".
        std::vector<uint8_t> pixels(8, '.');
        // Starts non-empty, so the empty action expected of each refused case shows that the call
        // cleared it.
        std::vector<char> action{'x'};
        EXPECT_EQ(readExchangeResult(handle, pixels.data(), c.room, action), c.read) << c.what;
        std::fclose(handle);
        EXPECT_EQ(std::string(action.begin(), action.end()), c.action) << c.what;
        EXPECT_EQ(std::string(pixels.begin(), pixels.end()), c.pixels) << c.what;
    }
}
