#pragma once
// The direction pad: a round handle dragged inside a circle, writing the handle's angle about the
// pad's centre and its distance from it into two bound floats of the owner. Message thread only.
#include "widgets/SxCallbacks.h"
#include "widgets/SxComponent.h"

class SxOffsetControl;

/** The bubble that shows the pad's direction in whole degrees while the handle is held. */
class OffsetControlPopupDisplayComponent : public juce::BubbleComponent, private juce::Timer
{
public:
    explicit OffsetControlPopupDisplayComponent(SxOffsetControl& owner);

    void setText(const juce::String& text);
    const juce::String& getText() const { return mText; }

    void getContentSize(int& width, int& height) override;
    void paintContent(juce::Graphics& g, int width, int height) override;

private:
    /** Asks the owner to drop the bubble (nothing starts this timer today). */
    void timerCallback() override;

    SxOffsetControl& mOwner;
    juce::Font mFont;
    juce::String mText;
};

class SxOffsetControl : public SxComponent, public juce::SettableTooltipClient
{
public:
    /** The name is not used: owners set the component ID ("directionSlider"). */
    explicit SxOffsetControl(const juce::String& name);
    ~SxOffsetControl() override;

    /** The owner's fields that receive the angle (radians; 0 right, pi/2 down) and the distance
        (0 at the centre, 1 on the rim). Not owned; while unbound nothing is written. */
    void setAngleValue(float* angle) { mAngleValue = angle; }
    void setDistanceValue(float* distance) { mDistanceValue = distance; }

    /** Told on mouse release, after both values were written; not owned, may be null. */
    void setControlChangedCallback(SxControlChangedCallback* callback) { mControlChangedCallback = callback; }
    /** Where the bubble goes while the handle is held; null puts it on the desktop. Not owned. */
    void setPopupParent(juce::Component* parent) { mPopupParent = parent; }

    /** The handle always sits on the rim; the bubble shows degrees. */
    bool mLockToRim = false;
    /** Show the bubble while the mouse is held. */
    bool mShowPopup = false;
    /** The handle is drawn (picture width / 2) x scale pixels square. */
    float mHandleScale = 1.0f;

    /** Places the handle from the bound angle and distance and repaints. */
    void update() override;

    /** The handle's angle about the pad's centre, in radians. */
    float getAngle() const;
    /** The handle's distance from the pad's centre over the free radius. */
    float getDistance() const;
    /** Puts the handle at `angle` and `distance` (1 with the rim lock); non-finite input counts
        as 0. Updates a shown bubble. */
    void setHandleFromPolar(float angle, float distance);

    juce::Point<float> getHandleCentre() const;
    void setHandleCentre(float x, float y);
    /** The handle's drawn size S. */
    float getHandleSize() const;
    /** (W - S) / 2: how far the handle's centre may go from the pad's centre. */
    float getFreeRadius() const;

    /** The angle as the bubble shows it: whole degrees, 0 up, 90 right, 180 down, 270 left. */
    static int degreesForAngle(float angle);

    /** The bubble while the handle is held, else null. */
    OffsetControlPopupDisplayComponent* getPopup() const { return mPopup.get(); }
    /** Deletes the bubble if there is one. */
    void removePopup();

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}

private:
    void moveHandleTo(juce::Point<float> position);
    void writeValues();
    void refreshPopup();

    float mHandleX = 0.0f, mHandleY = 0.0f;
    juce::Image mHandleImage;
    float* mDistanceValue = nullptr;
    float* mAngleValue = nullptr;
    SxControlChangedCallback* mControlChangedCallback = nullptr;
    juce::Component* mPopupParent = nullptr;
    std::unique_ptr<OffsetControlPopupDisplayComponent> mPopup;
    // The direction kept for a handle pressed exactly at the centre, which has none of its own.
    float mLastAngle = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SxOffsetControl)
};

/** Shows `text` (in white) in a framework bubble beside `target`, moved by the offsets, on the
    application component for `milliseconds`; a click removes it; it deletes itself afterwards. */
void showBubbleMessage(juce::Component& target, const juce::AttributedString& text, float xOffset, float yOffset,
                       int milliseconds);
