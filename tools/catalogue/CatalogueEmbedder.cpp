// Turns a list of files into a catalogue compiled into the program: a header and a source file
// with one constant per file (its bytes and their count) and three tables with the same index
// (names, data, sizes).
//
// Usage: tamsor_embed LIST OUTPUT_BASE NAMESPACE
// LIST holds one entry per line, "name<TAB>path", in catalogue order; a relative path is taken
// from the list's folder. Writes OUTPUT_BASE.h and OUTPUT_BASE.cpp, each only when its text
// changed (so an unchanged catalogue recompiles nothing). The header is included as
// "catalogues/<file name of OUTPUT_BASE>.h".
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
struct Entry
{
    std::string name;
    std::string identifier;
    fs::path file;
    std::string bytes;
};

std::string identifierFor(const std::string& name)
{
    std::string id;
    for (char c : name)
        id += (std::isalnum((unsigned char)c) != 0) ? c : '_';
    if (id.empty() || std::isdigit((unsigned char)id[0]) != 0)
        id = "_" + id;
    return id;
}

const std::set<std::string>& reservedIdentifiers()
{
    static const std::set<std::string> reserved = {
        "count",   "names",     "data",     "sizes",    "alignas", "auto",      "bool",     "break",
        "case",    "catch",     "char",     "class",    "const",   "continue",  "default",  "delete",
        "do",      "double",    "else",     "enum",     "extern",  "false",     "float",    "for",
        "goto",    "if",        "inline",   "int",      "long",    "namespace", "new",      "operator",
        "private", "protected", "public",   "register", "return",  "short",     "signed",   "sizeof",
        "static",  "struct",    "switch",   "template", "this",    "throw",     "true",     "try",
        "typedef", "union",     "unsigned", "using",    "virtual", "void",      "volatile", "while",
    };
    return reserved;
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool writeIfChanged(const fs::path& path, const std::string& text)
{
    std::ifstream existing(path, std::ios::binary);
    if (existing)
    {
        const std::string old((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
        if (old == text)
            return true;
    }
    existing.close();
    fs::path partial = path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(text.data(), (std::streamsize)text.size());
        // The last bytes are written as it closes: a full disk shows only then.
        out.close();
        if (!out)
            return false;
    }
    std::error_code error;
    fs::rename(partial, path, error);
    return !error;
}

void appendBytes(std::string& out, const std::string& bytes)
{
    static const char* hex = "0123456789abcdef";
    constexpr size_t perLine = 40;
    if (bytes.empty())
    {
        out += "    \"\"";
        return;
    }
    for (size_t i = 0; i < bytes.size(); i += perLine)
    {
        out += "    \"";
        for (size_t j = i; j < bytes.size() && j < i + perLine; ++j)
        {
            const auto b = (unsigned char)bytes[j];
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        out += "\"";
        if (i + perLine < bytes.size())
            out += "\n";
    }
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "tamsor_embed: %s\n", message.c_str());
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: tamsor_embed LIST OUTPUT_BASE NAMESPACE\n");
        return 2;
    }
    const fs::path listPath = argv[1];
    const fs::path outputBase = argv[2];
    const std::string ns = argv[3];

    std::ifstream list(listPath);
    if (!list)
        return fail("cannot read " + listPath.string());
    std::vector<Entry> entries;
    std::set<std::string> identifiers, lowerNames;
    std::string line;
    while (std::getline(list, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            return fail("expected name<TAB>path: " + line);
        Entry entry;
        entry.name = line.substr(0, tab);
        entry.file = line.substr(tab + 1);
        if (entry.file.is_relative())
            entry.file = listPath.parent_path() / entry.file;
        entry.identifier = identifierFor(entry.name);
        if (reservedIdentifiers().count(entry.identifier) != 0 || !identifiers.insert(entry.identifier).second)
            return fail("entry name gives a reserved or repeated identifier: " + entry.name);
        std::string lower;
        for (char c : entry.name)
            lower += (char)std::tolower((unsigned char)c);
        if (!lowerNames.insert(lower).second)
            return fail("two entries differ only in letter case: " + entry.name);
        std::ifstream in(entry.file, std::ios::binary);
        if (!in)
            return fail("cannot read " + entry.file.string());
        entry.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (entry.bytes.size() > 0x7fffffffu)
            return fail("too large: " + entry.file.string());
        entries.push_back(std::move(entry));
    }

    const std::string headerName = outputBase.filename().string() + ".h";
    std::string header = "#pragma once\n// Generated by tamsor_embed from " + listPath.filename().string() +
                         "; do not edit.\n\nnamespace " + ns + "\n{\n";
    for (const Entry& e : entries)
    {
        header += "/** \"" + e.name + "\": the file's bytes (a zero byte follows them, not counted). */\n";
        header += "extern const char " + e.identifier + "[];\n";
        header += "constexpr int " + e.identifier + "Size = " + std::to_string(e.bytes.size()) + ";\n";
    }
    header += "\n/** The tables, one index per entry in catalogue order. */\n";
    header += "constexpr int count = " + std::to_string(entries.size()) + ";\n";
    header += "extern const char* const names[" + std::string(entries.empty() ? "1" : "count") + "];\n";
    header += "extern const void* const data[" + std::string(entries.empty() ? "1" : "count") + "];\n";
    header += "extern const int sizes[" + std::string(entries.empty() ? "1" : "count") + "];\n";
    header += "} // namespace " + ns + "\n";

    std::string source = "// Generated by tamsor_embed from " + listPath.filename().string() +
                         "; do not edit.\n#include \"catalogues/" + headerName + "\"\n\nnamespace " + ns + "\n{\n";
    for (const Entry& e : entries)
    {
        source += "alignas(16) const char " + e.identifier + "[] =\n";
        appendBytes(source, e.bytes);
        source += ";\n\n";
    }
    std::string names, data, sizes;
    for (const Entry& e : entries)
    {
        names += "    " + quoted(e.name) + ",\n";
        data += "    " + e.identifier + ",\n";
        sizes += "    " + e.identifier + "Size,\n";
    }
    if (entries.empty())
        names = data = sizes = "    nullptr,\n";
    const std::string dimension = entries.empty() ? "1" : "count";
    source += "const char* const names[" + dimension + "] = {\n" + names + "};\n";
    source += "const void* const data[" + dimension + "] = {\n" + data + "};\n";
    source += "const int sizes[" + dimension + "] = {\n" + (entries.empty() ? std::string("    0,\n") : sizes) + "};\n";
    source += "} // namespace " + ns + "\n";

    fs::create_directories(outputBase.parent_path());
    fs::path headerPath = outputBase, sourcePath = outputBase;
    headerPath += ".h";
    sourcePath += ".cpp";
    if (!writeIfChanged(headerPath, header) || !writeIfChanged(sourcePath, source))
        return fail("cannot write " + outputBase.string());
    return 0;
}
