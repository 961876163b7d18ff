// A sprite-sheet description (the XML of a set with "count" and the entries' rectangles) loaded
// over a small atlas at the scales the program uses; every entry it keeps must lie inside the
// atlas.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxImageRgbaBytes.h"
#include "strokes/SpriteSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    juce::String description;
    if (!fuzz::textFromBytes(data, size, description))
        return 0;
    for (const float scale : {1.0f, 0.25f})
    {
        SpriteSheet sheet;
        sheet.load(new SxImageRgbaBytes(64, 32), description, scale);
        for (int i = 0; i < sheet.getNumEntries(); ++i)
        {
            float corners[8];
            FUZZ_CHECK(sheet.getEntryTexCoords(i, corners));
            for (const float c : corners)
                FUZZ_CHECK(c >= 0.0f && c <= 1.0f);
        }
    }
    return 0;
}
