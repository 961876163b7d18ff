/*
 * Gives the fuzz targets their common ground: a check that aborts, a scratch folder for readers
 * that need a path, a registered application name, and helpers that turn raw bytes into text,
 * property sets or photos. The scratch folder, the delegate and the runtime folder are
 * function-local statics, made on first use and kept until the process ends. Both the photo helper
 * and the runtime folder build on the scratch folder.
 */
#include "FuzzSupport.h"

#include "foundation/SxAppDelegate.h"
#include "foundation/SxCheckedInput.h"
#include "foundation/SxExif.h"
#include "foundation/SxImageLoading.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxJpegSections.h"
#include "foundation/SxXmlReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace fuzz
{
// Aborts and does not return an error, because a fuzzing engine records a crash together with the
// input that caused it.
void check(bool holds, const char* what, const char* file, int line)
{
    if (holds)
        return;
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

// Calls itself for the set nested in each value and stops where a set has no pairs. For the
// colour, the key is cut at its last dot: "paper.r" asks for "paper", while a key without a dot is
// used whole.
void readEveryValue(SxPropertySet& set)
{
    // Each pair is read from a set of its own: a getter finds its key by a linear search, so asking
    // the whole set for every key would take n^2 steps, where callers ask for a bounded few keys.
    const auto& pairs = set.getAllProperties();
    for (int i = 0; i < pairs.size(); ++i)
    {
        const juce::String key = pairs.getAllKeys()[i];
        SxPropertySet single;
        single.setString(key, pairs.getAllValues()[i]);
        single.getIntValue(key, 0);
        single.getDoubleValue(key, 0.0);
        single.getFloatValue(key, 0.0f);
        single.getBoolValue(key, false);
        // A colour's bytes are pairs of their own (name.r, name.g, ...).
        single.getColour(key.upToLastOccurrenceOf(".", false, false), 0xff000000u);
        single.getXmlValue(key);
        SxPropertySet nested = single.getPropertySetValue(key);
        readEveryValue(nested);
    }
}

void checkPairStreamRoundTrip(SxPropertySet& set)
{
    juce::MemoryOutputStream written;
    set.writeToStream(written);
    // The false makes the input stream read the written bytes in place, so the output stream must
    // outlive it.
    juce::MemoryInputStream input(written.getData(), written.getDataSize(), false);
    SxPropertySet reread;
    FUZZ_CHECK(reread.readFromStream(input));
    FUZZ_CHECK(reread.getAllProperties() == set.getAllProperties());
}

namespace
{
/** One scratch folder per process: libFuzzer's workers run side by side. */
struct ScratchFolder
{
    ScratchFolder()
    {
        // The process id keeps parallel workers from overwriting or deleting each other's files.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("tamsor-fuzz-" + juce::String((int)getpid()));
        folder.createDirectory();
    }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File folder;
};

ScratchFolder& scratch()
{
    static ScratchFolder instance;
    return instance;
}

class FuzzAppDelegate : public SxAppDelegate
{
public:
    juce::String getAppName() const override { return "TamsorFuzz"; }
};
} // namespace

// A later call with the same name replaces the file, so a caller has to finish with one input
// before it writes the next.
juce::File writeScratchFile(const uint8_t* data, size_t size, const char* name)
{
    const juce::File file = scratch().folder.getChildFile(name);
    file.replaceWithData(data, size);
    return file;
}

void usePrivateRuntimeFolder()
{
    // The lambda runs on the first call only, but its result is checked on each call. The final 1
    // in setenv replaces a value inherited from the environment.
    static const bool set = []
    {
        const auto folder = scratch().folder.getChildFile("runtime");
        folder.createDirectory();
        ::chmod(folder.getFullPathName().toRawUTF8(), 0700);
        return ::setenv("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1) == 0;
    }();
    check(set, "XDG_RUNTIME_DIR set", __FILE__, __LINE__);
}

void ensureApplicationFolder()
{
    // Static, because the registered pointer is used for the rest of the process.
    static FuzzAppDelegate delegate;
    static const bool registered = []
    {
        SxAppDelegate::setInstance(&delegate);
        // The program's folder, which follows XDG_CONFIG_HOME; the framework's is always ~/.config.
        getSxAppDataFolder().createDirectory();
        return true;
    }();
    (void)registered;
}

SxPropertySet propertySetFromXmlBytes(const uint8_t* data, size_t size)
{
    SxPropertySet set;
    if (const auto xml = parseXmlBytes(data, size))
        set.restoreFromXml(*xml);
    return set;
}

bool textFromBytes(const uint8_t* data, size_t size, juce::String& text)
{
    return stringFromUtf8(data, size, text);
}

SplitInput splitAtFirstZero(const uint8_t* data, size_t size)
{
    const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    if (zero == nullptr)
        return {{}, data, size};
    // For the six bytes k 3 y 0 a b the zero is at index 3: head is "k3y", rest points at index 4
    // and restSize is 6 - 4 = 2. The rest points into the caller's data, so it is valid only as
    // long as that is.
    SplitInput split{{}, zero + 1, size - size_t(zero + 1 - data)};
    stringFromUtf8(data, size_t(zero - data), split.head);
    return split;
}

void openPhotoBytes(const uint8_t* data, size_t size, const std::initializer_list<const char*>& signatures,
                    const char* fileName)
{
    bool matches = false;
    for (const char* signature : signatures)
    {
        // Measured up to the first zero byte, so a signature cannot contain one. The size test
        // comes first and keeps memcmp inside short inputs.
        const size_t length = std::strlen(signature);
        matches = matches || (size >= length && std::memcmp(data, signature, length) == 0);
    }
    if (!matches)
        return;

    const juce::File file = writeScratchFile(data, size, fileName);
    {
        // Held over both the load and the resolution read, so no other holder of this lock comes
        // between them; the decode from memory below runs without it.
        const std::lock_guard<std::recursive_mutex> lock(jpegSectionsLock());
        if (SxImageRgbaBytes* photo = loadImageFile(file))
            photo->release();
        getPhotoResolution(file, juce::Image());
    }
    if (SxImageRgbaBytes* decoded = decodeRgbaImage(data, size, nullptr))
        decoded->release();
}
} // namespace fuzz
