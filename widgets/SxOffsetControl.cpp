/*
 * Turns a dragged handle into an angle and a distance, and such a pair back into a handle
 * position. A press or drag goes through moveHandleTo(), which keeps the handle inside the circle,
 * then writeValues(), which stores the result in the owner's floats by way of SxSettingsGate;
 * update() goes the other way. The handle is stored by its top left corner, while the geometry
 * works on its centre. The bubble lives from press to release, and its text is refreshed only with
 * the rim lock. A separate helper shows timed messages over the application component.
 */
#include "widgets/SxOffsetControl.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxSettingsGate.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cmath>

namespace
{
float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}
} // namespace

OffsetControlPopupDisplayComponent::OffsetControlPopupDisplayComponent(SxOffsetControl& owner)
    : mOwner(owner), mFont(15.0f, juce::Font::bold)
{
    setAlwaysOnTop(true);
}

void OffsetControlPopupDisplayComponent::setText(const juce::String& text)
{
    mText = text;
}

void OffsetControlPopupDisplayComponent::getContentSize(int& width, int& height)
{
    width = mFont.getStringWidth(mText) + 18;
    // The 15 pixel font gives a height of 24.
    height = (int)(mFont.getHeight() * 1.6f);
}

void OffsetControlPopupDisplayComponent::paintContent(juce::Graphics& g, int width, int height)
{
    g.setFont(mFont);
    g.setColour(findColour(juce::TooltipWindow::textColourId, true));
    g.drawFittedText(mText, 0, 0, width, height, juce::Justification::centred, 1, 0.7f);
}

void OffsetControlPopupDisplayComponent::timerCallback()
{
    // Makes the timer fire once. The removal is posted because removePopup() deletes this bubble,
    // which must not happen inside its own callback; the safe pointer turns null if the pad goes
    // first.
    stopTimer();
    juce::Component::SafePointer<SxOffsetControl> owner(&mOwner);
    juce::MessageManager::callAsync(
        [owner]
        {
            if (owner != nullptr)
                owner->removePopup();
        });
}

//==============================================================================
SxOffsetControl::SxOffsetControl(const juce::String&)
    : SxComponent(juce::String()), mHandleImage(getInterfaceArt("ui_slider_thumb_phone"))
{
}

SxOffsetControl::~SxOffsetControl() = default;

float SxOffsetControl::getHandleSize() const
{
    // Without a picture a width of 38 is assumed, so the handle measures 19 pixels at scale 1.
    const int imageWidth = mHandleImage.isValid() ? mHandleImage.getWidth() : 38;
    return (float)imageWidth * 0.5f * mHandleScale;
}

float SxOffsetControl::getFreeRadius() const
{
    // A pad 100 wide with a handle of 20 gives 40. The result is negative when the handle is wider
    // than the pad, so callers have to allow for that. The height plays no part.
    return ((float)getWidth() - getHandleSize()) * 0.5f;
}

juce::Point<float> SxOffsetControl::getHandleCentre() const
{
    const float half = getHandleSize() * 0.5f;
    return {mHandleX + half, mHandleY + half};
}

void SxOffsetControl::setHandleCentre(float x, float y)
{
    const float half = getHandleSize() * 0.5f;
    mHandleX = x - half;
    mHandleY = y - half;
    repaint();
}

float SxOffsetControl::getAngle() const
{
    const auto c = getHandleCentre();
    // Screen y grows downwards, so positive angles run clockwise from the right. The result lies
    // between -pi and pi.
    return std::atan2(c.y - (float)getHeight() * 0.5f, c.x - (float)getWidth() * 0.5f);
}

float SxOffsetControl::getDistance() const
{
    const auto c = getHandleCentre();
    const float radius = getFreeRadius();
    if (radius <= 0.0f)
        return 0.0f; // a pad no wider than its handle has no room to move
    return std::hypot((float)getWidth() * 0.5f - c.x, (float)getHeight() * 0.5f - c.y) / radius;
}

int SxOffsetControl::degreesForAngle(float angle)
{
    const auto pi = juce::MathConstants<double>::pi;
    // The quarter turn moves zero from right to up: angle 0 gives 90, pi/2 gives 180 and -pi/2
    // gives 0. For angles from getAngle() the sum runs from about -90 to 270, so a single added
    // turn is enough to make it non-negative.
    int n = (int)(((double)angle + pi / 2.0) / (2.0 * pi) * 360.0 + 0.5);
    if (n < 0)
        n += 360;
    return n;
}

void SxOffsetControl::setHandleFromPolar(float angle, float distance)
{
    angle = finiteOr(angle, 0.0f);
    const float d = mLockToRim ? 1.0f : finiteOr(distance, 0.0f);
    const float radius = getFreeRadius();
    const float c = std::cos(angle), s = std::sin(angle);
    const float length = std::sqrt(c * c + s * s);
    // With a free radius of 40 on a pad 100 square, angle 0 and distance 0.5 put the centre at
    // (70, 50).
    const float cx = (float)(getWidth() / 2) + radius * d * c / length;
    const float cy = (float)(getHeight() / 2) + radius * d * s / length;
    mLastAngle = angle;
    setHandleCentre(cx, cy);
    if (mPopup != nullptr && mLockToRim)
        refreshPopup();
}

void SxOffsetControl::update()
{
    // An unbound value counts as 0. With both unbound the handle goes to the centre, or to the
    // right end of the rim with the rim lock.
    setHandleFromPolar(mAngleValue != nullptr ? *mAngleValue : 0.0f,
                       mDistanceValue != nullptr ? *mDistanceValue : 0.0f);
}

