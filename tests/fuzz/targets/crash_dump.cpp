// A crash dump left by an earlier run: every stream the reader finds lies inside the file, and each
// typed reader either refuses its stream or reads it whole.
#include "tests/fuzz/FuzzSupport.h"

#include "services/crash/CrashDumpFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const crash::CrashDumpReader dump(std::vector<std::uint8_t>(data, data + size));
    if (!dump.isValid())
    {
        FUZZ_CHECK(dump.getStreams().empty());
        return 0;
    }
    for (const auto& stream : dump.getStreams())
        FUZZ_CHECK(stream.offset <= size && stream.size <= size - stream.offset);

    crash::CrashThreadIds ids;
    dump.readThreadIds(ids);
    crash::CrashAssertionRecord assertion;
    dump.readAssertion(assertion);
    crash::CrashSignalRecord signal;
    if (dump.readSignal(signal))
        FUZZ_CHECK(signal.parameterCount <= 3);
    crash::CrashArchitecture architecture;
    std::vector<std::uint64_t> values;
    if (dump.readRegisters(architecture, values))
        FUZZ_CHECK(values.size() <= 64);
    if (dump.readBacktrace(values))
        FUZZ_CHECK(values.size() <= (size_t)crash::maxBacktraceFrames);
    std::uint64_t start = 0;
    std::vector<std::uint8_t> code;
    if (dump.readCodeBytes(start, code))
        FUZZ_CHECK(code.size() <= crash::codeBytesAroundPc);
    FUZZ_CHECK(dump.memoryMap().size() <= size);
    return 0;
}
