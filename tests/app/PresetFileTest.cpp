// The preset file: what the writer puts where, what the readers accept and refuse, and the rules
// the browser lists presets by.
#include "app/presets/PresetFile.h"
#include "foundation/SxImageRgbaBytes.h"
#include "platform/KeptFile.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sched.h>
#include <thread>

namespace
{
// Packs alpha into the lowest byte, then red, green and blue upwards, the layout setPixel is given
// here. Opaque red is 0x0000ffff, and a plain 0 is a fully transparent pixel.
constexpr juce::uint32 opaque(juce::uint32 red, juce::uint32 green, juce::uint32 blue)
{
    return 0xffu | (red << 8) | (green << 16) | (blue << 24);
}

// Builds the same set on each call, so a test can save one copy and compare against another. Layer
// 1 has no dictionary, and the dictionary of layer 2 is itself markup, which the XML form has to
// escape to bring back unchanged.
SxPropertySet twoLayerStack()
{
    SxPropertySet set;
    set.setInt("LayerCount", 2);
    set.setInt("SelectedLayer", 2);
    set.setString("ClassName1", "CanvasEffectV2");
    set.setString("ClassName2", "ChalkEffect");
    set.setString("EffectDictionary2", "<plist><dict><key>size</key><string>4</string></dict></plist>");
    return set;
}

/** An 800 x 400 render: left quarter red, middle half green, right quarter blue, with a transparent
    hole in the middle of the green. */
SxImageRgbaBytes wideRender()
{
    SxImageRgbaBytes render(800, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 800; ++x)
        {
            const juce::uint32 colour = x < 200 ? opaque(255, 0, 0) : x < 600 ? opaque(0, 255, 0) : opaque(0, 0, 255);
            // Both comparisons are strict, so the hole spans columns 351 to 449 and rows 151 to
            // 249.
            const bool hole = std::abs(x - 400) < 50 && std::abs(y - 200) < 50;
            render.setPixel(hole ? 0u : colour, x, y);
        }
    return render;
}

// Reads a header field as little-endian whatever the host's byte order. There is no bounds check:
// the caller must know that four bytes exist at the offset.
juce::int32 int32At(const juce::MemoryBlock& bytes, int offset)
{
    return (juce::int32)juce::ByteOrder::littleEndianInt((const char*)bytes.getData() + offset);
}

/** Area averaging and premultiplying may move a channel by a step. */
bool near(juce::Colour actual, int red, int green, int blue)
{
    // Colour channels get a tolerance of 2, but alpha must be exactly 255, so a thumbnail that let
    // transparency through would fail even with the right colour.
    return std::abs(actual.getRed() - red) <= 2 && std::abs(actual.getGreen() - green) <= 2 &&
           std::abs(actual.getBlue() - blue) <= 2 && actual.getAlpha() == 255;
}

bool sameSettings(SxPropertySet a, SxPropertySet b)
{
    return a.getAllProperties() == b.getAllProperties();
}
} // namespace

// Pins the layout byte by byte: magic at 0, picture offset at 4, picture length at 8, the settings
// stream from 12, then the JPEG up to the last byte. The same file is then read back through the
// public readers.
TEST(PresetFile, HeaderPointsAtAJpegThumbnailThatEndsTheFile)
{
    test_support::TempFolder temp;
    const auto render = wideRender();
    ASSERT_TRUE(presets::savePresetFile(temp.folder, "Soft", presets::effectPreset, twoLayerStack(),
                                        presets::makePresetThumbnail(render)));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(temp.file("Soft.pre").loadFileAsData(bytes));

    size_t streamLength = 0;
    // Only the length is wanted here. The stream starts after three 4-byte header fields, so the
    // picture must begin at 12 plus this length.
    twoLayerStack().createPairStreamBytes(streamLength);
    EXPECT_EQ(int32At(bytes, 0), presets::version3Magic);
    const auto offset = int32At(bytes, 4);
    EXPECT_EQ(offset, 12 + (juce::int32)streamLength);
    EXPECT_EQ(int32At(bytes, 8), (juce::int32)bytes.getSize() - offset);
    // FF D8 is the marker that opens a JPEG stream, so the offset has to land exactly on the
    // picture's first byte.
    EXPECT_EQ((uint8_t)bytes[(size_t)offset], 0xFF);
    EXPECT_EQ((uint8_t)bytes[(size_t)offset + 1], 0xD8);

    SxPropertySet read;
    ASSERT_TRUE(presets::readPresetSettings(temp.file("Soft.pre"), false, read));
    EXPECT_TRUE(sameSettings(read, twoLayerStack()));
    // With an empty list of sidecars, the picture can only come from the one embedded in the file.
    const auto thumbnail = presets::readPresetThumbnail(temp.file("Soft.pre"), {});
    EXPECT_EQ(thumbnail.getWidth(), 400);
    EXPECT_EQ(thumbnail.getHeight(), 400);
}

