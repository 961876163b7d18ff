/*
 * Shows one of two pictures, both drawn in the constructor, and turns it by a timer that replaces
 * the component's transform at each step.
 */
#include "widgets/ActivityIndicator.h"

#include "widgets/SxControlArt.h"

ActivityIndicator::ActivityIndicator()
    : mSpinnerImage(drawActivityIndicatorPicture(false)), mFinishedImage(drawActivityIndicatorPicture(true))
{
}

ActivityIndicator::~ActivityIndicator()
{
    stopTimer();
}

void ActivityIndicator::start()
{
    mStep = 0;
    startTimer(50);
}

void ActivityIndicator::stop()
{
    stopTimer();
}

void ActivityIndicator::timerCallback()
{
    if (mFinished)
        return;
    // The transform applies after the component's own position, so the pivot is its centre in the
    // parent's coordinates. Step 4 gives 4 * pi / 8, a quarter turn.
    const float cx = (float)getX() + (float)getWidth() * 0.5f;
    const float cy = (float)getY() + (float)getHeight() * 0.5f;
    const float angle = (float)mStep * juce::MathConstants<float>::pi / 8.0f;
    setTransform(juce::AffineTransform::translation(-cx, -cy).rotated(angle).translated(cx, cy));
    mStep = (mStep + 1) % 16;
}

void ActivityIndicator::paint(juce::Graphics& g)
{
    g.drawImage(mFinished ? mFinishedImage : mSpinnerImage, getLocalBounds().toFloat(),
                juce::RectanglePlacement::stretchToFit, false);
}
