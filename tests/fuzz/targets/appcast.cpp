// The update checker's appcast feed: a malformed feed is refused with an exception, and the chosen
// item's version texts order consistently against each other.
#include "tests/fuzz/FuzzSupport.h"

#include "services/updater/Appcast.h"

#include <stdexcept>
#include <string>

namespace
{
int sign(int value)
{
    return (value > 0) - (value < 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    updater::AppcastItem item;
    try
    {
        item = updater::parseAppcastText(std::string(reinterpret_cast<const char*>(data), size));
    }
    catch (const std::runtime_error&)
    {
        return 0;
    }
    updater::itemMinimumSystemMet(item, "6.1.0-18-amd64");
    updater::itemMinimumSystemMet(item, item.minimumOsVersion);
    const std::string versions[] = {item.version, item.shortVersion, item.length, "1.1.7"};
    for (const auto& a : versions)
    {
        FUZZ_CHECK(updater::CompareVersionStrings(a, a) == 0);
        for (const auto& b : versions)
            FUZZ_CHECK(sign(updater::CompareVersionStrings(a, b)) == -sign(updater::CompareVersionStrings(b, a)));
    }
    return 0;
}
