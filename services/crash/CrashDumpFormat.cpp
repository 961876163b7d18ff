/*
 * Holds the helpers that turn a crash into dump data and the reader that takes a finished dump
 * apart again. The first half fills records from UTF-8 text, the processor context and maps text,
 * working in caller-supplied buffers without allocating, since it runs during a crash. The
 * reader's constructor checks the header and every directory entry once. The stream methods rely
 * on those checks and only compare a stream's size with what its type needs. Register order is
 * shared knowledge: the values stored and the names looked up must agree index by index.
 */
#include "services/crash/CrashDumpFormat.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace crash
{
namespace
{
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads hexadecimal digits from p up to end; false when there are none.
bool parseHex(const char*& p, const char* end, std::uint64_t& value)
{
    // Digits past the sixteenth push the highest ones out of the value without an error. With no
    // digit at all, the value is 0 and p has not moved.
    value = 0;
    const char* start = p;
    for (int digit; p < end && (digit = hexDigit(*p)) >= 0; ++p)
        value = (value << 4) | (std::uint64_t)digit;
    return p != start;
}

// Decodes one UTF-8 code point; malformed input gives U+FFFD and consumes one byte.
char32_t decodeUtf8(const unsigned char*& p)
{
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    // Gives the number of continuation bytes. 0x80 to 0xC1 cannot start a sequence and yield -1;
    // 0xF5 and above fall into the middle case and are refused by the next test.
    int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    if (lead >= 0xF5 || extra < 0)
        return 0xFFFD;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes. For E2 82 AC it keeps 2, and the loop then makes 0x82 and 0x20AC.
    char32_t value = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i)
    {
        // A terminating NUL also fails this test, so a sequence cut off by the end of the text is
        // never read past it. Because p has moved only past the lead byte, decoding resumes at the
        // next byte.
        if ((p[i] & 0xC0) != 0x80)
            return 0xFFFD;
        value = (value << 6) | (p[i] & 0x3F);
    }
    p += extra;
    return value;
}
} // namespace

