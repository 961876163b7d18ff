#pragma once
// The content-bundle file: the papers, canvases, overlays and other textures of the effects, grouped
// into named bundles of named entries, in one file beside the executable.
//
// File layout (all numbers little-endian):
//   offset 0    int64 P: where the index starts (only the low 32 bits count, as a signed int)
//   offset P    int64 L: the index's byte length (only the low 32 bits count)
//   offset P+8  the index: a property-pair stream (SxPropertySet::readFromStream)
//   anywhere    entry data, each entry a contiguous run of bytes at the position the index gives
// Index pairs, in stream order:
//   "binaryFileVersion"  decimal int; above 0 every entry's bytes are stored XORed with
//                        sxStoreKeyByte (scrambleBytes). Missing counts as 0 (stored plain).
//   any other key        a bundle's name. Its value is either the XML form of a property set
//                        describing the entries ("Count" = n, then for i = 0 .. n-1 "Name"+i with
//                        the entry's file name and extension, "Location"+i its byte position,
//                        "Size"+i its byte length), or plain text (a text-only bundle, such as the
//                        option lists under names ending in "_optionData").
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** One index pair: a bundle with its entries, or a pair whose value is text (count 0). */
struct SxBundleRecord
{
    int count = 0;                ///< number of entries; 0 for text pairs
    juce::String name;            ///< the pair's key
    juce::StringArray entryNames; ///< count names, with extensions
    std::vector<int> sizes;       ///< count byte lengths
    std::vector<int> locations;   ///< count byte positions in the file
    juce::String text;            ///< the pair's value when it is not a property set, else empty
};

/** Reader of one content-bundle file.

    The index is read on the first operation and kept; while the file is missing or its index
    cannot be read every operation finds nothing and the next one tries again. Each entry read
    opens the file anew and closes it afterwards; the file is never held open.

    Bundle names are compared exactly (case-sensitive). An entry is found by its whole name or by
    its name without the extension, also case-sensitively ("Paper01" and "Paper01.jpg" find
    Paper01.jpg, "paper01" does not); the first matching entry of the first record of that name
    that has one wins.

    Bad files fail cleanly: an index position or length outside the file, a truncated index, an
    entry whose position or size lies outside the file all read as "missing"; no byte that was not
    read from the file reaches a caller or a decoder.

    Threads: every operation may be called from any thread; the index is filled and read under
    the reader's lock, and entry reads run outside it.
*/
class SxContentBundle
{
public:
    /** A reader of the given file. */
    explicit SxContentBundle(const juce::File& file);

    /** A reader of whichever file locate() names when the index is (re)loaded: the process-wide
        bundle asks the application for its name only once it needs it. */
    explicit SxContentBundle(std::function<juce::File()> locate);

    SxContentBundle(const SxContentBundle&) = delete;
    SxContentBundle& operator=(const SxContentBundle&) = delete;

    /** The number of entries of the first record named bundle; 0 when there is none (and for
        text records, including "binaryFileVersion"). */
    int getEntryCount(const juce::String& bundle);

    /** Clears names, then appends for every record named bundle each of its entry names in order:
        whole with withExtension, else from after the last "\" up to the last ".". */
    void getEntryNames(juce::StringArray& names, const juce::String& bundle, bool withExtension);

    /** Reads an entry's bytes (unscrambled when the file's version says so) into data, sets size
        and returns true. When the entry is missing or cannot be read completely returns false and
        leaves data and size untouched. */
    bool readEntry(const juce::String& bundle, const juce::String& entry, juce::HeapBlock<uint8_t>& data, int& size);

    /** Appends the entry's bytes to block and returns true; false and an unchanged block when the
        entry is missing or unreadable. */
    bool loadEntryData(const juce::String& bundle, const juce::String& entry, juce::MemoryBlock& block);

    /** The entry decoded through the image format list; a null image when it is missing or does not
        decode. */
    juce::Image loadImage(const juce::String& bundle, const juce::String& entry);

    /** The entry as a new colour image (the caller holds its reference), or null. */
    SxImageRgbaBytes* loadRgbaImage(const juce::String& bundle, const juce::String& entry);

    /** The entry as a new mask of each pixel's grey value (R + G + B) / 3, or null. */
    SxImageAlphaByte* loadAlphaImage(const juce::String& bundle, const juce::String& entry);

    /** From the text of the record named bundle + "_optionData", split at spaces, tabs, carriage
        returns and line feeds with double-quoted runs kept as one token (quotes removed): the
        token after the first token equal to key; empty when there is none. */
    juce::String getOption(const juce::String& bundle, const juce::String& key);

    /** A copy of the index records in stream order (empty when the index cannot be read). */
    std::vector<SxBundleRecord> getRecords();

    /** The file's "binaryFileVersion" (0 when absent or when the index cannot be read). */
    int getBinaryFileVersion();

private:
    struct EntrySpan
    {
        juce::File file;
        int location = 0;
        int size = 0;
        bool scrambled = false;
    };

    // Both run under lock.
    bool ensureIndexLoaded();
    bool findEntry(const juce::String& bundle, const juce::String& entry, EntrySpan& span);

    std::function<juce::File()> locate;
    juce::File loadedFile;
    juce::CriticalSection lock;
    std::vector<SxBundleRecord> records;
    int binaryFileVersion = 0;
};

