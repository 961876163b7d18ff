/*
 * Checks how SxPropertySet turns values into text and back, and how it writes and reads its pair
 * stream: a 32-bit count, low byte first, followed by zero-terminated key and value texts. The
 * value tests work through setters and getters. The stream tests assemble bytes by hand or take
 * them from a written set, read them into another set and compare pairs or bytes. Damaged input
 * ends a read but leaves the pairs completed before it. The tests share no state, so they can run
 * in any order.
 */
#include "foundation/SxNumberText.h"
#include "foundation/SxPropertySet.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/PropertySetPairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Appends the low byte first. The cast to unsigned comes before the shift so that negative counts
// give their two's complement bytes: -3 becomes fd ff ff ff.
void appendInt32(Bytes& bytes, int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back((uint8_t)((uint32_t)value >> shift));
}

// Passing false for terminated leaves out the closing zero, which imitates a stream cut off inside
// a text.
void appendText(Bytes& bytes, const std::string& text, bool terminated = true)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    if (terminated)
        bytes.push_back(0);
}

// The bytes are copied into the result because the output stream owns its buffer and is gone on
// return.
Bytes streamBytesOf(const SxPropertySet& set)
{
    juce::MemoryOutputStream out;
    set.writeToStream(out);
    auto* data = static_cast<const uint8_t*>(out.getData());
    return Bytes(data, data + out.getDataSize());
}

// Drops the result of the read, so callers judge by the pairs alone; tests that need the error
// text call readFromStream themselves. Pairs already in the set stay there.
void readInto(SxPropertySet& set, const Bytes& bytes)
{
    juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
    set.readFromStream(in);
}
} // namespace

TEST(PropertySetValues, SettersStoreTheSavedTexts)
{
    struct Case
    {
        const char* what;
        std::function<void(SxPropertySet&)> set;
        const char* expected;
    };
    // Floats are written with at most six significant digits and no trailing zeros. The pairs
    // around 1000000 and 0.0001 mark where the exponent form begins: 100000 is written out but
    // 1000000 becomes 1e+06, and 0.0001 is written out but 0.00001 becomes 1e-05.
    const std::vector<Case> cases = {
        {"float 0.5", [](SxPropertySet& s) { s.setFloat("k", 0.5f); }, "0.5"},
        {"float 1", [](SxPropertySet& s) { s.setFloat("k", 1.0f); }, "1"},
        {"float 0.25", [](SxPropertySet& s) { s.setFloat("k", 0.25f); }, "0.25"},
        {"float 100000", [](SxPropertySet& s) { s.setFloat("k", 100000.0f); }, "100000"},
        {"float 1000000", [](SxPropertySet& s) { s.setFloat("k", 1000000.0f); }, "1e+06"},
        {"float 1234567", [](SxPropertySet& s) { s.setFloat("k", 1234567.0f); }, "1.23457e+06"},
        {"float -1/3", [](SxPropertySet& s) { s.setFloat("k", -1.0f / 3.0f); }, "-0.333333"},
        {"float nearest 0.1", [](SxPropertySet& s) { s.setFloat("k", 0.1f); }, "0.1"},
        {"float 0.0001", [](SxPropertySet& s) { s.setFloat("k", 0.0001f); }, "0.0001"},
        {"float 0.00001", [](SxPropertySet& s) { s.setFloat("k", 0.00001f); }, "1e-05"},
        {"int -1", [](SxPropertySet& s) { s.setInt("k", -1); }, "-1"},
        {"int -12", [](SxPropertySet& s) { s.setInt("k", -12); }, "-12"},
        {"bool true", [](SxPropertySet& s) { s.setBool("k", true); }, "1"},
        {"bool false", [](SxPropertySet& s) { s.setBool("k", false); }, "0"},
        {"string", [](SxPropertySet& s) { s.setString("k", "Chalk"); }, "Chalk"},
    };
    for (const auto& c : cases)
    {
        SxPropertySet set;
        c.set(set);
        EXPECT_EQ(set.getValue("k", "missing"), juce::String(c.expected)) << c.what;
    }
}

