/*
 * Assembles a framed panel from stretched pictures and a filled well. buildPanel() makes a
 * container that covers the panel, lets the virtual buildTitleBar() add the bar and the label,
 * then adds the remaining parts from back to front, so the order of the calls is the paint order.
 * The container only shows the frame parts; mFrameParts owns them. Positions are expressions on
 * the parent's size, with right and bottom edges often written as an offset from left and top.
 */
#include "widgets/SxPanelComponent.h"

#include "widgets/SxColorComponents.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxInterfaceArt.h"

namespace
{
std::unique_ptr<HorizontalTileComponent> tile(const juce::String& prefix)
{
    return std::make_unique<HorizontalTileComponent>(
        getInterfaceArt(prefix + "_left"), getInterfaceArt(prefix + "_middle"), getInterfaceArt(prefix + "_right"));
}

std::unique_ptr<SxImageComponent> inset(const juce::String& name, const juce::String& artName)
{
    auto component = std::make_unique<SxImageComponent>(name);
    component->setImage(getInterfaceArt(artName), juce::RectanglePlacement::stretchToFit);
    return component;
}
} // namespace

HorizontalTileComponent::HorizontalTileComponent(juce::Image left, juce::Image middle, juce::Image right)
    : mLeftImage(std::move(left)), mMiddleImage(std::move(middle)), mRightImage(std::move(right))
{
}

void HorizontalTileComponent::paint(juce::Graphics& g)
{
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    // Caps take half their pixel width: two pictures 40 wide give caps of 20. On a strip 30 wide
    // the middle would be -10 wide and is skipped, and the right cap starts at 10, over the left
    // one.
    const int capL = (int)(mLeftImage.getWidth() * 0.5);
    const int capR = (int)(mRightImage.getWidth() * 0.5);
    const int w = getWidth(), h = getHeight();
    auto draw = [&g](const juce::Image& image, int x, int width, int height)
    {
        if (image.isValid() && width > 0 && height > 0)
            g.drawImage(image, x, 0, width, height, 0, 0, image.getWidth(), image.getHeight());
    };
    draw(mLeftImage, 0, capL, h);
    draw(mMiddleImage, capL, w - capR - capL, h);
    draw(mRightImage, w - capR, capR, h);
}

//==============================================================================
SxPanelComponent::SxPanelComponent(bool noTitleBar, bool shortBody)
    : SxComponent(juce::String()), mNoTitleBar(noTitleBar), mShortBody(shortBody)
{
}

// Members are destroyed before the SxComponent base, and a JUCE component leaves its parent when
// destroyed. The base, which deletes the children it still holds, therefore no longer finds these
// parts.
SxPanelComponent::~SxPanelComponent() = default;

void SxPanelComponent::setTitle(const juce::String& title)
{
    // Kept even when there is no label yet, because buildTitleBar() creates the label with this
    // text.
    mTitle = title;
    if (mTitleLabel != nullptr)
        mTitleLabel->setText(title, juce::sendNotification);
}

