/*
 * Keeps settings as text pairs on top of juce::PropertySet, together with shared images and named
 * child sets. Typed setters turn values into text, and typed getters look the text up and parse it
 * again. The pairs travel as a binary pair stream, which writePropFile puts behind a tag, or as a
 * plist XML tree, which also carries the images as text. Child sets are copied with the set but go
 * into neither form. Both readers add pairs through PairWriter, which works directly on the base
 * class's arrays. Attached images are counted by retain and release, and each image list is kept
 * in step with its list of paths.
 */
#include "foundation/SxPropertySet.h"

#include "foundation/SxCheckedInput.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxNumberText.h"
#include "foundation/SxXmlReader.h"
#include "platform/KeptFile.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace
{
// Large values (base-64 images, nested documents) arrive in few reads of the source stream.
constexpr int pairReadBlockSize = 231072;

// An index from 0 is appended to the image and path keys, so the third image has its path under
// propertyPath2 and its data under propertyImage2_data. createXml and restoreFromXml must agree on
// these names, or images in stored documents are no longer found.
const juce::String imageCountKey("propertyImageCount");
const juce::String imageKey("propertyImage");
const juce::String imagePathKey("propertyPath");
const juce::String alphaImageCountKey("propertyAlphaImageCount");
const juce::String alphaImageKey("propertyAlphaImage");
const juce::String alphaImagePathKey("propertyAlphaPath");

// The first letter goes into the lowest byte. As writeInt stores the lowest byte first, the file
// begins with the letters in reading order. The step through uint8_t keeps a negative char from
// spreading its sign bits over the other letters.
constexpr uint32_t tagOf(const char (&text)[5])
{
    return (uint32_t)(uint8_t)text[0] | ((uint32_t)(uint8_t)text[1] << 8) | ((uint32_t)(uint8_t)text[2] << 16) |
           ((uint32_t)(uint8_t)text[3] << 24);
}
constexpr uint32_t plainPropTag = tagOf("PROP");
constexpr uint32_t compressedPropTag = tagOf("CPRP");

// Reads the zero-terminated texts of a pair stream through its own block buffer.
bool utf8Text(const char* bytes, size_t length, juce::String& text, juce::String& error)
{
    if (stringFromUtf8(bytes, length, text))
        return true;
    error = "a key or value is not UTF-8 text";
    return false;
}

// Reads ahead in whole blocks, so the source may stand well past the last text handed out and
// should not be read directly afterwards. The source is held by reference and must outlive the
// reader.
class PairStreamReader
{
public:
    explicit PairStreamReader(juce::InputStream& sourceToUse) : source(sourceToUse), block((size_t)pairReadBlockSize) {}

    // Not a pure query: with an empty buffer it reads the next block to find out.
    bool isExhausted() { return !fill(); }

    /** Little-endian int32; 0 when fewer than 4 bytes remain. */
    int32_t readInt32()
    {
        uint8_t bytes[4];
        for (auto& b : bytes)
        {
            if (!fill())
                return 0;
            b = (uint8_t)block[start++];
        }
        return (int32_t)((uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16) |
                         ((uint32_t)bytes[3] << 24));
    }

    /** The bytes up to the next zero byte or the end of the data, as UTF-8; the zero is consumed.
        Returns false, with the reason in error, when the bytes are not valid UTF-8 or are longer
        than maxPairTextBytes. */
    bool readText(juce::String& text, juce::String& error)
    {
        if (!fill())
        {
            text = {};
            return true;
        }

        // Common case: the whole text lies in the buffer and a zero byte follows it.
        if (auto* zero = (const char*)std::memchr(block + start, 0, end - start))
        {
            // start moves past the zero byte before the conversion, which is why the text is then
            // addressed backwards from start. A text found here is shorter than one block; only
            // the path below counts against the limit.
            const auto length = (size_t)(zero - (block + start));
            start += length + 1;
            return utf8Text(block + start - length - 1, length, text, error);
        }

        // Reached when the text runs over the end of the block or no zero byte follows it. If a
        // 5-byte text begins 2 bytes before the block's end, the first turn appends 2 bytes, fill
        // fetches the next block, and the second turn appends 3 and steps over the zero.
        std::string assembled;
        assembled.reserve((size_t)pairReadBlockSize);
        while (fill())
        {
            auto* zero = (const char*)std::memchr(block + start, 0, end - start);
            const auto length = zero != nullptr ? (size_t)(zero - (block + start)) : end - start;
            // Tested before appending, so data without a zero byte cannot make the string grow
            // past the limit.
            if (assembled.size() + length > SxPropertySet::maxPairTextBytes)
            {
                error =
                    "a key or value is longer than " + juce::String(int(SxPropertySet::maxPairTextBytes >> 20)) + " MB";
                return false;
            }
            assembled.append(block + start, length);
            start += length;
            if (zero != nullptr)
            {
                ++start;
                break;
            }
        }
        return utf8Text(assembled.data(), assembled.size(), text, error);
    }

private:
    bool fill()
    {
        // A new block is read only once the old one is used up, since reading overwrites it. After
        // the source has ended or failed once it is not asked again, and start stays equal to end.
        if (start < end)
            return true;
        if (sourceEnded)
            return false;
        const int got = source.read(block, pairReadBlockSize);
        if (got <= 0)
        {
            sourceEnded = true;
            return false;
        }
        start = 0;
        end = (size_t)got;
        return true;
    }

    juce::InputStream& source;
    juce::HeapBlock<char> block;
    size_t start = 0;
    size_t end = 0;
    bool sourceEnded = false;
};

// The element children of an element, skipping text nodes.
std::vector<const juce::XmlElement*> elementChildrenOf(const juce::XmlElement& parent)
{
    // restoreFromXml pairs keys with values by position, so a text node between two elements would
    // shift every later pair.
    std::vector<const juce::XmlElement*> children;
    for (auto* child : parent.getChildIterator())
        if (!child->isTextElement())
            children.push_back(child);
    return children;
}
} // namespace