TEST(PropertySetValues, GettersReadTextsAndFallBackToDefaults)
{
    SxPropertySet set;
    // Leading spaces are skipped and reading stops at the first character that is not a digit,
    // which gives -42.
    set.setString("n", "  -42abc");
    set.setString("f", "2.5");
    set.setString("b", "7");
    set.setString("zero", "0");

    EXPECT_EQ(set.getIntValue("n", 9), -42);
    EXPECT_FLOAT_EQ(set.getFloatValue("f", 9.0f), 2.5f);
    // The defaults passed for the bools are the opposite of the expected results, so a fallback
    // would be noticed. Any nonzero number such as 7 counts as true.
    EXPECT_TRUE(set.getBoolValue("b", false));
    EXPECT_FALSE(set.getBoolValue("zero", true));

    EXPECT_EQ(set.getIntValue("absent", 9), 9);
    EXPECT_FLOAT_EQ(set.getFloatValue("absent", 1.5f), 1.5f);
    EXPECT_TRUE(set.getBoolValue("absent", true));
    EXPECT_EQ(set.getValue("Size", "none"), "none") << "keys are case-sensitive";

    set.setString("Size", "1");
    set.setString("size", "2");
    // Four keys from the start plus Size and size, which are separate keys.
    EXPECT_EQ(set.getAllProperties().size(), 6);
    EXPECT_EQ(set.getValue("Size"), "1");
    EXPECT_EQ(set.getValue("size"), "2");
}

TEST(PropertySetValues, ValuesRoundedToSavedDigitsReadBackUnchanged)
{
    // Random settings settle on these values so a saved layer redraws what it drew.
    juce::Random random(7);
    for (int i = 0; i < 2000; ++i)
    {
        // The factor lies between -0.3 and 0.7 and the exponent between -6 and 6, since the end of
        // the range is excluded. This covers both signs and both the plain and the exponent text
        // forms.
        const float value = (random.nextFloat() - 0.3f) * std::pow(10.0f, float(random.nextInt({-6, 7})));
        const float settled = roundToSavedDigits(value);
        SxPropertySet set;
        set.setFloat("k", settled);
        // Compared exactly: a settled value must come back as the very same float after being
        // printed and parsed.
        EXPECT_EQ(set.getFloatValue("k", -1.0f), settled) << value;
        // Rounding to six significant digits moves a value by at most 5 parts in a million, so a
        // relative tolerance of 1e-5 leaves room for float error.
        EXPECT_NEAR(settled, value, std::abs(value) * 1e-5f) << value;
    }
    EXPECT_EQ(roundToSavedDigits(0.25f), 0.25f);
    // Seven digits do not fit: the saved text is 1.23457e+06, which reads as 1234570.
    EXPECT_EQ(roundToSavedDigits(1234567.0f), 1234570.0f);
}

TEST(PropertySetValues, ColourIsFourIntsUnderSuffixedKeys)
{
    SxPropertySet set;
    const uint32_t colour = 0x30201080u; // bytes A 0x80, R 0x10, G 0x20, B 0x30
    set.setColour("ink", colour);
    EXPECT_EQ(pairsOf(set), (Pairs{{"ink.r", "16"}, {"ink.g", "32"}, {"ink.b", "48"}, {"ink.a", "128"}}));
    EXPECT_EQ(set.getColour("ink", 0), colour);

    // A missing channel takes its own byte from the default colour, here ff for green. Blue
    // becomes 300 - 256 = 44, or 2c, while red and alpha keep their stored 10 and 80.
    set.removeValue("ink.g");
    set.setInt("ink.b", 300); // cut to its low 8 bits
    EXPECT_EQ(set.getColour("ink", 0x00ff0000u), 0x2cff1080u);
}

TEST(PropertySetValues, NestedSetsAreDeepCopiesAndNamesAreUnique)
{
    SxPropertySet child;
    child.setString("layerName", "Chalk");

    SxPropertySet parent;
    parent.addPropertySet(child, "first");
    // Changed after the add to show that the parent took a copy and does not refer to the child.
    child.setString("layerName", "changed after adding");

    SxPropertySet other;
    other.setString("layerName", "Pencil");
    // The name is taken already, so the first set stays and this one is ignored.
    parent.addPropertySet(other, "first");

    EXPECT_EQ(parent.getPropertySet("first").getValue("layerName"), "Chalk");
    EXPECT_EQ(parent.getPropertySet("missing").getAllProperties().size(), 0);

    SxPropertySet copy(parent);
    // Replacing the parent must not reach the copy, which holds nested sets of its own.
    parent = SxPropertySet();
    EXPECT_EQ(copy.getPropertySet("first").getValue("layerName"), "Chalk");
    EXPECT_EQ(parent.getPropertySet("first").getAllProperties().size(), 0);
}

