#pragma once
// Makes a named render step (sxFaultPoint) fail for a test, as it would for real: std::bad_alloc
// for an allocation that fails, a runtime error for a GL failure, or any action of the test's.
#include "foundation/SxFaultSeam.h"

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace test_support
{
enum class RenderFault
{
    outOfMemory,
    glFailure
};

/** While it lives, the named step fails the next `times` times it is reached (0: every time), or
    runs the action there. One at a time. */
class ScopedRenderFault
{
public:
    ScopedRenderFault(const char* step, RenderFault fault, int times = 1)
        : ScopedRenderFault(
              step, [fault] { throwFault(fault); }, times)
    {
    }

    ScopedRenderFault(const char* step, std::function<void()> action, int times = 1)
    {
        state().step = step;
        state().action = std::move(action);
        state().remaining = times > 0 ? times : -1;
        state().reached = 0;
        sxSetFaultHook(&reach);
    }

    ~ScopedRenderFault()
    {
        sxSetFaultHook(nullptr);
        state().action = nullptr;
    }

    ScopedRenderFault(const ScopedRenderFault&) = delete;
    ScopedRenderFault& operator=(const ScopedRenderFault&) = delete;

    /** How often the step was reached, failing or not. */
    int reached() const { return state().reached.load(); }

    static void throwFault(RenderFault fault)
    {
        if (fault == RenderFault::outOfMemory)
            throw std::bad_alloc();
        throw std::runtime_error("GL error 0x505 (out of memory)");
    }

private:
    struct State
    {
        std::string step;
        std::function<void()> action;
        std::atomic<int> remaining{0};
        std::atomic<int> reached{0};
    };

    static State& state()
    {
        static State instance;
        return instance;
    }

    static void reach(const char* step)
    {
        State& s = state();
        if (s.step != step)
            return;
        ++s.reached;
        int left = s.remaining.load();
        // -1: every time; otherwise only while some are left.
        while (left != 0)
        {
            if (left < 0 || s.remaining.compare_exchange_weak(left, left - 1))
            {
                s.action();
                return;
            }
        }
    }
};
} // namespace test_support
