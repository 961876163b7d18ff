// The content-bundle reader on hand-made bundle files, and the two bundle image caches.
#include "foundation/SxContentBundle.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPropertySet.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/ImageRefs.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Builds small bundle files in memory, writes them to a temporary folder and reads them back
// through the bundle reader. A file is an 8-byte header holding the index position, then the entry
// bytes, then the index behind its own 8-byte length, so the header can only be filled in once the
// entries are laid out. The damage tests start from such bytes and overwrite or cut single parts,
// then check that calls fail without large allocations. The last group of tests follows reference
// counts and byte totals through the image caches.
struct FixtureEntry
{
    juce::String name;
    Bytes bytes;
};

// The order of the entries is significant: it sets both their numbering in the index and their
// positions in the file.
struct FixtureBundle
{
    juce::String name;
    std::vector<FixtureEntry> entries;
};

// Writes the lowest byte first, so 0x0102 becomes 02 01 followed by six zeros. The shift works on
// the unsigned value, which keeps negative numbers well defined.
void appendInt64(Bytes& out, int64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(uint64_t(v) >> (8 * i)));
}

// Overwrites eight bytes in place without a bounds check, so at + 8 must not exceed the size. It
// fills in the header afterwards and plants wrong positions and lengths in the damage tests.
void putInt64(Bytes& out, size_t at, int64_t v)
{
    for (int i = 0; i < 8; ++i)
        out[at + size_t(i)] = uint8_t(uint64_t(v) >> (8 * i));
}

/** Appends the index's pairs (after their length) to a file whose header is in place and points
    the header at them; returns where the index starts. */
size_t appendIndex(Bytes& file, const SxPropertySet& index)
{
    // The index goes to a separate stream first, because its length has to stand in front of it.
    juce::MemoryOutputStream stream;
    index.writeToStream(stream);
    const size_t position = file.size();
    // The header points at the length field, so the pairs themselves begin eight bytes after the
    // returned position.
    putInt64(file, 0, (int64_t)position);
    appendInt64(file, (int64_t)stream.getDataSize());
    const auto* pairs = static_cast<const uint8_t*>(stream.getData());
    file.insert(file.end(), pairs, pairs + stream.getDataSize());
    return position;
}

/** A bundle file as the format describes it: header, entry data, then the index. version is the
    "binaryFileVersion" text, or empty to leave the key out. textPairs are plain-text records.
    indexPositionOf receives where the index starts. */
Bytes makeBundleBytes(const std::vector<FixtureBundle>& bundles, const juce::String& version,
                      const std::vector<std::pair<juce::String, juce::String>>& textPairs = {},
                      size_t* indexPositionOf = nullptr)
{
    Bytes file;
    // Reserves the header, which makes 8 the location of the first entry byte.
    appendInt64(file, 0);
    SxPropertySet index;
    // Added before the bundles so that it becomes the first record; the record test below counts
    // on that order.
    if (version.isNotEmpty())
        index.setValue("binaryFileVersion", version);
    // Empty text converts to 0, so a file without the key is written with plain entry bytes, just
    // like version 0.
    const bool scrambled = version.getIntValue() > 0;
    for (const FixtureBundle& bundle : bundles)
    {
        SxPropertySet entries;
        entries.setInt("Count", (int)bundle.entries.size());
        for (size_t i = 0; i < bundle.entries.size(); ++i)
        {
            const juce::String n((int)i);
            entries.setValue("Name" + n, bundle.entries[i].name);
            // The location is an offset from the start of the file and has to be taken before the
            // entry's bytes are appended.
            entries.setInt("Location" + n, (int)file.size());
            entries.setInt("Size" + n, (int)bundle.entries[i].bytes.size());
            // Applying the same XOR again restores the byte, so one constant serves writing and
            // reading. Only entry bytes are changed; header and index stay plain.
            for (uint8_t b : bundle.entries[i].bytes)
                file.push_back(scrambled ? uint8_t(b ^ 0x5E) : b);
        }
        index.setPropertySetValue(bundle.name, entries);
    }
    for (const auto& [key, text] : textPairs)
        index.setValue(key, text);

    // The index comes last because the locations in it are known only after all entries have been
    // appended.
    const size_t position = appendIndex(file, index);
    if (indexPositionOf != nullptr)
        *indexPositionOf = position;
    return file;
}

