#pragma once
// The dark framed panel behind the kit's dialogs and pop-overs: a title bar with a centred title,
// a body with a recessed dark well and a footer bar, drawn from stretched three-slice pictures.
// Message thread only.
#include "widgets/SxComponent.h"

/** A strip drawn from three pictures: the left and right caps at half their pixel width, the middle
    stretched between them. A strip narrower than its caps draws the caps overlapping. */
class HorizontalTileComponent : public juce::Component
{
public:
    HorizontalTileComponent(juce::Image left, juce::Image middle, juce::Image right);

    void paint(juce::Graphics& g) override;

    juce::Image mLeftImage, mMiddleImage, mRightImage;
};

/** The framed panel. Build it with buildPanel() after giving it its size; the frame follows the
    panel's size from then on. The panel's own controls go over the well. */
class SxPanelComponent : public SxComponent
{
public:
    /** Height of the title bar and of the footer bar. */
    static constexpr int barHeight = 27;

    /** noTitleBar: the body starts at the top. shortBody: the well ends 10 pixels above the
        footer. Builds nothing yet. */
    SxPanelComponent(bool noTitleBar, bool shortBody);
    ~SxPanelComponent() override;

    /** Stores the title; a built title label shows it at once. */
    void setTitle(const juce::String& title);
    const juce::String& getTitle() const { return mTitle; }

    /** Builds the frame: title bar, body, footer, insets, the well's fill and the title label. */
    virtual void buildPanel();

    /** Builds the title bar into `container` and the title label onto the panel. */
    virtual void buildTitleBar(juce::Component& container);

    /** The title label ("SxPanelComponentTitleLabel"), or null before buildPanel. */
    juce::Label* getTitleLabel() const { return mTitleLabel.get(); }

protected:
    bool mNoTitleBar;
    bool mShortBody;
    juce::String mTitle;

private:
    std::unique_ptr<juce::Component> mMainContainer;
    std::unique_ptr<juce::Label> mTitleLabel;
    std::vector<std::unique_ptr<juce::Component>> mFrameParts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SxPanelComponent)
};

/** A panel with a title bar, a full body and an optional strip along its top edge. */
class SxDialogPanelComponent : public SxPanelComponent
{
public:
    SxDialogPanelComponent();
    ~SxDialogPanelComponent() override;

    /** Adds a strip of the centre-inset picture over the panel's top 27 rows. */
    virtual void addTitleStrip();

private:
    std::unique_ptr<HorizontalTileComponent> mTitleStrip;
};
