/*
 * Serves named entries from one bundle file. The first query reads the index into records under
 * the lock; later queries find an entry's span there, and readEntry opens the file again to fetch
 * its bytes and unscramble them when the bundle's version calls for it. Data blocks, images and
 * masks are built on readEntry, while options come from text in the index. The free functions use
 * one shared bundle, and the cached loaders add reference-counted images, keyed by bundle, entry
 * and requested size, that are evicted by least recent use.
 */
#include "foundation/SxContentBundle.h"

#include "foundation/SxAppDelegate.h"
#include "foundation/SxBlobStore.h"
#include "foundation/SxCheckedInput.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPropertySet.h"
#include "foundation/SxXmlReader.h"
#include "platform/RegularFile.h"
#include "platform/ShellFolders.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int64_t headerSize = 8;

int lowSigned32(int64_t value)
{
    // Keeps the low half of a 64-bit field and ignores the rest: 0x100000010 gives 16. A low half
    // of 0xffffffff becomes -1, which the range tests in readIndex refuse.
    return (int)(int32_t)(uint32_t)((uint64_t)value & 0xffffffffu);
}

juce::String nameWithoutExtension(const juce::String& name)
{
    // "papers\rock.png" gives "rock". Only the last dot counts, so "a.b.png" gives "a.b", and a
    // name without a backslash or dot passes through whole.
    return name.fromLastOccurrenceOf("\\", false, false).upToLastOccurrenceOf(".", false, false);
}

juce::String unquoted(const juce::String& token)
{
    // The length test keeps a lone quote character, which both starts and ends with a quote, from
    // being cut.
    return token.length() >= 2 && token.startsWithChar('"') && token.endsWithChar('"')
               ? token.substring(1, token.length() - 1)
               : token;
}

/** Reads the index pairs of an open bundle file; false when the header or index lies outside it. */
bool readIndex(juce::InputStream& input, SxPropertySet& index)
{
    // The first 8 bytes hold the position of the index; at that position stand 8 bytes with its
    // length, followed by the index itself. Hence the smallest possible size is two such fields.
    const int64_t fileSize = input.getTotalLength();
    if (fileSize < headerSize * 2)
        return false;
    const int position = lowSigned32(input.readInt64());
    if (position < headerSize || position > fileSize - headerSize)
        return false;
    if (!input.setPosition(position))
        return false;
    const int length = lowSigned32(input.readInt64());
    // Tested before anything is allocated, so a damaged length cannot ask for more than the file
    // holds. With 100 bytes and the index at 60, at most 100 - 60 - 8 = 32 are allowed.
    if (length < 0 || length > fileSize - position - headerSize)
        return false;

    juce::MemoryBlock bytes;
    if (input.readIntoMemoryBlock(bytes, length) != (size_t)length)
        return false;
    // The stream reads bytes in place without copying, so bytes has to outlive it.
    juce::MemoryInputStream pairs(bytes, false);
    return index.readFromStream(pairs);
}

SxBundleRecord makeRecord(const juce::String& key, const juce::String& value)
{
    SxBundleRecord record;
    record.name = key;
    // The value decides the kind of record: text that does not parse as XML is kept as it is, and
    // anything else is read as a list of entries.
    const auto xml = parseXmlText(value);
    if (xml == nullptr)
    {
        record.text = value;
        return record;
    }

    SxPropertySet entries;
    entries.restoreFromXml(*xml);
    // Every entry needs its own keys, so a count beyond the number of pairs is a corrupt index.
    const int count = juce::jlimit(0, entries.getAllProperties().size(), entries.getIntValue("Count", 0));
    record.count = count;
    record.sizes.reserve((size_t)count);
    record.locations.reserve((size_t)count);
    // Names, locations and sizes are filled in step, so one index i refers to the same entry in
    // all three. findEntry depends on this.
    for (int i = 0; i < count; ++i)
    {
        const juce::String n(i);
        record.entryNames.add(entries.getValue("Name" + n));
        record.locations.push_back(entries.getIntValue("Location" + n));
        record.sizes.push_back(entries.getIntValue("Size" + n));
    }
    return record;
}
} // namespace

SxContentBundle::SxContentBundle(const juce::File& file) : locate([file] { return file; })
{
}