//==============================================================================
SxPropertySet::SxPropertySet() : juce::PropertySet(false)
{
}

// The pairs and child sets are copied, but the images are shared: the copy points to the same
// objects and takes its own hold on each.
SxPropertySet::SxPropertySet(const SxPropertySet& other)
    : juce::PropertySet(other), childSets(other.childSets), childSetNames(other.childSetNames)
{
    shareAttachmentsOf(other);
}

SxPropertySet& SxPropertySet::operator=(const SxPropertySet& other)
{
    // Without this test the release below could destroy the very images that are about to be
    // shared.
    if (this == &other)
        return *this;

    // Safe to do first even if both sets hold the same images, because the other set's holds keep
    // them alive until they are retained again.
    releaseAttachments();
    shareAttachmentsOf(other);
    childSets = other.childSets;
    childSetNames = other.childSetNames;
    juce::PropertySet::operator=(other);
    return *this;
}

SxPropertySet::~SxPropertySet()
{
    releaseAttachments();
}

// Gives back one hold per list entry and empties images and paths together, so that equal indexes
// go on meaning the same attachment.
void SxPropertySet::releaseAttachments()
{
    for (auto* image : images)
        image->release();
    for (auto* image : alphaImages)
        image->release();
    images.clear();
    imagePaths.clear();
    alphaImages.clear();
    alphaImagePaths.clear();
}

void SxPropertySet::shareAttachmentsOf(const SxPropertySet& other)
{
    images = other.images;
    imagePaths = other.imagePaths;
    alphaImages = other.alphaImages;
    alphaImagePaths = other.alphaImagePaths;
    for (auto* image : images)
        image->retain();
    for (auto* image : alphaImages)
        image->retain();
}