Bytes pngBytes(int w, int h, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    image.clear(image.getBounds(), colour);
    // One white corner in a uniform picture gives the decoding test a second known value at a
    // known place.
    image.setPixelAt(0, 0, juce::Colours::white);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    const auto* p = static_cast<const uint8_t*>(out.getData());
    // The bytes are copied out because the stream's buffer ends with this function.
    return Bytes(p, p + out.getDataSize());
}

Bytes textBytes(const char* text)
{
    // The terminating zero is left out, so an entry's size equals the number of characters.
    return Bytes(text, text + std::strlen(text));
}

// Keeps a bundle file on disk for the length of a test. The folder must stay declared before the
// file, because members are initialised in that order and the file's path comes from the folder.
// The constructor writes only after both exist.
class BundleFile
{
public:
    explicit BundleFile(const Bytes& bytes) { write(bytes); }

    // Replaces the whole content, so a test can write again to the same path while a reader for it
    // already exists.
    void write(const Bytes& bytes) const { file.replaceWithData(bytes.data(), bytes.size()); }

    test_support::TempFolder folder;
    juce::File file = folder.file("bundle.bin");
};

// Turns a failed read into the single byte 0xEE. An empty entry comes back as an empty list
// instead, so the two can be told apart as long as no fixture entry consists of just that byte.
Bytes readAll(SxContentBundle& bundle, const juce::String& name, const juce::String& entry)
{
    juce::HeapBlock<uint8_t> data;
    int size = -1;
    if (!bundle.readEntry(name, entry, data, size))
        return {0xEE};
    return Bytes(data.get(), data.get() + size);
}

// Paper01.jpg appears in both bundles with different text, so a lookup that ignores the bundle
// name is caught. The first entry must begin with the letter f, because one test looks at that
// byte in the file.
const std::vector<FixtureBundle> sampleBundles = {
    {"Canvas", {{"Paper01.jpg", textBytes("first paper")}, {"a.b.png", textBytes("dotted")}, {"Empty.dat", {}}}},
    {"Edges", {{"Paper01.jpg", textBytes("edge paper")}, {"Torn", textBytes("no extension")}}},
};

TEST(ContentBundle, EntriesComeBackAsPackedWhateverTheVersion)
{
    // Above version 0 the file holds every entry byte XORed with 0x5E.
    for (const char* version : {"1", "7", "0", ""})
    {
        SCOPED_TRACE(version);
        size_t indexPosition = 0;
        const Bytes bytes = makeBundleBytes(sampleBundles, version, {}, &indexPosition);
        BundleFile fixture(bytes);
        SxContentBundle bundle(fixture.file);
        EXPECT_EQ(bundle.getBinaryFileVersion(), juce::String(version).getIntValue());
        for (const FixtureBundle& b : sampleBundles)
            for (const FixtureEntry& e : b.entries)
                EXPECT_EQ(readAll(bundle, b.name, e.name), e.bytes) << b.name << "/" << e.name;

        const bool scrambled = juce::String(version).getIntValue() > 0;
        // Byte 8 is the first entry byte: f is 0x66, and 0x66 ^ 0x5E = 0x38. Without looking at
        // the raw file, a fixture and a reader that both skipped the XOR would still agree.
        EXPECT_EQ(bytes[8], scrambled ? uint8_t('f' ^ 0x5E) : uint8_t('f'));

        // The block starts with one byte to show that loaded data is appended rather than
        // replacing what is there.
        juce::MemoryBlock block("x", 1);
        EXPECT_TRUE(bundle.loadEntryData("Edges", "Torn", block));
        EXPECT_EQ(block.toString(), "xno extension");
    }
}