SxContentBundle::SxContentBundle(std::function<juce::File()> locateFile) : locate(std::move(locateFile))
{
}

bool SxContentBundle::ensureIndexLoaded()
{
    // Filled records are the sign that loading succeeded. After a failure they stay empty, so the
    // next query calls locate and tries again. The callers hold the lock, since this fills shared
    // members.
    if (!records.empty())
        return true;

    const juce::File file = locate ? locate() : juce::File();
    if (file == juce::File())
        return false;
    platform::RegularFileInputStream input(file);
    if (!input.openedOk())
        return false;
    SxPropertySet index;
    if (!readIndex(input, index))
        return false;

    binaryFileVersion = index.getIntValue("binaryFileVersion", 0);
    const juce::StringPairArray& pairs = index.getAllProperties();
    for (int i = 0; i < pairs.size(); ++i)
        records.push_back(makeRecord(pairs.getAllKeys()[i], pairs.getAllValues()[i]));
    // Kept so that entries are read from the file this index describes, without asking locate
    // again.
    loadedFile = file;
    return !records.empty();
}

bool SxContentBundle::findEntry(const juce::String& bundle, const juce::String& entry, EntrySpan& span)
{
    if (!ensureIndexLoaded())
        return false;
    // A record of the right name that lacks the entry does not end the search; a later record of
    // the same name is tried too.
    for (const SxBundleRecord& record : records)
    {
        if (record.name != bundle)
            continue;
        for (int i = 0; i < record.count; ++i)
        {
            const juce::String& name = record.entryNames[i];
            // An entry matches by its full stored name or by its bare name: "papers\rock.png" is
            // found as itself or as "rock", but not as "rock.png". The first match in index order
            // wins.
            if (name == entry || nameWithoutExtension(name) == entry)
            {
                span.file = loadedFile;
                span.location = record.locations[(size_t)i];
                span.size = record.sizes[(size_t)i];
                span.scrambled = binaryFileVersion > 0;
                return true;
            }
        }
    }
    return false;
}

int SxContentBundle::getEntryCount(const juce::String& bundle)
{
    const juce::ScopedLock scoped(lock);
    if (!ensureIndexLoaded())
        return 0;
    for (const SxBundleRecord& record : records)
        if (record.name == bundle)
            return record.count;
    return 0;
}

void SxContentBundle::getEntryNames(juce::StringArray& names, const juce::String& bundle, bool withExtension)
{
    // Cleared before the index is loaded, so after a failure the caller sees an empty list and not
    // earlier contents.
    names.clear();
    const juce::ScopedLock scoped(lock);
    if (!ensureIndexLoaded())
        return;
    for (const SxBundleRecord& record : records)
        if (record.name == bundle)
            for (const juce::String& name : record.entryNames)
                names.add(withExtension ? name : nameWithoutExtension(name));
}

bool SxContentBundle::readEntry(const juce::String& bundle, const juce::String& entry, juce::HeapBlock<uint8_t>& data,
                                int& size)
{
    // The span is copied out under the lock and the disk is read after it is released, so a slow
    // read does not block other lookups.
    EntrySpan span;
    {
        const juce::ScopedLock scoped(lock);
        if (!findEntry(bundle, entry, span))
            return false;
    }
    // Negative values are ruled out before the end of the span is computed; that sum is done in 64
    // bits, so two large ints cannot overflow it.
    if (span.location < 0 || span.size < 0)
        return false;

    platform::RegularFileInputStream input(span.file);
    // The index may claim any span; only bytes that are really in the file are handed out.
    if (!input.openedOk() || (int64_t)span.location + span.size > input.getTotalLength() ||
        !input.setPosition(span.location))
        return false;
    // At least one byte is requested, so that an empty entry does not ask for a block of size
    // zero.
    juce::HeapBlock<uint8_t> bytes((size_t)std::max(span.size, 1));
    if (input.read(bytes.get(), span.size) != span.size)
        return false;
    if (span.scrambled)
        scrambleBytes(sxStoreKeyByte, bytes.get(), span.size);
    // data and size are set only after everything has succeeded; on false the caller's values are
    // untouched.
    data = std::move(bytes);
    size = span.size;
    return true;
}