void copyToUtf16Field(char16_t* field, std::size_t capacity, const char* utf8)
{
    // Without this, capacity - 1 below would wrap to a huge limit.
    if (capacity == 0)
        return;
    std::size_t used = 0;
    auto* p = reinterpret_cast<const unsigned char*>(utf8 != nullptr ? utf8 : "");
    while (*p != 0)
    {
        const char32_t c = decodeUtf8(p);
        const std::size_t units = c >= 0x10000 ? 2 : 1;
        if (used + units > capacity - 1)
            break; // a pair that does not fit is left out whole
        if (units == 2)
        {
            // U+1F600 leaves 0xF600 after the subtraction; its upper bits give 0xD83D and its
            // lower ten bits give 0xDE00.
            field[used++] = (char16_t)(0xD800 + ((c - 0x10000) >> 10));
            field[used++] = (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            field[used++] = (char16_t)c;
    }
    // Clears the whole tail, not just one terminator, so nothing the field held before ends up in
    // a record that is written out byte for byte.
    for (std::size_t i = used; i < capacity; ++i)
        field[i] = 0;
}

CrashArchitecture thisArchitecture()
{
#if defined(__x86_64__)
    return x86_64Architecture;
#elif defined(__aarch64__)
    return arm64Architecture;
#else
    return unknownArchitecture;
#endif
}

// Values go out in the order of the name tables in registerName: 18 for x86-64, 34 for arm64, none
// elsewhere. Values beyond the capacity are dropped. A change of order here must be made there
// too, and would mislabel the registers of dumps already written.
std::size_t registersFromContext(const ucontext_t& context, std::uint64_t* values, std::size_t capacity)
{
    std::size_t count = 0;
    auto add = [&](std::uint64_t value)
    {
        if (count < capacity)
            values[count++] = value;
    };
#if defined(__x86_64__)
    const auto& g = context.uc_mcontext.gregs;
    for (int index : {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_RBP, REG_RSP, REG_R8, REG_R9, REG_R10,
                      REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP, REG_EFL})
        add((std::uint64_t)g[index]);
#elif defined(__aarch64__)
    for (int i = 0; i < 31; ++i)
        add(context.uc_mcontext.regs[i]);
    add(context.uc_mcontext.sp);
    add(context.uc_mcontext.pc);
    add(context.uc_mcontext.pstate);
#else
    (void)context;
    (void)add;
#endif
    return count;
}

std::uint64_t programCounterOf(const ucontext_t& context)
{
#if defined(__x86_64__)
    return (std::uint64_t)context.uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
    return context.uc_mcontext.pc;
#else
    (void)context;
    return 0;
#endif
}

// Both tables are always compiled in, because the architecture comes from the dump and may differ
// from the machine reading it. Index 16 is "rip" in an x86-64 dump but "x16" in an arm64 one.
const char* registerName(CrashArchitecture architecture, std::size_t index)
{
    static const char* const x86Names[] = {"rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp", "r8",
                                           "r9",  "r10", "r11", "r12", "r13", "r14", "r15", "rip", "eflags"};
    static const char* const armNames[] = {"x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",    "x7",  "x8",
                                           "x9",  "x10", "x11", "x12", "x13", "x14", "x15",   "x16", "x17",
                                           "x18", "x19", "x20", "x21", "x22", "x23", "x24",   "x25", "x26",
                                           "x27", "x28", "x29", "x30", "sp",  "pc",  "pstate"};
    if (architecture == x86_64Architecture && index < std::size(x86Names))
        return x86Names[index];
    if (architecture == arm64Architecture && index < std::size(armNames))
        return armNames[index];
    return "";
}

bool findMapping(const char* mapsText, std::size_t length, std::uint64_t address, MappedRange& mapping)
{
    const char* p = mapsText;
    const char* end = mapsText + length;
    while (p < end)
    {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', (std::size_t)(end - p)));
        if (lineEnd == nullptr)
            lineEnd = end;
        std::uint64_t start = 0, stop = 0;
        const char* q = p;
        // Each line begins with "start-end" in hexadecimal. Parsing stops at lineEnd, so a
        // malformed line is skipped and cannot borrow digits from the next. The end address
        // belongs to no match: 1000-2000 holds 1fff but not 2000.
        if (parseHex(q, lineEnd, start) && q < lineEnd && *q == '-' && parseHex(++q, lineEnd, stop) &&
            start <= address && address < stop)
        {
            mapping = {start, stop};
            return true;
        }
        p = lineEnd + 1;
    }
    return false;
}

MappedRange rangeAround(std::uint64_t pc, const MappedRange& mapping, std::uint64_t before, std::uint64_t after)
{
    if (pc < mapping.start || pc >= mapping.end)
        return {};
    // Distances are compared, not sums, so neither bound can wrap. With 128 bytes each way, pc
    // 0x1010 in 0x1000-0x3000 gives 0x1000 to 0x1090: the start is clipped, the end is not.
    const std::uint64_t start = pc - mapping.start > before ? pc - before : mapping.start;
    const std::uint64_t end = mapping.end - pc > after ? pc + after : mapping.end;
    return {start, end};
}

// ---- reader -------------------------------------------------------------------------------------

CrashDumpReader::CrashDumpReader(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes))
{
    const std::size_t size = mBytes.size();
    if (size < dumpHeaderSize)
    {
        mError = "shorter than the header";
        return;
    }
    const std::uint8_t* data = mBytes.data();
    // The writer puts 24 zero bytes first and the real header last, so an unfinished dump is
    // refused here.
    if (std::memcmp(data, dumpMagic, 4) != 0)
    {
        mError = "not a crash dump";
        return;
    }
    if (loadU32(data + 4) != dumpFormatVersion)
    {
        mError = "unknown format version";
        return;
    }
    mDumpType = loadU32(data + 8);
    const std::uint64_t count = loadU32(data + 12);
    const std::uint64_t directory = loadU64(data + 16);
    // Compared in this order so that no sum can wrap around.
    if (directory > size || count > (size - directory) / dumpDirectoryEntrySize)
    {
        mError = "stream directory outside the file";
        return;
    }
    // Collected in a local list so that one bad entry leaves mStreams empty, not partly filled.
    std::vector<CrashDumpStream> streams;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        const std::uint8_t* entry = data + directory + i * dumpDirectoryEntrySize;
        CrashDumpStream stream{loadU32(entry), loadU32(entry + 4), loadU64(entry + 8)};
        if (stream.offset > size || stream.size > size - stream.offset)
        {
            mError = "stream outside the file";
            return;
        }
        streams.push_back(stream);
    }
    mStreams = std::move(streams);
}

