// The dump reader never trusts a size or an offset, and the small helpers the handler uses in a
// crash do what the dump relies on.
#include "services/crash/CrashDumpFormat.h"

#include "tests/support/AllocationProbe.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

namespace
{
// Overwrites four bytes in place. The vector is not grown and `at` is not checked, so the caller
// must have sized it to at least `at` + 4.
void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    crash::storeU32(bytes.data() + at, value);
}

// As putU32, for eight bytes. Offsets need not be multiples of eight: the first frame below goes
// to byte 44.
void putU64(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value)
{
    crash::storeU64(bytes.data() + at, value);
}

// A small valid dump: a thread-ids stream and a backtrace of two frames, directory at the end.
std::vector<std::uint8_t> smallDump()
{
    // The bytes start as zeros, which the backtrace's reserved word at 36 relies on. The literal
    // offsets below take the header to be 24 bytes: thread ids at 24, backtrace at 36, directory
    // at 60, and with two entries of 16 bytes a total of 92.
    std::vector<std::uint8_t> bytes(crash::dumpHeaderSize + 12 + 24 + 2 * crash::dumpDirectoryEntrySize);
    std::memcpy(bytes.data(), crash::dumpMagic, 4);
    putU32(bytes, 4, crash::dumpFormatVersion);
    putU32(bytes, 8, 7);
    putU32(bytes, 12, 2);
    const std::size_t directory = crash::dumpHeaderSize + 12 + 24;
    putU64(bytes, 16, directory);
    putU32(bytes, 24, 3);
    putU32(bytes, 28, 100);
    putU32(bytes, 32, 200);
    putU32(bytes, 40, 2); // backtrace: reserved word, count 2, two frames
    putU64(bytes, 44, 0x1111);
    putU64(bytes, 52, 0x2222);
    // A directory entry is the stream's type, its size in bytes and its 64-bit offset from the
    // start of the dump. The backtrace's 24 bytes are two words of 4 and two frames of 8.
    putU32(bytes, directory, crash::threadIdsStream);
    putU32(bytes, directory + 4, 12);
    putU64(bytes, directory + 8, 24);
    putU32(bytes, directory + 16, crash::backtraceStream);
    putU32(bytes, directory + 20, 24);
    putU64(bytes, directory + 24, 36);
    return bytes;
}
} // namespace

TEST(CrashDumpReader, ReadsAValidDump)
{
    const crash::CrashDumpReader dump(smallDump());
    ASSERT_TRUE(dump.isValid()) << dump.getError();
    EXPECT_EQ(dump.getDumpType(), 7u);
    crash::CrashThreadIds ids;
    ASSERT_TRUE(dump.readThreadIds(ids));
    EXPECT_EQ(ids.validityFlags, 3u);
    EXPECT_EQ(ids.dumpThreadId, 100u);
    EXPECT_EQ(ids.requestingThreadId, 200u);
    std::vector<std::uint64_t> frames;
    ASSERT_TRUE(dump.readBacktrace(frames));
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{0x1111, 0x2222}));
    crash::CrashSignalRecord missing;
    // A stream the dump does not contain is reported by the read alone; the dump as a whole stays
    // valid.
    EXPECT_FALSE(dump.readSignal(missing));
}

TEST(CrashDumpReader, FilesLargerThanTheBoundAreRefusedUnread)
{
    test_support::TempFolder folder;
    const auto file = folder.file("big.dmp");
    const auto bytes = smallDump();
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    const auto path = file.getFullPathName().toStdString();
    // Shows that the same file is accepted at its normal size, so that the refusal below can only
    // come from its growth.
    EXPECT_TRUE(crash::CrashDumpReader::fromFile(path).isValid());

    // Sparse: the size is there without the disk space.
    ASSERT_EQ(::truncate(path.c_str(), (off_t)crash::maxCrashDumpFileBytes + 1), 0);
    // Created after the file is written and read once, directly before the call whose allocations
    // matter.
    LargestAllocationProbe probe;
    const auto dump = crash::CrashDumpReader::fromFile(path);
    EXPECT_FALSE(dump.isValid());
    // The number is spelled out, so a change of maxCrashDumpFileBytes has to be made here too.
    EXPECT_NE(dump.getError().find("is larger than 1048576 bytes"), std::string::npos) << dump.getError();
    if (LargestAllocationProbe::isAvailable())
    {
        // A buffer for the whole file would take over 1 MiB, so staying below 64 KiB shows that
        // the size was checked before reading.
        EXPECT_LT(probe.largest(), size_t(64) << 10);
    }
}

