/*
 * Each save runs on a single worker thread that start, finish and the destructor join under the
 * lock, and that join also makes the worker's lastWriteOk visible to the caller.
 */
#include "foundation/SxBackgroundRawFile.h"

#include "foundation/SxAppDelegate.h"

SxBackgroundRawFileWriter::~SxBackgroundRawFileWriter()
{
    finish();
}

void SxBackgroundRawFileWriter::start(SxImageRgbaBytes& image, const juce::String& fileName)
{
    const std::lock_guard<std::mutex> guard(lock);
    if (worker.joinable())
        worker.join();
    // Taken before the thread exists, so the caller may release its own reference once start
    // returns; the worker releases this one.
    image.retain();
    const juce::File folder = getSxProcessFolder();
    worker = std::thread(
        [this, &image, folder, fileName]
        {
            const juce::String partName = fileName + ".part";
            bool ok = folder != juce::File() && image.saveRawFile(partName);
            image.release();
            if (folder != juce::File())
            {
                const juce::File part = folder.getChildFile(partName);
                ok = ok && part.moveFileTo(folder.getChildFile(fileName));
                // After a failed save or rename, the partial file is removed.
                if (!ok)
                    part.deleteFile();
            }
            lastWriteOk = ok;
        });
}

bool SxBackgroundRawFileWriter::finish()
{
    const std::lock_guard<std::mutex> guard(lock);
    if (worker.joinable())
        worker.join();
    return lastWriteOk;
}
