/*
 * Keeps pictures in a list in memory backed by one file per name, with every public call forwarded
 * to a single shared object. Adding writes the file first and then the list; a lookup tries the
 * list, then the file, and puts what it read back into the list. A timer runs while the list has
 * items and drops those whose pixels nobody else has held for the timeout, judged by the image's
 * reference count. Dropping touches memory only, so the next lookup of that name goes to disk.
 */
#include "foundation/SxDiskImageCache.h"

#include "foundation/SxAppDelegate.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxRawImageFormat.h"
#include "platform/KeptFile.h"

#include <memory>
#include <mutex>

namespace
{
constexpr int cacheTimerPeriodMs = 2000;

juce::File cacheFolder()
{
    const juce::File appFolder = getSxAppDataFolder();
    return appFolder == juce::File() ? juce::File() : appFolder.getChildFile("ImageCache");
}

/** The file of a name: escaped, so that no name can reach outside the folder or share a file with
    another name. */
juce::File fileForName(const juce::File& folder, const juce::String& name)
{
    // For example "a/b" becomes "a%2Fb.jpg" and "~x" becomes "%7Ex.jpg", both directly inside the
    // folder.
    if (folder == juce::File())
        return {};
    // The escaping leaves "~", and the framework takes a path starting with it for the home folder:
    // escaped too ("%" itself is escaped, so no other name gives the same file).
    return folder.getChildFile(juce::URL::addEscapeChars(name, true).replace("~", "%7E") + ".jpg");
}
} // namespace

class ImageCacheFile::Pimpl : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    static Pimpl& get()
    {
        const std::lock_guard<std::mutex> lock(instanceLock);
        if (instance == nullptr)
            instance = new Pimpl();
        return *instance;
    }

    ~Pimpl() override
    {
        // The timer must stop before the members go, since its callback uses the list and the
        // lock.
        stopTimer();
        if (folder != juce::File())
            folder.deleteRecursively();
        const std::lock_guard<std::mutex> lock(instanceLock);
        instance = nullptr;
    }

    juce::Image getFromName(const juce::String& name)
    {
        if (name.isEmpty())
            return {};

        // Held across the file read too, so two threads missing the same name do not both decode
        // and append it.
        const juce::ScopedLock sl(lock);
        // Names can repeat, because adding never replaces. Searching from the end finds the
        // newest: after adding "a" twice, index 1 is returned, not index 0.
        for (int i = items.size(); --i >= 0;)
            if (items.getUnchecked(i)->name == name)
                return items.getUnchecked(i)->image;

        const juce::File file = fileForName(folder, name);
        if (!file.existsAsFile())
            return {};
        juce::Image image = SxImageFormatList::loadFrom(file);
        if (image.isValid())
            append(image, name);
        return image;
    }

    void addImageToCache(const juce::Image& image, const juce::String& name)
    {
        if (!image.isValid())
            return;

        const juce::File file = fileForName(folder, name);
        if (file != juce::File())
        {
            platform::makeFolders(folder);
            // A cut file would read back as a damaged picture; a failed one is simply not cached.
            platform::KeptFileOutputStream stream(file, 16384);
            RAWJuceImageFormat raw;
            if (!raw.writeImageToStream(image, stream))
                stream.fail(EIO);
            stream.finish();
        }

        const juce::ScopedLock sl(lock);
        append(image, name);
    }

    void setCacheTimeout(int milliseconds)
    {
        const juce::ScopedLock sl(lock);
        cacheTimeoutMs = milliseconds;
    }

    // A count of 1 is the list's own reference. Walking backwards keeps the remaining indices
    // valid after a removal.
    void releaseUnusedImages()
    {
        const juce::ScopedLock sl(lock);
        for (int i = items.size(); --i >= 0;)
            if (items.getUnchecked(i)->image.getReferenceCount() <= 1)
                items.remove(i);
    }

    juce::File getFolder() const { return folder; }

private:
    struct Item
    {
        juce::Image image;
        juce::uint32 lastUseTime = 0;
        juce::String name;
    };

    static inline std::mutex instanceLock;
    static inline Pimpl* instance = nullptr;

    int cacheTimeoutMs = 2000;
    juce::OwnedArray<Item> items;
    juce::CriticalSection lock;
    // Resolved once, when the object is made; if it is empty then, this object stays memory-only
    // for its whole life.
    const juce::File folder = cacheFolder();

    Pimpl()
    {
        // A leftover of an earlier run is thrown away.
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    // The caller must hold the lock. The timer is started here because the callback stops it once
    // the list is empty.
    void append(const juce::Image& image, const juce::String& name)
    {
        if (!isTimerRunning())
            startTimer(cacheTimerPeriodMs);
        auto* item = new Item();
        item->image = image;
        item->lastUseTime = juce::Time::getApproximateMillisecondCounter();
        item->name = name;
        items.add(item);
    }

    void timerCallback() override
    {
        const juce::uint32 now = juce::Time::getApproximateMillisecondCounter();
        const juce::ScopedLock sl(lock);
        for (int i = items.size(); --i >= 0;)
        {
            Item* item = items.getUnchecked(i);
            if (item->image.getReferenceCount() > 1)
                item->lastUseTime = now;
            else
            {
                // Signed, so a clock that went backwards by more than a second also drops the item.
                const juce::int64 elapsed = juce::int64(now) - juce::int64(item->lastUseTime);
                // With a timeout of 2000, an item idle for exactly 2000 ms stays and goes on the
                // next tick. If the 32-bit counter wraps, the difference is hugely negative and
                // the item is dropped.
                if (elapsed > cacheTimeoutMs || elapsed < -1000)
                    items.remove(i);
            }
        }
        if (items.isEmpty())
            stopTimer();
    }
};

juce::Image ImageCacheFile::getFromName(const juce::String& name)
{
    return Pimpl::get().getFromName(name);
}

void ImageCacheFile::addImageToCache(const juce::Image& image, const juce::String& name)
{
    Pimpl::get().addImageToCache(image, name);
}

void ImageCacheFile::setCacheTimeout(int milliseconds)
{
    Pimpl::get().setCacheTimeout(milliseconds);
}

void ImageCacheFile::releaseUnusedImages()
{
    Pimpl::get().releaseUnusedImages();
}

juce::File ImageCacheFile::getCacheFolder()
{
    return Pimpl::get().getFolder();
}
