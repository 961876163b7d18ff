#pragma once
// Light double outlines drawn around whatever lies under or inside them (image choosers, preset
// items). They do not fill their inside; their users make them ignore clicks. Message thread only.
#include "widgets/SxComponent.h"

/** A white ring on the outermost pixels and a turquoise ring one pixel inside it. */
class WhiteTurquoiseBorderComponent : public SxComponent
{
public:
    explicit WhiteTurquoiseBorderComponent(const juce::String& name) : SxComponent(name) {}
    void paint(juce::Graphics& g) override;
};

/** Two white rings outside and two turquoise rings inside them. */
class WhiteTurquoiseThickBorderComponent : public SxComponent
{
public:
    explicit WhiteTurquoiseThickBorderComponent(const juce::String& name) : SxComponent(name) {}
    void paint(juce::Graphics& g) override;
};