//==============================================================================
void SxPropertySet::setValue(juce::StringRef key, const juce::XmlElement* xml)
{
    if (xml == nullptr)
    {
        // The key stays present with an empty text; it is not removed.
        juce::PropertySet::setValue(key, juce::var(juce::String()));
        return;
    }
    juce::XmlElement::TextFormat oneLine;
    // A null line break makes JUCE write the whole document on one line.
    oneLine.newLineChars = nullptr;
    oneLine.addDefaultHeader = true;
    oneLine.customEncoding = "UTF-8";
    juce::PropertySet::setValue(key, juce::var(xml->toString(oneLine)));
}

void SxPropertySet::setString(juce::StringRef key, const juce::String& text)
{
    juce::PropertySet::setValue(key, juce::var(text));
}

void SxPropertySet::setInt(juce::StringRef key, int value)
{
    juce::PropertySet::setValue(key, juce::var(juce::String(value)));
}

void SxPropertySet::setFloat(juce::StringRef key, float value)
{
    juce::PropertySet::setValue(key, juce::var(formatNumberG6((double)value)));
}

void SxPropertySet::setBool(juce::StringRef key, bool value)
{
    // Stored as a number because getBoolValue reads the text through getIntValue and takes
    // anything but 0 as true.
    juce::PropertySet::setValue(key, juce::var(juce::String(value ? "1" : "0")));
}

// Looks in this set's own pairs first and then in the fallback set. The result tells whether the
// key exists, so a key with an empty text counts as found and its text goes to the parser. The
// typed getters use their default directly only if neither set has the key.
bool SxPropertySet::findValueText(juce::StringRef key, juce::String& text) const
{
    const juce::ScopedLock lock(getLock());
    const auto& pairs = const_cast<SxPropertySet*>(this)->getAllProperties(); // the base has no const form
    if (const int index = pairs.getAllKeys().indexOf(key); index >= 0)
    {
        text = pairs.getAllValues()[index];
        return true;
    }
    auto* fallback = getFallbackPropertySet();
    if (fallback == nullptr || !fallback->containsKey(key))
        return false;
    text = fallback->getValue(key);
    return true;
}

int SxPropertySet::getIntValue(juce::StringRef key, int defaultValue) const
{
    juce::String text;
    return findValueText(key, text) ? checkedIntFromText(text, defaultValue) : defaultValue;
}

double SxPropertySet::getDoubleValue(juce::StringRef key, double defaultValue) const
{
    juce::String text;
    return findValueText(key, text) ? checkedDoubleFromText(text, defaultValue) : defaultValue;
}

bool SxPropertySet::getBoolValue(juce::StringRef key, bool defaultValue) const
{
    return getIntValue(key, defaultValue ? 1 : 0) != 0;
}

float SxPropertySet::getFloatValue(juce::StringRef key, float defaultValue) const
{
    juce::String text;
    return findValueText(key, text) ? checkedFloatFromText(text, defaultValue) : defaultValue;
}

std::unique_ptr<juce::XmlElement> SxPropertySet::getXmlValue(juce::StringRef key) const
{
    return parseXmlText(getValue(key));
}

void SxPropertySet::setColour(juce::StringRef key, uint32_t packedColour)
{
    // The packed order from the lowest byte up is alpha, red, green, blue. For 0x112233FF this
    // stores .r = 51, .g = 34, .b = 17 and .a = 255 as four separate pairs.
    const juce::String name(key);
    setInt(name + ".r", (int)((packedColour >> 8) & 0xff));
    setInt(name + ".g", (int)((packedColour >> 16) & 0xff));
    setInt(name + ".b", (int)((packedColour >> 24) & 0xff));
    setInt(name + ".a", (int)(packedColour & 0xff));
}

uint32_t SxPropertySet::getColour(juce::StringRef key, uint32_t defaultColour) const
{
    // Each component falls back to its own byte of the default, so a colour stored only in part is
    // completed from it. Stored numbers are cut to their low 8 bits: 256 reads as 0.
    const juce::String name(key);
    const auto byteOf = [&](const char* suffix, int shift)
    { return ((uint32_t)getIntValue(name + suffix, (int)((defaultColour >> shift) & 0xff)) & 0xff) << shift; };
    return byteOf(".a", 0) | byteOf(".r", 8) | byteOf(".g", 16) | byteOf(".b", 24);
}