TEST(PresetFile, ThumbnailIsTheMiddleSquareOverGrey)
{
    // 800 x 400 covers the square at its own height: the middle 400 columns, all green, are kept.
    const auto thumbnail = presets::makePresetThumbnail(wideRender());
    ASSERT_EQ(thumbnail.getWidth(), 400);
    ASSERT_EQ(thumbnail.getHeight(), 400);
    // Thumbnail columns 0 and 399 are source columns 200 and 599, the outermost green ones, so a
    // crop shifted sideways would show red or blue. Row 300 lies below the hole, which ends at row
    // 249.
    for (const int x : {0, 10, 389, 399})
        EXPECT_TRUE(near(thumbnail.getPixelAt(x, 300), 0, 255, 0)) << x;
    // The transparent hole shows grey 127.
    EXPECT_TRUE(near(thumbnail.getPixelAt(200, 200), 127, 127, 127));

    // A tall render keeps its middle rows.
    SxImageRgbaBytes tall(100, 300);
    // Red, white and blue bands of 100 rows each. The middle square is rows 100 to 199, enlarged
    // four times to 400, so the first and last thumbnail rows would show red or blue if the crop
    // were off.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 100; ++x)
            tall.setPixel(y < 100 ? opaque(255, 0, 0) : y < 200 ? opaque(255, 255, 255) : opaque(0, 0, 255), x, y);
    const auto fromTall = presets::makePresetThumbnail(tall);
    for (const int y : {0, 200, 399})
        EXPECT_TRUE(near(fromTall.getPixelAt(200, y), 255, 255, 255)) << y;
}

TEST(PresetFile, OlderFormsStillReadAndVersion2IsWritten)
{
    auto stack = twoLayerStack();
    juce::MemoryOutputStream version2;
    // In version 2 the settings stream follows the magic directly, with no offset or length fields
    // between them.
    version2.writeInt(presets::version2Magic);
    stack.writeToStream(version2);
    const auto xml = stack.createXml()->toString();
    // The factory presets' writer makes exactly this form.
    EXPECT_EQ(presets::encodeVersion2PresetFile(stack), version2.getMemoryBlock());

    SxPropertySet read;
    EXPECT_TRUE(presets::parsePresetSettings(version2.getData(), version2.getDataSize(), false, read));
    EXPECT_TRUE(sameSettings(read, stack));
    // XML is an effect-preset form only; every key of the stack survives it.
    EXPECT_FALSE(presets::parsePresetSettings(xml.toRawUTF8(), xml.getNumBytesAsUTF8(), false, read));
    ASSERT_TRUE(presets::parsePresetSettings(xml.toRawUTF8(), xml.getNumBytesAsUTF8(), true, read));
    // Goes through the keys of the original stack, so it proves that none is lost or changed.
    // Additional keys in the set read from XML would not fail it.
    for (const auto& key : stack.getAllProperties().getAllKeys())
        EXPECT_EQ(read.getValue(key), stack.getValue(key)) << key;
    // Neither older form carries a picture.
    EXPECT_FALSE(presets::decodeEmbeddedThumbnail(version2.getData(), version2.getDataSize()).isValid());
}

