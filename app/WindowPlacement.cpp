#include "app/WindowPlacement.h"

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace
{
juce::StringArray stateTokens(const juce::String& state)
{
    juce::StringArray tokens;
    tokens.addTokens(state, false);
    tokens.removeEmptyStrings();
    return tokens;
}

/** Farther than any screen's pixel from the origin, yet far from overflowing when a few are added. */
constexpr int farthestSensible = 1000000;

/** Whether a state's number is a plain whole number no farther than any screen reaches: the
    settings file is the user's to edit, and a larger one would overflow what is worked out from it. */
bool isSensibleNumber(const juce::String& token)
{
    const auto digits = token.startsWithChar('-') ? token.substring(1) : token;
    return digits.isNotEmpty() && digits.length() <= 7 && digits.containsOnly("0123456789") &&
           digits.getIntValue() <= farthestSensible;
}

/** Whether each number of a state (all its tokens but the full-screen mark and the frame's name)
    is sensible. */
bool holdsSensibleNumbers(const juce::StringArray& tokens)
{
    for (int i = 0; i < tokens.size(); ++i)
        if (!(i == 0 && tokens[i].startsWithIgnoreCase("fs")) && tokens[i] != "frame" && !isSensibleNumber(tokens[i]))
            return false;
    return true;
}

/** `outer` moved the least way (its sides brought to the screens' sides) that puts it on `all`, or
    nothing when no such move does. */
std::optional<juce::Rectangle<int>> movedOnto(const juce::Rectangle<int>& outer,
                                              const juce::Array<juce::Rectangle<int>>& screens,
                                              const juce::RectangleList<int>& all)
{
    std::vector<int> across{0}, down{0};
    for (const auto& screen : screens)
    {
        across.push_back(screen.getX() - outer.getX());
        across.push_back(screen.getRight() - outer.getRight());
        down.push_back(screen.getY() - outer.getY());
        down.push_back(screen.getBottom() - outer.getBottom());
    }
    std::optional<juce::Rectangle<int>> best;
    juce::int64 least = 0;
    for (const int dx : across)
        for (const int dy : down)
        {
            const juce::int64 distance = std::abs((juce::int64)dx) + std::abs((juce::int64)dy);
            if (best && distance >= least)
                continue;
            if (const auto moved = outer.translated(dx, dy); all.containsRectangle(moved))
            {
                best = moved;
                least = distance;
            }
        }
    return best;
}

/** `outer` no larger than the screen it covers most (the first when it covers none), on it. */
juce::Rectangle<int> fittedIntoScreenCoveredMost(juce::Rectangle<int> outer,
                                                 const juce::Array<juce::Rectangle<int>>& screens)
{
    auto target = screens.getFirst();
    juce::int64 most = 0;
    for (const auto& screen : screens)
    {
        const auto covered = screen.getIntersection(outer);
        const auto size = (juce::int64)covered.getWidth() * covered.getHeight();
        if (size > most)
        {
            most = size;
            target = screen;
        }
    }
    outer.setSize(juce::jmin(outer.getWidth(), target.getWidth()), juce::jmin(outer.getHeight(), target.getHeight()));
    outer.setPosition(juce::jlimit(target.getX(), target.getRight() - outer.getWidth(), outer.getX()),
                      juce::jlimit(target.getY(), target.getBottom() - outer.getHeight(), outer.getY()));
    return outer;
}
} // namespace

namespace
{
/** The frame a state names, or nothing when it names one no manager draws: a side is never
    negative, and a negative one would make the inside larger than the place the frame is fitted to. */
std::optional<juce::BorderSize<int>> namedFrame(const juce::StringArray& tokens)
{
    const int at = tokens.indexOf("frame");
    if (at < 0)
        return juce::BorderSize<int>();
    if (tokens.size() != at + 5)
        return {};
    const juce::BorderSize<int> frame(tokens[at + 1].getIntValue(), tokens[at + 2].getIntValue(),
                                      tokens[at + 3].getIntValue(), tokens[at + 4].getIntValue());
    if (frame.getTop() < 0 || frame.getLeft() < 0 || frame.getBottom() < 0 || frame.getRight() < 0)
        return {};
    return frame;
}
} // namespace

juce::BorderSize<int> frameInWindowState(const juce::String& state)
{
    const auto tokens = stateTokens(state);
    if (!holdsSensibleNumbers(tokens))
        return {};
    return namedFrame(tokens).value_or(juce::BorderSize<int>());
}

juce::String windowStateOnScreens(const juce::String& state, const juce::Array<juce::Rectangle<int>>& screens)
{
    auto tokens = stateTokens(state);
    if (!holdsSensibleNumbers(tokens))
        return {};
    // The framework's own full-screen mark leads its state.
    const int first = tokens[0].startsWithIgnoreCase("fs") ? 1 : 0;
    if (tokens.size() < first + 4 || screens.isEmpty())
        return state;
    const juce::Rectangle<int> inside(tokens[first].getIntValue(), tokens[first + 1].getIntValue(),
                                      tokens[first + 2].getIntValue(), tokens[first + 3].getIntValue());
    // The framework ignores a state without a size.
    if (inside.isEmpty())
        return state;
    const auto namedFrameOrNot = namedFrame(tokens);
    if (!namedFrameOrNot)
        return {};
    const auto frame = *namedFrameOrNot;
    auto outer = frame.addedTo(inside);

    juce::RectangleList<int> all;
    for (const auto& screen : screens)
        all.add(screen);
    if (all.containsRectangle(outer))
        return state;

    if (const auto moved = movedOnto(outer, screens, all))
        outer = *moved;
    else
        outer = fittedIntoScreenCoveredMost(outer, screens);
    const auto placed = frame.subtractedFrom(outer);
    // A frame wider than the screen leaves no inside: nothing the screens can show.
    if (placed.isEmpty() || !all.containsRectangle(frame.addedTo(placed)))
        return {};
    tokens.set(first, juce::String(placed.getX()));
    tokens.set(first + 1, juce::String(placed.getY()));
    tokens.set(first + 2, juce::String(placed.getWidth()));
    tokens.set(first + 3, juce::String(placed.getHeight()));
    return tokens.joinIntoString(" ");
}

juce::String SavedWindowPlace::atStart(const juce::String& saved, const juce::Array<juce::Rectangle<int>>& screens)
{
    const auto onScreens = windowStateOnScreens(saved, screens);
    fitOwed = onScreens != saved && frameInWindowState(saved).isEmpty();
    return onScreens;
}

juce::String SavedWindowPlace::onceFramed(const juce::String& current, bool maximised,
                                          const juce::Array<juce::Rectangle<int>>& screens)
{
    if (!std::exchange(fitOwed, false) || maximised)
        return {};
    const auto onScreens = windowStateOnScreens(current, screens);
    return onScreens != current ? onScreens : juce::String();
}