TEST(ContentBundle, EntriesAreFoundByExactNameWithOrWithoutExtension)
{
    BundleFile fixture(makeBundleBytes(sampleBundles, "1"));
    SxContentBundle bundle(fixture.file);
    struct Case
    {
        const char* bundle;
        const char* entry;
        const char* expected; // null: not found
    };
    // A name may omit only the last extension: a.b finds a.b.png, but a does not. An extension
    // that is given has to match, so Paper01.png misses although Paper01.jpg exists.
    const Case cases[] = {
        {"Canvas", "Paper01.jpg", "first paper"},
        {"Canvas", "Paper01", "first paper"},
        {"Canvas", "paper01", nullptr},
        {"Canvas", "PAPER01.JPG", nullptr},
        {"Canvas", "Paper01.png", nullptr},
        {"Canvas", "a.b", "dotted"},
        {"Canvas", "a", nullptr},
        {"Canvas", "a.b.png", "dotted"},
        {"Edges", "Paper01", "edge paper"}, // the same entry name in another bundle
        {"Edges", "Torn", "no extension"},
        {"canvas", "Paper01", nullptr}, // bundle names are case-sensitive too
        {"Missing", "Paper01", nullptr},
        {"Canvas", "", nullptr},
    };
    for (const Case& c : cases)
    {
        juce::HeapBlock<uint8_t> data;
        // A value no fixture entry has, so a miss that writes to the size is noticed.
        int size = 12345;
        const bool found = bundle.readEntry(c.bundle, c.entry, data, size);
        EXPECT_EQ(found, c.expected != nullptr) << c.bundle << "/" << c.entry;
        if (c.expected != nullptr && found)
        {
            EXPECT_EQ(std::string((const char*)data.get(), (size_t)size), c.expected) << c.bundle << "/" << c.entry;
        }
        if (!found)
        {
            EXPECT_EQ(size, 12345) << "a miss leaves the outputs alone";
            EXPECT_EQ(data.get(), nullptr);
        }
    }

    juce::HeapBlock<uint8_t> data;
    int size = -1;
    // An entry without bytes is found with size 0; only the return value tells it from a miss.
    EXPECT_TRUE(bundle.readEntry("Canvas", "Empty", data, size));
    EXPECT_EQ(size, 0);
}

TEST(ContentBundle, ListsEntryNamesAndCounts)
{
    BundleFile fixture(makeBundleBytes(sampleBundles, "1", {{"Paper_optionData", "grain 0.5"}}));
    SxContentBundle bundle(fixture.file);

    // The leftover name shows that the list is emptied before it is filled, even when the bundle
    // is missing.
    juce::StringArray names{"stale"};
    bundle.getEntryNames(names, "Canvas", true);
    EXPECT_EQ(names, juce::StringArray("Paper01.jpg", "a.b.png", "Empty.dat"));
    bundle.getEntryNames(names, "Canvas", false);
    EXPECT_EQ(names, juce::StringArray("Paper01", "a.b", "Empty"));
    bundle.getEntryNames(names, "Missing", false);
    EXPECT_TRUE(names.isEmpty());

    EXPECT_EQ(bundle.getEntryCount("Canvas"), 3);
    EXPECT_EQ(bundle.getEntryCount("Edges"), 2);
    EXPECT_EQ(bundle.getEntryCount("Missing"), 0);
    // The version and the option text are index keys as well, but they hold no entries and must
    // count as 0.
    EXPECT_EQ(bundle.getEntryCount("binaryFileVersion"), 0);
    EXPECT_EQ(bundle.getEntryCount("Paper_optionData"), 0);

    // One record per index pair, in stream order.
    const auto records = bundle.getRecords();
    // Four pairs went in: the version, two bundles and one text record. The test stops here on any
    // other number, since the lines below index into the list.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].name, "binaryFileVersion");
    EXPECT_EQ(records[0].text, "1");
    EXPECT_EQ(records[1].name, "Canvas");
    EXPECT_EQ(records[1].locations.size(), 3u);
    // The second entry of Canvas holds the word dotted, which is 6 bytes.
    EXPECT_EQ(records[1].sizes[1], 6);
    EXPECT_EQ(records[3].name, "Paper_optionData");
    EXPECT_EQ(records[3].count, 0);
}

