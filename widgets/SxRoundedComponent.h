#pragma once
// A dark rounded panel with an optional header strip, footer strip and drop shadow.
#include "widgets/SxComponent.h"

/** How a rounded panel looks. */
struct SxRoundedComponentStyle
{
    juce::String name;
    int size = 0;
    bool showHeader = false;
    bool halfRounded = false;
    bool shadow = false;
    bool showFooter = false;
};

class SxRoundedComponent : public SxComponent
{
public:
    explicit SxRoundedComponent(const SxRoundedComponentStyle& style);

    /** Rebuilds the body, header and footer outlines from the current size (also on resize),
        and draws the shadow picture once the panel first has a size. */
    virtual void rebuildShapes();

    void paint(juce::Graphics& g) override;
    void resized() override;

    const juce::Path& getBodyPath() const { return mBody; }
    const juce::Path& getHeaderPath() const { return mHeader; }
    const juce::Path& getFooterPath() const { return mFooter; }

    float mStrokeWidth = 3.0f;
    int mFooterHeight = 30;
    int mSize;
    bool mShowHeader;
    bool mHalfRounded;
    bool mShowFooter;
    bool mPlainRectangle = false;
    bool mShadow;

private:
    juce::Path mBody, mHeader, mFooter;
    juce::Image mShadowImage;
};
