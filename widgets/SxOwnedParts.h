#pragma once
// Components that their maker owns while containers show them: a layer's control rows, a tool's
// options, the application's own panels. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Owns the components given to it until clear() or its own end. Each is first taken out of its
    parent, and all are taken out before any goes, so that a container among them (an SxComponent
    deletes the children it still holds) never deletes another. The owner clears them before any
    container it does not own goes. */
class SxOwnedParts
{
public:
    SxOwnedParts() = default;
    ~SxOwnedParts() { clear(); }
    SxOwnedParts(const SxOwnedParts&) = delete;
    SxOwnedParts& operator=(const SxOwnedParts&) = delete;

    /** Keeps the part; returns it for the caller to set up and place. Null stays null. */
    template <typename Part> Part* add(std::unique_ptr<Part> part)
    {
        Part* kept = part.get();
        if (kept != nullptr)
            mParts.push_back(std::move(part));
        return kept;
    }

    /** A new part, kept. */
    template <typename Part, typename... Args> Part* make(Args&&... args)
    {
        return add(std::make_unique<Part>(std::forward<Args>(args)...));
    }

    /** Deletes every part, the last made first. */
    void clear();

    size_t size() const noexcept { return mParts.size(); }

private:
    std::vector<std::unique_ptr<juce::Component>> mParts;
};
