#pragma once
// The key/value record in which every persistent object saves and loads its state.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class SxImageRgbaBytes;
class SxImageAlphaByte;

/** Text keys with text values, kept in insertion order, compared case-sensitively (a framework
    PropertySet built with ignoreCaseOfKeyNames false). On top of the pairs a set can hold attached
    colour and alpha images, each with a path text, and named nested sets.

    Two saved forms: the property-pair stream (pairs only; writeToStream / readFromStream) and the
    XML form (pairs and attached images; createXml / restoreFromXml). Nested sets travel in neither:
    a nested object is stored as one value holding the XML text of its own set (setValue with an
    element, setPropertySetValue).

    Threads: the pair getters and setters and the XML operations take the set's lock; the stream,
    image and nested-set operations take none, so such a set is used by one thread at a time.
    Nothing here throws; readers keep what they could read. */
class SxPropertySet : public juce::PropertySet
{
public:
    SxPropertySet();

    /** Copies the pairs, fallback set and case flag; shares each attached image (one more reference
        each) and copies its path; deep-copies the nested sets. */
    SxPropertySet(const SxPropertySet& other);

    /** Releases this set's images, then takes the other's as the copy constructor does. */
    SxPropertySet& operator=(const SxPropertySet& other);

    /** Releases each attached image once. */
    ~SxPropertySet() override;

    //==============================================================================
    // Pairs. The base's getValue, removeValue, containsKey and clear work as the framework
    // documents them. The number and XML getters below hide the base's: values come from files,
    // so they are read through the checked conversions and the checked XML parser.

    using juce::PropertySet::setValue;

    /** Stores the element as one line of XML with its declaration ("<?xml version="1.0"
        encoding="UTF-8"?> <plist>..."): the text form of a nested object. Null stores "". */
    void setValue(juce::StringRef key, const juce::XmlElement* xml);

    void setString(juce::StringRef key, const juce::String& text);
    /** Stores the decimal text ("-12"). */
    void setInt(juce::StringRef key, int value);
    /** Stores the text of formatNumberG6 (6 significant digits, C locale). */
    void setFloat(juce::StringRef key, float value);
    /** Stores "1" or "0". */
    void setBool(juce::StringRef key, bool value);

    /** The integer at the start of the value (checkedIntFromText); the default when the key is
        missing or the number does not fit an int. */
    int getIntValue(juce::StringRef key, int defaultValue = 0) const;
    /** The number at the start of the value (checkedDoubleFromText); the default when the key is
        missing or the number is not finite. */
    double getDoubleValue(juce::StringRef key, double defaultValue = 0.0) const;
    /** getIntValue(key) != 0; the default when the key is missing or the number does not fit. */
    bool getBoolValue(juce::StringRef key, bool defaultValue = false) const;
    /** getDoubleValue narrowed to float; the default when the number is beyond float's range. */
    float getFloatValue(juce::StringRef key, float defaultValue) const;
    /** The value parsed by parseXmlText (SxXmlReader.h); null when missing or not well-formed. */
    std::unique_ptr<juce::XmlElement> getXmlValue(juce::StringRef key) const;

    /** How many key/value pairs the set holds. */
    int getNumPairs() const;

    /** Stores a packed colour (bytes A, R, G, B) as four ints under key + ".r", ".g", ".b", ".a". */
    void setColour(juce::StringRef key, uint32_t packedColour);
    /** Reads the four ints back, each missing one taken from the default's byte. */
    uint32_t getColour(juce::StringRef key, uint32_t defaultColour) const;

    //==============================================================================
    // Attached images. The set holds one reference to each; paths are opaque texts.

    /** Attaches the image (not null) under the path unless an image with an equal path is attached
        already; then nothing happens and no reference is taken. */
    void addImage(SxImageRgbaBytes* image, const juce::String& path);
    void addAlphaImage(SxImageAlphaByte* image, const juce::String& path);

    /** Detaches the image (found by identity) and releases it once; absent images are ignored. */
    void removeImage(SxImageRgbaBytes* image);
    void removeAlphaImage(SxImageAlphaByte* image);

    /** The first attached image with an equal path, or null. The set keeps its reference. */
    SxImageRgbaBytes* getImage(const juce::String& path) const;
    SxImageAlphaByte* getAlphaImage(const juce::String& path) const;

    int getNumImages() const { return (int)images.size(); }
    int getNumAlphaImages() const { return (int)alphaImages.size(); }

    //==============================================================================
    // Nested sets, held by value.

    /** Appends a copy of the set under the name unless a nested set of that name exists. */
    void addPropertySet(const SxPropertySet& set, const juce::String& name);
    /** A copy of the first nested set with that name, or an empty set. */
    SxPropertySet getPropertySet(const juce::String& name) const;