CrashDumpReader CrashDumpReader::fromFile(const std::string& path)
{
    const auto refused = [&path](const std::string& why)
    {
        // The empty reader already carries the constructor's "shorter than the header" error,
        // which the real reason replaces.
        CrashDumpReader reader({});
        reader.mError = why;
        return reader;
    };
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return refused("cannot read " + path);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return refused("cannot read " + path);
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if ((std::uint64_t)size > maxCrashDumpFileBytes)
        return refused(path + " is larger than " + std::to_string(maxCrashDumpFileBytes) + " bytes");
    std::vector<std::uint8_t> bytes((std::size_t)size);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return refused("cannot read " + path);
    return CrashDumpReader(std::move(bytes));
}

std::vector<std::uint8_t> CrashDumpReader::streamBytes(std::uint32_t type) const
{
    // The sum below cannot wrap or pass the end, as the constructor checked each entry. A dump may
    // hold several code-bytes streams, and only the first is reached this way. An empty result may
    // also mean a stream of size 0; hasStream tells the two apart.
    for (const auto& stream : mStreams)
        if (stream.type == type)
            return {mBytes.begin() + (std::ptrdiff_t)stream.offset,
                    mBytes.begin() + (std::ptrdiff_t)(stream.offset + stream.size)};
    return {};
}

bool CrashDumpReader::hasStream(std::uint32_t type) const
{
    for (const auto& stream : mStreams)
        if (stream.type == type)
            return true;
    return false;
}

namespace
{
template <typename Record> bool readFixed(const std::vector<std::uint8_t>& bytes, Record& record)
{
    // The size must match exactly, and on a mismatch the record keeps its old contents.
    if (bytes.size() != sizeof(Record))
        return false;
    std::memcpy(&record, bytes.data(), sizeof(Record));
    return true;
}

// A 32-bit header word, a 32-bit count, then that many 64-bit values.
bool readCountedValues(const std::vector<std::uint8_t>& bytes, std::size_t maxCount, std::uint32_t& header,
                       std::vector<std::uint64_t>& values)
{
    if (bytes.size() < 8)
        return false;
    header = loadU32(bytes.data());
    const std::uint64_t count = loadU32(bytes.data() + 4);
    // The count is limited before the vector is resized, and the size must match it exactly: 18
    // registers need 8 + 144 = 152 bytes.
    if (count > maxCount || bytes.size() != 8 + count * 8)
        return false;
    values.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = loadU64(bytes.data() + 8 + i * 8);
    return true;
}
} // namespace

bool CrashDumpReader::readThreadIds(CrashThreadIds& ids) const
{
    return readFixed(streamBytes(threadIdsStream), ids);
}

bool CrashDumpReader::readAssertion(CrashAssertionRecord& record) const
{
    return readFixed(streamBytes(assertionStream), record);
}

bool CrashDumpReader::readSignal(CrashSignalRecord& record) const
{
    // Bounds the count by the size of the parameters array, so callers can loop up to it. When
    // only this test fails, the record has already been overwritten.
    return readFixed(streamBytes(signalStream), record) && record.parameterCount <= 3;
}

bool CrashDumpReader::readRegisters(CrashArchitecture& architecture, std::vector<std::uint64_t>& values) const
{
    std::uint32_t header = 0;
    // 64 is also the size of the array the dump writer collects registers in, so raise both
    // together.
    if (!readCountedValues(streamBytes(registersStream), 64, header, values))
        return false;
    // The stored number is not checked against the known architectures; registerName answers ""
    // for others.
    architecture = (CrashArchitecture)header;
    return true;
}

bool CrashDumpReader::readBacktrace(std::vector<std::uint64_t>& frames) const
{
    std::uint32_t reserved = 0;
    return readCountedValues(streamBytes(backtraceStream), maxBacktraceFrames, reserved, frames);
}

bool CrashDumpReader::readCodeBytes(std::uint64_t& startAddress, std::vector<std::uint8_t>& bytes) const
{
    const auto stream = streamBytes(codeBytesStream);
    // Exactly 8 bytes is accepted and gives an address with no code bytes. Fewer than
    // codeBytesAroundPc is normal where the range was clipped to its mapping.
    if (stream.size() < 8 || stream.size() > 8 + codeBytesAroundPc)
        return false;
    startAddress = loadU64(stream.data());
    bytes.assign(stream.begin() + 8, stream.end());
    return true;
}

std::string CrashDumpReader::memoryMap() const
{
    // A missing stream and an empty one both give an empty string.
    const auto bytes = streamBytes(memoryMapStream);
    return std::string(bytes.begin(), bytes.end());
}
} // namespace crash
