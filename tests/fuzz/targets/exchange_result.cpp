// The application's result as the plug-in reads it back into the host's buffer: every length is
// checked against the file, the copy never passes the room the host gave, and a failed read keeps
// no action block.
#include "tests/fuzz/FuzzSupport.h"

#include "plugin/ExchangeResult.h"

#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const juce::File file = fuzz::writeScratchFile(data, size, "result.dat");
    // A host buffer of 32 x 16 RGBA rows, and one with no room at all.
    for (const int64_t room : {int64_t(32 * 16 * 4), int64_t(0)})
    {
        std::FILE* handle = std::fopen(file.getFullPathName().toRawUTF8(), "rb");
        if (handle == nullptr)
            return 0;
        std::vector<uint8_t> pixels(static_cast<size_t>(room));
        std::vector<char> action{'x'};
        const bool read = readExchangeResult(handle, room > 0 ? pixels.data() : nullptr, room, action);
        std::fclose(handle);
        FUZZ_CHECK(read || action.empty());
        FUZZ_CHECK(action.size() <= size);
    }
    return 0;
}
