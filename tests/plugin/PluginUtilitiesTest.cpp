// The plug-in's host routines: handles with and without the host's procedures, descriptor checks,
// request rectangles and the placement of the wait over the host's window.
#include "plugin/PluginUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{
/** A host's handle procedures that count what they are asked. */
struct CountingHandles
{
    // The blocks are static because the table holds plain function pointers, which carry no
    // object; the counters are therefore shared by the tests, and a test sets the one it checks
    // back to 0 first.
    static inline std::map<HostHandle, std::vector<char>> blocks;
    static inline int created = 0, disposed = 0;

    static HostHandle create(int32_t size)
    {
        // The handle is the address of a one-byte allocation, used only as a unique, non-null key;
        // the contents live in the map's vector.
        auto* key = reinterpret_cast<HostHandle>(new char);
        blocks[key].assign(size_t(size), 0);
        ++created;
        return key;
    }
    static void dispose(HostHandle h)
    {
        blocks.erase(h);
        delete reinterpret_cast<char*>(h);
        ++disposed;
    }
    static int32_t size(HostHandle h) { return int32_t(blocks[h].size()); }
    static HostError setSize(HostHandle h, int32_t s)
    {
        blocks[h].resize(size_t(s));
        return 0;
    }
    // The pointer stays good until the block is resized or disposed of, so locking twice gives the
    // same address.
    static char* lock(HostHandle h, uint8_t) { return blocks[h].data(); }
    static void unlock(HostHandle) {}

    static HostHandleProcs procs() { return {1, 8, create, dispose, size, setSize, lock, unlock, nullptr, nullptr}; }
};

// AcquirePluginGlobals is told only the size of this block, yet the test expects it to store the
// record's address, so the two pointers have to stay in front of the payload.
struct Globals
{
    int16_t* result;
    HostFilterRecord* record;
    int payload;
};

int initialised = 0;
void initialise(void* block)
{
    ++initialised;
    static_cast<Globals*>(block)->payload = 41;
}
} // namespace

TEST(PluginUtilities, GlobalsComeFromTheHostOrTheFallbackAndSurviveBetweenCalls)
{
    auto hostProcs = CountingHandles::procs();
    HostHandleProcs tooOld = hostProcs;
    // Version 0 makes an otherwise complete table unusable, so this round has to take the
    // fallback, just like the null one.
    tooOld.version = 0;
    for (const HostHandleProcs* procs :
         {static_cast<const HostHandleProcs*>(&hostProcs), static_cast<const HostHandleProcs*>(&tooOld),
          static_cast<const HostHandleProcs*>(nullptr)})
    {
        const bool fromHost = procs == &hostProcs;
        CountingHandles::created = 0;
        initialised = 0;
        HostFilterRecord record{};
        intptr_t slot = 0;
        int16_t result = -1;
        auto* globals =
            static_cast<Globals*>(AcquirePluginGlobals(&result, &record, procs, sizeof(Globals), &slot, initialise));
        ASSERT_NE(globals, nullptr);
        // The slot carries the block from one call to the next, and zero means there is none yet.
        EXPECT_NE(slot, 0);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(globals->record, &record);
        EXPECT_EQ(globals->payload, 41);
        EXPECT_EQ(CountingHandles::created, fromHost ? 1 : 0);
        // 7 differs from the 41 set by initialise, so a second initialisation would show in the
        // payload as well as in the counter.
        globals->payload = 7;

        // The next call of the run re-locks the same block and keeps what it holds.
        result = -1;
        // A second record at another address shows that the pointer in the block is renewed with
        // each call while the payload is kept.
        HostFilterRecord nextRecord{};
        auto* again = static_cast<Globals*>(
            AcquirePluginGlobals(&result, &nextRecord, procs, sizeof(Globals), &slot, initialise));
        ASSERT_EQ(again, globals);
        EXPECT_EQ(again->payload, 7);
        EXPECT_EQ(again->record, &nextRecord);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(initialised, 1);
        // The block goes back through the same procedures it was acquired with; a fallback handle
        // is unknown to the host's table.
        DisposeHostHandle(procs, reinterpret_cast<HostHandle>(slot));
    }
    // A null handle is reported through the last error, even when there is no host table.
    DisposeHostHandle(nullptr, nullptr);
    EXPECT_EQ(GetLastHandleError(), hostNilHandle);
}