//==============================================================================
void SxPropertySet::addImage(SxImageRgbaBytes* image, const juce::String& path)
{
    jassert(image != nullptr);
    // The path is the identity: a second image with a path already in use is ignored and the first
    // one stays. One image may be listed under several paths, with one hold for each.
    if (image == nullptr || imagePaths.contains(path))
        return;
    // The set takes its own hold; the caller keeps, and must still release, the one it had.
    image->retain();
    images.push_back(image);
    imagePaths.add(path);
}

void SxPropertySet::addAlphaImage(SxImageAlphaByte* image, const juce::String& path)
{
    jassert(image != nullptr);
    if (image == nullptr || alphaImagePaths.contains(path))
        return;
    image->retain();
    alphaImages.push_back(image);
    alphaImagePaths.add(path);
}

void SxPropertySet::removeImage(SxImageRgbaBytes* image)
{
    const auto found = std::find(images.begin(), images.end(), image);
    if (found == images.end())
        return;
    // The path goes first, because its position comes from the iterator, which the erase makes
    // invalid. If the image is listed more than once, only the first entry and its hold are
    // removed.
    imagePaths.remove((int)(found - images.begin()));
    images.erase(found);
    image->release();
}

void SxPropertySet::removeAlphaImage(SxImageAlphaByte* image)
{
    const auto found = std::find(alphaImages.begin(), alphaImages.end(), image);
    if (found == alphaImages.end())
        return;
    alphaImagePaths.remove((int)(found - alphaImages.begin()));
    alphaImages.erase(found);
    image->release();
}

// The pointer comes without a hold of its own. A caller that needs the image beyond its stay in
// this set must retain it.
SxImageRgbaBytes* SxPropertySet::getImage(const juce::String& path) const
{
    const int index = imagePaths.indexOf(path);
    return index >= 0 ? images[(size_t)index] : nullptr;
}

SxImageAlphaByte* SxPropertySet::getAlphaImage(const juce::String& path) const
{
    const int index = alphaImagePaths.indexOf(path);
    return index >= 0 ? alphaImages[(size_t)index] : nullptr;
}

//==============================================================================
void SxPropertySet::addPropertySet(const SxPropertySet& set, const juce::String& name)
{
    // The first set added under a name stays; a later one is ignored.
    if (childSetNames.contains(name))
        return;
    childSets.push_back(set);
    childSetNames.add(name);
}

// Returns a copy, so changes to it do not reach the stored child. An unknown name gives an empty
// set.
SxPropertySet SxPropertySet::getPropertySet(const juce::String& name) const
{
    const int index = childSetNames.indexOf(name);
    return index >= 0 ? childSets[(size_t)index] : SxPropertySet();
}

//==============================================================================
int SxPropertySet::getNumPairs() const
{
    const juce::ScopedLock lock(getLock());
    return const_cast<SxPropertySet*>(this)->getAllProperties().size();
}

void SxPropertySet::writeToStream(juce::OutputStream& output) const
{
    auto& pairs = const_cast<SxPropertySet*>(this)->getAllProperties();
    const auto& keys = pairs.getAllKeys();
    const auto& values = pairs.getAllValues();
    // The count comes first, then key and value in turn, each as UTF-8 ended by a zero byte. The
    // single pair a = 1 becomes the eight bytes 01 00 00 00 61 00 31 00.
    output.writeInt(keys.size());
    for (int i = 0; i < keys.size(); ++i)
    {
        output.writeString(keys[i]);
        output.writeString(values[i]);
    }
}

