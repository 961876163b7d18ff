/*
 * Checks the two outside forms of a property set: an XML element, and a file that opens with a
 * four-byte tag. The XML tests build a set or parse hand-written text, restore from it, and
 * compare pairs or whole documents, so that order and escaping count as well as values. A set can
 * also be stored inside another as XML text under a key, and those tests follow it through one or
 * two levels of nesting. The file tests write plain and compressed files, then feed damaged bytes
 * to the reader, which is expected to hand back a set in each case.
 */
#include "foundation/SxPropertySet.h"
#include "tests/support/PropertySetPairs.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// Tag and text of every child of the "dict".
std::vector<std::pair<juce::String, juce::String>> dictChildren(const juce::XmlElement& plist)
{
    std::vector<std::pair<juce::String, juce::String>> children;
    const auto* dict = plist.getChildByName("dict");
    // Without a "dict" the result is an empty list, so a caller sees a failed comparison and not a
    // null dereference.
    if (dict == nullptr)
        return children;
    for (auto* child : dict->getChildIterator())
        children.emplace_back(child->getTagName(), child->getAllSubText());
    return children;
}

juce::String documentText(const juce::XmlElement& element)
{
    // One string takes in tags, order, text and escaping, so comparing two of them compares the
    // whole documents.
    return element.toString(juce::XmlElement::TextFormat().singleLine());
}

using test_support::TempFolder;

// A fatal assertion needs a function returning void, and it leaves only this helper: after a
// failed write the calling test carries on.
void writeBytes(const juce::File& file, const void* data, size_t size)
{
    ASSERT_TRUE(file.replaceWithData(data, size));
}
} // namespace

TEST(PropertySetXml, FormHoldsThePairsThenTheImageCounts)
{
    SxPropertySet empty;
    const auto emptyXml = empty.createXml();
    EXPECT_EQ(emptyXml->getTagName(), "plist");
    EXPECT_EQ(emptyXml->getNumChildElements(), 1);
    using Children = std::vector<std::pair<juce::String, juce::String>>;
    // The two image counts are written even for a set with no pairs, as key and string children
    // like the others. An empty set therefore gives four children, not none.
    EXPECT_EQ(
        dictChildren(*emptyXml),
        (Children{
            {"key", "propertyImageCount"}, {"string", "0"}, {"key", "propertyAlphaImageCount"}, {"string", "0"}}));

    SxPropertySet one;
    one.setString("a", "1");
    one.setString("blank", "");
    const auto xml = one.createXml();
    EXPECT_EQ(dictChildren(*xml), (Children{{"key", "a"},
                                            {"string", "1"},
                                            {"key", "blank"},
                                            {"string", ""},
                                            {"key", "propertyImageCount"},
                                            {"string", "0"},
                                            {"key", "propertyAlphaImageCount"},
                                            {"string", "0"}}));
    EXPECT_EQ(one.getAllProperties().size(), 2) << "creating the XML leaves the set unchanged";

    SxPropertySet restored;
    // Restoring has no special case for the image counts: they come back as ordinary pairs, so a
    // set written with two pairs returns with four.
    restored.restoreFromXml(*xml);
    EXPECT_EQ(pairsOf(restored),
              (Pairs{{"a", "1"}, {"blank", ""}, {"propertyImageCount", "0"}, {"propertyAlphaImageCount", "0"}}));
    // The restored set now holds the counts as pairs of its own. Writing it must not append them a
    // second time, which would give twelve children where the first document has eight.
    EXPECT_EQ(documentText(*restored.createXml()), documentText(*xml));
}

