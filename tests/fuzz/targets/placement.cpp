// A placement record (and the segment stored the same way) as a stored value: the XML text of a
// nested set. The first byte chooses how it is fitted to the canvas; what loads is bounded, hit
// and drawn as a frame mask, a coverage and a placed image.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxPlacement.h"
#include "foundation/SxSegment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    juce::String value;
    if (size == 0 || !fuzz::textFromBytes(data + 1, size - 1, value))
        return 0;
    SxPropertySet parent;
    parent.setString("record", value);

    SxPlacement placement(320, 240, 100, 50);
    placement.loadFromPropertySet(parent, "record", 640, 480, data[0] % 6);
    placement.getBoundingBox();
    placement.containsPoint(SxPoint(320, 240));
    for (int handle = 0; handle < 9; ++handle)
        placement.getHandlePosition(handle);
    SxImageAlphaByte mask(64, 48);
    placement.drawFrameMask(mask, 1.0f, nullptr);
    placement.drawCoverage(mask, nullptr, true);
    SxImageAlphaByte source(8, 8);
    placement.drawAlphaImage(mask, source, nullptr, true, true, 1.0f);

    SxSegment segment;
    segment.loadFromPropertySet(parent, "record");
    return 0;
}
