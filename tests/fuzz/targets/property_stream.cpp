// The property-pair stream: the form of PROP files, the content bundle's index and stored records.
// A stream that reads gives pairs that survive being written and read again.
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    juce::MemoryInputStream input(data, size, false);
    SxPropertySet set;
    if (set.readFromStream(input))
        fuzz::checkPairStreamRoundTrip(set);
    fuzz::readEveryValue(set);
    return 0;
}