// Each case breaks one part of a valid file. Settings and picture are judged separately, because
// damage to one must not cost the other when it can still be found.
TEST(PresetFile, DamagedFilesReadAsNothingWithoutLargeAllocations)
{
    const auto good = presets::encodePresetFile(twoLayerStack(), presets::makePresetThumbnail(wideRender()));
    const auto offset = int32At(good, 4);
    // Each change is applied to a fresh copy, so the damage of one case does not carry into the
    // next.
    auto variant = [&](std::function<void(juce::MemoryBlock&)> change)
    {
        juce::MemoryBlock copy(good);
        change(copy);
        return copy;
    };
    // The counterpart of int32At: lowest byte first. The cast to unsigned keeps the shifts on
    // plain bits for negative values, so -40 is stored as D8 FF FF FF.
    auto setInt = [](juce::MemoryBlock& bytes, int at, juce::int32 value)
    {
        for (int b = 0; b < 4; ++b)
            bytes[(size_t)(at + b)] = (char)(((juce::uint32)value >> (8 * b)) & 0xff);
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool settingsRead, pictureRead;
    };
    const juce::String garbage = "<plist><dict><key>a</key><string>b</dict>";
    // Offset 4 holds the picture offset and offset 12 the pair count that opens the settings
    // stream. A bad picture offset loses both parts, as it also marks where the settings end. A
    // bad count loses only the settings, and a damaged JPEG only the picture.
    const Case cases[] = {
        {"empty", {}, false, false},
        {"cut header", juce::MemoryBlock(good.getData(), 7), false, false},
        {"offset past the end", variant([&](auto& b) { setInt(b, 4, (juce::int32)good.getSize() + 10); }), false,
         false},
        {"negative offset", variant([&](auto& b) { setInt(b, 4, -40); }), false, false},
        {"count 2^31 - 1", variant([&](auto& b) { setInt(b, 12, 0x7fffffff); }), false, true},
        {"count negative", variant([&](auto& b) { setInt(b, 12, (juce::int32)0x80000000u); }), false, true},
        {"offset inside the stream", variant([&](auto& b) { setInt(b, 4, offset - 5); }), false, false},
        {"cut JPEG", juce::MemoryBlock(good.getData(), (size_t)offset + 40), true, false},
        {"bad JPEG", variant([&](auto& b) { std::memset((char*)b.getData() + offset + 2, 0x41, 600); }), true, false},
        {"XML garbage", juce::MemoryBlock(garbage.toRawUTF8(), garbage.getNumBytesAsUTF8()), false, false},
    };
    for (const auto& c : cases)
    {
        // Made anew for each case and before any parsing, so that the allocations of both readers
        // fall within its lifetime.
        LargestAllocationProbe probe;
        SxPropertySet read;
        // A leftover key shows that a refused file empties the set instead of leaving the caller
        // with old settings.
        read.setString("stale", "x");
        EXPECT_EQ(presets::parsePresetSettings(c.bytes.getData(), c.bytes.getSize(), true, read), c.settingsRead)
            << c.what;
        if (!c.settingsRead)
        {
            EXPECT_EQ(read.getAllProperties().size(), 0) << c.what;
        }
        const auto picture = presets::decodeEmbeddedThumbnail(c.bytes.getData(), c.bytes.getSize());
        if (!c.pictureRead)
        {
            // Only a full 400 x 400 picture counts as read, so an invalid image or one of another
            // size both satisfy this.
            EXPECT_FALSE(picture.isValid() && picture.getWidth() == 400 && picture.getHeight() == 400) << c.what;
        }
        else
        {
            EXPECT_EQ(picture.getWidth(), 400) << c.what;
        }
        if (LargestAllocationProbe::isAvailable())
        {
            // The limit is 4 MiB. A 400 x 400 picture at 4 bytes a pixel needs 640,000 bytes, so
            // honest work fits well below it, while a buffer sized from a count of 2^31 - 1 would
            // not.
            EXPECT_LT(probe.largest(), (size_t)4 << 20) << c.what;
        }
    }

    // A cut pair stream: the settings stop inside the last value.
    juce::MemoryOutputStream cut;
    cut.writeInt(presets::version2Magic);
    twoLayerStack().writeToStream(cut);
    SxPropertySet read;
    EXPECT_FALSE(presets::parsePresetSettings(cut.getData(), cut.getDataSize() - 3, false, read));
    // A stack file bigger than the limit is not even read.
    test_support::TempFolder temp;
    temp.file("huge.pre").replaceWithData("VER2", 4);
    {
        // Seeking past the end and writing one byte makes the file two bytes longer than the limit
        // without writing the gap. The enclosing scope closes the stream, so the file has its full
        // size before it is read.
        juce::FileOutputStream out(temp.file("huge.pre"));
        out.setPosition(presets::maxPresetFileSize + 1);
        out.writeByte(0);
    }
    EXPECT_FALSE(presets::readPresetSettings(temp.file("huge.pre"), true, read));
}

