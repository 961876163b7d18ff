// Replays the stored corpus of one fuzz target through its entry point, without a fuzzing engine,
// so every input that once showed a fault is read again by every test run.
//   fuzz_replay TARGET FOLDER...
#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#define TAMSOR_FUZZ_TARGET(name) extern "C" int tamsorFuzz_##name(const uint8_t* data, size_t size);
#include "FuzzTargetList.h"
#undef TAMSOR_FUZZ_TARGET

namespace
{
struct Target
{
    const char* name;
    int (*entry)(const uint8_t*, size_t);
};

#define TAMSOR_FUZZ_TARGET(name) {#name, &tamsorFuzz_##name},
const Target targets[] = {
#include "FuzzTargetList.h"
};
#undef TAMSOR_FUZZ_TARGET
} // namespace

int main(int argc, char** argv)
{
    const Target* target = nullptr;
    for (const auto& candidate : targets)
        if (argc > 1 && std::strcmp(argv[1], candidate.name) == 0)
            target = &candidate;
    if (target == nullptr || argc < 3)
    {
        std::fprintf(stderr, "usage: fuzz_replay TARGET FOLDER...\ntargets:");
        for (const auto& candidate : targets)
            std::fprintf(stderr, " %s", candidate.name);
        std::fprintf(stderr, "\n");
        return 2;
    }

    int replayed = 0;
    for (int i = 2; i < argc; ++i)
    {
        juce::Array<juce::File> files;
        juce::File::getCurrentWorkingDirectory()
            .getChildFile(juce::String::fromUTF8(argv[i]))
            .findChildFiles(files, juce::File::findFiles, true);
        files.sort();
        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            if (file.isHidden() || !file.loadFileAsData(bytes))
                continue;
            // An exact-size copy, so a read past the input's end is seen even for an empty file.
            std::vector<uint8_t> input(static_cast<const uint8_t*>(bytes.getData()),
                                       static_cast<const uint8_t*>(bytes.getData()) + bytes.getSize());
            std::printf("%s\n", file.getFileName().toRawUTF8());
            std::fflush(stdout);
            target->entry(input.data(), input.size());
            ++replayed;
        }
    }
    if (replayed == 0)
    {
        std::fprintf(stderr, "no corpus files for %s\n", target->name);
        return 1;
    }
    std::printf("%s: %d inputs replayed\n", target->name, replayed);
    return 0;
}