TEST(PluginUtilities, DescriptorProceduresAreUsableOnlyWhenComplete)
{
    HostReadDescriptorProcs read{};
    // 18 readers and, below, 16 writers are the smallest counts accepted: the cases with 17 and 15
    // fail.
    read.numProcs = 18;
    read.openReadDescriptorProc = [](HostHandle, HostKey*) { return HostReadToken(nullptr); };
    read.closeReadDescriptorProc = [](HostReadToken) { return HostError(0); };
    read.getKeyProc = [](HostReadToken, HostKey*, uint32_t*, int32_t*) { return uint8_t(0); };
    read.getTextProc = [](HostReadToken, HostHandle*) { return HostError(0); };
    HostWriteDescriptorProcs write{};
    write.numProcs = 16;
    write.openWriteDescriptorProc = []() { return HostWriteToken(nullptr); };
    write.closeWriteDescriptorProc = [](HostWriteToken, HostHandle*) { return HostError(0); };
    write.putTextProc = [](HostWriteToken, HostKey, HostHandle) { return HostError(0); };
    const HostDescriptorParameters complete{0, 0, 0, nullptr, &write, &read};

    // Starts as true so that the check has to clear it.
    bool newer = true;
    EXPECT_TRUE(DescriptorProcsUsable(&complete, &newer));
    EXPECT_FALSE(newer);
    EXPECT_FALSE(DescriptorProcsUsable(nullptr));

    struct Case
    {
        const char* name;
        void (*spoil)(HostDescriptorParameters&, HostReadDescriptorProcs&, HostWriteDescriptorProcs&);
        // True only where a version is above the known one; a short count or a missing procedure
        // makes the table unusable without being newer.
        bool reportsNewer;
    };
    const Case cases[] = {
        {"newer parameters", [](auto& p, auto&, auto&) { p.descriptorParametersVersion = 1; }, true},
        {"newer readers", [](auto&, auto& r, auto&) { r.version = 1; }, true},
        {"17 readers", [](auto&, auto& r, auto&) { r.numProcs = 17; }, false},
        {"15 writers", [](auto&, auto&, auto& w) { w.numProcs = 15; }, false},
        {"no text reader", [](auto&, auto& r, auto&) { r.getTextProc = nullptr; }, false},
        {"no text writer", [](auto&, auto&, auto& w) { w.putTextProc = nullptr; }, false},
        {"no write table", [](auto& p, auto&, auto&) { p.writeDescriptorProcs = nullptr; }, false},
    };
    for (const auto& c : cases)
    {
        auto parameters = complete;
        auto readCopy = read;
        auto writeCopy = write;
        // The copied parameters still point to the intact tables; unless they are redirected, a
        // spoiled reader or writer would go unnoticed.
        parameters.readDescriptorProcs = &readCopy;
        parameters.writeDescriptorProcs = &writeCopy;
        c.spoil(parameters, readCopy, writeCopy);
        EXPECT_FALSE(DescriptorProcsUsable(&parameters, &newer)) << c.name;
        // The flag keeps its value between cases, so "17 readers", coming after a newer table,
        // also proves that it is reset to false.
        EXPECT_EQ(newer, c.reportsNewer) << c.name;
    }
}

TEST(PluginUtilities, ClosingAWriterReplacesTheHostsDescriptor)
{
    auto procs = CountingHandles::procs();
    // Static because the lambda below must capture nothing to become a function pointer; it is
    // assigned separately so that each run gets a new handle.
    static HostHandle madeByWriter = nullptr;
    madeByWriter = CountingHandles::create(4);
    HostWriteDescriptorProcs write{};
    write.numProcs = 16;
    write.closeWriteDescriptorProc = [](HostWriteToken, HostHandle* out)
    {
        *out = madeByWriter;
        return HostError(0);
    };
    HostReadDescriptorProcs read{};
    read.closeReadDescriptorProc = [](HostReadToken) { return HostError(-7); };
    HostDescriptorParameters parameters{0, 0, 1, CountingHandles::create(8), &write, &read};
    CountingHandles::disposed = 0;

    // The stub procedures never look into the token, so any non-null address will do.
    HostWriteToken writer = reinterpret_cast<HostWriteToken>(&parameters);
    EXPECT_EQ(CloseDescriptorWriter(&parameters, &procs, writer), 0);
    EXPECT_EQ(parameters.descriptor, madeByWriter);
    EXPECT_EQ(parameters.recordInfo, 0);
    EXPECT_EQ(writer, nullptr);
    // The one disposal is the descriptor the host passed in; the writer's handle took its place
    // and stays alive.
    EXPECT_EQ(CountingHandles::disposed, 1);

    HostReadToken reader = reinterpret_cast<HostReadToken>(&parameters);
    // The error is passed on, but the descriptor is still disposed of and cleared. By now that is
    // the handle the writer made, so this half depends on the one above.
    EXPECT_EQ(CloseDescriptorReader(&parameters, &procs, reader), -7); // the host's answer
    EXPECT_EQ(parameters.descriptor, nullptr);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(CountingHandles::disposed, 2);
}