TEST(CrashDumpReader, RejectsEveryBrokenSizeAndOffset)
{
    // Must match the layout in smallDump, and must stay constexpr: the lambdas below use it
    // without capturing it, and only lambdas without captures convert to the plain function
    // pointer in Case.
    constexpr std::size_t directory = crash::dumpHeaderSize + 36;
    struct Case
    {
        const char* what;
        void (*breakIt)(std::vector<std::uint8_t>&);
        bool dumpValid; ///< false: the whole dump is refused; true: only the backtrace is
    };
    // The wrapping offsets catch a check that adds before it compares. A directory at 2^64 - 4
    // plus its 32 bytes wraps to 28, which looks as if it lay inside the 92 bytes. A backtrace
    // count of 3 needs 8 + 24 = 32 bytes where the stream has 24, and this spoils only that
    // stream.
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, false},
        {"cut inside the header", [](auto& b) { b.resize(10); }, false},
        {"wrong magic", [](auto& b) { b[0] = 'X'; }, false},
        {"unknown version", [](auto& b) { putU32(b, 4, 99); }, false},
        {"directory past the end", [](auto& b) { putU64(b, 16, 1u << 20); }, false},
        {"directory offset that wraps", [](auto& b) { putU64(b, 16, ~0ull - 3); }, false},
        {"more entries than fit", [](auto& b) { putU32(b, 12, 0xFFFFFFFF); }, false},
        {"cut inside the directory", [](auto& b) { b.resize(b.size() - 4); }, false},
        {"stream past the end", [](auto& b) { putU64(b, directory + 8, 1000); }, false},
        {"stream size past the end", [](auto& b) { putU32(b, directory + 4, 0xFFFFFFFF); }, false},
        {"stream offset that wraps", [](auto& b) { putU64(b, directory + 8, ~0ull - 2); }, false},
        {"backtrace count larger than the stream", [](auto& b) { putU32(b, 40, 3); }, true},
        {"backtrace count over 64 frames", [](auto& b) { putU32(b, 40, 1000000); }, true},
    };
    for (const auto& c : cases)
    {
        auto bytes = smallDump();
        c.breakIt(bytes);
        const crash::CrashDumpReader dump(std::move(bytes));
        EXPECT_EQ(dump.isValid(), c.dumpValid) << c.what;
        std::vector<std::uint64_t> frames;
        // Must fail in every case, also when the dump itself was refused and a caller reads on
        // without asking isValid.
        EXPECT_FALSE(dump.readBacktrace(frames)) << c.what;
        if (!c.dumpValid)
        {
            EXPECT_TRUE(dump.getStreams().empty()) << c.what;
            EXPECT_FALSE(dump.getError().empty()) << c.what;
        }
    }
    EXPECT_FALSE(crash::CrashDumpReader::fromFile("/no/such/dump.dmp").isValid());
}

TEST(CrashDumpFormat, CodeRangeIsClippedToItsMapping)
{
    const crash::MappedRange mapping{0x1000, 0x2000};
    struct Case
    {
        std::uint64_t pc, start, end;
    };
    // The range reaches 128 (0x80) bytes to either side. For 0x1010 the start would be 0xF90 and
    // is raised to 0x1000; for 0x1FF0 the end would be 0x2070 and is lowered to 0x2000. The
    // mapping's end is exclusive, so 0x2000 lies outside and gives an empty range, as does 0x0FFF.
    for (const Case c : {Case{0x1800, 0x1780, 0x1880}, Case{0x1010, 0x1000, 0x1090}, Case{0x1FF0, 0x1F70, 0x2000},
                         Case{0x1000, 0x1000, 0x1080}, Case{0x2000, 0, 0}, Case{0x0FFF, 0, 0}})
    {
        const auto range = crash::rangeAround(c.pc, mapping, 128, 128);
        EXPECT_EQ(range.start, c.start) << std::hex << c.pc;
        EXPECT_EQ(range.end, c.end) << std::hex << c.pc;
    }

    // The last line has no line break on purpose, since it must be found as well. The calls pass
    // the length without the terminating zero.
    const char maps[] = "00400000-00452000 r-xp 00000000 08:02 173521 /usr/bin/helper\n"
                        "7ffd1000-7ffd2000 rw-p 00000000 00:00 0 [stack]";
    crash::MappedRange found;
    ASSERT_TRUE(crash::findMapping(maps, sizeof(maps) - 1, 0x7ffd1abc, found));
    EXPECT_EQ(found.start, 0x7ffd1000u);
    EXPECT_EQ(found.end, 0x7ffd2000u);
    ASSERT_TRUE(crash::findMapping(maps, sizeof(maps) - 1, 0x400000, found));
    EXPECT_EQ(found.end, 0x452000u);
    // The first mapping's end address no longer belongs to it, whereas its start address 0x400000
    // was found above.
    EXPECT_FALSE(crash::findMapping(maps, sizeof(maps) - 1, 0x452000, found));
    EXPECT_FALSE(crash::findMapping("garbage", 7, 0, found));
}

TEST(CrashDumpFormat, TextFieldsAreCutTo127UnitsAndTerminated)
{
    char16_t field[128];
    // Filled with a non-zero character so that the terminator has to come from the copy and not
    // from memory that was zero already.
    std::fill(std::begin(field), std::end(field), u'x');
    crash::copyToUtf16Field(field, 128, std::string(300, 'a').c_str());
    EXPECT_EQ(std::u16string(field), std::u16string(127, u'a'));

    // Covers two-byte UTF-8, a four-byte character that takes two UTF-16 units, and the byte FF,
    // which is never valid in UTF-8 and becomes the replacement character.
    crash::copyToUtf16Field(field, 128, "na\xC3\xAFve \xF0\x9F\x98\x80 \xFF");
    EXPECT_EQ(std::u16string(field), u"na\u00EFve \U0001F600 \uFFFD");

    // A surrogate pair that does not fit whole is left out.
    char16_t small[3];
    // After the "a" and the terminator one unit is left, but the character needs two, so it is
    // dropped instead of leaving half a pair.
    crash::copyToUtf16Field(small, 3, "a\xF0\x9F\x98\x80");
    EXPECT_EQ(std::u16string(small), u"a");
    // A null text gives an empty field; the "a" from the call before shows that the terminator is
    // really written.
    crash::copyToUtf16Field(small, 3, nullptr);
    EXPECT_EQ(small[0], 0);
}
