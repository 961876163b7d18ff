#pragma once
// Colour controls for colours whose alpha matters: a picker whose selector always edits alpha and
// reports it, and a swatch that always shows the checker board of a missing colour. Message
// thread only.
#include "widgets/SxColorPicker.h"

/** A colour picker with the alpha slider always shown. Every change is reported with its real
    alpha; the bound colour is never written. Its dialog covers the whole application component
    until "OK" (or Escape while the picker has the focus); its plain pop-over is modal for the
    duration of the click. */
class SxTransparentColorPicker : public SxColorPicker
{
public:
    SxTransparentColorPicker(const juce::String& name, juce::Colour colour, juce::Colour frameColour, bool unused,
                             bool dialogMode);
    ~SxTransparentColorPicker() override;

    /** Escape acts as the "OK" button while the dialog is open, and opens the picker while it is
        closed; other keys are not taken. */
    bool keyPressed(const juce::KeyPress& key) override;
    using SxColorPicker::keyPressed;
    void paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void buttonClicked(juce::Button* button) override;

private:
    void reportWithAlpha(juce::Colour colour);
    void openTransparent();
    void openTransparentDialog();
    void closeTransparentDialog();
};

/** A swatch showing a black-and-white checker board of four checks, framed black inside and white
    outside. */
class SxTransparencyColorButton : public juce::Button, public SxUpdateComponent
{
public:
    explicit SxTransparencyColorButton(const juce::String& name);

    /** Stored and repainted; the drawing does not depend on it. */
    void setFlag(bool flag);
    bool getFlag() const { return mFlag; }

    void paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown) override;

private:
    bool mFlag = true;
};