TEST(PropertySetXml, RestoreReadsChildrenByPosition)
{
    struct Case
    {
        const char* what;
        const char* xml;
        Pairs expected;
    };
    // Children are taken two at a time, key then value, whatever their tags. With the three
    // children a, 1, last, the third starts a pair that has no value, so "last" maps to an empty
    // string. The container is the first child element of the root, which is why "entries" is read
    // and the later "dict" is not.
    const std::vector<Case> cases = {
        {"odd child count",
         "<plist><dict><key>a</key><string>1</string><key>last</key></dict></plist>",
         {{"a", "1"}, {"last", ""}}},
        {"other tag names",
         "<plist><dict><k>a</k><integer>5</integer><x>b</x><y>6</y></dict></plist>",
         {{"a", "5"}, {"b", "6"}}},
        {"first child of any name",
         "<root><entries><key>a</key><string>1</string></entries><dict/></root>",
         {{"a", "1"}}},
        {"nested text counts",
         "<plist><dict><key>a<b>c</b></key><string>1<i>2</i></string></dict></plist>",
         {{"ac", "12"}}},
        {"no child element", "<plist/>", {}},
        // The pair stream cannot hold an empty key: a set with one would lose it once saved.
        {"empty key dropped",
         "<plist><dict><key></key><string>x</string><key>b</key><string>2</string></dict></plist>",
         {{"b", "2"}}},
        {"repeated key keeps its first place",
         "<plist><dict><key>a</key><string>1</string><key>b</key><string>2</string>"
         "<key>a</key><string>3</string></dict></plist>",
         {{"a", "3"}, {"b", "2"}}},
    };
    for (const auto& c : cases)
    {
        const auto element = juce::parseXML(c.xml);
        ASSERT_NE(element, nullptr) << c.what;
        SxPropertySet set;
        // A pair set beforehand shows that restoring replaces the contents. This matters for the
        // case without a child element, where nothing is read and the old pair must still go.
        set.setString("old", "gone");
        set.restoreFromXml(*element);
        EXPECT_EQ(pairsOf(set), c.expected) << c.what;
        juce::MemoryOutputStream stream;
        set.writeToStream(stream);
        SxPropertySet reread;
        // The false means the stream reads the bytes in place without copying them, so the output
        // stream has to outlive this input.
        juce::MemoryInputStream input(stream.getData(), stream.getDataSize(), false);
        ASSERT_TRUE(reread.readFromStream(input)) << c.what;
        EXPECT_EQ(pairsOf(reread), c.expected) << c.what << ": through the pair stream";
    }
}

TEST(PropertySetXml, AnElementWithMorePairsThanAnyWriterMakesIsRefused)
{
    // The two counts sit on either side of the limit: exactly the maximum is accepted, one more is
    // refused.
    for (const int count : {SxPropertySet::maxStoredPairs, SxPropertySet::maxStoredPairs + 1})
    {
        juce::XmlElement plist("plist");
        auto* dict = plist.createNewChildElement("dict");
        // Built from the end: appending walks the whole list of children each time.
        for (int i = count - 1; i >= 0; --i)
        {
            // The value is prepended before its key so that the key ends up in front. With a count
            // of 3 the loop runs 2, 1, 0 and leaves the pairs in the order 0, 1, 2. The parent
            // element takes ownership of each new child.
            dict->prependChildElement(new juce::XmlElement("string"));
            auto* key = new juce::XmlElement("key");
            key->addTextElement(juce::String(i));
            dict->prependChildElement(key);
        }
        SxPropertySet set;
        set.setString("old", "gone");
        const bool read = set.restoreFromXml(plist);
        EXPECT_EQ(read, count <= SxPropertySet::maxStoredPairs) << count;
        // A refusal leaves no pairs at all: neither the first ones up to the limit nor the "old"
        // pair from before.
        EXPECT_EQ(set.getAllProperties().size(), read ? count : 0) << count;
        if (read)
        {
            EXPECT_EQ(set.getAllProperties().getAllKeys()[count - 1], juce::String(count - 1)) << "in stored order";
        }
    }
}

TEST(PropertySetXml, RestoreKeepsNestedSets)
{
    SxPropertySet child;
    child.setString("x", "1");
    SxPropertySet set;
    // A set added this way is kept apart from the string pairs. Restoring replaces the pairs, so
    // "old" goes, while the child stays reachable by its name and does not show up among the
    // pairs.
    set.addPropertySet(child, "child");
    set.setString("old", "gone");
    set.restoreFromXml(*juce::parseXML("<plist><dict><key>a</key><string>1</string></dict></plist>"));
    EXPECT_EQ(pairsOf(set), (Pairs{{"a", "1"}}));
    EXPECT_EQ(set.getPropertySet("child").getValue("x"), "1");
}