bool SxContentBundle::loadEntryData(const juce::String& bundle, const juce::String& entry, juce::MemoryBlock& block)
{
    juce::HeapBlock<uint8_t> bytes;
    int size = 0;
    if (!readEntry(bundle, entry, bytes, size))
        return false;
    // Appends, so whatever the block already holds stays in front of the entry.
    block.append(bytes.get(), (size_t)size);
    return true;
}

juce::Image SxContentBundle::loadImage(const juce::String& bundle, const juce::String& entry)
{
    juce::HeapBlock<uint8_t> bytes;
    int size = 0;
    if (!readEntry(bundle, entry, bytes, size) || size == 0)
        return {};
    return SxImageFormatList::loadFrom(bytes.get(), (size_t)size);
}

SxImageRgbaBytes* SxContentBundle::loadRgbaImage(const juce::String& bundle, const juce::String& entry)
{
    return newRgbaImageFromDecoded(loadImage(bundle, entry));
}

SxImageAlphaByte* SxContentBundle::loadAlphaImage(const juce::String& bundle, const juce::String& entry)
{
    juce::HeapBlock<uint8_t> bytes;
    int size = 0;
    if (!readEntry(bundle, entry, bytes, size) || size == 0)
        return nullptr;
    // The papers and grains are grey PNGs: decoded straight into the mask, without a colour image
    // four times their size in between.
    if (SxImageAlphaByte* grey = sxDecodeGreyPng(bytes.get(), size_t(size)))
        return grey;
    // Whatever sxDecodeGreyPng returns null for goes through the general decoder and a colour
    // image instead.
    return newGreyMaskReleasing(newRgbaImageFromDecoded(SxImageFormatList::loadFrom(bytes.get(), size_t(size))));
}

juce::String SxContentBundle::getOption(const juce::String& bundle, const juce::String& key)
{
    juce::String text;
    {
        const juce::ScopedLock scoped(lock);
        if (!ensureIndexLoaded())
            return {};
        // A bundle's options are the text of a separate record: those of "papers" are in
        // "papers_optionData". The text is copied under the lock and split up outside it.
        const juce::String name = bundle + "_optionData";
        const auto found =
            std::find_if(records.begin(), records.end(), [&name](const SxBundleRecord& r) { return r.name == name; });
        if (found == records.end())
            return {};
        text = found->text;
    }
    juce::StringArray tokens;
    // The quote argument keeps quoted text with spaces in one token, quotes included, which is why
    // unquoted is applied below: for size "12 34" the key size returns 12 34.
    tokens.addTokens(text, " \t\r\n", "\"");
    tokens.removeEmptyStrings();
    for (int i = 0; i + 1 < tokens.size(); ++i)
        if (unquoted(tokens[i]) == key)
            return unquoted(tokens[i + 1]);
    return {};
}

std::vector<SxBundleRecord> SxContentBundle::getRecords()
{
    const juce::ScopedLock scoped(lock);
    ensureIndexLoaded();
    // Returns a copy made under the lock, so the caller can go through it while other threads use
    // the bundle.
    return records;
}

int SxContentBundle::getBinaryFileVersion()
{
    const juce::ScopedLock scoped(lock);
    // The version is read with the index, so the index must be loaded before the member means
    // anything.
    ensureIndexLoaded();
    return binaryFileVersion;
}

SxContentBundle& getContentBundle()
{
    // Built on the first call. The lambda runs when the index is first needed, not here, so an
    // empty folder name at that time is a failed load that a later query can repeat.
    static SxContentBundle bundle(
        []
        {
            const juce::String name = getSxDataFolderName();
            return name.isEmpty() ? juce::File() : platform::executableFolder().getChildFile(name + ".bin");
        });
    return bundle;
}

//==================================================================================================

int getBundleEntryCount(const juce::String& bundle)
{
    return getContentBundle().getEntryCount(bundle);
}

void getBundleEntryNames(juce::StringArray& names, const juce::String& bundle, bool withExtension)
{
    getContentBundle().getEntryNames(names, bundle, withExtension);
}

bool readBundleEntry(const juce::String& bundle, const juce::String& entry, juce::HeapBlock<uint8_t>& data, int& size)
{
    return getContentBundle().readEntry(bundle, entry, data, size);
}

