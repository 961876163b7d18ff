#pragma once
// Shared palette and drawing helpers of the interface-art generator. Everything is drawn with the
// framework's software renderer, so the same build always produces the same pixels.
#include <juce_graphics/juce_graphics.h>

namespace art
{
// A dark, neutral interface with one cool accent.
namespace colours
{
const juce::Colour panel(0xff2e2e2e);
const juce::Colour panelLight(0xff3b3b3b);
const juce::Colour panelDark(0xff232323);
const juce::Colour well(0xff1c1c1c);
const juce::Colour edgeLight(0xff505050);
const juce::Colour edgeDark(0xff141414);
const juce::Colour glyph(0xffcdcdcd);
const juce::Colour glyphHover(0xfff5f5f5);
const juce::Colour glyphDim(0xff767676);
const juce::Colour glyphOnLight(0xff454545);
const juce::Colour accent(0xff3eb1d4);
const juce::Colour accentLight(0xff7fd0e8);
const juce::Colour accentDark(0xff23819e);
const juce::Colour blue(0xff3a86d8);
const juce::Colour blueDark(0xff2561a6);
const juce::Colour text(0xffececec);
const juce::Colour warm(0xffe8b64c);
const juce::Colour alert(0xffd9583b);
} // namespace colours

/** The one sans-serif face of the art (DejaVu Sans from the build's packages). */
juce::Font uiFont(float height, bool bold = false);

/** A transparent ARGB image. */
juce::Image blankImage(int width, int height);

/** A vertical gradient fill between two colours over the rectangle. */
void fillVertical(juce::Graphics& g, juce::Rectangle<float> r, juce::Colour top, juce::Colour bottom, float corner = 0);

/** A soft shadow of a rounded rectangle (alpha falling off over radius pixels). */
void dropShadow(juce::Graphics& g, juce::Rectangle<float> r, float corner, float radius, float opacity,
                juce::Point<float> offset = {});

/** A raised dark button body: gradient, light top edge, dark outline. */
void raisedBody(juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour top, juce::Colour bottom);

/** A sunken well: darker fill, shadowed top edge, light bottom edge. */
void sunkenWell(juce::Graphics& g, juce::Rectangle<float> r, float corner);

/** Centred text in the rectangle. */
void drawLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, float height, juce::Colour colour,
               bool bold = false, juce::Justification justification = juce::Justification::centred);

//==================================================================================================
/** Draws named glyphs (icons) laid out on a 24-unit grid, scaled into a box. Unknown names draw
    nothing and return false. */
bool drawGlyph(juce::Graphics& g, const juce::String& glyph, juce::Rectangle<float> box, juce::Colour colour);

/** Every glyph name drawGlyph knows, for the contact sheet and the tests. */
juce::StringArray allGlyphNames();

//==================================================================================================
/** One generated picture: its pixels and whether it is stored as JPEG (else PNG). */
struct Art
{
    juce::Image image;
    bool jpeg = false;
};

/** The user-interface art catalogue's names in catalogue order. */
const juce::StringArray& interfaceArtNames();

/** The picture for a user-interface art name; an invalid image for an unknown name. */
Art renderInterfaceArt(const juce::String& name);

/** The info-wizard pages "wizard-qov-1" to "wizard-qov-4", 1360 x 954. */
juce::StringArray wizardPageNames();
Art renderWizardPage(int index);

/** The placed-item pictures in catalogue order, each at its stated size. */
juce::StringArray placedItemNames();
Art renderPlacedItem(const juce::String& name);

/** The application icon, 1024 x 1024. */
Art renderApplicationIcon();
} // namespace art