void SxPanelComponent::buildPanel()
{
    // Allows a second build: the old parts go first, then the assignment below replaces their
    // container.
    mFrameParts.clear();
    mMainContainer = std::make_unique<juce::Component>("mainContainer");
    SxComponent::addAndMakeVisible(mMainContainer.get());
    sx::setBounds(*mMainContainer, "0,0, left + parent.width, top + parent.height");

    buildTitleBar(*mMainContainer);

    auto add = [this](std::unique_ptr<juce::Component> part, const juce::String& expression, bool opaque)
    {
        // An opaque component tells JUCE not to paint what lies behind it, so pass true only for a
        // part that fills its whole area.
        part->setOpaque(opaque);
        mMainContainer->addAndMakeVisible(part.get());
        sx::setBounds(*part, expression);
        mFrameParts.push_back(std::move(part));
    };

    add(tile("panel_body"),
        mNoTitleBar ? "0, 0, left + parent.width, top + parent.height - 27"
                    : "0, 27, left + parent.width, top + parent.height - 27 - 27",
        true);
    // The footer's rounded corners let what lies behind the panel show through.
    add(tile("panel_footer"), "0, parent.height - 27, left + parent.width, top+27", false);

    juce::String topInset =
        mNoTitleBar ? "3, 23, left+parent.width - 6, top+27" : "3, 30, left+parent.width - 6, top+27";
    add(inset("topInsetImgComp", "panel_inset_top"), topInset, false);

    juce::String centreInset = mNoTitleBar ? "3, 23, left+parent.width - 6, top+parent.height - 27"
                                           : "3, 27, left+parent.width - 6, top+parent.height - 27 - 27";
    // Replaces the choice above, so with a short body the top is 27 with or without a title bar.
    if (mShortBody)
        centreInset = "3, 27, left+parent.width - 6, top+parent.height - 27 - 27 - 10";
    add(inset("centerInsetImgComp", "panel_inset_center"), centreInset, false);

    // On a panel of 300 by 200 with a title bar, the well starts at (5, 27), is 290 wide and 146
    // high, and ends at 173, where the footer begins. A short body ends it at 163.
    juce::String well = mNoTitleBar ? "5, 23, left+parent.width - 10, top+parent.height - 27"
                                    : "5, 27, left+parent.width - 10, top+parent.height - 27 - 27";
    if (mShortBody)
        well = "5, 27, left+parent.width - 10, top+parent.height - 27 - 27 - 10";
    auto fill = std::make_unique<SxColorComponent>();
    fill->setColour(0xffu | (32u << 8) | (32u << 16) | (32u << 24)); // opaque (32, 32, 32)
    add(std::move(fill), well, true);

    // The title label sits above the whole frame.
    if (mTitleLabel != nullptr && mTitleLabel->getParentComponent() == this)
        mTitleLabel->toFront(false);
}

void SxPanelComponent::buildTitleBar(juce::Component& container)
{
    if (!mNoTitleBar)
    {
        auto bar = tile("panel_title");
        container.addAndMakeVisible(bar.get());
        sx::setBounds(*bar, "0, 0, left+parent.width, top+27");
        mFrameParts.push_back(std::move(bar));
    }
    // The label is made even without a title bar, but then gets no parent and stays unseen;
    // getTitleLabel() still returns it and setTitle() still updates it.
    mTitleLabel = std::make_unique<juce::Label>("SxPanelComponentTitleLabel", mTitle);
    mTitleLabel->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
    mTitleLabel->setJustificationType(juce::Justification::centred);
    if (!mNoTitleBar)
    {
        SxComponent::addAndMakeVisible(mTitleLabel.get());
        // The size is set first because the expression below uses the label's own width to centre
        // it: on a panel 300 wide, 150 - 95 puts its left edge at 55.
        mTitleLabel->setSize(190, 23);
        sx::setBounds(*mTitleLabel, "(parent.width / 2) - (width / 2), 3, left + 190, top + 23");
    }
}

//==============================================================================
SxDialogPanelComponent::SxDialogPanelComponent() : SxPanelComponent(false, false)
{
}

SxDialogPanelComponent::~SxDialogPanelComponent() = default;

void SxDialogPanelComponent::addTitleStrip()
{
    // One picture serves as both caps and middle. The strip is a child of the panel itself, not of
    // the frame's container, so its place in front of or behind the frame depends on whether
    // buildPanel() ran before. Another call replaces the earlier strip.
    const auto centre = getInterfaceArt("panel_inset_center");
    mTitleStrip = std::make_unique<HorizontalTileComponent>(centre, centre, centre);
    SxComponent::addAndMakeVisible(mTitleStrip.get());
    sx::setBounds(*mTitleStrip, "0, 0, left+parent.width, top+27");
}