TEST(ContentBundle, TextRecordsAnswerOptions)
{
    // Spaces, tabs and line breaks of both kinds separate words, and quotes keep several words
    // together as one.
    const juce::String options = "grain 0.5\r\n  name \"Soft Paper\"\tscale\n2 \"two words\" value lastKey";
    // The record's key is the name passed to getOption with _optionData added.
    BundleFile fixture(makeBundleBytes(sampleBundles, "1", {{"Paper_optionData", options}}));
    SxContentBundle bundle(fixture.file);
    // The lookup returns the word after the first match without pairing keys and values, so asking
    // for 0.5 gives name. The last word has nothing behind it and gives empty text, as a missing
    // key does.
    const std::pair<const char*, const char*> cases[] = {
        {"grain", "0.5"}, {"name", "Soft Paper"}, {"scale", "2"},  {"two words", "value"},
        {"lastKey", ""},  {"missing", ""},        {"0.5", "name"},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(bundle.getOption("Paper", key), expected) << key;
    EXPECT_EQ(bundle.getOption("Canvas", "grain"), "") << "Canvas has no option record";
}

TEST(ContentBundle, DecodesImageEntries)
{
    const Bytes png = pngBytes(6, 4, juce::Colour(200, 100, 50));
    BundleFile fixture(
        makeBundleBytes({{"Canvas", {{"Tile.png", png}, {"Notes.txt", textBytes("not an image")}}}}, "1"));
    SxContentBundle bundle(fixture.file);

    const juce::Image image = bundle.loadImage("Canvas", "Tile");
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 6);
    EXPECT_EQ(image.getHeight(), 4);

    ImageRef colour(bundle.loadRgbaImage("Canvas", "Tile.png"));
    ASSERT_NE(colour, nullptr);
    // This pixel lies away from the white corner, so it shows the fill colour. PNG is lossless,
    // which allows exact comparison.
    const SxPixel p = colour->getPixel(3, 2);
    EXPECT_EQ(p.r, 200);
    EXPECT_EQ(p.g, 100);
    EXPECT_EQ(p.b, 50);

    MaskRef grey(bundle.loadAlphaImage("Canvas", "Tile"));
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->width, 6);
    // Grey is the plain average of the three channels in whole numbers: 350 / 3 = 116.
    EXPECT_EQ(grey->getLinePointer(2)[3], (200 + 100 + 50) / 3);
    EXPECT_EQ(grey->getLinePointer(0)[0], 255);

    // Notes exists but does not decode as an image, while Missing is not there at all; both must
    // end in the same empty result.
    for (const char* entry : {"Notes", "Missing"})
    {
        EXPECT_FALSE(bundle.loadImage("Canvas", entry).isValid()) << entry;
        EXPECT_EQ(bundle.loadRgbaImage("Canvas", entry), nullptr) << entry;
        EXPECT_EQ(bundle.loadAlphaImage("Canvas", entry), nullptr) << entry;
    }
}

TEST(ContentBundle, AMissingFileIsLookedForAgainByTheNextCall)
{
    BundleFile fixture({});
    // The folder stays, so the path is usable but has no file when the reader is created.
    fixture.file.deleteFile();
    SxContentBundle bundle(fixture.file);
    EXPECT_EQ(bundle.getEntryCount("Canvas"), 0);
    EXPECT_TRUE(bundle.getRecords().empty());

    fixture.write(makeBundleBytes(sampleBundles, "1"));
    // The same reader object has to find the file now, so the earlier failure must not be
    // remembered as a final answer.
    EXPECT_EQ(bundle.getEntryCount("Canvas"), 3);
    EXPECT_EQ(readAll(bundle, "Edges", "Torn"), textBytes("no extension"));
}

