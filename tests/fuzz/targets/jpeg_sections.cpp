// The JPEG section reader: marker segments up to the start of scan, the image data after it, and
// the metadata it parses on the way.
#include "foundation/SxExif.h"
#include "foundation/SxJpegSections.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::lock_guard<std::recursive_mutex> lock(jpegSectionsLock());
    for (const int mode : {jpegReadMetadata | jpegReadAnyFile, jpegReadMetadata | jpegReadImage})
    {
        std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (file == nullptr)
            return 0;
        discardJpegSections();
        scanJpegMarkers(file, mode);
        std::fclose(file);
    }
    discardJpegSections();
    return 0;
}