//==============================================================================
TEST(PropertyPairStream, WritesTheDocumentedBytes)
{
    SxPropertySet empty;
    EXPECT_EQ(streamBytesOf(empty), (Bytes{0, 0, 0, 0}));

    SxPropertySet one;
    one.setString("a", "1");
    // The count 1 in four bytes, then "a" and "1", each closed by a zero.
    EXPECT_EQ(streamBytesOf(one), (Bytes{1, 0, 0, 0, 0x61, 0, 0x31, 0}));

    size_t length = 0;
    // The byte-array form has to match the stream form exactly, with its size returned through
    // length.
    const auto bytes = one.createPairStreamBytes(length);
    EXPECT_EQ(Bytes(bytes.get(), bytes.get() + length), streamBytesOf(one));
}

// Besides the pairs, this pins the bytes: order is kept, an empty value is a lone zero, and
// characters special to XML are stored without escaping.
TEST(PropertyPairStream, HandBuiltStreamReadsAndWritesBackIdentically)
{
    // Three pairs: a UTF-8 key and value, an empty value, a value holding XML-special characters.
    Bytes fixture;
    appendInt32(fixture, 3);
    appendText(fixture, "na\xc3\xafve");
    appendText(fixture, "caf\xc3\xa9 \xe2\x82\xac");
    appendText(fixture, "empty");
    appendText(fixture, "");
    appendText(fixture, "layer");
    appendText(fixture, "<plist a=\"1\"> & more");

    SxPropertySet set;
    readInto(set, fixture);
    EXPECT_EQ(pairsOf(set),
              (Pairs{{juce::CharPointer_UTF8("na\xc3\xafve"), juce::CharPointer_UTF8("caf\xc3\xa9 \xe2\x82\xac")},
                     {"empty", ""},
                     {"layer", "<plist a=\"1\"> & more"}}));
    EXPECT_EQ(streamBytesOf(set), fixture);
}

// Expectations cover the pairs that remain, not whether the read reported success. The count is an
// upper limit on the pairs read, and the end of the data can stop the read earlier.
TEST(PropertyPairStream, DamagedAndUnusualStreamsReadWhatTheyHold)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        Pairs expected;
    };

    Bytes countTooLarge;
    appendInt32(countTooLarge, 5);
    for (auto* text : {"a", "1", "b", "2"})
        appendText(countTooLarge, text);

    // The pair after the count must be ignored here, and likewise for the negative count below.
    Bytes zeroCount;
    appendInt32(zeroCount, 0);
    appendText(zeroCount, "a");
    appendText(zeroCount, "1");

    Bytes negativeCount;
    appendInt32(negativeCount, -3);
    appendText(negativeCount, "a");
    appendText(negativeCount, "1");

    // Far above maxStoredPairs, yet the pair is still read: the bound applies to pairs actually
    // met, not to the announced count.
    Bytes hugeCount;
    appendInt32(hugeCount, 0x7fffffff);
    appendText(hugeCount, "a");
    appendText(hugeCount, "1");

    // The value of the nameless pair has to be consumed along with it, otherwise "dropped" would
    // be taken for the next key.
    Bytes emptyKey;
    appendInt32(emptyKey, 2);
    for (auto* text : {"", "dropped", "b", "2"})
        appendText(emptyKey, text);

    // The third pair overwrites the value of "a" without moving it behind "b".
    Bytes repeatedKey;
    appendInt32(repeatedKey, 3);
    for (auto* text : {"a", "1", "b", "2", "a", "3"})
        appendText(repeatedKey, text);

    // The end of the data closes the key, which is then stored with an empty value.
    Bytes cutInKey;
    appendInt32(cutInKey, 2);
    appendText(cutInKey, "a");
    appendText(cutInKey, "1");
    appendText(cutInKey, "trunc", false);

    // The part of the value that arrived is kept.
    Bytes cutInValue;
    appendInt32(cutInValue, 1);
    appendText(cutInValue, "a");
    appendText(cutInValue, "partial", false);

    const std::vector<Case> cases = {
        {"no bytes", {}, {}},
        {"count cut short", {1, 0}, {}},
        {"count larger than the pairs", countTooLarge, {{"a", "1"}, {"b", "2"}}},
        {"zero count", zeroCount, {}},
        {"negative count", negativeCount, {}},
        {"huge count", hugeCount, {{"a", "1"}}},
        {"empty key skipped", emptyKey, {{"b", "2"}}},
        {"later value wins in first place", repeatedKey, {{"a", "3"}, {"b", "2"}}},
        {"cut inside a key", cutInKey, {{"a", "1"}, {"trunc", ""}}},
        {"cut inside a value", cutInValue, {{"a", "partial"}}},
    };
    for (const auto& c : cases)
    {
        SxPropertySet set;
        readInto(set, c.bytes);
        EXPECT_EQ(pairsOf(set), c.expected) << c.what;
    }
}