TEST(PluginUtilities, RectanglesScaleTowardZeroAndFixedPointShifts)
{
    HostRect rect{-3, 5, 101, 7};
    ScaleRect(rect, 1.0);
    EXPECT_EQ(std::vector<int>({rect.top, rect.left, rect.bottom, rect.right}), std::vector<int>({-3, 5, 101, 7}));
    ScaleRect(rect, 0.5);
    // Halves are cut toward zero: -1.5 becomes -1, where rounding down would give -2, and 2.5,
    // 50.5 and 3.5 become 2, 50 and 3.
    EXPECT_EQ(std::vector<int>({rect.top, rect.left, rect.bottom, rect.right}), std::vector<int>({-1, 2, 50, 3}));
    EXPECT_EQ(ToFixed16(1), 0x10000);
    // -2 * 65536 = -131072, which has the bit pattern 0xFFFE0000.
    EXPECT_EQ(ToFixed16(-2), int32_t(0xFFFE0000u));
}

TEST(PluginUtilities, TheWaitSitsOverItsParentAndStaysOnTheScreen)
{
    struct Case
    {
        const char* name;
        DialogPlacementInput input;
        DialogPosition expected;
    };
    // The last four cases show the limits. A far edge is screen minus dialog: 1024 - 300 = 724 and
    // 768 - 60 = 708. For the oversized dialog that edge is negative (1920 - 2000 = -80), so the
    // limit to 0 has to come last. With a parent smaller than the dialog the centring offset stops
    // at 0 before the allowance is taken off: 500 + 0 - 18 = 482, not 382.
    const Case cases[] = {
        // (800 - 300) / 2 - 18 = 232; (600 - 60) / 3 = 180; offsets of the parent add.
        {"centred, a third down", {100, 50, 800, 600, 300, 60, 1920, 1200, 18, true}, {332, 230}},
        {"no system menu: two thirds of the allowance", {0, 0, 800, 600, 300, 60, 1920, 1200, 18, false}, {238, 180}},
        {"parent larger than the screen", {0, 0, 5000, 4000, 300, 60, 1024, 768, 18, true}, {724, 708}},
        {"parent far right", {1800, 1150, 400, 300, 300, 60, 1920, 1200, 18, true}, {1620, 1140}},
        {"dialog larger than the screen", {0, 0, 400, 300, 2000, 1300, 1920, 1200, 18, true}, {0, 0}},
        {"parent smaller than the dialog", {500, 400, 100, 30, 300, 60, 1920, 1200, 18, true}, {482, 400}},
    };
    for (const auto& c : cases)
    {
        const auto placed = PlaceDialogOverParent(c.input);
        EXPECT_EQ(placed.x, c.expected.x) << c.name;
        EXPECT_EQ(placed.y, c.expected.y) << c.name;
    }
}

TEST(PluginUtilities, UnloadingReleasesEveryAcquiredSuiteOnce)
{
    // Static so that the captureless release procedure can reach it; the names are copied into
    // strings.
    static std::vector<std::string> released;
    HostBasicSuite basic{nullptr, [](const char* name, int32_t)
                         {
                             released.push_back(name);
                             return int32_t(0);
                         }};
    EXPECT_EQ(ReleaseAllSuites(&basic), 0); // nothing acquired
    int suite = 0;
    // Slots 0 and 20 are the two ends of the range; 21 is ignored, so its name must not appear
    // among the released ones. The suite pointer only has to be non-null here.
    RecordAcquiredSuite(0, "handles", 1, &suite);
    RecordAcquiredSuite(20, "strings", 2, &suite);
    RecordAcquiredSuite(21, "out of range", 2, &suite);
    EXPECT_EQ(ReleaseAllSuites(&basic), 2);
    EXPECT_EQ(released, (std::vector<std::string>{"handles", "strings"}));
    // Releasing also empties the slots, so a second unload finds nothing and releases no suite
    // twice.
    EXPECT_EQ(ReleaseAllSuites(&basic), 0);
}