/** The product's content bundle: the file named by the application's data-file name
    (SxAppDelegate::getDataFolderName) followed by ".bin", in the folder of the running executable.
    Made on first use, lives until the process ends. */
SxContentBundle& getContentBundle();

//==================================================================================================
// The product's bundle through the process-wide reader (see SxContentBundle for the rules).

int getBundleEntryCount(const juce::String& bundle);
void getBundleEntryNames(juce::StringArray& names, const juce::String& bundle, bool withExtension);
bool readBundleEntry(const juce::String& bundle, const juce::String& entry, juce::HeapBlock<uint8_t>& data, int& size);
bool loadBundleEntryData(const juce::String& bundle, const juce::String& entry, juce::MemoryBlock& block);
juce::Image loadBundleImage(const juce::String& bundle, const juce::String& entry);
SxImageRgbaBytes* loadBundleRgbaImage(const juce::String& bundle, const juce::String& entry);
SxImageAlphaByte* loadBundleAlphaImage(const juce::String& bundle, const juce::String& entry);
juce::String getBundleOption(const juce::String& bundle, const juce::String& key);

/** The entry as a mask decoded once per process and kept in SxGrayImageCache under bundle, entry
    and size: at its stored size, or resized (automatic interpolation) to width x height when both
    are above 0. The caller gets a reference of its own and releases it; the cache may let go of
    its own meanwhile (it is bounded), never of the caller's. Null when the entry is missing. Any
    thread. */
SxImageAlphaByte* loadBundleAlphaImageCached(const juce::String& bundle, const juce::String& entry, int width = 0,
                                             int height = 0);

/** The same for colour images, kept in SxColorImageCache. */
SxImageRgbaBytes* loadBundleRgbaImageCached(const juce::String& bundle, const juce::String& entry, int width = 0,
                                            int height = 0);

/** A new copy of the cached mask at its stored size, for a caller that changes it; null when the
    entry is missing. */
SxImageAlphaByte* copyBundleAlphaImageCached(const juce::String& bundle, const juce::String& entry);

//==================================================================================================
/** A process-wide list of decoded bundle images by key, holding a reference to each. Lookups are
    linear. The images together stay within byteLimit: an insert that would pass it lets go of the
    images used longest ago first (their other holders keep them), and an image larger than the
    limit is not kept at all. The purge timer (clear after purgeDelayMs without a hit) runs only when
    purgeEnabled is set, which nothing in the product does.
    Every operation takes the cache's lock, so any thread may call. */
template <typename ImageType> class SxBundleImageCache : public juce::MultiTimer
{
public:
    ~SxBundleImageCache() override { clear(); }

    /** A new reference to the image kept under key (the caller releases it), or null. */
    ImageType* find(const juce::String& key);

    /** Keeps image under key unless the key is present, taking the caller's reference. Returns a new
        reference for the caller to the image the cache has under key: image itself when it was
        taken, else the one already there (image is then released). An image too large to keep is
        handed back as it is. */
    ImageType* insert(ImageType* image, const juce::String& key);

    /** A new reference to the image kept under key, else to the one make() gives (its reference
        taken and the image kept as insert keeps it); null when make() gives null. make runs outside
        the lock: when another thread kept the key meanwhile, its image is the one every caller
        shares and the new one is dropped. */
    template <typename Make> ImageType* findOrMake(const juce::String& key, Make make)
    {
        if (ImageType* image = find(key))
            return image;
        ImageType* made = make();
        if (made == nullptr)
            return nullptr;
        return insert(made, key);
    }

    /** Stops the purge timer and lets go of every image. */
    void clear();

    /** The bytes of pixel data the cache holds now. */
    size_t getHeldBytes();

    /** The bytes of pixel data held under keys that start with keyPrefix. */
    size_t getHeldBytes(const juce::String& keyPrefix);

    /** Lets go of the images under keys that start with keyPrefix, the one used longest ago first,
        until those left hold at most limit bytes (their other holders keep them). For a family of
        variants, each kept under a key of its own, that would otherwise fill the cache. */
    void limitHeldBytes(const juce::String& keyPrefix, size_t limit);

    void timerCallback(int timerID) override;

    bool purgeEnabled = false;
    int purgeDelayMs = 10000;
    size_t byteLimit = size_t(384) << 20;

private:
    struct Held
    {
        juce::String key;
        ImageType* image = nullptr;
        size_t bytes = 0;
        uint64_t lastUse = 0;
    };
    // Under lock: lets go of the images under keys starting with keyPrefix (every key when it is
    // empty), least recently used first, until they hold at most limit bytes.
    void evictDownTo(size_t limit, const juce::String& keyPrefix = {});
    size_t bytesUnder(const juce::String& keyPrefix) const; // under lock

    juce::CriticalSection lock;
    std::vector<Held> held;
    size_t heldBytes = 0;
    uint64_t useCount = 0;
};

class SxColorImageCache : public SxBundleImageCache<SxImageRgbaBytes>
{
public:
    /** The process's colour cache, made on first call and destroyed when the process ends. */
    static SxColorImageCache& getInstance();
};

class SxGrayImageCache : public SxBundleImageCache<SxImageAlphaByte>
{
public:
    /** The process's grey cache, made on first call and destroyed when the process ends. */
    static SxGrayImageCache& getInstance();
};
