// A point list as a stored value: the base-64 blob ("count.characters") or the older nested set
// of numbered items. What loads is resampled, smoothed, rescaled and drawn, and saves to a blob
// that loads back to the same points.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/PointList.h"
#include "foundation/SxImageAlphaByte.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    juce::String value;
    if (!fuzz::textFromBytes(data, size, value))
        return 0;
    SxPropertySet parent;
    parent.setString("points", value);
    PointList list;
    list.loadFromPropertySet(parent, "points");

    SxPropertySet saved;
    list.saveToPropertySet(saved, "points");
    PointList reread;
    reread.loadFromPropertySet(saved, "points");
    FUZZ_CHECK(reread.size() == list.size());
    FUZZ_CHECK(list.empty() || std::memcmp(&reread[0], &list[0], list.size() * sizeof(SxPoint)) == 0);

    SxImageAlphaByte mask(48, 32);
    list.drawIntoMask(mask);
    resamplePoints(list, 2.0f);
    list.rescaleTo(640, 480, 0);
    list.smooth(0.5f);
    list.thin(3.0f);
    list.simplifyStroke();
    list.drawIntoMask(mask);
    return 0;
}