TEST(PropertySetXml, NestedValueIsOneLineWithTheDeclaration)
{
    SxPropertySet child;
    child.setString("layerName", "Chalk");
    SxPropertySet parent;
    // Unlike an added set, this one becomes an ordinary string value: the child's XML document as
    // text.
    parent.setPropertySetValue("effect", child);

    const auto text = parent.getValue("effect");
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <plist><dict><key>layerName</key>"
                                "<string>Chalk</string>"))
        << text;
    EXPECT_TRUE(text.endsWith("</dict></plist>")) << text;
    EXPECT_FALSE(text.containsAnyOf("\r\n"));

    const auto element = parent.getXmlValue("effect");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->getTagName(), "plist");

    SxPropertySet direct;
    // The temporary that owns the element lives until the end of the full statement, so the raw
    // pointer stays valid during the call. Storing the element directly must give the same text as
    // storing the set.
    direct.setValue("effect", child.createXml().get());
    EXPECT_EQ(direct.getValue("effect"), text);
    // The cast selects the XML overload for a null pointer. The key is still created, with an
    // empty value, so the lookup below does not fall back to "missing".
    direct.setValue("none", (const juce::XmlElement*)nullptr);
    EXPECT_TRUE(direct.containsKey("none"));
    EXPECT_EQ(direct.getValue("none", "missing"), "");
}

TEST(PropertySetXml, HandBuiltNestedValueReadsAndWritesBackIdentically)
{
    // The exact spelling matters here, since the last check compares whole strings: named entities
    // for markup characters and quotes, a numeric one for the accented letter, a self-closed
    // element for the blank value, and the image counts at the end.
    const juce::String fixture = juce::CharPointer_UTF8(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <plist><dict><key>layerName</key><string>Chalk &amp; "
        "Charcoal</string><key>opacity</key><string>0.75</string><key>note</key><string>a &lt;b&gt; "
        "&quot;c&quot; &#233;</string><key>blank</key><string/><key>propertyImageCount</key><string>0</string>"
        "<key>propertyAlphaImageCount</key><string>0</string></dict></plist>");

    SxPropertySet holder;
    holder.setString("effect", fixture);
    auto nested = holder.getPropertySetValue("effect");
    EXPECT_EQ(nested.getValue("layerName"), "Chalk & Charcoal");
    EXPECT_FLOAT_EQ(nested.getFloatValue("opacity", 0.0f), 0.75f);
    EXPECT_EQ(nested.getValue("note"), juce::String(juce::CharPointer_UTF8("a <b> \"c\" \xc3\xa9")));
    EXPECT_EQ(nested.getValue("blank", "missing"), "");

    SxPropertySet rewritten;
    rewritten.setPropertySetValue("effect", nested);
    // Equality also shows that the counts read from the fixture are written once, in the same
    // place, and not added again.
    EXPECT_EQ(rewritten.getValue("effect"), fixture);
}

TEST(PropertySetXml, UnreadableNestedValueGivesAnEmptySet)
{
    SxPropertySet holder;
    holder.setString("broken", "<plist><dict><key>a</key>");
    holder.setString("empty", "");
    // Three ways to have no usable document: text cut off before its closing tags, a blank value,
    // and a key that was never set. The XML getter reports each as null, while the set getter
    // turns it into an empty set.
    for (auto* key : {"broken", "empty", "absent"})
    {
        EXPECT_EQ(holder.getXmlValue(key), nullptr) << key;
        EXPECT_EQ(holder.getPropertySetValue(key).getAllProperties().size(), 0) << key;
    }
}

TEST(PropertySetXml, SpecialCharactersSurviveTheNestedText)
{
    SxPropertySet inner;
    const juce::String awkward = juce::CharPointer_UTF8("<&>\"' tab\tline\nend \xe2\x82\xac \x01");
    inner.setString("awkward", awkward);
    inner.setString(" padded key ", " padded value ");

    SxPropertySet middle;
    // Each level escapes the text of the one below. A "<" in the inner value is "&lt;" in the
    // inner document and "&amp;lt;" once that document is itself a value in the middle one, so
    // reading has to undo exactly one layer per call.
    middle.setPropertySetValue("inner", inner);
    SxPropertySet outer;
    outer.setPropertySetValue("middle", middle);

    auto readMiddle = outer.getPropertySetValue("middle");
    auto readInner = readMiddle.getPropertySetValue("inner");
    EXPECT_EQ(readInner.getValue("awkward"), awkward);
    EXPECT_EQ(readInner.getValue(" padded key "), " padded value ");
}

