#include "widgets/SxSettingsGate.h"

#include <utility>
#include <vector>

namespace
{
struct GateState
{
    bool closed = false;
    std::function<void()> changeHeld;
    std::vector<std::function<void()>> held;
};

GateState& gateState()
{
    static GateState state;
    return state;
}
} // namespace

void SxSettingsGate::close(std::function<void()> changeHeld)
{
    auto& state = gateState();
    state.closed = true;
    state.changeHeld = std::move(changeHeld);
}

void SxSettingsGate::open()
{
    auto& state = gateState();
    state.closed = false;
    state.changeHeld = nullptr;
    // One at a time: a change may start the next render, which closes the gate again and keeps the
    // rest for its end.
    while (!state.closed && !state.held.empty())
    {
        auto change = std::move(state.held.front());
        state.held.erase(state.held.begin());
        change();
    }
}

bool SxSettingsGate::isClosed()
{
    return gateState().closed;
}

void SxSettingsGate::hold(std::function<void()> change)
{
    auto& state = gateState();
    if (!state.closed)
    {
        change();
        return;
    }
    state.held.push_back(std::move(change));
    if (state.changeHeld)
        state.changeHeld();
}
