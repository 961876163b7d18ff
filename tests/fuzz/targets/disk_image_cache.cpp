// The disk image cache's files, which lie in the application's folder between uses: an image is
// cached under a name, dropped from memory, its file replaced by the input, and read back by name.
// Every name's file stays inside the cache folder.
//   before the first zero byte: the name (UTF-8; none: a fixed name)
//   after it: the bytes of the name's file
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxDiskImageCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplicationFolder();
    const auto input = fuzz::splitAtFirstZero(data, size);
    const juce::String name = input.head.isNotEmpty() ? input.head : juce::String("cached picture");
    const juce::File folder = ImageCacheFile::getCacheFolder();
    FUZZ_CHECK(folder != juce::File());
    const juce::File appFolder = folder.getParentDirectory();
    const int besideBefore = appFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories);

    {
        juce::Image picture(juce::Image::ARGB, 3, 2, true);
        picture.setPixelAt(1, 1, juce::Colours::red);
        ImageCacheFile::addImageToCache(picture, name);
    }
    ImageCacheFile::releaseUnusedImages();
    const auto files = folder.findChildFiles(juce::File::findFilesAndDirectories, true);
    // Every name has its file in the folder, but one too long for a file name, kept in memory only.
    const bool fits = juce::URL::addEscapeChars(name, true).getNumBytesAsUTF8() * 3 + 4 < 255;
    FUZZ_CHECK(files.size() == (fits ? 1 : 0) || (!fits && files.size() <= 1));
    if (files.isEmpty())
        return 0;
    FUZZ_CHECK(files[0].getParentDirectory() == folder);
    FUZZ_CHECK(appFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories) <= besideBefore + 1);

    files[0].replaceWithData(input.rest, input.restSize);
    {
        const juce::Image image = ImageCacheFile::getFromName(name);
        if (image.isValid())
            FUZZ_CHECK(image.getWidth() > 0 && image.getHeight() > 0);
    }
    ImageCacheFile::releaseUnusedImages();
    files[0].deleteFile();
    return 0;
}
