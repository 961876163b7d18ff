// Packs bundle folders into the content-bundle file.
//
// Usage: tamsor_bundle OUTPUT ROOT... [--version N]
// Each ROOT holds bundle folders (and text bundles as .txt files). N is the "binaryFileVersion"
// written into the index (default 1: entries stored scrambled).
#include "BundlePacker.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> roots;
    std::filesystem::path output;
    int version = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--version" && i + 1 < argc)
            version = std::atoi(argv[++i]);
        else if (output.empty())
            output = arg;
        else
            roots.emplace_back(arg);
    }
    if (output.empty() || roots.empty())
    {
        std::fprintf(stderr, "usage: tamsor_bundle OUTPUT ROOT... [--version N]\n");
        return 2;
    }
    const std::string problem = bundle::packBundles(roots, output, version);
    if (!problem.empty())
    {
        std::fprintf(stderr, "tamsor_bundle: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