void SxOffsetControl::moveHandleTo(juce::Point<float> position)
{
    // Puts the handle under the pointer first, then corrects it. With a free radius of 40 on a pad
    // 100 square, a pointer at (130, 50) is 80 from the centre and is pulled back to (90, 50). The
    // rim lock also pushes a handle outwards.
    setHandleCentre(position.x, position.y);
    const float midX = (float)getWidth() * 0.5f, midY = (float)getHeight() * 0.5f;
    const auto c = getHandleCentre();
    const float dx = c.x - midX, dy = c.y - midY;
    const float dist = std::hypot(dx, dy);
    // A negative radius would throw the handle to the opposite side of the centre.
    const float radius = juce::jmax(0.0f, getFreeRadius());
    if (dist > 0.0f && (mLockToRim || dist > radius))
        setHandleCentre(midX + dx / dist * radius, midY + dy / dist * radius);
    else if (dist == 0.0f && mLockToRim)
        // The exact centre has no direction: keep the last one so the handle stays on the rim
        // and both values stay finite.
        setHandleCentre(midX + std::cos(mLastAngle) * radius, midY + std::sin(mLastAngle) * radius);
    // At distance 0 the angle means nothing, so the earlier direction is kept for the next press
    // at the centre.
    if (getDistance() > 0.0f)
        mLastAngle = getAngle();
}

void SxOffsetControl::writeValues()
{
    // While a render reads the bound values the handle moves, and its place reaches them afterwards.
    SxSettingsGate::holdFrom(*this,
                             [this]
                             {
                                 // The handle is read when this function runs, not when it is
                                 // handed over, so a delayed write stores the handle's place at
                                 // that later moment.
                                 if (mAngleValue != nullptr)
                                     *mAngleValue = finiteOr(getAngle(), 0.0f);
                                 if (mDistanceValue != nullptr)
                                     *mDistanceValue = finiteOr(getDistance(), 0.0f);
                             });
}

void SxOffsetControl::refreshPopup()
{
    if (mPopup == nullptr)
        return;
    mPopup->setText(juce::String(degreesForAngle(mAngleValue != nullptr ? *mAngleValue : getAngle())));
    mPopup->setPosition(this);
    mPopup->repaint();
}

void SxOffsetControl::removePopup()
{
    mPopup.reset();
}

void SxOffsetControl::mouseDown(const juce::MouseEvent& event)
{
    // The owner may have changed the bound angle since the handle last moved, so a press at the
    // exact centre starts from the bound direction.
    if (mAngleValue != nullptr && std::isfinite(*mAngleValue))
        mLastAngle = *mAngleValue;
    moveHandleTo(event.position);
    repaint();
    if (mShowPopup)
    {
        mPopup = std::make_unique<OffsetControlPopupDisplayComponent>(*this);
        if (mPopupParent != nullptr)
            mPopupParent->addChildComponent(mPopup.get(), -1);
        else
            mPopup->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        mPopup->setVisible(true);
    }
    // Comes before refreshPopup(), which prefers the bound angle to the handle's own.
    writeValues();
    if (mLockToRim)
        refreshPopup();
}

void SxOffsetControl::mouseDrag(const juce::MouseEvent& event)
{
    moveHandleTo(event.position);
    writeValues();
    if (mLockToRim)
        refreshPopup();
    repaint();
}

void SxOffsetControl::mouseUp(const juce::MouseEvent&)
{
    writeValues();
    // Handed to the gate after the values. The callback pointer is tested when the function runs,
    // so it may be cleared until then.
    SxSettingsGate::holdFrom(*this,
                             [this]
                             {
                                 if (mControlChangedCallback != nullptr)
                                     mControlChangedCallback->controlChanged(this);
                             });
    mPopup.reset();
    repaint();
}

void SxOffsetControl::paint(juce::Graphics& g)
{
    g.setOpacity(1.0f);
    const float size = getHandleSize();
    g.setColour(juce::Colour::fromFloatRGBA(0.7f, 0.7f, 0.7f, 1.0f));
    // The ring is inset by half a handle, so on a square pad it marks where the handle's centre
    // lies at distance 1: from 10 to 90 for a pad of 100 and a handle of 20.
    g.drawEllipse(size * 0.5f, size * 0.5f, (float)getWidth() - size, (float)getHeight() - size, 2.0f);
    if (mHandleImage.isValid())
        g.drawImage(mHandleImage, (int)mHandleX, (int)mHandleY, (int)size, (int)size, 0, 0, mHandleImage.getWidth(),
                    mHandleImage.getHeight());
}

//==============================================================================
void showBubbleMessage(juce::Component& target, const juce::AttributedString& text, float xOffset, float yOffset,
                       int milliseconds)
{
    auto* host = SxAppHost::getInstance();
    if (host == nullptr)
        return;
    auto& app = host->getAppComponent();
    // The framework's bubble deletes itself after use.
    auto* bubble = new juce::BubbleMessageComponent(150);
    if (auto* window = host->getMainWindow())
        bubble->setLookAndFeel(&window->getLookAndFeel());
    app.addChildComponent(bubble);
    auto coloured = text;
    coloured.setColour(juce::Colours::white);
    // The bubble is a child of the application component, so the target's area has to be in that
    // component's coordinates.
    auto area = app.getLocalArea(&target, target.getLocalBounds());
    area.translate((int)xOffset, (int)yOffset);
    bubble->showAt(area, coloured, milliseconds, true, true);
}
