#pragma once
// A cache of images by name that also keeps every image on disk, so a picture dropped from memory
// for lack of use can be read back.
#include <juce_graphics/juce_graphics.h>

/** Images by name, in memory and in files of the raw format (SxRawImageFormat.h).

    The files live in a folder of this application's own ("ImageCache" inside getSxAppDataFolder,
    SxAppDelegate.h); it is emptied when the cache is first used and deleted at shutdown. Without a
    registered application the cache keeps images in memory only.

    Everything works on one process-wide object made by the first call of any operation and deleted
    by the framework at shutdown (DeletedAtShutdown). Any thread may call; the object's lock guards
    the list. Unused images leave memory on a 2-second timer, which runs on the message thread.
*/
class ImageCacheFile
{
public:
    /** The newest image cached under the name, else the one in its file (then cached again), else
        a null image. An empty name gives a null image. */
    static juce::Image getFromName(const juce::String& name);

    /** Writes the image to the name's file, then caches it in memory. A null image is ignored. */
    static void addImageToCache(const juce::Image& image, const juce::String& name);

    /** How long (milliseconds) an image that nobody else holds stays in memory; initially 2000. */
    static void setCacheTimeout(int milliseconds);

    /** Drops from memory at once every image that nobody else holds (files stay). */
    static void releaseUnusedImages();

    /** The folder the files go into; an invalid File without a registered application. */
    static juce::File getCacheFolder();

    class Pimpl;

private:
    ImageCacheFile() = delete;
};
