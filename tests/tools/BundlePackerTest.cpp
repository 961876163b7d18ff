// The bundle packer against the application's bundle reader: what goes in comes back.
#include "BundlePacker.h"

#include "foundation/SxContentBundle.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so the tests assert that packing succeeded before they compare its output.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the parent folders first, since an ofstream creates none. The unnamed stream closes at the
// end of its statement, so the bytes are on disk before the packer or a test reads them.
void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
}

// Bytes of every value, zero included, so that no byte is special to the format.
std::string allByteValues(int seed, size_t length)
{
    std::string s;
    // The step 131 is odd, so any 256 bytes in a row hold each value once. Seed 2 starts at 34,
    // then gives 165, then 296 - 256 = 40.
    for (size_t i = 0; i < length; ++i)
        s.push_back(char(uint8_t(i * 131 + (size_t)seed * 17)));
    return s;
}

class TempTree
{
public:
    // createTempFile only picks an unused name; the folder appears with the first write below it.
    // Packed outputs go under root too, so the destructor removes them with the inputs.
    TempTree() : root(fs::path(juce::File::createTempFile("bundles").getFullPathName().toStdString())) {}
    ~TempTree() { fs::remove_all(root); }
    fs::path root;
};

// bundle -> entry -> bytes
using Tree = std::map<std::string, std::map<std::string, std::string>>;

// Each entry tries an edge: a name with two dots, a file of no bytes, markup characters and quotes
// in names, a UTF-8 name and a bundle without entries.
const Tree sampleTree = {
    {"Canvas", {{"Paper01.jpg", allByteValues(1, 700)}, {"a.b.png", allByteValues(2, 256)}, {"Empty.dat", ""}}},
    {"Charcoal", {{"charcoal_brushes.png", allByteValues(3, 1000)}, {"Charcoal_brushes_atlas.xml", "<plist/>"}}},
    {"Names & <Marks>", {{"it's \"quoted\".png", "q"}, {"caf\xc3\xa9.jpg", "utf8"}}},
    {"EmptyBundle", {}},
};

void writeTree(const fs::path& root, const Tree& tree)
{
    for (const auto& [bundle, entries] : tree)
    {
        // Needed for EmptyBundle: it has no entries, so writeFile would not make its folder.
        fs::create_directories(root / bundle);
        for (const auto& [name, bytes] : entries)
            writeFile(root / bundle / name, bytes);
    }
}

TEST(BundlePacker, EntriesComeBackByteIdenticalThroughTheReader)
{
    for (int version : {1, 0})
    {
        SCOPED_TRACE(version);
        TempTree tree;
        writeTree(tree.root / "in", sampleTree);
        // A text file directly under the root holds options instead of entries; the checks after
        // the loops read it back through getOption.
        writeFile(tree.root / "in" / "Paper_optionData.txt", "grain 0.5\nname \"Soft Paper\"\n");
        const fs::path out = tree.root / "Tamsor.bin";
        // packBundles returns an error text, and an empty one means success.
        ASSERT_EQ(bundle::packBundles({tree.root / "in"}, out, version), "");

        SxContentBundle reader(juce::File(out.string()));
        EXPECT_EQ(reader.getBinaryFileVersion(), version);
        const std::string file = readFile(out);
        for (const auto& [bundleName, entries] : sampleTree)
        {
            const juce::String name = juce::String::fromUTF8(bundleName.c_str());
            EXPECT_EQ(reader.getEntryCount(name), (int)entries.size()) << bundleName;
            juce::StringArray names;
            reader.getEntryNames(names, name, true);
            juce::StringArray expectedNames;
            // The map sorts by bytes, capitals before small letters, so Canvas is expected as
            // Empty.dat, Paper01.jpg, a.b.png.
            for (const auto& entry : entries)
                expectedNames.add(juce::String::fromUTF8(entry.first.c_str()));
            EXPECT_EQ(names, expectedNames) << "entries in name order";

            for (const auto& [entryName, bytes] : entries)
            {
                juce::MemoryBlock block;
                // Empty.dat must load as well: true means the entry was found, even with no bytes
                // in it.
                ASSERT_TRUE(reader.loadEntryData(name, juce::String::fromUTF8(entryName.c_str()), block))
                    << bundleName << "/" << entryName;
                EXPECT_EQ(std::string((const char*)block.getData(), block.getSize()), bytes)
                    << bundleName << "/" << entryName;
            }
        }

        // What the file holds at an entry's place: the bytes, XORed with 0x5E above version 0.
        for (const SxBundleRecord& record : reader.getRecords())
        {
            if (record.name != "Canvas")
                continue;
            // The original is looked up by the name the record gives, so the check holds whichever
            // entry the record lists first. Names, locations and sizes share one index.
            const std::string& original = sampleTree.at("Canvas").at(record.entryNames[0].toStdString());
            const std::string stored = file.substr((size_t)record.locations[0], (size_t)record.sizes[0]);
            ASSERT_EQ(stored.size(), original.size());
            // In version 1 the byte 0x11, the first of Paper01.jpg, is stored as 0x4F; in version
            // 0 it stays 0x11.
            for (size_t i = 0; i < stored.size(); ++i)
                ASSERT_EQ(uint8_t(stored[i]), uint8_t(original[i] ^ (version > 0 ? 0x5E : 0))) << i;
        }

        // The option group is the file name without _optionData, and the value comes back without
        // its quotes.
        EXPECT_EQ(reader.getOption("Paper", "name"), "Soft Paper");
        EXPECT_EQ(reader.getEntryCount("Paper_optionData"), 0);
        juce::MemoryBlock block;
        EXPECT_TRUE(reader.loadEntryData("Canvas", "Paper01", block)) << "found without its extension";
        // Leaving out the extension does not relax the case: only the first letter differs from
        // the lookup that succeeds.
        EXPECT_FALSE(reader.loadEntryData("Canvas", "paper01", block));
    }
}