TEST(ContentBundle, DamagedFilesFailCleanly)
{
    size_t indexPosition = 0;
    // Each case takes this intact file and damages one thing, so a failure points to a single
    // check. Its entries fill bytes 8 to 46 and the index starts at 47.
    const Bytes good = makeBundleBytes(sampleBundles, "1", {}, &indexPosition);
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}});
    cases.push_back({"header only", Bytes(good.begin(), good.begin() + 8)});
    // The cut falls inside the second entry, which leaves the header pointing beyond the end of
    // the file.
    cases.push_back({"cut inside the entries", Bytes(good.begin(), good.begin() + 20)});
    // Position and length are intact, but the length promises ten bytes more than the file still
    // has.
    cases.push_back({"cut inside the index", Bytes(good.begin(), good.end() - 10)});
    cases.push_back({"cut after the index length", Bytes(good.begin(), good.begin() + (long)indexPosition + 8)});
    Bytes pastEnd = good;
    putInt64(pastEnd, 0, (int64_t)good.size() + 100);
    cases.push_back({"index position past the end", pastEnd});
    Bytes intoHeader = good;
    putInt64(intoHeader, 0, 3);
    cases.push_back({"index position inside the header", intoHeader});
    Bytes negative = good;
    // Read as 64 bits this is a large positive number; the reader takes the low half as signed, so
    // the negative value needs its own check.
    putInt64(negative, 0, 0x00000000FFFFFFF0); // low 32 bits are -16
    cases.push_back({"negative index position", negative});
    Bytes longIndex = good;
    // This length is just under 2 GiB, so allocating before comparing it with the file size would
    // show in the probe.
    putInt64(longIndex, indexPosition, 0x7FFFFFF0);
    cases.push_back({"index longer than the file", longIndex});
    Bytes negativeLength = good;
    putInt64(negativeLength, indexPosition, -5);
    cases.push_back({"negative index length", negativeLength});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BundleFile fixture(c.bytes);
        SxContentBundle bundle(fixture.file);
        // Created after the fixture so that building the file does not count towards the largest
        // allocation. The limit below is 1 MiB.
        LargestAllocationProbe probe;
        EXPECT_EQ(bundle.getEntryCount("Canvas"), 0);
        EXPECT_EQ(readAll(bundle, "Canvas", "Paper01"), Bytes{0xEE});
        EXPECT_FALSE(bundle.loadImage("Canvas", "Paper01").isValid());
        juce::MemoryBlock block("x", 1);
        EXPECT_FALSE(bundle.loadEntryData("Canvas", "Paper01", block));
        // A failed load must leave the caller's single byte as it was.
        EXPECT_EQ(block.getSize(), 1u);
        if (LargestAllocationProbe::isAvailable())
        {
            EXPECT_LT(probe.largest(), size_t(1) << 20);
        }
    }
}

TEST(ContentBundle, AnIndexWithTextThatIsNotUtf8IsRefused)
{
    // An options record whose bytes are not UTF-8 made the option lookup copy -1 bytes.
    for (const std::string& record : {std::string("\"speed\" \"\xc3\""), std::string("\xff\xfe"),
                                      std::string("<plist><dict><key>Count</key><string>\xe0\x80</string>")})
    {
        Bytes file;
        appendInt64(file, 0);
        SxPropertySet placeholder;
        // The damaged bytes cannot be passed in as proper text, so a valid one-letter value is
        // stored first and replaced in the raw file.
        placeholder.setString("Canvas_optionData", "x");
        ASSERT_EQ(appendIndex(file, placeholder), 8u);
        // Replace the one-byte value "x" (last two bytes: 'x', 0) by the damaged record.
        file.resize(file.size() - 2);
        file.insert(file.end(), record.begin(), record.end());
        file.push_back(0);
        const size_t indexPosition = 8;
        // The length has to match the new record, otherwise the index could be refused for its
        // size and the text check would not be reached.
        putInt64(file, indexPosition, (int64_t)(file.size() - indexPosition - 8));
        // The record's length is part of the seed's name, so any added record needs a length of
        // its own to get a separate name.
        test_support::keepAsFuzzSeed("content_bundle", "index not utf8 " + std::to_string(record.size()), file.data(),
                                     file.size());

        BundleFile fixture(file);
        SxContentBundle bundle(fixture.file);
        // One bad text makes the whole index unusable, so no records remain, not merely one fewer.
        EXPECT_TRUE(bundle.getRecords().empty());
        EXPECT_EQ(bundle.getOption("Canvas", "speed"), "");
    }
}