SxPropertySet::PairWriter::PairWriter(SxPropertySet& set)
    // The framework's pair array appends only after a search through every key; its two arrays
    // are appended to here directly, kept in step, with the index finding equal keys.
    : keys(const_cast<juce::StringArray&>(set.getAllProperties().getAllKeys())),
      values(const_cast<juce::StringArray&>(set.getAllProperties().getAllValues())),
      ignoreCase(set.getAllProperties().getIgnoresCase())
{
    // The index maps a key to its position in both arrays. The writer refers to the set's own
    // arrays, so the set must outlive it, and pairs must not be added or removed by another way
    // while it is in use.
    for (int i = 0; i < keys.size(); ++i)
        index.emplace(indexKey(keys[i]), i);
}

juce::String SxPropertySet::PairWriter::indexKey(const juce::String& key) const
{
    return ignoreCase ? key.toLowerCase() : key;
}

void SxPropertySet::PairWriter::set(const juce::String& key, const juce::String& value)
{
    // keys.size() is the position a new key is about to get. If the key is already there, its
    // value is replaced in place: a = 1, b = 2, a = 3 leaves a = 3, b = 2.
    const auto [found, added] = index.emplace(indexKey(key), keys.size());
    if (!added)
    {
        values.set(found->second, value);
        return;
    }
    keys.add(key);
    values.add(value);
}

int SxPropertySet::PairWriter::indexOf(const juce::String& key) const
{
    const auto found = index.find(indexKey(key));
    return found != index.end() ? found->second : -1;
}

// Only notes the position, so the index and other positions stay valid until removeMarked. The -1
// that indexOf gives for an unknown key is ignored here, so callers can pass its result on
// directly.
void SxPropertySet::PairWriter::markForRemoval(int position)
{
    if (position < 0 || position >= keys.size())
        return;
    marked.resize((size_t)keys.size(), false);
    marked[(size_t)position] = true;
}

// Copies the pairs to be kept in a single pass, instead of moving all later pairs down for each
// removal.
void SxPropertySet::PairWriter::removeMarked()
{
    if (marked.empty())
        return;
    juce::StringArray keptKeys, keptValues;
    for (int i = 0; i < keys.size(); ++i)
    {
        // The marks can be shorter than the arrays if pairs were added after the last mark; such
        // pairs are kept.
        if (i < (int)marked.size() && marked[(size_t)i])
            continue;
        keptKeys.add(keys[i]);
        keptValues.add(values[i]);
    }
    // Swapping the contents keeps the references bound to the set's arrays. The index is rebuilt
    // afterwards because the positions have changed.
    keys.swapWith(keptKeys);
    values.swapWith(keptValues);
    marked.clear();
    index.clear();
    for (int i = 0; i < keys.size(); ++i)
        index.emplace(indexKey(keys[i]), i);
}

// Adds to the pairs already present and replaces those with equal keys; nothing is cleared first.
// When it returns false, the pairs read up to that point remain in the set.
bool SxPropertySet::readFromStream(juce::InputStream& input, juce::String& error)
{
    error = {};
    PairStreamReader reader(input);
    PairWriter pairs(*this);
    const int32_t count = reader.readInt32();

    for (int32_t i = 0; i < count; ++i)
    {
        // The stored count is only an upper bound. A count of 1000 followed by three pairs gives
        // three pairs and no error, and a negative count reads nothing. As this test comes before
        // the limit, a large count alone does not fail.
        if (reader.isExhausted())
            break;
        if (i == maxStoredPairs)
        {
            error = "the file holds more than " + juce::String(maxStoredPairs) + " pairs";
            return false;
        }
        juce::String key, value;
        // If the data ends right after a key, the value reads as empty text and the pair is still
        // stored.
        if (!reader.readText(key, error) || !reader.readText(value, error))
            return false;
        if (key.isNotEmpty())
            pairs.set(key, value);
    }
    return true;
}

bool SxPropertySet::readFromStream(juce::InputStream& input)
{
    juce::String ignored;
    return readFromStream(input, ignored);
}