TEST(BundlePacker, TheSameTreeGivesTheSameBytes)
{
    TempTree tree;
    // One tree written in two different orders (and so listed differently by the file system).
    writeTree(tree.root / "a", sampleTree);
    // Both maps are walked backwards, and the folder is made explicitly so that EmptyBundle exists
    // in this copy too.
    for (auto it = sampleTree.rbegin(); it != sampleTree.rend(); ++it)
    {
        fs::create_directories(tree.root / "b" / it->first);
        for (auto e = it->second.rbegin(); e != it->second.rend(); ++e)
            writeFile(tree.root / "b" / it->first / e->first, e->second);
    }
    ASSERT_EQ(bundle::packBundles({tree.root / "a"}, tree.root / "a.bin", 1), "");
    ASSERT_EQ(bundle::packBundles({tree.root / "b"}, tree.root / "b.bin", 1), "");
    EXPECT_EQ(readFile(tree.root / "a.bin"), readFile(tree.root / "b.bin"));

    // Several roots merge into one index.
    Tree second = {{"Edges", {{"aNone.png", "n"}}}};
    writeTree(tree.root / "c", second);
    // The second root adds a bundle name the first lacks; a name present in both is refused, as
    // the next test shows.
    ASSERT_EQ(bundle::packBundles({tree.root / "a", tree.root / "c"}, tree.root / "ac.bin", 1), "");
    SxContentBundle reader(juce::File((tree.root / "ac.bin").string()));
    EXPECT_EQ(reader.getEntryCount("Edges"), 1);
    EXPECT_EQ(reader.getEntryCount("Canvas"), 3);
}

TEST(BundlePacker, RefusesTreesItCannotPackFaithfully)
{
    struct Case
    {
        const char* what;
        // Gets the scratch root, not the input folder, so each function adds "in" itself. The
        // lambdas capture nothing, which lets them convert to this plain function pointer.
        void (*make)(const fs::path& root);
    };
    // Each case spoils the valid sample tree in one way, so a refusal can only come from that
    // addition. Canvas.txt clashes with the Canvas folder because a text file's bundle name drops
    // the extension. The string with a zero byte needs its explicit length 3, or it would end
    // after the "a".
    const Case cases[] = {
        {"a folder inside a bundle", [](const fs::path& r) { fs::create_directories(r / "in" / "Canvas" / "sub"); }},
        {"a root file that is not text", [](const fs::path& r) { writeFile(r / "in" / "stray.png", "x"); }},
        {"text that reads as XML", [](const fs::path& r) { writeFile(r / "in" / "X_optionData.txt", "  <a/>"); }},
        {"text with a zero byte",
         [](const fs::path& r) { writeFile(r / "in" / "X_optionData.txt", std::string("a\0b", 3)); }},
        {"a bundle named twice", [](const fs::path& r) { writeFile(r / "in" / "Canvas.txt", "a b"); }},
        {"the version key as a bundle",
         [](const fs::path& r) { fs::create_directories(r / "in" / "binaryFileVersion"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new tree for each case keeps one case's addition from causing the next one's refusal.
        TempTree tree;
        writeTree(tree.root / "in", sampleTree);
        c.make(tree.root);
        // An earlier output stands at the target path, so the checks can tell a failed pack that
        // leaves it alone from one that truncates, replaces or deletes it.
        writeFile(tree.root / "old.bin", "previous");
        EXPECT_NE(bundle::packBundles({tree.root / "in"}, tree.root / "old.bin", 1), "");
        EXPECT_EQ(readFile(tree.root / "old.bin"), "previous") << "a failed pack leaves the output alone";
        EXPECT_FALSE(fs::exists(tree.root / "old.bin.partial"));
    }

    TempTree tree;
    EXPECT_NE(bundle::packBundles({tree.root / "missing"}, tree.root / "out.bin", 1), "");
    writeTree(tree.root / "a", sampleTree);
    // This Canvas shares no entry name with the sample's, so the refusal is about the bundle name
    // alone and the two are not merged.
    writeTree(tree.root / "b", {{"Canvas", {{"x.png", "x"}}}});
    EXPECT_NE(bundle::packBundles({tree.root / "a", tree.root / "b"}, tree.root / "out.bin", 1), "")
        << "the same bundle in two roots";
}
} // namespace
