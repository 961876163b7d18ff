// Images the program stores itself and reads back: "IMAG" blocks (and bare compressed pixel
// blocks), raw image files, swap files, and images kept in property sets (compressed and plain,
// colour and alpha). The first byte chooses the form; the rest is the stored data.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxAppDelegate.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

namespace
{
void readBlock(const uint8_t* data, size_t size)
{
    juce::MemoryInputStream input(data, size, false);
    if (SxImageRgbaBytes* image = SxImageRgbaBytes::readFromStream(input))
        image->release();
}

void readRawFile(const uint8_t* data, size_t size)
{
    getSxProcessFolder().getChildFile("stored.raw").replaceWithData(data, size);
    SxImageRgbaBytes image;
    image.loadRawFile("stored.raw", true);
}

void readSwapFile(const uint8_t* data, size_t size)
{
    SxImageRgbaBytes image(3, 2);
    if (!image.swapOut(false, true))
        return;
    image.getSwapFile().replaceWithData(data, size);
    image.swapIn(true);
}

void readFromPropertySet(const uint8_t* data, size_t size)
{
    const SxPropertySet set = fuzz::propertySetFromXmlBytes(data, size);
    for (const bool plain : {false, true})
    {
        if (SxImageRgbaBytes* colour = SxImageRgbaBytes::loadFromPropertySet(set, "image", plain))
            colour->release();
        if (SxImageAlphaByte* alpha = SxImageAlphaByte::loadFromPropertySet(set, "image", plain))
            alpha->release();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    fuzz::ensureApplicationFolder();
    const uint8_t* stored = data + 1;
    const size_t storedSize = size - 1;
    switch (data[0] % 4)
    {
    case 0:
        readBlock(stored, storedSize);
        break;
    case 1:
        readRawFile(stored, storedSize);
        break;
    case 2:
        readSwapFile(stored, storedSize);
        break;
    default:
        readFromPropertySet(stored, storedSize);
        break;
    }
    return 0;
}
