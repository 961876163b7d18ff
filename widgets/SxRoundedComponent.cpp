/*
 * Keeps a panel's outlines as paths and fills them on paint, from the shadow at the back to the
 * white outline in front. rebuildShapes derives the paths from the current size and runs on
 * construction and on every resize. The public fields that shape the paths, such as mFooterHeight
 * and mPlainRectangle, take effect at the next rebuild, while mStrokeWidth and the header and
 * footer switches are read at paint time.
 */
#include "widgets/SxRoundedComponent.h"

namespace
{
// Rounds the top corners only: the strip sits on the panel's rounded top edge.
void addTopRounded(juce::Path& path, juce::Rectangle<float> area)
{
    path.addRoundedRectangle(area.getX(), area.getY(), area.getWidth(), area.getHeight(), 10.0f, 10.0f, true, true,
                             false, false);
}
} // namespace

SxRoundedComponent::SxRoundedComponent(const SxRoundedComponentStyle& style)
    : SxComponent(style.name), mSize(style.size), mShowHeader(style.showHeader), mHalfRounded(style.halfRounded),
      mShowFooter(style.showFooter), mShadow(style.shadow)
{
    // A virtual call from a constructor reaches this class's version, so an override first runs on
    // a later resize or direct call.
    rebuildShapes();
}

void SxRoundedComponent::rebuildShapes()
{
    mBody.clear();
    mHeader.clear();
    mFooter.clear();

    // The margin leaves room for the shadow, or for the half of the 3 pixel outline that falls
    // outside the path. With a shadow, a 400 x 300 panel has a 340 x 240 body at (30, 30).
    auto area = getLocalBounds().toFloat().reduced(mShadow ? 30.0f : 2.0f);
    area.setSize(juce::jmax(0.0f, area.getWidth()), juce::jmax(0.0f, area.getHeight()));

    if (mPlainRectangle)
        mBody.addRectangle(area);
    else if (mHalfRounded)
        addTopRounded(mBody, area);
    else
        mBody.addRoundedRectangle(area, 10.0f);

    addTopRounded(mHeader, area.withHeight(juce::jmin(25.0f, area.getHeight())));
    // With a shadow this strip is 5 pixels wider than the body on each side, and paint clips it to
    // the body.
    mFooter.addRectangle(25.0f, (float)(getHeight() - 30 - mFooterHeight), (float)(getWidth() - 50),
                         (float)mFooterHeight);

    // Drawn once, at the first usable size. After a resize the same picture is stretched to the
    // new bounds.
    if (mShadow && getWidth() > 0 && getHeight() > 0 && mShadowImage.isNull())
    {
        mShadowImage = juce::Image(juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g(mShadowImage);
        juce::DropShadow(juce::Colours::black, 25, {}).drawForPath(g, mBody);
    }
}

void SxRoundedComponent::resized()
{
    rebuildShapes();
}

void SxRoundedComponent::paint(juce::Graphics& g)
{
    if (mShadow && mShadowImage.isValid())
        g.drawImage(mShadowImage, getLocalBounds().toFloat());

    g.setColour(juce::Colour(0xff353535));
    g.fillPath(mBody);

    if (mShowFooter)
    {
        // Restores the clip region afterwards, so the header and the outline are not cut to the
        // body.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(mBody);
        g.setColour(juce::Colour(0xff3d3d3d));
        g.fillPath(mFooter);
    }
    if (mShowHeader)
    {
        g.setColour(juce::Colour(0xff4d4d4d));
        g.fillPath(mHeader);
    }

    g.setColour(juce::Colour(0xccffffff));
    g.strokePath(mBody, juce::PathStrokeType(mStrokeWidth));
}