    //==============================================================================
    // The property-pair stream: int32 little-endian pair count, then per pair the key's UTF-8
    // bytes, a zero byte, the value's UTF-8 bytes, a zero byte.

    /** Writes the pairs (not the images or nested sets). Write failures are not detected. */
    void writeToStream(juce::OutputStream& output) const;

    /** Adds the pairs of a stream to this set: equal keys get the new value in place, new keys are
        appended, pairs with an empty key are dropped. Stops cleanly at the end of the data. A key
        or value that is not valid UTF-8 stops the read: the pairs before it stay and the result
        is false, as is a key or value longer than maxPairTextBytes (refused before it is
        gathered, so a compressed file cannot unpack into one huge text). Reads ahead in blocks,
        so afterwards the stream's position lies anywhere past the last pair. */
    bool readFromStream(juce::InputStream& input);

    /** As readFromStream; a false result leaves the reason in error ("a key or value is longer than
        256 MB", "... is not UTF-8 text", "the file holds more than 65536 pairs"), a true one
        leaves it empty. A stream with more than maxStoredPairs pairs stops there. */
    bool readFromStream(juce::InputStream& input, juce::String& error);

    /** The longest key or value the pair stream reader takes: 256 MB. */
    static constexpr size_t maxPairTextBytes = size_t(1) << 28;

    /** The most pairs a stored set may hold: the program's writers make a few hundred (a project
        of ten layers), so a stream or XML form with more is refused as damaged or hostile. */
    static constexpr int maxStoredPairs = 1 << 16;

    /** Stores many pairs the way setValue does (an equal key gets the new value in place, a new key
        is appended, the order kept) through an ordered index of the keys, so n pairs cost
        O(n log n) instead of a key search through all pairs for each. Takes no lock: the set is
        used by nothing else meanwhile. */
    class PairWriter
    {
    public:
        explicit PairWriter(SxPropertySet& set);
        void set(const juce::String& key, const juce::String& value);
        /** The position of the key in the set's pairs, or -1. */
        int indexOf(const juce::String& key) const;
        const juce::String& valueAt(int index) const { return values.getReference(index); }
        /** Marks the pair at the index (-1 is ignored) to go at removeMarked, one pass for all. */
        void markForRemoval(int index);
        void removeMarked();

    private:
        juce::String indexKey(const juce::String& key) const;

        juce::StringArray& keys;
        juce::StringArray& values;
        bool ignoreCase;
        std::map<juce::String, int> index;
        std::vector<bool> marked;
    };

    /** The whole pair stream as a new byte array (owned by the caller); its length goes to length. */
    std::unique_ptr<uint8_t[]> createPairStreamBytes(size_t& length) const;

    //==============================================================================
    // XML form: <plist><dict><key>k</key><string>v</string>...</dict></plist>.

    /** A new "plist" element (owned by the caller) holding the pairs, then "propertyImageCount",
        each colour image compressed under "propertyImage" + i with its path under "propertyPath"
        + i, then the same for alpha images ("propertyAlphaImageCount", "propertyAlphaImage" + i,
        "propertyAlphaPath" + i). The set itself is not changed. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Replaces the pairs by those of the element's first child (read by position: key, value,
        key, value; an odd last key gets "", a pair with an empty key is dropped), then attaches
        the images it describes. Attached
        images and nested sets already present stay. False, with no pairs, for an element with more
        than maxStoredPairs pairs. */
    bool restoreFromXml(const juce::XmlElement& element);

    /** Stores the set's XML form as a one-line text under the key. */
    void setPropertySetValue(juce::StringRef key, const SxPropertySet& set);
    /** The set stored under the key, or an empty set when the value is missing or does not parse. */
    SxPropertySet getPropertySetValue(juce::StringRef key) const;

    //==============================================================================
    // PROP files: the tag "PROP" and a pair stream, or "CPRP" and a zlib-compressed pair stream.

    /** Writes through a temporary file beside the target, then replaces the target
        (platform::KeptFileOutputStream); false, with the target as it was, when that failed. */
    bool writePropFile(const juce::File& target, bool compress) const;

    /** A new set (owned by the caller) with what could be read; empty for a missing file. */
    static std::unique_ptr<SxPropertySet> readPropFile(const juce::File& file);

private:
    /** The value text of the key, in this set or its fallback set; false when neither has it. */
    bool findValueText(juce::StringRef key, juce::String& text) const;
    void releaseAttachments();
    void shareAttachmentsOf(const SxPropertySet& other);

    std::vector<SxImageRgbaBytes*> images;
    juce::StringArray imagePaths;
    std::vector<SxImageAlphaByte*> alphaImages;
    juce::StringArray alphaImagePaths;
    std::vector<SxPropertySet> childSets;
    juce::StringArray childSetNames;
};