TEST(ContentBundle, OnlyTheLow32BitsOfTheHeaderCount)
{
    size_t indexPosition = 0;
    Bytes bytes = makeBundleBytes(sampleBundles, "1", {}, &indexPosition);
    // The index position is 47, or 0x2F, in the low half. Taken as 64 bits the header would point
    // far beyond the file, so the read succeeds only if the upper half is dropped.
    putInt64(bytes, 0, (int64_t)(0x1234567800000000ull | indexPosition));
    BundleFile fixture(bytes);
    SxContentBundle bundle(fixture.file);
    EXPECT_EQ(readAll(bundle, "Canvas", "a.b"), textBytes("dotted"));
}

TEST(ContentBundle, EntriesOutsideTheFileAreMissing)
{
    // An index whose entries claim spans beyond the data: each read fails on its own.
    Bytes file;
    appendInt64(file, 0);
    const Bytes payload = textBytes("0123456789");
    file.insert(file.end(), payload.begin(), payload.end());
    SxPropertySet entries;
    // The payload occupies bytes 8 to 17. The last row reads exactly byte 17, the digit 9, which
    // guards against a limit set one byte too low.
    const struct
    {
        const char* name;
        int location, size;
    } spans[] = {{"ok", 8, 10},           {"pastEnd", 8, 0x7FFF0000},  {"startsPastEnd", 5000, 4},
                 {"negativeSize", 8, -4}, {"negativeLocation", -8, 4}, {"lastByte", 17, 1}};
    // The count must equal the number of rows above, as must the loop limit below.
    entries.setInt("Count", 6);
    for (int i = 0; i < 6; ++i)
    {
        entries.setValue("Name" + juce::String(i), juce::String(spans[i].name) + ".dat");
        entries.setInt("Location" + juce::String(i), spans[i].location);
        entries.setInt("Size" + juce::String(i), spans[i].size);
    }
    // No version is stored, so the reader takes the payload as plain bytes.
    SxPropertySet index;
    index.setPropertySetValue("Data", entries);
    appendIndex(file, index);

    BundleFile fixture(file);
    SxContentBundle bundle(fixture.file);
    LargestAllocationProbe probe;
    EXPECT_EQ(readAll(bundle, "Data", "ok"), payload);
    EXPECT_EQ(readAll(bundle, "Data", "lastByte"), textBytes("9"));
    for (const char* name : {"pastEnd", "startsPastEnd", "negativeSize", "negativeLocation"})
        EXPECT_EQ(readAll(bundle, "Data", name), Bytes{0xEE}) << name;
    if (LargestAllocationProbe::isAvailable())
    {
        EXPECT_LT(probe.largest(), size_t(1) << 20) << "a claimed size is checked before anything is allocated";
    }
}

TEST(ContentBundle, ACountBeyondTheEntriesIsCutToWhatTheSetHolds)
{
    SxPropertySet entries;
    // The set holds only four pairs, for one entry. Reserving room for two billion entries would
    // take gigabytes, so the count has to be limited by the pairs present.
    entries.setInt("Count", 2000000000);
    entries.setValue("Name0", "only.dat");
    entries.setInt("Location0", 8);
    entries.setInt("Size0", 2);
    SxPropertySet index;
    index.setPropertySetValue("Data", entries);
    Bytes file;
    appendInt64(file, 0);
    file.push_back('h');
    file.push_back('i');
    appendIndex(file, index);

    BundleFile fixture(file);
    SxContentBundle bundle(fixture.file);
    LargestAllocationProbe probe;
    EXPECT_LT(bundle.getEntryCount("Data"), 10) << "no more entries than the set has pairs";
    EXPECT_EQ(readAll(bundle, "Data", "only"), textBytes("hi"));
    if (LargestAllocationProbe::isAvailable())
    {
        EXPECT_LT(probe.largest(), size_t(1) << 20);
    }
}

