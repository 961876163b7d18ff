// A JPEG file opened as the program opens a photo (sections read, turned by its Exif orientation).
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::openPhotoBytes(data, size, {"\xff\xd8\xff"}, "photo.jpg");
    return 0;
}