bool loadBundleEntryData(const juce::String& bundle, const juce::String& entry, juce::MemoryBlock& block)
{
    return getContentBundle().loadEntryData(bundle, entry, block);
}

juce::Image loadBundleImage(const juce::String& bundle, const juce::String& entry)
{
    return getContentBundle().loadImage(bundle, entry);
}

SxImageRgbaBytes* loadBundleRgbaImage(const juce::String& bundle, const juce::String& entry)
{
    return getContentBundle().loadRgbaImage(bundle, entry);
}

SxImageAlphaByte* loadBundleAlphaImage(const juce::String& bundle, const juce::String& entry)
{
    return getContentBundle().loadAlphaImage(bundle, entry);
}

juce::String getBundleOption(const juce::String& bundle, const juce::String& key)
{
    return getContentBundle().getOption(bundle, key);
}

namespace
{

/** The cache key: the separators keep "ab" + "c" and "a" + "bc" apart. */
juce::String cacheKey(const juce::String& bundle, const juce::String& entry, int width, int height)
{
    // Sizes of zero or less all become 0, so every way of asking for the stored size shares one
    // key.
    return bundle + "\n" + entry + "\n" + juce::String(std::max(0, width)) + "x" + juce::String(std::max(0, height));
}

template <typename Image> Image* resizedTo(Image* image, int width, int height)
{
    // Both dimensions must be positive for a resize; otherwise the image keeps its own size. Null
    // passes through, so a failed load needs no test in the callers.
    if (image != nullptr && image->data != nullptr && width > 0 && height > 0 &&
        (image->width != width || image->height != height))
        image->resize(width, height, SxInterpolationMethod::automatic);
    return image;
}

size_t pixelBytes(const SxImageRgbaBytes& image)
{
    // The factors are widened to size_t before multiplying, so the product is not computed in int.
    return size_t(std::max(0, image.width)) * size_t(std::max(0, image.height)) * 4;
}

size_t pixelBytes(const SxImageAlphaByte& image)
{
    return size_t(std::max(0, image.width)) * size_t(std::max(0, image.height));
}
} // namespace

SxImageAlphaByte* loadBundleAlphaImageCached(const juce::String& bundle, const juce::String& entry, int width,
                                             int height)
{
    // The key is made from the requested size, so a lookup can be answered without decoding the
    // entry to learn its real size.
    return SxGrayImageCache::getInstance().findOrMake(
        cacheKey(bundle, entry, width, height),
        [&] { return resizedTo(loadBundleAlphaImage(bundle, entry), width, height); });
}

SxImageRgbaBytes* loadBundleRgbaImageCached(const juce::String& bundle, const juce::String& entry, int width,
                                            int height)
{
    return SxColorImageCache::getInstance().findOrMake(
        cacheKey(bundle, entry, width, height),
        [&] { return resizedTo(loadBundleRgbaImage(bundle, entry), width, height); });
}

SxImageAlphaByte* copyBundleAlphaImageCached(const juce::String& bundle, const juce::String& entry)
{
    SxImageAlphaByte* cached = loadBundleAlphaImageCached(bundle, entry);
    if (cached == nullptr)
        return nullptr;
    // The cached image is shared, so the caller gets pixels of its own. The copy must be made
    // before the release, because after it the cache might drop the last reference.
    SxImageAlphaByte* copy = cached->createCopy();
    cached->release();
    return copy;
}

//==================================================================================================

template <typename ImageType> ImageType* SxBundleImageCache<ImageType>::find(const juce::String& key)
{
    const juce::ScopedLock scoped(lock);
    for (Held& entry : held)
        if (entry.key == key)
        {
            // The growing counter stands in for a clock: the entry with the smallest lastUse is
            // the first to be evicted. A hit also restarts the purge timer, so clearing waits for
            // a quiet period.
            entry.lastUse = ++useCount;
            if (purgeEnabled)
                startTimer(0, purgeDelayMs);
            // Retained for the caller while the lock is held; otherwise an eviction on another
            // thread could free the image first.
            entry.image->retain();
            return entry.image;
        }
    return nullptr;
}

