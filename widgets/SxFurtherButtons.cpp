/*
 * Turns mouse events into reports, paints an arrow over a button and lays out caption rows. In the
 * press button the framework base handles an event first, then the flags change, and only then is
 * the application told, so that it reads the new state. The rows build their children in the
 * constructor and place most of them by expressions that follow the parent's size. A combo box
 * selection travels from the box through the row's listener method to the callback given at
 * construction.
 */
#include "widgets/SxFurtherButtons.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxInterfaceArt.h"

namespace
{
// Both rows use this. The label lets mouse clicks through, so a caption wider than its text does
// not block what lies behind it.
std::unique_ptr<SxLabel> makeRowCaption(const juce::String& caption)
{
    auto label = std::make_unique<SxLabel>("SxLabelSliderLabel", caption);
    label->setFont(juce::Font(12.0f, juce::Font::plain));
    label->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
    label->setJustificationType(juce::Justification::left);
    label->setInterceptsMouseClicks(false, false);
    return label;
}
} // namespace

//==============================================================================
SxOriginalButton::SxOriginalButton(const juce::String& name) : SxImageButton(juce::String())
{
    setName(name);
    mPressed = false;
}

void SxOriginalButton::tellApplication()
{
    SxAppHost::tellControlChanged(this);
}

void SxOriginalButton::mouseDown(const juce::MouseEvent& event)
{
    SxImageButton::mouseDown(event);
    if (!isEnabled())
        return;
    mPressed = true;
    // A new press starts with no leaving told yet, so the first drag off the button is reported
    // again.
    mLeftWhilePressed = false;
    tellApplication();
}

void SxOriginalButton::mouseUp(const juce::MouseEvent& event)
{
    SxImageButton::mouseUp(event);
    if (!isEnabled())
        return;
    // Cleared after the base call, so a click handler run by the base still reads isPressed as
    // true, and before the report, so the application reads false.
    mPressed = false;
    tellApplication();
}

void SxOriginalButton::mouseExit(const juce::MouseEvent& event)
{
    SxImageButton::mouseExit(event);
    // Still pressed until the release: the application keeps showing what the press showed.
    if (mPressed && isEnabled() && !mLeftWhilePressed)
        tellApplication();
}

void SxOriginalButton::mouseDrag(const juce::MouseEvent& event)
{
    SxImageButton::mouseDrag(event);
    // The framework sends no exit while a button is held: a drag off the button is the leaving.
    const bool inside = getLocalBounds().contains(event.getPosition());
    // On a 50-pixel-wide button a drag to x = 50 is already outside and reports once; x = 60 stays
    // silent because the flag is set; x = 40 clears the flag without a report, so the next leaving
    // is told again.
    if (mPressed && isEnabled() && !inside && !mLeftWhilePressed)
    {
        mLeftWhilePressed = true;
        tellApplication();
    }
    else if (inside)
        mLeftWhilePressed = false;
}

//==============================================================================
SxRightArrowThreeImageButton::SxRightArrowThreeImageButton(const juce::String& name, const juce::String& caption)
    : SxThreeImageButton(name, caption, false), mArrowImage(getInterfaceArt("buttonArrowR")),
      mArrowDownImage(getInterfaceArt("buttonArrowR-down"))
{
    if (auto* label = getCaptionLabel())
    {
        label->setColour(juce::Label::textColourId, juce::Colour::fromFloatRGBA(0.95f, 0.81f, 0.3f, 1.0f));
        // Half the picture's pixel width is taken off the caption. An invalid picture has width 0,
        // so the caption then gets the full button width.
        sx::setBounds(*label, "0, 0, left + parent.width - " + juce::String((int)(mArrowImage.getWidth() * 0.5)) +
                                  ", top + parent.height - 2");
    }
    repaint();
}

juce::Rectangle<int> SxRightArrowThreeImageButton::arrowArea(int buttonWidth, int buttonHeight,
                                                             const juce::Image& arrow)
{
    // The picture is drawn at half its pixel size. A 24 x 28 picture in a 200 x 31 button gives w
    // = 12 and h = 14, so x = 200 - 12 - 5 = 183 and y = 8.5, which the cast cuts to 8.
    const double w = arrow.getWidth() * 0.5, h = arrow.getHeight() * 0.5;
    return {(int)(buttonWidth - w - 5), (int)((buttonHeight - h) * 0.5), (int)w, (int)h};
}

