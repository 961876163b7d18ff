// Writes the update checker's settings from a process of its own, so that the tests can run two
// writers at once. Usage: settings_writer <name prefix> <count> <start file>
// Waits (a minute at most) until the start file exists, then writes <prefix><i> = <i> for each i
// below count, one value per write. Exits 0 when every write succeeded.
#include "services/updater/UpdaterSettings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: settings_writer PREFIX COUNT START_FILE\n");
        return 2;
    }
    const std::string prefix = argv[1];
    const int count = std::atoi(argv[2]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::access(argv[3], F_OK) != 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    try
    {
        for (int i = 0; i < count; ++i)
            updater::UpdaterSettings::WriteValue(prefix + std::to_string(i), std::int64_t(i));
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
