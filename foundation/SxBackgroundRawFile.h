#pragma once
// Writing an image's raw file (SxImageRgbaBytes::saveRawFile) off the caller's thread, for copies
// that nobody reads at once: opening a photo need not wait for 50 MB to reach the disk.
#include "foundation/SxImageRgbaBytes.h"

#include <mutex>
#include <thread>

/** Writes one raw file at a time on a thread of its own. The file is written under the name with
    ".part" added and renamed when complete, so it never exists half-written under its own name.
    Whoever reads or removes the file calls finish() first. */
class SxBackgroundRawFileWriter
{
public:
    SxBackgroundRawFileWriter() = default;
    /** Waits for a write in progress. */
    ~SxBackgroundRawFileWriter();
    SxBackgroundRawFileWriter(const SxBackgroundRawFileWriter&) = delete;
    SxBackgroundRawFileWriter& operator=(const SxBackgroundRawFileWriter&) = delete;

    /** Waits for the previous write, then starts writing `image` as the raw file `fileName` in this
        process's own folder (getSxProcessFolder). The image is retained until the write ends;
        its pixels must not change meanwhile. */
    void start(SxImageRgbaBytes& image, const juce::String& fileName);

    /** Waits for the write in progress, if any. True when the last write completed (or none was
        started). Any thread. */
    bool finish();

private:
    std::mutex lock;
    std::thread worker;
    bool lastWriteOk = true;
};