// Gives the same bytes as writeToStream. An empty set still yields the 4 bytes of its count, so
// the copy has something to work on.
std::unique_ptr<uint8_t[]> SxPropertySet::createPairStreamBytes(size_t& length) const
{
    juce::MemoryOutputStream stream(256);
    writeToStream(stream);
    length = stream.getDataSize();
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[length]);
    std::memcpy(bytes.get(), stream.getData(), length);
    return bytes;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> SxPropertySet::createXml() const
{
    // The image texts go into a private copy, so this set stays as it is.
    SxPropertySet copy(*this);

    // Written even when there are no images: restoreFromXml leaves the count among the pairs, and
    // this replaces it with the current number.
    copy.setInt(imageCountKey, (int)images.size());
    for (size_t i = 0; i < images.size(); ++i)
    {
        images[i]->saveToPropertySet(copy, imageKey + juce::String((int)i), false);
        copy.setString(imagePathKey + juce::String((int)i), imagePaths[(int)i]);
    }
    copy.setInt(alphaImageCountKey, (int)alphaImages.size());
    for (size_t i = 0; i < alphaImages.size(); ++i)
    {
        alphaImages[i]->saveToPropertySet(copy, alphaImageKey + juce::String((int)i), false);
        copy.setString(alphaImagePathKey + juce::String((int)i), alphaImagePaths[(int)i]);
    }

    const juce::ScopedLock lock(getLock());
    auto plist = std::make_unique<juce::XmlElement>("plist");
    auto* dict = plist->createNewChildElement("dict");
    const auto& pairs = copy.getAllProperties();
    std::vector<std::unique_ptr<juce::XmlElement>> children;
    // Keys and values alternate in one flat list, two elements to a pair. They are gathered first
    // and attached together, because juce::XmlElement chains its children and would have to find
    // the end of the chain for each one appended.
    children.reserve(2 * (size_t)pairs.size());
    for (int i = 0; i < pairs.size(); ++i)
    {
        children.push_back(std::make_unique<juce::XmlElement>("key"));
        children.back()->addTextElement(pairs.getAllKeys()[i]);
        children.push_back(std::make_unique<juce::XmlElement>("string"));
        // An empty value gives a string element without a text node, which restoreFromXml reads
        // back as empty text.
        if (pairs.getAllValues()[i].isNotEmpty())
            children.back()->addTextElement(pairs.getAllValues()[i]);
    }
    setChildElements(*dict, std::move(children));
    return plist;
}

