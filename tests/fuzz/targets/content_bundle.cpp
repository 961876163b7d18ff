// A content-bundle file: its index, every record and option, and the first entries of each bundle
// read and decoded.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxContentBundle.h"
#include "foundation/SxImageAlphaByte.h"

#include <algorithm>

// Writes the input to a scratch file, opens it as a bundle and feeds the names found in its
// records back into the lookups, ignoring the results, so a fault shows as a crash or sanitizer
// report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SxContentBundle bundle(fuzz::writeScratchFile(data, size, "bundle.bin"));
    bundle.getBinaryFileVersion();
    for (const auto& record : bundle.getRecords())
    {
        juce::StringArray names;
        bundle.getEntryNames(names, record.name, false);
        bundle.getEntryCount(record.name);
        const auto tokens = juce::StringArray::fromTokens(record.text, true);
        // A record named "x_optionData" is queried as bundle "x"; a name without that suffix
        // passes unchanged.
        for (int i = 0; i < std::min(tokens.size(), 4); ++i)
            bundle.getOption(record.name.upToLastOccurrenceOf("_optionData", false, false), tokens[i]);
        // A count of 5000 still loads three entries, and zero or less loads none.
        for (int i = 0; i < std::min(record.count, 3); ++i)
        {
            juce::MemoryBlock block;
            bundle.loadEntryData(record.name, record.entryNames[i], block);
            if (SxImageAlphaByte* mask = bundle.loadAlphaImage(record.name, record.entryNames[i]))
                mask->release();
        }
    }
    return 0;
}
