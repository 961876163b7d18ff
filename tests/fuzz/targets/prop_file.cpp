// A PROP file, plain or compressed, read as the program reads one from disk.
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto set = SxPropertySet::readPropFile(fuzz::writeScratchFile(data, size, "record.prop"));
    FUZZ_CHECK(set->getAllProperties().size() <= SxPropertySet::maxStoredPairs);
    fuzz::readEveryValue(*set);
    return 0;
}