// Expects the plist element and takes its first child element as the dictionary, without looking
// at tag names. The old pairs are cleared at once, so a false result leaves the set without pairs.
// Images already attached stay, and addImage prefers them to a restored image with the same path.
bool SxPropertySet::restoreFromXml(const juce::XmlElement& element)
{
    const juce::ScopedLock lock(getLock());
    getAllProperties().clear();
    PairWriter pairs(*this);

    if (const auto elements = elementChildrenOf(element); !elements.empty())
    {
        const auto children = elementChildrenOf(*elements.front());
        if (children.size() > 2 * (size_t)maxStoredPairs)
            return false;
        for (size_t i = 0; i < children.size(); i += 2)
        {
            const auto key = children[i]->getAllSubText();
            // A last key without a partner gets an empty value.
            const auto value = i + 1 < children.size() ? children[i + 1]->getAllSubText() : juce::String();
            // As in the pair stream: an empty key names nothing, and no saved form could keep it.
            if (key.isNotEmpty())
                pairs.set(key, value);
        }
    }

    // Each image decodes from a set of its one text, found through the index; the images' texts
    // then go in one pass, as they would only be stale next to the attachments.
    const auto valueOf = [&pairs](const juce::String& key)
    {
        const int found = pairs.indexOf(key);
        return found >= 0 ? pairs.valueAt(found) : juce::String();
    };
    const auto takeImageText = [&pairs](const juce::String& prefix, const juce::String& pathKey)
    {
        // Both texts are marked even if the image then fails to decode. Marking does not remove
        // them yet, which is why the path can still be looked up after this call.
        SxPropertySet stored;
        const int data = pairs.indexOf(prefix + "_data");
        if (data >= 0)
            stored.getAllProperties().set(prefix + "_data", pairs.valueAt(data));
        pairs.markForRemoval(data);
        pairs.markForRemoval(pairs.indexOf(pathKey));
        return stored;
    };
    // Taken before any pair is removed, so it holds for both loops. If 10 pairs claim 5000000
    // images, at most 10 are tried; a negative count tries none.
    const int pairCount = getAllProperties().size();
    // A count can name no more images than there are pairs to hold them.
    const int imageCount = juce::jmin(checkedIntFromText(valueOf(imageCountKey), 0), pairCount);
    for (int i = 0; i < imageCount; ++i)
    {
        const auto prefix = imageKey + juce::String(i);
        const auto pathKey = imagePathKey + juce::String(i);
        const auto stored = takeImageText(prefix, pathKey);
        if (auto* image = SxImageRgbaBytes::loadFromPropertySet(stored, prefix, false))
        {
            addImage(image, valueOf(pathKey));
            // Gives back the hold that came with loading. addImage has taken its own by now; if it
            // refused a repeated path, this lets the unused image go.
            image->release();
        }
    }

    const int alphaCount = juce::jmin(checkedIntFromText(valueOf(alphaImageCountKey), 0), pairCount);
    for (int i = 0; i < alphaCount; ++i)
    {
        const auto prefix = alphaImageKey + juce::String(i);
        const auto pathKey = alphaImagePathKey + juce::String(i);
        const auto stored = takeImageText(prefix, pathKey);
        if (auto* image = SxImageAlphaByte::loadFromPropertySet(stored, prefix, false))
        {
            addAlphaImage(image, valueOf(pathKey));
            image->release();
        }
    }
    // Must come after both loops, as they still look up counts, data and paths by their positions.
    pairs.removeMarked();

    // PairWriter goes past the base class's setters, so the change has to be announced here, once
    // for the whole restore.
    if (getAllProperties().size() > 0)
        propertyChanged();
    return true;
}

void SxPropertySet::setPropertySetValue(juce::StringRef key, const SxPropertySet& set)
{
    // The nested set becomes the text of one value, with its images included as createXml writes
    // them.
    const auto xml = set.createXml();
    setValue(key, xml.get());
}

SxPropertySet SxPropertySet::getPropertySetValue(juce::StringRef key) const
{
    // A missing key or text that does not parse gives an empty set.
    SxPropertySet set;
    if (const auto xml = getXmlValue(key))
        set.restoreFromXml(*xml);
    return set;
}

//==============================================================================
bool SxPropertySet::writePropFile(const juce::File& target, bool compress) const
{
    platform::KeptFileOutputStream file(target, 32768);
    if (compress)
    {
        // The tag stays outside the compressed data, so that readPropFile can choose the way to
        // read before it unpacks anything.
        file.writeInt((int)compressedPropTag);
        juce::GZIPCompressorOutputStream zipped(file, 9);
        writeToStream(zipped);
        // For this JUCE stream a flush ends the compressed data and writes out its tail, so it has
        // to happen before file.finish.
        zipped.flush();
    }
    else
    {
        file.writeInt((int)plainPropTag);
        writeToStream(file);
    }
    return file.finish().succeeded();
}

// The result is never null: a file that cannot be opened gives an empty set, and one whose reading
// stops early gives the pairs read so far.
std::unique_ptr<SxPropertySet> SxPropertySet::readPropFile(const juce::File& file)
{
    auto set = std::make_unique<SxPropertySet>();
    platform::RegularFileInputStream input(file);
    if (!input.openedOk())
        return set;

    // Only the compressed tag is compared; with any other value the rest of the file is read as
    // plain pairs.
    const auto tag = (uint32_t)input.readInt();
    if (tag == compressedPropTag)
    {
        juce::GZIPDecompressorInputStream unzipped(input);
        set->readFromStream(unzipped);
    }
    else
    {
        set->readFromStream(input);
    }
    return set;
}