TEST(PropertyPairStream, TextThatIsNotUtf8StopsTheReadCleanly)
{
    // Each text is a value after the good pair "a" = "1": the read keeps that pair and fails.
    const std::vector<std::pair<const char*, std::string>> badTexts = {
        {"sequence cut by the end", "x\xe2\x82"},    {"stray continuation byte", "\x80"},
        {"lead byte without continuation", "\xc3("}, {"overlong zero", "\xc0\x80"},
        {"overlong slash", "\xe0\x80\xaf"},          {"surrogate", "\xed\xa0\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80"},       {"invalid lead byte", "\xff"},
    };
    for (const auto& [what, text] : badTexts)
    {
        // Keys and values are both tried, since a check on one alone would let bad text in through
        // the other.
        for (const bool asKey : {false, true})
        {
            Bytes bytes;
            appendInt32(bytes, 3);
            appendText(bytes, "a");
            appendText(bytes, "1");
            appendText(bytes, asKey ? text : "b");
            appendText(bytes, asKey ? std::string("2") : text);
            // A good pair behind the bad one; it must not appear in the result, because the read
            // stops and does not skip ahead.
            appendText(bytes, "c");
            appendText(bytes, "3");
            test_support::keepAsFuzzSeed("property_stream", std::string(what) + (asKey ? " in a key" : " in a value"),
                                         bytes.data(), bytes.size());

            SxPropertySet set;
            juce::MemoryInputStream input(bytes.data(), bytes.size(), false);
            juce::String error;
            EXPECT_FALSE(set.readFromStream(input, error)) << what;
            EXPECT_EQ(error, "a key or value is not UTF-8 text") << what;
            // The pair with the bad text is dropped whole, even when its other half was valid.
            EXPECT_EQ(pairsOf(set), (Pairs{{"a", "1"}})) << what << (asKey ? " in a key" : " in a value");
        }
    }

    // Valid text of every length round-trips to the same bytes, including a long text that spans
    // the reader's blocks.
    SxPropertySet set;
    set.setString("\xc3\xa9t\xc3\xa9", juce::CharPointer_UTF8("\xe2\x82\xac \xf0\x9f\x96\x8c \xef\xbf\xbd"));
    // Three bytes repeated 100000 times make 300000 bytes, more than one read block of 231072.
    set.setString("long", juce::String::repeatedString(juce::CharPointer_UTF8("\xe2\x82\xac"), 100000));
    const Bytes written = streamBytesOf(set);
    SxPropertySet read;
    juce::MemoryInputStream input(written.data(), written.size(), false);
    EXPECT_TRUE(read.readFromStream(input));
    EXPECT_EQ(streamBytesOf(read), written);
}

// Unlike restoreFromXml, reading a stream merges: an existing key gets the new value in its old
// place, untouched keys stay, and new keys go to the end.
TEST(PropertyPairStream, ReadingAddsToThePairsAlreadyPresent)
{
    SxPropertySet set;
    set.setString("a", "2");
    set.setString("b", "3");
    Bytes bytes;
    appendInt32(bytes, 2);
    for (auto* text : {"a", "1", "c", "4"})
        appendText(bytes, text);
    readInto(set, bytes);
    EXPECT_EQ(pairsOf(set), (Pairs{{"a", "1"}, {"b", "3"}, {"c", "4"}}));
}

