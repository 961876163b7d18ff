#pragma once
// The kit's drawn buttons: a flat rounded rectangle with a caption, a caption button stretched
// from three picture pieces, and a flat colour swatch. Message thread only.
#include "widgets/SxComponent.h"

#include "foundation/SxPixel.h"

#include <memory>

/** A flat rounded rectangle with a centred caption, in four colours given at construction. */
class SxRoundRectangleButton : public juce::Button, public SxUpdateComponent
{
public:
    /** Name becomes component name and ID. An empty caption makes no caption label. */
    SxRoundRectangleButton(const juce::String& name, const juce::String& caption, const juce::String& tooltip,
                           int cornerSize, SxPixel outlineColour, SxPixel outlineColourDown, SxPixel fillColour,
                           SxPixel fillColourDown);
    ~SxRoundRectangleButton() override;

    /** The caption, a child named "label" that lets clicks through; null without a caption. */
    juce::Label* getCaptionLabel() const noexcept { return mCaptionLabel.get(); }

    juce::String mCaption;
    int mCornerSize;
    SxPixel mOutlineColour;
    SxPixel mOutlineColourDown;
    SxPixel mFillColour;
    SxPixel mFillColourDown;

    void paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown) override;

private:
    std::unique_ptr<juce::Label> mCaptionLabel;
};

/** A caption button drawn from a left cap, a centre and a right cap of the "Button_Cyan" art, each
    12 x 54 and drawn 6 pixels wide. */
class SxThreeImageButton : public juce::Button, public SxUpdateComponent
{
public:
    /** useActiveImages: while the button is enabled its normal look is the "Active" art too. */
    SxThreeImageButton(const juce::String& name, const juce::String& caption, bool useActiveImages);
    ~SxThreeImageButton() override;

    juce::Image mLeftImage, mCentreImage, mRightImage;          ///< the normal look
    juce::Image mLeftImageAlt, mCentreImageAlt, mRightImageAlt; ///< selected, pressed: always the active art
    /** Set by the owner (then repaint); the button never changes it. */
    bool mSelected = false;
    bool mUseActiveImages;
    juce::String mCaption;
    /** The caption, a child named "label" that lets clicks through; null without a caption. */
    juce::Label* getCaptionLabel() const noexcept { return mCaptionLabel.get(); }

    /** Enables or disables the button, then picks its pictures again (the active art as the
        normal look only while enabled with mUseActiveImages). */
    virtual void setEnabled(bool shouldBeEnabled);

    void paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown) override;

private:
    void loadImages();

    std::unique_ptr<juce::Label> mCaptionLabel;
};

/** A flat colour swatch, optionally framed; hovered and pressed it shows a lighter colour. */
class SxColorButton : public juce::Button, public SxUpdateComponent
{
public:
    /** frameColour: fully transparent draws no frame and nothing at all while hovered or
        pressed; opaque black draws a black outline; any other colour a black and white frame. */
    SxColorButton(const juce::String& name, juce::Colour colour, juce::Colour frameColour, bool drawFrame);
    ~SxColorButton() override;

    /** The swatch; owners change it and repaint. */
    juce::Colour mColour;
    juce::Colour mFrameColour;
    bool mDrawFrame;

    /** The colour shown while hovered (pressed false) or pressed (pressed true). */
    juce::Colour highlightColour(bool pressed) const;

    void paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown) override;
};

/** A framework colour from an SxPixel. */
juce::Colour toJuceColour(SxPixel pixel);