//==============================================================================
TEST(PropFile, PlainAndCompressedFilesRoundTrip)
{
    TempFolder temp;
    SxPropertySet set;
    set.setString("name", "value");
    set.setInt("count", 3);
    // 150,000 characters of a repeating pattern: far above the 10,000-byte bound when stored
    // plainly, far below it when compressed.
    set.setString("long", juce::String::repeatedString("abc", 50000));

    for (bool compress : {false, true})
    {
        const auto file = temp.file(compress ? "set.cprp" : "set.prop");
        file.replaceWithText("previous contents");
        set.writePropFile(file, compress);

        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        ASSERT_GE(bytes.getSize(), 4u);
        EXPECT_EQ(juce::String((const char*)bytes.getData(), 4), compress ? "CPRP" : "PROP");
        if (compress)
        {
            EXPECT_LT(bytes.getSize(), 10000u);
        }

        // The reader is not told which form was written; the tag at the front of the file has to
        // decide.
        const auto read = SxPropertySet::readPropFile(file);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(pairsOf(*read), pairsOf(set)) << compress;
        // The file from the plain pass is still in the folder during the compressed pass, hence
        // one file, then two.
        EXPECT_EQ(temp.file("").getNumberOfChildFiles(juce::File::findFiles), compress ? 2 : 1)
            << "no temporary file is left behind";
    }
}

TEST(PropFile, BadFilesGiveEmptyOrPartialSets)
{
    TempFolder temp;

    // The compressor writes its remaining bytes when it is destroyed, so the inner scope must
    // close before the buffer is used.
    juce::MemoryOutputStream emptyStream;
    {
        juce::GZIPCompressorOutputStream zip(emptyStream, 9);
        zip.writeInt(0);
    }

    juce::MemoryOutputStream cutCompressed;
    {
        juce::MemoryOutputStream full;
        {
            juce::GZIPCompressorOutputStream zip(full, 9);
            SxPropertySet set;
            set.setString("a", "1");
            // Random letters compress poorly, so half of the compressed bytes still reach well
            // into the value of "b". The pair before it and the key "b" are then readable, which
            // is why two pairs are expected from the cut file. The fixed seed keeps the cut at the
            // same place on each run.
            juce::Random random(42);
            std::string noise(30000, ' ');
            for (auto& c : noise)
                c = (char)('a' + random.nextInt(26));
            set.setString("b", juce::String(noise));
            set.writeToStream(zip);
        }
        cutCompressed.write(full.getData(), full.getDataSize() / 2);
    }

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        int expectedPairs;
    };
    const auto tagged = [](const char* tag, const void* body, size_t size)
    {
        juce::MemoryBlock block(tag, 4);
        block.append(body, size);
        return block;
    };
    const uint8_t garbage[] = {0x78, 0xda, 0xff, 0xfe, 0x01, 0x02, 0x03};
    const uint8_t onePair[] = {1, 0, 0, 0, 'a', 0, '1', 0};
    const std::vector<Case> cases = {
        {"only the PROP tag", juce::MemoryBlock("PROP", 4), 0},
        {"CPRP with an empty pair stream", tagged("CPRP", emptyStream.getData(), emptyStream.getDataSize()), 0},
        {"two bytes", juce::MemoryBlock("PR", 2), 0},
        {"empty file", juce::MemoryBlock(), 0},
        {"unknown tag read as plain", tagged("XXXX", onePair, sizeof(onePair)), 1},
        {"CPRP with damaged zlib", tagged("CPRP", garbage, sizeof(garbage)), 0},
        {"CPRP cut in half", tagged("CPRP", cutCompressed.getData(), cutCompressed.getDataSize()), 2},
    };
    for (const auto& c : cases)
    {
        const auto file = temp.file("bad.prop");
        writeBytes(file, c.bytes.getData(), c.bytes.getSize());
        const auto read = SxPropertySet::readPropFile(file);
        // Damage is never reported as a null pointer; it shows only in the number of pairs. The
        // missing file below follows the same rule.
        ASSERT_NE(read, nullptr) << c.what;
        EXPECT_EQ(read->getAllProperties().size(), c.expectedPairs) << c.what;
    }

    const auto missing = SxPropertySet::readPropFile(temp.file("missing.prop"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getAllProperties().size(), 0);
}

TEST(PropFile, UnwritableTargetStaysAsItWas)
{
    TempFolder temp;
    SxPropertySet set;
    set.setString("a", "1");
    // The parent folder is never created, so the write cannot succeed. It returns no result to
    // check, and the test looks for the target instead.
    const auto target = temp.file("no such folder").getChildFile("set.prop");
    set.writePropFile(target, false);
    EXPECT_FALSE(target.exists());
}
