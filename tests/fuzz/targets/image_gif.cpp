// A GIF file opened as the program opens a photo.
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::openPhotoBytes(data, size, {"GIF87a", "GIF89a"}, "photo.gif");
    return 0;
}