template <typename ImageType>
ImageType* SxBundleImageCache<ImageType>::insert(ImageType* image, const juce::String& key)
{
    const juce::ScopedLock scoped(lock);
    // Another thread may have inserted the same key since the caller's find. The held image then
    // wins, and the newcomer's reference, which insert takes over, is released.
    for (Held& entry : held)
        if (entry.key == key)
        {
            if (image != nullptr && image != entry.image)
                image->release();
            entry.lastUse = ++useCount;
            entry.image->retain();
            return entry.image;
        }
    if (image == nullptr)
        return nullptr;
    const size_t bytes = pixelBytes(*image);
    // Without this test, one oversized image would empty the cache, and byteLimit - bytes below
    // would wrap around.
    if (bytes > byteLimit)
        return image; // kept by nobody but the caller
    // Room is made before adding, so the total stays within byteLimit: with a limit of 100 and a
    // new image of 30, the others are cut to 70.
    evictDownTo(byteLimit - bytes);
    held.push_back({key, image, bytes, ++useCount});
    heldBytes += bytes;
    if (purgeEnabled)
        startTimer(0, purgeDelayMs);
    // The reference passed in now belongs to the cache, so the caller needs a second one.
    image->retain();
    return image;
}

template <typename ImageType>
void SxBundleImageCache<ImageType>::evictDownTo(size_t limit, const juce::String& keyPrefix)
{
    size_t groupBytes = bytesUnder(keyPrefix);
    // While the group's bytes exceed the limit, at least one entry with the prefix is still held,
    // so the search below finds one and oldest is valid. The caller must hold the lock.
    while (groupBytes > limit)
    {
        auto oldest = held.end();
        for (auto entry = held.begin(); entry != held.end(); ++entry)
            if (entry->key.startsWith(keyPrefix) && (oldest == held.end() || entry->lastUse < oldest->lastUse))
                oldest = entry;
        groupBytes -= oldest->bytes;
        // Both totals must shrink together: groupBytes ends the loop, and heldBytes is what
        // getHeldBytes reports.
        heldBytes -= oldest->bytes;
        // Gives up only the cache's own reference; an image still in use elsewhere lives on until
        // its last holder releases it.
        oldest->image->release();
        held.erase(oldest);
    }
}

template <typename ImageType> void SxBundleImageCache<ImageType>::clear()
{
    const juce::ScopedLock scoped(lock);
    // The timer is stopped, so an emptied cache is not purged again until a new find or insert
    // starts it.
    stopTimer(0);
    evictDownTo(0);
}

template <typename ImageType> size_t SxBundleImageCache<ImageType>::getHeldBytes()
{
    const juce::ScopedLock scoped(lock);
    return heldBytes;
}

template <typename ImageType> size_t SxBundleImageCache<ImageType>::getHeldBytes(const juce::String& keyPrefix)
{
    const juce::ScopedLock scoped(lock);
    return bytesUnder(keyPrefix);
}

template <typename ImageType> size_t SxBundleImageCache<ImageType>::bytesUnder(const juce::String& keyPrefix) const
{
    size_t bytes = 0;
    for (const Held& entry : held)
        if (entry.key.startsWith(keyPrefix))
            bytes += entry.bytes;
    return bytes;
}

template <typename ImageType>
void SxBundleImageCache<ImageType>::limitHeldBytes(const juce::String& keyPrefix, size_t limit)
{
    const juce::ScopedLock scoped(lock);
    // A single trim, not a lasting quota: the limit is not stored, and later inserts are held to
    // byteLimit alone.
    evictDownTo(limit, keyPrefix);
}

template <typename ImageType> void SxBundleImageCache<ImageType>::timerCallback(int)
{
    clear();
}

// The member templates are defined in this source, so each image type used elsewhere must be
// instantiated here. A further type would also need its own pixelBytes overload.
template class SxBundleImageCache<SxImageRgbaBytes>;
template class SxBundleImageCache<SxImageAlphaByte>;

SxColorImageCache& SxColorImageCache::getInstance()
{
    // A static object, not a leaked one: it goes at exit with the images it holds (its members are
    // made after the framework's leak counters, so those are destroyed after it).
    static SxColorImageCache cache;
    return cache;
}

SxGrayImageCache& SxGrayImageCache::getInstance()
{
    static SxGrayImageCache cache;
    return cache;
}
