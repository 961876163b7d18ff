// A TIFF file (read through libtiff) opened as the program opens a photo.
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::openPhotoBytes(data, size, {"II*", "II+", "MM"}, "photo.tif");
    return 0;
}
