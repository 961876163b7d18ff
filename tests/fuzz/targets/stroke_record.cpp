// A stroke record as a stored value (the XML text of a nested set with its points, colour and
// brush): what loads is scaled and replayed into a mask as the restore and erase masks are.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxImageAlphaByte.h"
#include "imaging/SxDab.h"
#include "imaging/SxStroke.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    juce::String value;
    if (!fuzz::textFromBytes(data, size, value))
        return 0;
    SxPropertySet set;
    set.setString("stroke", value);
    SxStroke stroke;
    stroke.loadFromPropertySet(set, "stroke");

    SxImageAlphaByte mask(64, 48);
    replayStrokesIntoMask(mask, {stroke});
    stroke.scaleToSize(32, 24, 64, 48);
    replayStrokesIntoMask(mask, {stroke});
    return 0;
}
