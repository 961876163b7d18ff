// The XML form of a property set (pairs, attached images, nested values), as presets, layer stacks
// and stored records reach it. What was restored writes XML that the reader takes back, and pairs
// that survive the pair stream.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxXmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto xml = parseXmlBytes(data, size);
    if (xml == nullptr)
        return 0;
    SxPropertySet set;
    set.restoreFromXml(*xml);
    fuzz::readEveryValue(set);
    FUZZ_CHECK(parseXmlText(set.createXml()->toString()) != nullptr);
    fuzz::checkPairStreamRoundTrip(set);
    return 0;
}
