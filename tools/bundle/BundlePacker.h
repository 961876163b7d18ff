#pragma once
// Packs folder trees into the content-bundle file the application reads beside its executable.
//
// Every subfolder of a root is a bundle named after the folder; every file in it is an entry named
// by its file name with extension. A file "<name>.txt" directly in a root is a text-only bundle
// "<name>" whose value is the file's text (option lists: "<bundle>_optionData.txt").
//
// Output layout: int64 index position P; the entry data, bundle after bundle; at P the int64
// index length and the index, a property-pair stream: "binaryFileVersion" first, then one pair
// per bundle in name order. A bundle's value is the one-line XML form of a property set with
// "Count", "Name"+i, "Location"+i and "Size"+i; a text bundle's value is its text. Entries are
// in name order. With a version above 0 every entry byte is stored XORed with 0x5E.
// Names are ordered by their bytes, so one tree always gives byte-identical output.
#include <filesystem>
#include <string>
#include <vector>

namespace bundle
{
/** Packs the bundles of all roots into output (written beside it, then renamed over it).
    Returns an empty string on success, else what went wrong (the output is then left as it was).
    Refused: a root that is not a folder, a folder inside a bundle, a root file other than ".txt",
    a text that would read as XML or holds a zero byte, the same bundle name twice, names holding a
    zero byte, entry positions beyond 2 GiB. */
std::string packBundles(const std::vector<std::filesystem::path>& roots, const std::filesystem::path& output,
                        int binaryFileVersion);
} // namespace bundle
