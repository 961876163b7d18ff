// Property sets with attached images: references, the XML form that carries them, and a set of
// every kind of value through both saved forms.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPropertySet.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/ImageRefs.h"
#include "tests/support/MaskComparison.h"
#include "tests/support/PropertySetPairs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Builds an image whose pixels depend on position and seed, so that shifted, swapped or lost
// pixels make a comparison fail. Channel values wrap at 256: with seed 4 the first channel at x =
// 16, y = 0 is 260, stored as 4. The returned handle holds the single reference, which is where
// the counts in the tests start.
ImageRef makeNumbered(int w, int h, int seed)
{
    ImageRef image(new SxImageRgbaBytes(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->setPixel(
                sxPackColour(uint8_t(x * 16 + y + seed), uint8_t(x + 100), uint8_t(y * 3 + seed), uint8_t(x * y)), x,
                y);
    return image;
}

// The mask counterpart, with one byte per pixel that also wraps at 256. With seed 8, x = 11 and y
// = 30 give 77 + 390 + 8 = 475, stored as 219. Rows are reached through getLinePointer, so nothing
// is assumed about how they lie in memory.
MaskRef makeNumberedMask(int w, int h, int seed)
{
    MaskRef mask(new SxImageAlphaByte(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask->getLinePointer(y)[x] = uint8_t(x * 7 + y * 13 + seed);
    return mask;
}

} // namespace

// Follows the reference counts through attaching, copying, assigning, removing and destroying.
// Each handle made here accounts for one reference, and anything above that belongs to a set.
TEST(PropertySetImages, SetsHoldOneReferencePerAttachedImage)
{
    auto image = makeNumbered(2, 2, 0);
    auto other = makeNumbered(2, 2, 1);
    auto mask = makeNumberedMask(3, 3, 0);
    {
        SxPropertySet set;
        set.addImage(image.get(), "photo");
        set.addImage(other.get(), "photo");
        set.addAlphaImage(mask.get(), "mask");
        // One reference for the local handle and one for the set.
        EXPECT_EQ(image->getReferenceCount(), 2);
        EXPECT_EQ(other->getReferenceCount(), 1) << "a repeated path attaches nothing and takes no reference";
        EXPECT_EQ(set.getNumImages(), 1);
        EXPECT_EQ(set.getImage("photo"), image.get());
        // Paths are matched with case.
        EXPECT_EQ(set.getImage("Photo"), nullptr);
        EXPECT_EQ(set.getAlphaImage("mask"), mask.get());

        {
            // A copied set shares the image objects instead of duplicating them, so the pointers
            // stay equal and each count rises by one.
            SxPropertySet copy(set);
            EXPECT_EQ(image->getReferenceCount(), 3);
            EXPECT_EQ(mask->getReferenceCount(), 3);
            EXPECT_EQ(copy.getImage("photo"), image.get());

            SxPropertySet assigned;
            assigned.addImage(other.get(), "x");
            // Assignment gives up what the target held, bringing other back to 1, and then shares
            // the source's images, bringing image to 4.
            assigned = copy;
            EXPECT_EQ(other->getReferenceCount(), 1);
            EXPECT_EQ(image->getReferenceCount(), 4);
            // Self-assignment has to leave the counts alone; giving up the old images before
            // taking the new ones could destroy them.
            assigned = assigned;
            EXPECT_EQ(image->getReferenceCount(), 4);
        }
        // Both inner sets are gone, so their two references have been returned.
        EXPECT_EQ(image->getReferenceCount(), 2);

        // This image was refused above for its repeated path, so removing it must change nothing,
        // its count included.
        set.removeImage(other.get());
        EXPECT_EQ(other->getReferenceCount(), 1);
        // Attached behind photo, so that removing photo then shifts this entry and shows whether
        // images and paths stay paired.
        set.addImage(other.get(), "second");
        set.removeImage(image.get());
        EXPECT_EQ(image->getReferenceCount(), 1);
        EXPECT_EQ(set.getImage("photo"), nullptr);
        EXPECT_EQ(set.getImage("second"), other.get()) << "later entries move up with their paths";
        set.removeAlphaImage(mask.get());
        EXPECT_EQ(set.getNumAlphaImages(), 0);
        EXPECT_EQ(mask->getReferenceCount(), 1);
    }
    // The set still held other as "second" when it went out of scope, so its destructor returned
    // that reference.
    EXPECT_EQ(other->getReferenceCount(), 1);
}

TEST(PropertySetImages, XmlCarriesAttachedImagesCompressed)
{
    auto image = makeNumbered(9, 4, 3);
    auto second = makeNumbered(1, 1, 5);
    auto mask = makeNumberedMask(5, 6, 2);
    SxPropertySet set;
    set.setString("a", "1");
    set.addImage(image.get(), "images/photo.png");
    // An empty path is a valid name for an image and must be found again after the restore.
    set.addImage(second.get(), "");
    set.addAlphaImage(mask.get(), "masks/brush");

    const auto xml = set.createXml();
    std::vector<juce::String> keys;
    for (auto* child : xml->getChildByName("dict")->getChildIterator())
        if (child->hasTagName("key"))
            keys.push_back(child->getAllSubText());
    // The set's own keys come first, then the image count with a data and path key for each image,
    // then the same for the masks. Images are numbered from zero in the order they were attached.
    EXPECT_EQ(keys, (std::vector<juce::String>{"a", "propertyImageCount", "propertyImage0_data", "propertyPath0",
                                               "propertyImage1_data", "propertyPath1", "propertyAlphaImageCount",
                                               "propertyAlphaImage0_data", "propertyAlphaPath0"}));
    // The bookkeeping keys appear in the XML but must not leak into the set that was saved, which
    // still has just "a".
    EXPECT_EQ(set.getAllProperties().size(), 1);
    EXPECT_EQ(image->getReferenceCount(), 2) << "the private copy gave its references back";

    SxPropertySet restored;
    restored.restoreFromXml(*xml);
    // Restoring consumes the data and path keys but leaves the two counts behind as ordinary
    // pairs.
    EXPECT_EQ(pairsOf(restored), (Pairs{{"a", "1"}, {"propertyImageCount", "2"}, {"propertyAlphaImageCount", "1"}}));
    ASSERT_EQ(restored.getNumImages(), 2);
    ASSERT_NE(restored.getImage("images/photo.png"), nullptr);
    EXPECT_TRUE(restored.getImage("images/photo.png")->equals(*image));
    // The restored image is a new object decoded from the XML, owned by the set alone, which is
    // why it is compared by content and not by address.
    EXPECT_EQ(restored.getImage("images/photo.png")->getReferenceCount(), 1);
    ASSERT_NE(restored.getImage(""), nullptr);
    EXPECT_TRUE(restored.getImage("")->equals(*second));
    ASSERT_NE(restored.getAlphaImage("masks/brush"), nullptr);
    EXPECT_TRUE(sameMask(*restored.getAlphaImage("masks/brush"), *mask));

    // Written again, the restored set gives the same images under the same keys.
    SxPropertySet again;
    // The restored set already carries the count pairs, so writing it again must not add them a
    // second time.
    again.restoreFromXml(*restored.createXml());
    EXPECT_EQ(pairsOf(again), pairsOf(restored));
    EXPECT_TRUE(again.getImage("images/photo.png")->equals(*image));
}

// Restoring replaces the string pairs but adds to the attached images, and an image already
// attached under a path wins over the incoming one.
TEST(PropertySetImages, RestoreKeepsAttachedImagesAndSkipsRepeatedPaths)
{
    auto kept = makeNumbered(2, 2, 0);
    auto incoming = makeNumbered(3, 3, 9);
    SxPropertySet source;
    source.addImage(incoming.get(), "photo");
    // The temporary handle dies at the end of this statement; the reference taken by the set keeps
    // the image alive.
    source.addImage(makeNumbered(1, 1, 1).get(), "fresh");
    const auto xml = source.createXml();

    SxPropertySet target;
    target.setString("old", "gone");
    target.addImage(kept.get(), "photo");
    target.restoreFromXml(*xml);
    EXPECT_FALSE(target.containsKey("old"));
    EXPECT_EQ(target.getImage("photo"), kept.get()) << "the path was attached already";
    // The kept photo and the incoming fresh one; the incoming photo was dropped.
    EXPECT_EQ(target.getNumImages(), 2);
    EXPECT_NE(target.getImage("fresh"), nullptr);
}

TEST(PropertySetImages, BadImageEntriesInXmlAttachNothing)
{
    struct Case
    {
        const char* what;
        const char* dict;
        int images;
        int alphaImages;
    };
    // The counts and sizes in these entries are false, so the reader may not rely on them. The
    // last two cases still attach an entry: one with undecodable data, the other announcing
    // 2000000000 bytes and supplying two characters.
    const Case cases[] = {
        {"count without data",
         "<key>propertyImageCount</key><string>3</string><key>propertyPath0</key><string>p</string>", 0, 0},
        {"huge count", "<key>propertyImageCount</key><string>2147483647</string>", 0, 0},
        {"negative count", "<key>propertyAlphaImageCount</key><string>-4</string>", 0, 0},
        {"damaged data",
         "<key>propertyImageCount</key><string>1</string><key>propertyImage0_data</key>"
         "<string>12.ABCDEFGHIJKLMNOP</string><key>propertyPath0</key><string>p</string>",
         1, 0},
        {"forged byte count",
         "<key>propertyAlphaImageCount</key><string>1</string><key>propertyAlphaImage0_data</key>"
         "<string>2000000000.AB</string>",
         0, 1},
    };
    for (const auto& c : cases)
    {
        const auto xml = juce::parseXML(juce::String("<plist><dict>") + c.dict + "</dict></plist>");
        ASSERT_NE(xml, nullptr) << c.what;
        SxPropertySet set;
        // Created after the parse, so that it measures the restore and not the building of the XML
        // tree.
        LargestAllocationProbe probe;
        set.restoreFromXml(*xml);
        // The limit is 8 MiB, far below what the huge count or the forged size would take if
        // memory were reserved on their word.
        EXPECT_LT(probe.largest(), size_t(8) << 20) << c.what;
        EXPECT_EQ(set.getNumImages(), c.images) << c.what;
        EXPECT_EQ(set.getNumAlphaImages(), c.alphaImages) << c.what;
        // The path key is removed even when no image could be attached for it, as in the first
        // case.
        EXPECT_FALSE(set.containsKey("propertyPath0")) << c.what;
        // Damaged data still gives an image entry, but an empty one.
        if (auto* image = set.getImage("p"))
        {
            EXPECT_EQ(image->data, nullptr) << c.what;
        }
    }
}

// One set with every kind of value goes through the pair stream and the XML form, and the same
// checks run on both results. The forms differ in one respect: the XML carries the images attached
// to the outer set, the pair stream does not.
TEST(PropertySetImages, EveryKindOfValueSurvivesBothSavedForms)
{
    auto photo = makeNumbered(33, 17, 4);
    auto mask = makeNumberedMask(12, 31, 8);

    SxPropertySet child;
    child.setString("layerName", "Chalk");
    child.setFloat("opacity", 0.75f);
    // Attached to the nested set, so it has to travel inside the text that the child is turned
    // into.
    child.addAlphaImage(mask.get(), "childMask");
    SxPropertySet grandChild;
    grandChild.setInt("depth", 2);
    child.setPropertySetValue("inner", grandChild);

    SxPropertySet set;
    // Holds a two-byte UTF-8 character together with the characters that XML must escape.
    set.setString("text", juce::CharPointer_UTF8("caf\xc3\xa9 <&> \"quoted\""));
    set.setString("empty", "");
    // Written as a subtraction because 2147483648 does not fit in an int, so the lowest value
    // cannot be spelled as a negated literal.
    set.setInt("int", -2147483647 - 1);
    set.setFloat("float", -1.0f / 3.0f);
    set.setBool("bool", true);
    set.setColour("colour", sxPackColour(1, 2, 3, 4));
    // Images are saved with the last argument both true and false, and checkValues loads each with
    // the argument it was saved with.
    photo->saveToPropertySet(set, "plainPhoto", true);
    mask->saveToPropertySet(set, "packedMask", false);
    photo->saveToPropertySet(set, "packedPhoto", false);
    set.setPropertySetValue("child", child);
    set.addImage(photo.get(), "photo");
    set.addAlphaImage(mask.get(), "mask");

    // An ASSERT inside this lambda leaves the lambda, not the test. The form name in each message
    // tells which of the two passes failed.
    const auto checkValues = [&](SxPropertySet& read, const char* form)
    {
        EXPECT_EQ(read.getValue("text"), set.getValue("text")) << form;
        // The fallback "missing" tells a stored empty text from an absent key.
        EXPECT_EQ(read.getValue("empty", "missing"), "") << form;
        EXPECT_EQ(read.getIntValue("int", 0), -2147483647 - 1) << form;
        // Floats are saved with six significant digits, so the expected value is the rounded one
        // and not -1/3 itself.
        EXPECT_FLOAT_EQ(read.getFloatValue("float", 0.0f), -0.333333f) << form;
        EXPECT_TRUE(read.getBoolValue("bool", false)) << form;
        EXPECT_EQ(read.getColour("colour", 0), sxPackColour(1, 2, 3, 4)) << form;

        ImageRef plainPhoto(SxImageRgbaBytes::loadFromPropertySet(read, "plainPhoto", true));
        ImageRef packedPhoto(SxImageRgbaBytes::loadFromPropertySet(read, "packedPhoto", false));
        MaskRef packedMask(SxImageAlphaByte::loadFromPropertySet(read, "packedMask", false));
        ASSERT_NE(packedPhoto, nullptr) << form;
        ASSERT_NE(packedMask, nullptr) << form;
        EXPECT_TRUE(plainPhoto->equals(*photo)) << form;
        EXPECT_TRUE(packedPhoto->equals(*photo)) << form;
        EXPECT_TRUE(sameMask(*packedMask, *mask)) << form;

        auto readChild = read.getPropertySetValue("child");
        EXPECT_EQ(readChild.getValue("layerName"), "Chalk") << form;
        EXPECT_FLOAT_EQ(readChild.getFloatValue("opacity", 0.0f), 0.75f) << form;
        // This holds for the pair stream too: the child became text, mask included, when it was
        // stored in the set, so the stream sees an ordinary value.
        ASSERT_NE(readChild.getAlphaImage("childMask"), nullptr) << form;
        EXPECT_TRUE(sameMask(*readChild.getAlphaImage("childMask"), *mask)) << form;
        EXPECT_EQ(readChild.getPropertySetValue("inner").getIntValue("depth", 0), 2) << form;
    };

    // Pair stream: the pairs, nested values included, byte for byte; attached images stay behind.
    juce::MemoryOutputStream stream;
    set.writeToStream(stream);
    SxPropertySet fromStream;
    // The last argument tells the stream not to copy the data, so the output stream must stay
    // alive while this one reads.
    juce::MemoryInputStream in(stream.getData(), stream.getDataSize(), false);
    fromStream.readFromStream(in);
    EXPECT_EQ(pairsOf(fromStream), pairsOf(set));
    EXPECT_EQ(fromStream.getNumImages(), 0);
    checkValues(fromStream, "pair stream");

    // XML form, through its one-line text: pairs and attached images.
    SxPropertySet holder;
    // Storing the set as a value writes its XML text, and getPropertySetValue parses that text
    // into a new set.
    holder.setPropertySetValue("set", set);
    auto fromXml = holder.getPropertySetValue("set");
    checkValues(fromXml, "xml");
    // The XML form appends the two image counts after the set's own pairs, so the expected list is
    // extended in that order.
    Pairs expectedPairs = pairsOf(set);
    expectedPairs.emplace_back("propertyImageCount", "1");
    expectedPairs.emplace_back("propertyAlphaImageCount", "1");
    EXPECT_EQ(pairsOf(fromXml), expectedPairs);
    ASSERT_NE(fromXml.getImage("photo"), nullptr);
    EXPECT_TRUE(fromXml.getImage("photo")->equals(*photo));
    ASSERT_NE(fromXml.getAlphaImage("mask"), nullptr);
    EXPECT_TRUE(sameMask(*fromXml.getAlphaImage("mask"), *mask));
}