TEST(ContentBundle, ConcurrentReadersAgree)
{
    BundleFile fixture(makeBundleBytes(sampleBundles, "1"));
    // No call is made on the bundle before the threads start, so whatever the first call sets up
    // happens while all six compete for it.
    SxContentBundle bundle(fixture.file);
    // The threads only count mismatches; the test checks the sum after all have ended.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 50; ++i)
                    if (readAll(bundle, "Edges", "Torn") != textBytes("no extension") ||
                        bundle.getEntryCount("Canvas") != 3)
                        ++failures;
            });
    // Joining comes before the result is read and keeps the bundle and the fixture alive while
    // threads use them.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

//==================================================================================================

SxImageAlphaByte* newMask(uint8_t value)
{
    auto* mask = new SxImageAlphaByte(2, 2);
    mask->fill(value);
    return mask;
}

TEST(BundleImageCache, KeysAreExactAndTheFirstInsertStays)
{
    SxGrayImageCache cache;
    SxImageAlphaByte* first = newMask(1);
    EXPECT_EQ(cache.find("abc"), nullptr);
    // The inserted image's own reference goes to the cache, and insert adds one for the caller.
    // MaskRef takes that one over and releases it at the end of its scope.
    MaskRef kept(cache.insert(first, "abc"));
    EXPECT_EQ(kept.get(), first);
    EXPECT_EQ(first->getReferenceCount(), 2) << "the cache's and the caller's";
    // A hit also returns a reference for the caller; the temporary gives it back at once, so the
    // count is unchanged afterwards.
    EXPECT_EQ(MaskRef(cache.find("abc")).get(), first);
    EXPECT_EQ(cache.find("ABC"), nullptr);

    auto* second = newMask(2);
    second->retain(); // the test's own, to watch the cache let go of the refused one
    // The call takes over the reference of the image passed in even when it refuses it, and
    // returns the one already stored. The count of second falls from 2 to 1.
    EXPECT_EQ(MaskRef(cache.insert(second, "abc")).get(), first) << "an existing key keeps its image";
    EXPECT_EQ(second->getReferenceCount(), 1) << "the refused image is released";
    second->release();
}

TEST(BundleImageCache, ClearReleasesEveryImage)
{
    SxColorImageCache cache;
    auto* image = new SxImageRgbaBytes(1, 1);
    image->retain(); // the test's own reference, to watch the cache give up its one
    // insert returns a reference for the caller, which has to be given back here; otherwise the
    // count below would be 3.
    cache.insert(image, "one")->release();
    cache.insert(new SxImageRgbaBytes(1, 1), "two")->release();
    EXPECT_EQ(image->getReferenceCount(), 2);
    cache.clear();
    EXPECT_EQ(image->getReferenceCount(), 1);
    EXPECT_EQ(cache.find("one"), nullptr);
    EXPECT_EQ(cache.find("two"), nullptr);
    image->release();
}