TEST(PresetFile, UnsafeNamesWriteNothingAnywhere)
{
    test_support::TempFolder temp;
    // The category folder does not exist yet. The recursive count below therefore also catches a
    // save that creates the folder before refusing the name, and "../x", which would land in the
    // temporary folder itself.
    const auto folder = temp.file("Category");
    // Covers path separators, blank names, the parent folder, control characters and the
    // semicolon, which separates names in the favourites text.
    for (const auto& name :
         juce::StringArray{"../x", "a/b", "a\\b", "", "   ", "..", "tab\there", "nul\x01", "Chalk;01"})
    {
        EXPECT_FALSE(presets::isValidPresetName(name)) << name;
        EXPECT_FALSE(presets::savePresetFile(folder, name, presets::effectPreset, twoLayerStack(), {})) << name;
    }
    EXPECT_EQ(temp.folder.findChildFiles(juce::File::findFilesAndDirectories, true).size(), 0);
    // Spaces, inner dots, hyphens, underscores and letters outside ASCII must stay allowed.
    for (const auto& name :
         juce::StringArray{"Soft 2", "a.b", "Kohle-1_x", juce::String::fromUTF8("\xc3\x89t\xc3\xa9")})
        EXPECT_TRUE(presets::isValidPresetName(name)) << name;
}

TEST(PresetFile, SavingReplacesTheOtherKindAndTheSidecarOnlyWhenComplete)
{
    test_support::TempFolder temp;
    const auto folder = temp.folder;
    folder.getChildFile("Soft.prel").replaceWithText("old layer preset");
    folder.getChildFile("Soft.jpg").replaceWithText("old sidecar");
    // The save passes no picture, and the old sidecar still has to go, or it would be shown for a
    // preset it does not belong to.
    ASSERT_TRUE(presets::savePresetFile(folder, "Soft", presets::effectPreset, twoLayerStack(), {}));
    EXPECT_TRUE(folder.getChildFile("Soft.pre").existsAsFile());
    EXPECT_FALSE(folder.getChildFile("Soft.prel").exists());
    EXPECT_FALSE(folder.getChildFile("Soft.jpg").exists());
    // No temporary file is left beside it.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "*").size(), 1);

    // A target that cannot be replaced (here a folder in its place) fails before the other kind
    // and the sidecar go, and leaves no temporary file.
    folder.getChildFile("Hard.prel").replaceWithText("layer preset");
    folder.getChildFile("Hard.jpg").replaceWithText("sidecar");
    // Creating the inner file also creates Hard.pre as its parent folder, and a folder with
    // something in it cannot be replaced by a file.
    folder.getChildFile("Hard.pre").getChildFile("inside").create();
    EXPECT_FALSE(presets::savePresetFile(folder, "Hard", presets::effectPreset, twoLayerStack(), {}));
    EXPECT_TRUE(folder.getChildFile("Hard.prel").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("Hard.jpg").existsAsFile());
    // The three are Soft.pre, Hard.prel and Hard.jpg. The folder Hard.pre is not counted, and a
    // leftover temporary file would make four.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "*").size(), 3);
    // A folder that is a file cannot be made.
    EXPECT_FALSE(
        presets::savePresetFile(folder.getChildFile("Soft.pre"), "x", presets::effectPreset, twoLayerStack(), {}));
}

namespace
{
/** Runs the saves while the folder cannot be written; false when this way is not open here. */
using UnwritableFolder = std::function<bool(const juce::File& folder, const std::function<void()>& saves)>;

// Ordinary users are stopped by the folder's permissions and root by a read-only mount. Returns
// false, without running the saves, when the mount cannot be set up.
bool readOnlyFolder(const juce::File& folder, const std::function<void()>& saves)
{
    if (geteuid() != 0)
    {
        // Only the folder itself is changed, not its contents: creating, renaming and deleting
        // entries depend on the folder's own write permission. It is restored straight after the
        // saves, so the folder can be changed again.
        folder.setReadOnly(true, false);
        saves();
        folder.setReadOnly(false, false);
        return true;
    }
    // Root writes into read-only folders: a read-only mount of the folder stops it, on a thread
    // with a mount namespace of its own, which ends with the thread.
    bool mounted = false;
    std::thread(
        [&]
        {
            const std::string path = folder.getFullPathName().toStdString();
            // The order matters. The thread first gets its own mount namespace, then makes all
            // mounts private so that nothing spreads to the rest of the system. Binding the folder
            // onto itself turns it into a mount point, and only then can that mount be made
            // read-only by a remount. The chain stops at the first step that is refused.
            mounted = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                      mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                      mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
            // The saves must run on this thread, since no other thread sees the read-only mount.
            // The join below lets the caller read their results without a race.
            if (mounted)
                saves();
        })
        .join();
    return mounted;
}

// Ignores the folder, because the limit applies to the whole process. While it holds, no other
// file can grow either, so the callback should do nothing but save.
bool noRoomToWrite(const juce::File&, const std::function<void()>& saves)
{
    // No file may grow, as on a full disk: that stops root too.
    rlimit saved{};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return false;
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with EFBIG instead.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved;
    // Only the soft limit drops to 0. The hard limit stays, because without privileges a lowered
    // hard limit could not be raised again.
    none.rlim_cur = 0;
    const bool limited = setrlimit(RLIMIT_FSIZE, &none) == 0;
    if (limited)
        saves();
    // The limit is lifted before the signal handler comes back, so no write can meet the limit
    // while the signal is deadly again.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    return limited;
}
} // namespace

