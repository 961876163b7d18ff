/*
 * Builds two control-panel rows on top of SxSlider, one with a colour chip and one with a picture
 * chooser, and keeps the extra control in step with a value held by the owner. A picked colour
 * goes from the chip to colourPicked(), which writes it through the bound pointer, tells the owner
 * and then redraws through update(). The picture row only reads its bound name, in update(), to
 * move the selection. Null bindings are skipped.
 */
#include "widgets/SxChooserSliders.h"
#include "widgets/SxSettingsGate.h"

SxColorChipSelectionSlider::SxColorChipSelectionSlider(const juce::String& name, juce::Component* popupParent,
                                                       const juce::String& captionText, std::uint32_t* colourValue,
                                                       bool dialogPicker, bool inlineCaption)
    : SxSlider(name, popupParent), mColourValue(colourValue)
{
    setBounds("0, 0, left + parent.width, top + 44");
    mLabel = sxMakeCaptionLabel("SxLabelSliderLabel", captionText);
    addAndMakeVisible(mLabel.get(), -1);
    mLabel->setBounds(0, 0, 190, 23);
    // The expressions are the left, top, right and bottom edges. In a row 320 wide the slider runs
    // from 5 to 5 + 320 - 55 = 270 and the chip below from 275 to 319, which leaves 5 pixels
    // between them.
    sx::setBounds(*getSlider(), "5, 10, left + parent.width - 5 - 50, top + 34");

    mColourPicker = std::make_unique<SxColorPicker>(getSlider()->getName() + "Color", juce::Colours::white,
                                                    juce::Colours::white, false, dialogPicker);
    addAndMakeVisible(mColourPicker.get(), -1);
    sx::setBounds(*mColourPicker, "parent.width - 1 - 44, 16, left + 44, top + 23");
    mColourPicker->setColourPickerCallback(this);
    // Alpha is the low byte: 0xFACE87FF splits into alpha 0xFF, red 0x87 (135), green 0xCE (206)
    // and blue 0xFA (250).
    mColourPicker->setColour(0xFACE87FFu); // light sky blue until the bound colour is shown

    if (inlineCaption)
    {
        mLabel->setTopLeftPosition(0, 5);
        sx::setBounds(*getSlider(), "60, 0, parent.width - 5 - 55, top + 34");
        sx::setBounds(*mColourPicker, "parent.width - 1 - 44, 6, left + 44, top + 23");
    }
}

SxColorChipSelectionSlider::~SxColorChipSelectionSlider() = default;

void SxColorChipSelectionSlider::update()
{
    SxSlider::update();
    if (mColourValue != nullptr)
        mColourPicker->setColour(*mColourValue);
    mColourPicker->repaint();
}

void SxColorChipSelectionSlider::colourPicked(SxColorPicker*, std::uint32_t colour)
{
    // The bound pointer is read inside the lambda, so the binding in force when it runs decides
    // where the colour goes. The write precedes the callback so that the owner already finds the
    // new colour in its field.
    SxSettingsGate::holdFrom(*this,
                             [this, colour]
                             {
                                 if (mColourValue != nullptr)
                                     *mColourValue = colour;
                                 // Must be made before the owner is told, while the row still
                                 // exists; it turns null when the component is deleted.
                                 juce::Component::SafePointer<juce::Component> self(this);
                                 if (mControlChangedCallback != nullptr)
                                     mControlChangedCallback->controlChanged(this);
                                 if (self != nullptr) // the owner may have deleted the row when told
                                     update();
                             });
}

//==============================================================================
SxLabelImageListSlider::SxLabelImageListSlider(const juce::String& name, juce::Component* popupParent,
                                               const juce::String& captionText, const juce::String& sourceName,
                                               const juce::String& title, bool fullScreen, bool useCallOut,
                                               const juce::String& callOutBounds, bool showNumbers,
                                               bool showSelectionFrame, bool compact)
    : SxSlider(name, popupParent)
{
    // Returning here leaves mLabel and mImageList null and the bounds from build() unset, which is
    // why the other methods test mImageList first.
    if (captionText.isEmpty())
        return;
    build(captionText, title, fullScreen, useCallOut, callOutBounds, showNumbers, showSelectionFrame, compact,
          [&](GenericImageList& list) { list.setSource(sourceName, {}); });
}

SxLabelImageListSlider::SxLabelImageListSlider(const juce::String& name, juce::Component* popupParent,
                                               const juce::String& captionText, const SxImageListEntries& entries,
                                               const juce::String& title, bool fullScreen, bool useCallOut,
                                               const juce::String& callOutBounds, bool showNumbers,
                                               bool showSelectionFrame)
    : SxSlider(name, popupParent)
{
    if (captionText.isEmpty())
        return;
    build(captionText, title, fullScreen, useCallOut, callOutBounds, showNumbers, showSelectionFrame, false,
          [&](GenericImageList& list) { list.setMemorySource(entries); });
}

SxLabelImageListSlider::~SxLabelImageListSlider() = default;

void SxLabelImageListSlider::build(const juce::String& captionText, const juce::String& title, bool fullScreen,
                                   bool useCallOut, const juce::String& callOutBounds, bool showNumbers,
                                   bool showSelectionFrame, bool compact,
                                   const std::function<void(GenericImageList&)>& setEntries)
{
    setBounds(compact ? "0, 3, left + parent.width, top + 50" : "0, 0, left + parent.width, top + 60");
    mLabel = sxMakeCaptionLabel("SxLabelImageListSliderLabel", captionText);
    addAndMakeVisible(mLabel.get(), -1);
    mLabel->setBounds(compact ? juce::Rectangle<int>(0, 10, 95, 23) : juce::Rectangle<int>(0, 5, 190, 23));

    mImageList = std::make_unique<GenericImageList>(fullScreen, useCallOut, callOutBounds, false);
    addAndMakeVisible(mImageList.get(), -1);
    mImageList->setName(getName());
    // Runs inside the constructor, so the callers' lambdas can capture constructor arguments by
    // reference.
    setEntries(*mImageList);
    mImageList->mShowNumbers = showNumbers;
    mImageList->mShowSelectionFrame = showSelectionFrame;
    mImageList->setUpAsRowChooser(title);
    sx::setBounds(*mImageList, compact ? "parent.width - 50 - 1, 0, left + 50, top + 50"
                                       : "parent.width - 50 - 1, 10, left + 50, top + 50");
    // In a row 320 wide the chooser takes 269 to 319. The compact slider runs from 100, just right
    // of the 95-wide caption, to 260; the normal one runs from 5 to 265.
    sx::setBounds(*getSlider(), compact ? "100, 8, parent.width - 50 - 10, top + 34"
                                        : "5, 18, left + parent.width - 50 - 10, top + 34");
}

void SxLabelImageListSlider::setSelectedImage(const juce::String& name)
{
    if (mImageList != nullptr)
        mImageList->selectByName(name);
}

void SxLabelImageListSlider::update()
{
    if (mImageList != nullptr)
        mImageList->update();
    SxSlider::update();
    // Comes after the chooser's own update so that the owner's name has the last word. The string
    // is read anew on each call, so changing it and calling update() moves the selection.
    if (mSelectedImageName != nullptr)
        setSelectedImage(*mSelectedImageName);
}