void SxRightArrowThreeImageButton::paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    SxThreeImageButton::paintButton(g, mouseOver, buttonDown);
    const auto& arrow = (buttonDown || mSelected) ? mArrowDownImage : mArrowImage;
    if (!arrow.isValid())
        return;
    // drawImage uses the context's current opacity, which the base painting may have changed.
    g.setOpacity(isEnabled() ? 1.0f : 0.5f);
    const auto area = arrowArea(getWidth(), getHeight(), arrow);
    g.drawImage(arrow, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, arrow.getWidth(),
                arrow.getHeight());
}

//==============================================================================
SxToolHoldingComponent::SxToolHoldingComponent(const juce::String& name, const juce::String& caption,
                                               std::unique_ptr<juce::Component> firstTool,
                                               std::unique_ptr<juce::Component> secondTool)
    : SxComponent(name)
{
    if (firstTool == nullptr)
        return;
    setBounds("0, 0, left + parent.width, top + 50");
    mTools.push_back(std::move(firstTool));
    if (secondTool != nullptr)
        mTools.push_back(std::move(secondTool));

    mCaption = makeRowCaption(caption);
    addAndMakeVisible(mCaption.get());
    mCaption->setBounds(0, 0, 190, 23);

    const bool two = mTools.size() == 2;
    mDivider = std::make_unique<SxImageComponent>(juce::String());
    addAndMakeVisible(mDivider.get());
    mDivider->setImage(getInterfaceArt(two ? "tool_divider_2or4" : "tool_divider_1"),
                       juce::RectanglePlacement::stretchToFit);
    sx::setBounds(*mDivider, "5, 15, left + 251, top + 47");

    mDivider->addAndMakeVisible(mTools[0].get());
    if (!two)
    {
        sx::setBounds(*mTools[0], "100, 0, left + 50, top + 30");
        return;
    }
    // The tools are children of the divider, so parent.width is its 251 pixels, not the row's
    // width: the first tool spans about 71.6 to 121.6 and the second 128.1 to 178.1.
    sx::setBounds(*mTools[0], "parent.width * 0.385 - (50 / 2), 0, left + 50, top + 30");
    mDivider->addAndMakeVisible(mTools[1].get());
    sx::setBounds(*mTools[1], "parent.width * 0.61 - (50 / 2), 0, left + 50, top + 30");
}

SxToolHoldingComponent::~SxToolHoldingComponent()
{
    // The tools leave the divider before it goes (it deletes what it still holds).
    for (auto& tool : mTools)
        tool->setPositioner(nullptr);
    mTools.clear();
}

juce::Component* SxToolHoldingComponent::getTool(int index) const
{
    return juce::isPositiveAndBelow(index, (int)mTools.size()) ? mTools[(size_t)index].get() : nullptr;
}

//==============================================================================
SxLabelComboBox::SxLabelComboBox(const juce::String& name, const juce::String& caption, SxComboBoxCallback* callback,
                                 int maxPopupHeight)
    : SxComponent(name), mComboBoxCallback(callback)
{
    setBounds("0, 0, left + parent.width, top + 20");

    mCaption = makeRowCaption(caption);
    addAndMakeVisible(mCaption.get(), -1);
    mCaption->setBounds(0, 1, 190, 23);
    const int textWidth = mCaption->getTextWidth();

    mComboBox = std::make_unique<SxComboBox>(name, maxPopupHeight, false);
    mComboBox->setColour(juce::ComboBox::backgroundColourId, juce::Colour(65, 65, 65));
    addAndMakeVisible(mComboBox.get(), -1);
    // The right edge works out as the row's own: with a 60-pixel text in a 300-pixel row the box
    // runs from 65 to 300. The text width is written into the expression once, so a later change
    // of the caption does not move the box.
    sx::setBounds(*mComboBox, juce::String(textWidth) + " + 5, 0, left + parent.width - left, top + parent.height");
    mComboBox->addListener(this);
}

SxLabelComboBox::~SxLabelComboBox()
{
    mComboBox->removeListener(this);
}

void SxLabelComboBox::addItem(const juce::String& text, int itemId)
{
    mComboBox->addItem(text, itemId);
}

void SxLabelComboBox::setSelectedId(int itemId, juce::NotificationType)
{
    // A selection made by code thus reaches comboBoxChanged and the callback just as one made by
    // the user does.
    mComboBox->setSelectedId(itemId, juce::sendNotification);
}

int SxLabelComboBox::getSelectedItemIndex()
{
    return mComboBox->getSelectedItemIndex();
}

void SxLabelComboBox::comboBoxChanged(juce::ComboBox*)
{
    if (mComboBoxCallback != nullptr)
        mComboBoxCallback->comboBoxChanged(mComboBox.get());
}
