/*
 * Gathers the bundles of all roots into a name-ordered map, then builds the complete output in
 * memory before writing it. collect checks the folders and reads the text bundles; packBundles
 * reads the entry files later, appending their bytes and noting each position and size in the
 * bundle's XML. The index comes after the data, so the first eight bytes are reserved and filled
 * in once its position is known. An empty string means success at each step, and a problem text
 * ends the run before the output is replaced.
 */
#include "BundlePacker.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace bundle
{
namespace
{
constexpr uint8_t scrambleKey = 0x5E;
constexpr int64_t maxPosition = std::numeric_limits<int32_t>::max();

struct Entry
{
    std::string name;
    fs::path file;
};

struct Bundle
{
    std::string name;
    bool isText = false;
    std::string text;
    std::vector<Entry> entries;
};

void appendInt64(std::string& out, int64_t v)
{
    // Lowest byte first, whatever the machine's own order: 300 becomes 2C 01 and six zero bytes.
    // The unsigned cast makes the shift work on the plain bit pattern.
    for (int i = 0; i < 8; ++i)
        out.push_back(char(uint8_t(uint64_t(v) >> (8 * i))));
}

void appendInt32(std::string& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(uint8_t(uint32_t(v) >> (8 * i))));
}

// One pass over the input, so the ampersands it inserts are not escaped again.
std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void appendPair(std::string& xml, const std::string& key, const std::string& value)
{
    xml += "<key>" + xmlEscaped(key) + "</key><string>" + xmlEscaped(value) + "</string>";
}

bool readFile(const fs::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool startsLikeXml(const std::string& text)
{
    // Text that is empty or all blanks has no first character and does not count as XML.
    const auto first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text[first] == '<';
}

// Adds one root's bundles to the map shared by all roots, so a name repeated in another root is
// caught too. Returns the problem, or an empty string.
std::string collect(const fs::path& root, std::map<std::string, Bundle>& bundles)
{
    std::error_code error;
    if (!fs::is_directory(root, error))
        return "not a folder: " + root.string();
    // If the folder cannot be opened the iterator equals the end, the loop is skipped and the
    // check after it reports the error.
    for (const fs::directory_entry& item : fs::directory_iterator(root, error))
    {
        const fs::path path = item.path();
        Bundle bundle;
        if (item.is_directory())
        {
            bundle.name = path.filename().string();
            for (const fs::directory_entry& file : fs::directory_iterator(path))
            {
                if (!file.is_regular_file())
                    return "not a plain file inside a bundle: " + file.path().string();
                bundle.entries.push_back({file.path().filename().string(), file.path()});
            }
            // Directory order is unspecified; sorting fixes the numbering of the entries.
            std::sort(bundle.entries.begin(), bundle.entries.end(),
                      [](const Entry& a, const Entry& b) { return a.name < b.name; });
        }
        else if (item.is_regular_file() && path.extension() == ".txt")
        {
            bundle.name = path.stem().string();
            bundle.isText = true;
            if (!readFile(path, bundle.text))
                return "cannot read " + path.string();
            // Index values end at a zero byte, so one inside the text would cut it short.
            if (bundle.text.find('\0') != std::string::npos || startsLikeXml(bundle.text))
                return "a text bundle must be plain text without zero bytes or a leading '<': " + path.string();
        }
        else
        {
            return "only folders and .txt files belong in a bundle root: " + path.string();
        }

        // packBundles writes its own pair under "binaryFileVersion", so no bundle may take that
        // key.
        if (bundle.name.empty() || bundle.name.find('\0') != std::string::npos || bundle.name == "binaryFileVersion")
            return "unusable bundle name: " + path.string();
        if (!bundles.emplace(bundle.name, bundle).second)
            return "bundle named twice: " + bundle.name;
    }
    if (error)
        return "cannot list " + root.string() + ": " + error.message();
    return {};
}
} // namespace

std::string packBundles(const std::vector<fs::path>& roots, const fs::path& output, int binaryFileVersion)
{
    std::map<std::string, Bundle> bundles; // ordered by name bytes
    for (const fs::path& root : roots)
        if (std::string problem = collect(root, bundles); !problem.empty())
            return problem;

    const bool scrambled = binaryFileVersion > 0;
    std::string file;
    appendInt64(file, 0); // the index position, filled in below

    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.emplace_back("binaryFileVersion", std::to_string(binaryFileVersion));
    for (const auto& [name, bundle] : bundles)
    {
        if (bundle.isText)
        {
            pairs.emplace_back(name, bundle.text);
            continue;
        }
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <plist><dict>";
        appendPair(xml, "Count", std::to_string(bundle.entries.size()));
        for (size_t i = 0; i < bundle.entries.size(); ++i)
        {
            std::string bytes;
            if (!readFile(bundle.entries[i].file, bytes))
                return "cannot read " + bundle.entries[i].file.string();
            if ((int64_t)file.size() + (int64_t)bytes.size() > maxPosition)
                return "entries beyond 2 GiB cannot be addressed";
            if (scrambled)
                for (char& c : bytes)
                    c = char(uint8_t(c) ^ scrambleKey);
            const std::string n = std::to_string(i);
            appendPair(xml, "Name" + n, bundle.entries[i].name);
            // Taken before the bytes are appended, and counted from the start of the file. With
            // entries of 10 and 5 bytes the locations are 8 and 18, and the index position becomes
            // 23. XOR keeps the length, so the size holds for scrambled entries too.
            appendPair(xml, "Location" + n, std::to_string(file.size()));
            appendPair(xml, "Size" + n, std::to_string(bytes.size()));
            file += bytes;
        }
        xml += "</dict></plist>";
        pairs.emplace_back(name, xml);
    }

    std::string index;
    // The count includes the version pair, so it is the number of bundles plus one.
    appendInt32(index, (int32_t)pairs.size());
    for (const auto& [key, value] : pairs)
    {
        index += key;
        index.push_back('\0');
        index += value;
        index.push_back('\0');
    }
    const int64_t position = (int64_t)file.size();
    // The 8 stands for the length field between the data and the index: at position 23 the index
    // itself starts at 31.
    if (position + 8 + (int64_t)index.size() > maxPosition)
        return "the index lies beyond 2 GiB";
    for (int i = 0; i < 8; ++i)
        file[size_t(i)] = char(uint8_t(uint64_t(position) >> (8 * i)));
    appendInt64(file, (int64_t)index.size());
    file += index;

    // Kept in the output's folder so that the rename need not cross file systems.
    fs::path partial = output;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(file.data(), (std::streamsize)file.size());
        // The last bytes are written as it closes: a full disk shows only then.
        out.close();
        if (!out)
            return "cannot write " + partial.string();
    }
    std::error_code error;
    fs::rename(partial, output, error);
    if (error)
    {
        fs::remove(partial, error);
        return "cannot replace " + output.string();
    }
    return {};
}
} // namespace bundle
