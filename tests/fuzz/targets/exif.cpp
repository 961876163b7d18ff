// The Exif block of a JPEG's APP1 section: the parser that fills the photo record, and the
// orientation reset that saving applies to a kept block.
#include "foundation/SxExif.h"
#include "foundation/SxJpegSections.h"

#include <cstdint>
#include <mutex>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exact-size copies, so any read past the section's end is seen.
    std::vector<uint8_t> section(data, data + size);
    const std::lock_guard<std::recursive_mutex> lock(jpegSectionsLock());
    clearJpegMetadata();
    parseExifSection(section.data(), section.size());

    if (size > 2)
    {
        std::vector<uint8_t> payload(data + 2, data + size);
        resetExifOrientation(payload.data(), payload.size());
    }
    return 0;
}
