// A property-list dictionary file (the settings and the application's own lists): every value read
// by index and by key in each type; what loads saves to a file that loads again.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxPlistDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SxPlistDictionary dictionary;
    if (!dictionary.loadFromFile(fuzz::writeScratchFile(data, size, "list.plist")))
        return 0;
    const int children = dictionary.getRoot().getNumChildElements();
    for (int i = 0; i < children; ++i)
    {
        dictionary.getStringAt(i);
        dictionary.getIntAt(i);
        dictionary.getFloatAt(i);
        dictionary.getBoolAt(i);
        const juce::String key = dictionary.getRoot().getChildElement(i)->getAllSubText();
        dictionary.getString(key);
        dictionary.getInt(key);
        dictionary.getFloat(key);
        dictionary.getBool(key);
    }
    const juce::File saved = fuzz::writeScratchFile(nullptr, 0, "saved.plist");
    dictionary.saveToFile(saved);
    SxPlistDictionary reread;
    FUZZ_CHECK(reread.loadFromFile(saved));
    return 0;
}
