#include "widgets/SxSettingsGate.h"

#include <atomic>
#include <juce_gui_basics/juce_gui_basics.h>
#include <utility>
#include <vector>

namespace
{
struct GateState
{
    // Guards alive: one replaced by the next overlaps it for a moment.
    std::atomic<int> closed{0};
    std::function<void()> changeHeld;
    std::vector<std::function<void()>> held;
};

GateState& gateState()
{
    static GateState state;
    return state;
}
} // namespace

SxSettingsGate::Closed::Closed(std::function<void()> changeHeld)
{
    close(std::move(changeHeld));
}

SxSettingsGate::Closed::~Closed()
{
    open();
}

void SxSettingsGate::close(std::function<void()> changeHeld)
{
    auto& state = gateState();
    ++state.closed;
    state.changeHeld = std::move(changeHeld);
}

void SxSettingsGate::open()
{
    auto& state = gateState();
    if (--state.closed > 0)
        return;
    state.changeHeld = nullptr;
    // One at a time: a change may start the next render, which closes the gate again and keeps the
    // rest for its end.
    while (state.closed == 0 && !state.held.empty())
    {
        auto change = std::move(state.held.front());
        state.held.erase(state.held.begin());
        change();
    }
}

bool SxSettingsGate::isClosed()
{
    return gateState().closed > 0;
}

void SxSettingsGate::hold(std::function<void()> change)
{
    auto& state = gateState();
    if (state.closed == 0)
    {
        change();
        return;
    }
    state.held.push_back(std::move(change));
    if (state.changeHeld)
        state.changeHeld();
}

void SxSettingsGate::afterHeld(std::function<void()> then)
{
    auto& state = gateState();
    if (state.closed == 0)
        then();
    else
        state.held.push_back(std::move(then));
}

void SxSettingsGate::holdFrom(juce::Component& control, std::function<void()> change)
{
    hold(
        [alive = juce::Component::SafePointer<juce::Component>(&control), change = std::move(change)]
        {
            if (alive != nullptr)
                change();
        });
}
