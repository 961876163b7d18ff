#pragma once
// The crash dump file the crash handler writes, and a reader that checks every size and offset.
//
// Layout (little-endian): a 24-byte header (magic "HCDP", format version, dump type, stream
// count, 64-bit offset of the stream directory), the streams' bytes, then the directory: one
// 16-byte entry per stream (type, size, 64-bit offset). The writer appends streams as it goes and
// writes the directory last, so a dump cut short by a second fault has no valid directory and
// reads as broken rather than as a shorter dump.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <ucontext.h>

namespace crash
{
/** Little-endian stores and loads, for the dump and the crash server's messages. */
inline void storeU32(std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (std::uint8_t)(value >> (8 * i));
}
inline void storeU64(std::uint8_t* p, std::uint64_t value)
{
    storeU32(p, (std::uint32_t)value);
    storeU32(p + 4, (std::uint32_t)(value >> 32));
}
inline std::uint32_t loadU32(const std::uint8_t* p)
{
    return (std::uint32_t)p[0] | ((std::uint32_t)p[1] << 8) | ((std::uint32_t)p[2] << 16) | ((std::uint32_t)p[3] << 24);
}
inline std::uint64_t loadU64(const std::uint8_t* p)
{
    return (std::uint64_t)loadU32(p) | ((std::uint64_t)loadU32(p + 4) << 32);
}

inline constexpr char dumpMagic[4] = {'H', 'C', 'D', 'P'};
inline constexpr std::uint32_t dumpFormatVersion = 1;
inline constexpr std::size_t dumpHeaderSize = 24;
inline constexpr std::size_t dumpDirectoryEntrySize = 16;

/** Stream types. The first two are the ones the crash-report tools of the maker know. */
enum CrashStreamType : std::uint32_t
{
    threadIdsStream = 0x47670001, ///< CrashThreadIds
    assertionStream = 0x47670002, ///< CrashAssertionRecord (invalid parameter, pure call)
    signalStream = 0x53430001,    ///< CrashSignalRecord
    registersStream = 0x53430002, ///< architecture, count, then count 64-bit register values
    backtraceStream = 0x53430003, ///< a zero word, count, then count 64-bit addresses, innermost first
    codeBytesStream = 0x53430004, ///< 64-bit start address, then the bytes around the faulting instruction
    memoryMapStream = 0x53430005, ///< the text of /proc/self/maps, cut to maxMemoryMapBytes
};

inline constexpr int maxBacktraceFrames = 64;
inline constexpr std::size_t codeBytesAroundPc = 256;
inline constexpr std::size_t maxMemoryMapBytes = 256 * 1024;
/** A file larger than this is no dump of ours (the handler writes well under it): the reader
    refuses it without loading it. */
inline constexpr std::uint64_t maxCrashDumpFileBytes = 1024 * 1024;

/** Exception codes of the records built for reports that are not signals. */
inline constexpr std::uint32_t invalidParameterCode = 0xC000000D;
inline constexpr std::uint32_t pureCallCode = 0xC0000025;

/** Thread ids stream: flags 3 (both ids valid), the id of the thread that wrote the dump, the id
    of the thread that crashed. Linux thread ids. */
struct CrashThreadIds
{
    std::uint32_t validityFlags = 0;
    std::uint32_t dumpThreadId = 0;
    std::uint32_t requestingThreadId = 0;
};
static_assert(sizeof(CrashThreadIds) == 12);

/** The record of an invalid-parameter report (type 1) or a pure virtual call (type 2). Texts are
    UTF-16, cut to 127 units and NUL-terminated. */
struct CrashAssertionRecord
{
    char16_t expression[128] = {};
    char16_t function[128] = {};
    char16_t file[128] = {};
    std::uint32_t line = 0;
    std::uint32_t type = 0;
};
static_assert(sizeof(CrashAssertionRecord) == 776);

enum CrashAssertionType : std::uint32_t
{
    invalidParameterAssertion = 1,
    pureCallAssertion = 2,
};

/** Copies UTF-8 text into a UTF-16 field of `capacity` units, cut to capacity - 1 units and
    NUL-terminated. Malformed bytes become U+FFFD. Safe in a signal handler. */
void copyToUtf16Field(char16_t* field, std::size_t capacity, const char* utf8);

/** What happened: a signal, or a report built by the handler (code invalidParameterCode or
    pureCallCode, signalNumber 0). Stored as the signal stream. */
struct CrashSignalRecord
{
    std::uint32_t code = 0; ///< the signal number for signals, else the report's code
    std::int32_t signalNumber = 0;
    std::int32_t signalCode = 0; ///< si_code
    std::uint32_t parameterCount = 0;
    std::uint64_t faultAddress = 0;       ///< si_addr
    std::uint64_t instructionAddress = 0; ///< the program counter of the context
    std::uint64_t parameters[3] = {};
};
static_assert(sizeof(CrashSignalRecord) == 56);

/** The exception information the handler passes to its callbacks and to a crash server. */
struct CrashExceptionInfo
{
    CrashSignalRecord record;
    /** The interrupted processor state (a signal) or the one captured by the report. */
    const ucontext_t* context = nullptr;
};

enum CrashArchitecture : std::uint32_t
{
    unknownArchitecture = 0,
    x86_64Architecture = 1,
    arm64Architecture = 2,
};

/** The registers the dump keeps for this machine, in stream order; returns how many were written
    (at most `capacity`). Safe in a signal handler. */
std::size_t registersFromContext(const ucontext_t& context, std::uint64_t* values, std::size_t capacity);
/** The program counter of a context. */
std::uint64_t programCounterOf(const ucontext_t& context);
CrashArchitecture thisArchitecture();
/** The name of register `index` in a registers stream of `architecture`, or "" when unknown. */
const char* registerName(CrashArchitecture architecture, std::size_t index);

/** A mapping of /proc/self/maps text: [start, end). */
struct MappedRange
{
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};
/** Finds the mapping that holds `address` in maps text; false when none does. Safe in a signal
    handler (no allocation). */
bool findMapping(const char* mapsText, std::size_t length, std::uint64_t address, MappedRange& mapping);
/** [pc - before, pc + after) clipped to `mapping`; empty when pc lies outside it. */
MappedRange rangeAround(std::uint64_t pc, const MappedRange& mapping, std::uint64_t before, std::uint64_t after);

/** One stream of a dump as the reader found it. */
struct CrashDumpStream
{
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::uint64_t offset = 0;
};

/** Reads a dump held in memory. Every stream offset and size is checked against the data before
    use; a dump that fails a check is invalid and gives no streams. */
class CrashDumpReader
{
public:
    explicit CrashDumpReader(std::vector<std::uint8_t> bytes);
    /** Reads the whole file; an unreadable file, or one larger than maxCrashDumpFileBytes, is an
        invalid dump. */
    static CrashDumpReader fromFile(const std::string& path);

    bool isValid() const { return mError.empty(); }
    /** Why the dump is invalid ("" when valid). */
    const std::string& getError() const { return mError; }
    std::uint32_t getDumpType() const { return mDumpType; }
    const std::vector<CrashDumpStream>& getStreams() const { return mStreams; }

    /** The bytes of the first stream of a type; empty when the dump has none. */
    std::vector<std::uint8_t> streamBytes(std::uint32_t type) const;
    bool hasStream(std::uint32_t type) const;

    /** Each typed reader answers false when the stream is missing or has the wrong size. */
    bool readThreadIds(CrashThreadIds& ids) const;
    bool readAssertion(CrashAssertionRecord& record) const;
    bool readSignal(CrashSignalRecord& record) const;
    bool readRegisters(CrashArchitecture& architecture, std::vector<std::uint64_t>& values) const;
    bool readBacktrace(std::vector<std::uint64_t>& frames) const;
    bool readCodeBytes(std::uint64_t& startAddress, std::vector<std::uint8_t>& bytes) const;
    std::string memoryMap() const;

private:
    std::vector<std::uint8_t> mBytes;
    std::vector<CrashDumpStream> mStreams;
    std::uint32_t mDumpType = 0;
    std::string mError;
};
} // namespace crash