TEST(PresetFile, AFolderThatCannotBeWrittenKeepsTheOldPreset)
{
    const struct
    {
        const char* name;
        UnwritableFolder unwritable;
        // Root meets the read-only mount and gets EROFS, other users meet the folder's permissions
        // and get EACCES.
        int error; ///< what the system says, which the reason names
    } cases[] = {{"read-only folder", readOnlyFolder, geteuid() == 0 ? EROFS : EACCES},
                 {"no room to write", noRoomToWrite, EFBIG}};
    int ran = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test_support::TempFolder temp;
        const auto folder = temp.folder;
        ASSERT_TRUE(presets::savePresetFile(folder, "Soft", presets::effectPreset, twoLayerStack(), {}));
        // A folder that cannot be written keeps the old preset, its other kind and its sidecar.
        const auto before = folder.getChildFile("Soft.pre").loadFileAsString();
        folder.getChildFile("Soft.jpg").replaceWithText("sidecar");
        SxPropertySet other = twoLayerStack();
        // Makes the new settings differ from the saved ones, so a save that got through would
        // change the file's contents and be noticed.
        other.setString("extra", "1");
        // Both start as true, so the checks below also fail if the callback was not run at all.
        bool layerSaved = true, effectSaved = true;
        juce::String why;
        if (!c.unwritable(folder,
                          [&]
                          {
                              // If this save went through it would leave Soft.prel and remove
                              // Soft.pre and the sidecar. The checks after the saves look for each
                              // of these.
                              layerSaved = presets::savePresetFile(folder, "Soft", presets::layerPreset, other, {});
                              effectSaved =
                                  presets::savePresetFile(folder, "Soft", presets::effectPreset, other, {}, &why);
                          }))
            continue; // root without the right to mount: the other case still runs
        ++ran;
        EXPECT_FALSE(layerSaved);
        EXPECT_FALSE(effectSaved);
        // The user is told which file and the system's reason.
        EXPECT_TRUE(why.startsWith("The preset could not be saved as \"" +
                                   folder.getChildFile("Soft.pre").getFullPathName() + "\": "))
            << why;
        EXPECT_TRUE(why.endsWith(" (" + platform::systemErrorText(c.error) + ").")) << why;
        EXPECT_EQ(folder.getChildFile("Soft.pre").loadFileAsString(), before);
        EXPECT_TRUE(folder.getChildFile("Soft.jpg").existsAsFile());
        EXPECT_FALSE(folder.getChildFile("Soft.prel").exists());
        // Just Soft.pre and Soft.jpg remain.
        EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false).size(), 2) << "nothing left half written";
    }
    // Without this the test would pass even when each way of blocking writes had been skipped.
    EXPECT_GE(ran, 1);
}

// Widths tell the sources apart: 400 is the embedded thumbnail and 10 is a sidecar.
TEST(PresetFile, SidecarComesFirstOnlyWithTheSameLetterCase)
{
    test_support::TempFolder temp;
    ASSERT_TRUE(presets::savePresetFile(temp.folder, "x", presets::effectPreset, twoLayerStack(),
                                        presets::makePresetThumbnail(wideRender())));
    juce::Image small(juce::Image::RGB, 10, 20, true);
    small.clear(small.getBounds(), juce::Colours::white);
    juce::PNGImageFormat png;
    for (const char* name : {"X.jpg", "x.jpg"})
    {
        juce::FileOutputStream out(temp.file(name));
        // PNG data goes under a .jpg name, so the sidecar reads only if the decoder goes by
        // content and not by extension.
        png.writeImageToStream(small, out);
    }
    // The file with the wrong letter case comes first in the second list, so the search has to go
    // past it to find the match.
    const juce::Array<juce::File> upper{temp.file("X.jpg")}, both{temp.file("X.jpg"), temp.file("x.jpg")};
    EXPECT_EQ(presets::readPresetThumbnail(temp.file("x.pre"), upper).getWidth(), 400);
    EXPECT_EQ(presets::readPresetThumbnail(temp.file("x.pre"), both).getWidth(), 10);
}