TEST(PropertyPairStream, AStreamWithMorePairsThanAnyWriterMakesStopsThere)
{
    // Repeated pairs count too: each costs a read however few keys they leave.
    const auto streamOf = [](int count)
    {
        Bytes bytes;
        appendInt32(bytes, count);
        for (int i = 0; i < count; ++i)
            for (auto* text : {"k", "v"})
                appendText(bytes, text);
        return bytes;
    };
    // The bound is inclusive: exactly maxStoredPairs pairs must be read without error, and one
    // more must fail.
    for (const int count : {SxPropertySet::maxStoredPairs, SxPropertySet::maxStoredPairs + 1})
    {
        const Bytes bytes = streamOf(count);
        juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
        SxPropertySet set;
        juce::String error;
        const bool read = set.readFromStream(in, error);
        EXPECT_EQ(read, count <= SxPropertySet::maxStoredPairs) << count;
        // The error text stays empty on success. The number in the message is spelled out, so
        // changing the constant means changing this text too.
        EXPECT_EQ(error, read ? juce::String() : juce::String("the file holds more than 65536 pairs")) << count;
        EXPECT_EQ(pairsOf(set), (Pairs{{"k", "v"}})) << "the pairs before the bound stay";
    }
}

TEST(PropertyPairStream, ValuesLongerThanTheReadBlockArriveWhole)
{
    // Values crossing the reader's block boundaries, one with a multi-byte character on the seam.
    std::string big(600000, 'x');
    // Marks the long text with changing letters, for example p at 977, so that a lost, repeated or
    // misplaced block alters the text instead of vanishing among equal characters.
    for (size_t i = 0; i < big.size(); i += 977)
        big[i] = (char)('a' + i % 26);
    // The seam value starts at byte 9 (count, "seam", zero); its euro sign straddles byte 231072.
    std::string seam(231072 - 9 - 1, 'y');
    // The 231062 letters fill bytes 9 to 231070. The first byte of the euro sign is then the last
    // of the first block, and its other two bytes open the next.
    seam += "\xe2\x82\xac tail";

    SxPropertySet set;
    set.setString("seam", juce::String::fromUTF8(seam.data(), (int)seam.size()));
    // At 600000 bytes this value runs over more than two blocks.
    set.setString("big", juce::String::fromUTF8(big.data(), (int)big.size()));
    // A short pair at the end shows that the reader finds its place again after the long values.
    set.setString("after", "ok");

    const auto bytes = streamBytesOf(set);
    SxPropertySet read;
    readInto(read, bytes);
    EXPECT_EQ(pairsOf(read), pairsOf(set));
}

TEST(PropertyPairStream, ATextLongerThanTheBoundStopsTheReadBeforeItIsGathered)
{
    // What a compressed file that unpacks without end looks like to the reader: a count, a key, and
    // a value that never ends.
    class EndlessValue : public juce::InputStream
    {
    public:
        // An unknown length, so the reader cannot refuse the stream by its size and has to count
        // what it gathers.
        juce::int64 getTotalLength() override { return -1; }
        bool isExhausted() override { return false; }
        juce::int64 getPosition() override { return position; }
        bool setPosition(juce::int64) override { return false; }
        // Fills the request with value bytes, then lays the six opening bytes over it where they
        // fall. Working from position keeps the content right for any request size: two reads of
        // four give the count first, then the key, its zero and two value bytes.
        int read(void* destination, int size) override
        {
            auto* bytes = static_cast<char*>(destination);
            std::memset(bytes, 'v', (size_t)size);
            const char start[] = {1, 0, 0, 0, 'k', 0};
            for (int i = 0; i < size && position + i < 6; ++i)
                bytes[i] = start[position + i];
            position += size;
            // Reports a full read each time, so the reader gets no sign of an end and must stop on
            // its own.
            return size;
        }
        juce::int64 position = 0;
    };
    EndlessValue endless;
    SxPropertySet set;
    juce::String error;
    EXPECT_FALSE(set.readFromStream(endless, error));
    EXPECT_EQ(error, "a key or value is longer than 256 MB");
    // The key was complete but its value was not, so no pair is stored.
    EXPECT_EQ(set.getAllProperties().size(), 0);
    // Stopped just past the bound: one read block beyond it at most.
    EXPECT_LE(endless.position, juce::int64(SxPropertySet::maxPairTextBytes) + 6 + 231072);
}