TEST(BundleImageCache, StaysWithinItsBytesLettingGoOfTheImageUsedLongestAgo)
{
    SxGrayImageCache cache;
    // A 10 by 10 mask holds one byte per pixel, 100 bytes, so two fit and a third would bring the
    // total to 300.
    cache.byteLimit = 250;
    auto keep = [&cache](const char* key) { return MaskRef(cache.insert(new SxImageAlphaByte(10, 10), key)); };
    const MaskRef a = keep("a"), b = keep("b");
    EXPECT_EQ(cache.getHeldBytes(), 200u);
    // The lookup itself moves the image to the recent end; the release only returns the reference
    // it handed out.
    cache.find("a")->release(); // a is now the more recent
    const MaskRef c = keep("c");
    EXPECT_EQ(cache.getHeldBytes(), 200u);
    EXPECT_EQ(cache.find("b"), nullptr) << "b was used longest ago";
    EXPECT_EQ(MaskRef(cache.find("a")).get(), a.get());
    EXPECT_EQ(MaskRef(cache.find("c")).get(), c.get());
    // The holder of a let-go image keeps it whole.
    EXPECT_EQ(b->getReferenceCount(), 1);
    // Writing the last byte shows that the memory still belongs to the holder after the cache has
    // let go.
    b->data[99] = 7;

    // An image larger than the whole budget is handed back but not kept.
    const MaskRef huge(cache.insert(new SxImageAlphaByte(20, 20), "huge"));
    EXPECT_NE(huge, nullptr);
    EXPECT_EQ(cache.find("huge"), nullptr);
    EXPECT_EQ(cache.getHeldBytes(), 200u);
    cache.clear();
    EXPECT_EQ(cache.getHeldBytes(), 0u);
    EXPECT_EQ(a->getReferenceCount(), 1);
}

TEST(BundleImageCache, AFamilyOfKeysIsLimitedOnItsOwn)
{
    SxGrayImageCache cache;
    auto keep = [&cache](const char* key) { return MaskRef(cache.insert(new SxImageAlphaByte(10, 10), key)); };
    // The order matters: atlas is the oldest of the four, so a limit that ignored the key's
    // beginning would remove it first.
    const MaskRef other = keep("atlas"), first = keep("blur 1"), second = keep("blur 2"), third = keep("blur 3");
    cache.find("blur 1")->release(); // blur 2 is now the one used longest ago
    EXPECT_EQ(cache.getHeldBytes("blur "), 300u);
    // The family holds 300 bytes, so removing one image brings it to 200, within the limit. The
    // cache's overall limit is not changed.
    cache.limitHeldBytes("blur ", 250);
    EXPECT_EQ(cache.getHeldBytes("blur "), 200u);
    EXPECT_EQ(cache.find("blur 2"), nullptr);
    EXPECT_EQ(MaskRef(cache.find("blur 1")).get(), first.get());
    EXPECT_EQ(MaskRef(cache.find("blur 3")).get(), third.get());
    EXPECT_EQ(MaskRef(cache.find("atlas")).get(), other.get()) << "the oldest of all, but not of the family";
    EXPECT_EQ(second->getReferenceCount(), 1) << "let go by the cache, kept by its holder";
    EXPECT_EQ(cache.getHeldBytes(), 300u);
    // A limit of 0 empties the family completely and leaves only atlas with its 100 bytes.
    cache.limitHeldBytes("blur ", 0);
    EXPECT_EQ(cache.getHeldBytes(), 100u);
    EXPECT_EQ(cache.getHeldBytes("blur "), 0u);
}

TEST(BundleImageCache, PurgesOnlyWhenEnabled)
{
    SxGrayImageCache cache;
    cache.insert(newMask(1), "kept")->release();
    // Purging is off by default, so inserting must not start the timer.
    EXPECT_FALSE(cache.isTimerRunning(0));

    cache.purgeEnabled = true;
    cache.purgeDelayMs = 20;
    // The timer starts on this hit, because the image was inserted before purging was switched on.
    ASSERT_NE(MaskRef(cache.find("kept")), nullptr);
    EXPECT_TRUE(cache.isTimerRunning(0)) << "a hit restarts the purge timer";
    // Calling the callback directly avoids waiting for a message loop to deliver the timer.
    cache.timerCallback(0);
    // This lookup is a miss and must not start the timer again, or the next check would fail.
    EXPECT_EQ(cache.find("kept"), nullptr);
    EXPECT_FALSE(cache.isTimerRunning(0));
}
} // namespace