TEST(PresetOrder, AlphanumericTable)
{
    struct Case
    {
        const char *a, *b;
        int expected;
    };
    // Runs of digits compare by value and come before letters, leading zeros do not count, and a
    // prefix sorts first. After the tie between 1 and 01, "a1b" and "a01c" are decided by b and c.
    // The 30-digit numbers do not fit a 64-bit integer, so they have to be compared as text.
    const Case cases[] = {
        {"preset 9", "preset 10", -1},
        {"2x", "x", -1},
        {"x", "2x", 1},
        {"a", "ab", -1},
        {"a01", "a1", 0},
        {"a1b", "a01c", -1},
        {"n123456789012345678901234567890", "n123456789012345678901234567891", -1},
        {"n999999999999999999999999999999", "n1000000000000000000000000000000", -1},
        {"abc", "abd", -1},
        {"", "", 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(presets::compareAlphanumeric(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, as a sort needs a consistent order in both
        // directions.
        EXPECT_EQ(presets::compareAlphanumeric(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }

    // Files sort by lower-case names, extensions included, ".pre" and ".prel" together.
    juce::Array<juce::File> files;
    // The paths are only names here and no file is created. "a.pre" comes before "A.prel" because,
    // once case is ignored, it is a prefix of it.
    for (const char* name : {"Preset 10.pre", "preset 9.prel", "b.pre", "A.prel", "a.pre"})
        files.add(juce::File("/tmp/presets").getChildFile(name));
    presets::sortPresetFiles(files);
    juce::StringArray names;
    for (const auto& file : files)
        names.add(file.getFileName());
    EXPECT_EQ(names.joinIntoString("|"), "a.pre|A.prel|b.pre|preset 9.prel|Preset 10.pre");
}

TEST(PresetOrder, FavouritesText)
{
    struct Case
    {
        const char* stored;
        const char* expected;
    };
    // A name counts only once its semicolon has been read, so "A" gives nothing and "A;;B;C" loses
    // C. Empty entries are skipped and spaces around a name are trimmed.
    const Case cases[] = {
        {"A;B;", "A|B"},   {"A", ""}, {";;", ""}, {"  Chalk 01;My Portrait; ", "Chalk 01|My Portrait"},
        {"A;;B;C", "A|B"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(presets::parseFavourites(c.stored).joinIntoString("|"), c.expected) << c.stored;
    // The semicolon after the last name is required, since the parser would otherwise drop that
    // name.
    EXPECT_EQ(presets::formatFavourites({"Chalk 01", "My Portrait"}), "Chalk 01;My Portrait;");
}

TEST(PresetOrder, CategoryFolders)
{
    test_support::TempFolder temp;
    EXPECT_TRUE(presets::findPresetCategories(temp.file("missing")).isEmpty());
    EXPECT_TRUE(presets::findPresetCategories(temp.folder).isEmpty());
    // The list ignores case, so "chalk" comes before "Charcoal 2", and "Studio.old" appears
    // without its extension.
    for (const char* name : {"Pencil", "chalk", "Charcoal 2", "Studio.old"})
        temp.file(name).createDirectory();
    temp.file("loose.pre").replaceWithText("not a category");
    EXPECT_EQ(presets::findPresetCategories(temp.folder).joinIntoString("|"), "chalk|Charcoal 2|Pencil|Studio");
}

TEST(PresetOrder, LayerPresetsByExtensionOrFolder)
{
    const juce::File root("/tmp/appdata/Tamsor");
    // The extension is matched whatever its case. A .pre file counts as a layer preset only
    // through its folder, as the next two checks show.
    EXPECT_TRUE(presets::isLayerPresetFile(root.getChildFile("EffectPresets/Pencil/a.PREL")));
    EXPECT_TRUE(presets::isLayerPresetFile(root.getChildFile("Layer_Presets/a.pre")));
    EXPECT_FALSE(presets::isLayerPresetFile(root.getChildFile("EffectPresets/Pencil/a.pre")));
}
