#pragma once
// Plain colour areas of panels and pickers, a frame, and a component painted by another object.
#include "widgets/SxComponent.h"

#include <cstdint>

/** Fills itself with one colour given in SxPixel packing (alpha bits 0-7, red 8-15, green 16-23,
    blue 24-31). Opaque white when new. */
class SxColorComponent : public SxComponent
{
public:
    SxColorComponent() = default;

    /** Stores the colour; does not repaint (callers repaint). */
    virtual void setColour(std::uint32_t packedColour) { mColour = packedColour; }

    std::uint32_t getPackedColour() const { return mColour; }
    /** The SxPixel packing of an opaque colour. */
    static std::uint32_t packOpaque(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
    {
        return 0xffu | ((std::uint32_t)red << 8) | ((std::uint32_t)green << 16) | ((std::uint32_t)blue << 24);
    }
    /** The stored colour as a framework colour. */
    juce::Colour getColour() const;

    void paint(juce::Graphics& g) override;

protected:
    std::uint32_t mColour = 0xffffffffu;
};

/** Fills itself with `mColour` (transparent black when new); owners set the field directly. */
class ColorComponent : public SxComponent
{
public:
    ColorComponent() = default;
    void paint(juce::Graphics& g) override;

    juce::Colour mColour{juce::Colours::transparentBlack};
};

/** A 1-pixel black frame inset by one pixel, inside a 1-pixel frame of `mColour`. */
class SxBorderComponent : public SxComponent
{
public:
    explicit SxBorderComponent(juce::Colour colour) : mColour(colour) {}
    void paint(juce::Graphics& g) override;

    juce::Colour mColour;
};

/** A 1-pixel vertical line at x 0 in the stored colour. */
class ScColorVerticalBar : public SxColorComponent
{
public:
    void paint(juce::Graphics& g) override;
};

/** A red badge reading "13+" over the stored colour. */
class SxNotificationCircleComponent : public SxColorComponent
{
public:
    void paint(juce::Graphics& g) override;
};

/** Paints a component for an SxPaintComponent. */
class SxPainter
{
public:
    virtual ~SxPainter() = default;
    virtual void paintComponent(juce::Component& component, juce::Graphics& g) = 0;
};

/** Hands every paint to its painter (not owned, may be null). */
class SxPaintComponent : public SxComponent
{
public:
    SxPaintComponent(const juce::String& name, SxPainter* painter) : SxComponent(name), mPainter(painter) {}
    void paint(juce::Graphics& g) override;

private:
    SxPainter* mPainter;
};
