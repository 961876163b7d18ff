// The image editor's exchange request as the application reads it: every length checked against
// the file before anything is held, the host's name read as text; a request that reads converts its
// pixels and mask and goes back to the host's layout in exactly the block the header promises.
#include "tests/fuzz/FuzzSupport.h"

#include "app/HandOverFile.h"
#include "app/HostPixelConversion.h"
#include "foundation/SxCheckedInput.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const juce::File file = fuzz::writeScratchFile(data, size, "request.dat");
    std::FILE* handle = std::fopen(file.getFullPathName().toRawUTF8(), "rb");
    if (handle == nullptr)
        return 0;
    HandOverFile reader(handle);
    ImageExchangeRequest request;
    const bool read = readHostRequest(reader, request, false).isEmpty();
    reader.close();
    // The host's name is shown: text, whatever bytes the host gave.
    FUZZ_CHECK(isValidUtf8(request.productName.toRawUTF8(), request.productName.getNumBytesAsUTF8()));
    if (!read)
        return 0;
    const auto& record = request.record;
    FUZZ_CHECK(int64_t(request.pixels.size()) >= record.pixelBlockLength());
    SxImageRgbaBytes image(record.width(), record.height());
    SxImageAlphaByte mask(record.width(), record.height());
    if (image.data == nullptr || mask.data == nullptr)
        return 0;
    convertHostPixels(record, request.pixels.data(), image);
    convertHostMask(record, request.mask.data(), int64_t(request.mask.size()), mask);
    const auto block = convertToHostLayout(record, image);
    FUZZ_CHECK(int64_t(block.size) == record.pixelBlockLength());
    return 0;
}
