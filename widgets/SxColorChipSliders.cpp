/*
 * Builds five slider rows that share one way of handling colour chips. The base class makes the
 * caption first, then each row's constructor adds its chips through makeChip() and places them. A
 * pick arrives in the row's colourPicked(), which only chooses the target field and the component
 * to report; takeColour() then writes, tells the owner and calls the row's own update(), which
 * shows the bound colours again through showBound(). Rows differ in whether the owner is handed
 * the row or the chip, so an owner's dispatch depends on the row type.
 */
#include "widgets/SxColorChipSliders.h"
#include "widgets/SxSettingsGate.h"

namespace
{
constexpr std::uint32_t lightSkyBlue = 0xFACE87FFu; // opaque (135, 206, 250), SxPixel packing
} // namespace

SxColorChipRowBase::SxColorChipRowBase(const juce::String& name, juce::Component* popupParent,
                                       const juce::String& caption)
    : SxSlider(name, popupParent)
{
    mLabel = sxMakeCaptionLabel("SxLabelSliderLabel", caption);
    addAndMakeVisible(mLabel.get(), -1);
    mLabel->setBounds(0, 0, 190, 23);
}

SxColorChipRowBase::~SxColorChipRowBase() = default;

// The chip becomes a child of the row here, but the row's child list does not own it: the caller
// has to keep the returned pointer, or the chip is destroyed and disappears. A row named "Glow"
// gets "GlowColor" and "GlowColor2" from the two suffixes in use, and
// SxLabelSliderDualColorPickerRoundSlider relies on those endings to route a pick.
std::unique_ptr<SxColorPicker> SxColorChipRowBase::makeChip(const juce::String& suffix, bool dialogPicker)
{
    auto chip = std::make_unique<SxColorPicker>(getName() + suffix, juce::Colours::white, juce::Colours::white, false,
                                                dialogPicker);
    addAndMakeVisible(chip.get(), -1);
    chip->setColourPickerCallback(this);
    chip->setColour(lightSkyBlue);
    return chip;
}

// The repaint is unconditional, so a chip without a binding is redrawn too, in the colour it
// already has.
void SxColorChipRowBase::showBound(SxColorPicker& chip, const std::uint32_t* bound)
{
    if (bound != nullptr)
        chip.setColour(*bound);
    chip.repaint();
}

// `bound` is captured by value, so the field is settled when the pick arrives, and a
// setColourPointer() made before the lambda runs does not redirect it. With a null `bound` nothing
// is written, yet the owner is still told and update() still runs. As update() is virtual, the
// derived row refreshes all it overrides there.
void SxColorChipRowBase::takeColour(std::uint32_t* bound, std::uint32_t colour, juce::Component* reported)
{
    // The bound colour belongs to the row's owner, which outlives the row.
    SxSettingsGate::holdFrom(*this,
                             [this, bound, colour, reported]
                             {
                                 if (bound != nullptr)
                                     *bound = colour;
                                 // controlChanged() may end in the row's deletion, after which
                                 // calling update() would touch a dead object. The pointer has to
                                 // exist before that call to notice it.
                                 juce::Component::SafePointer<juce::Component> self(this);
                                 if (mControlChangedCallback != nullptr)
                                     mControlChangedCallback->controlChanged(reported);
                                 if (self != nullptr)
                                     update();
                             });
}

//==============================================================================
SxLabelSliderColorPickerRoundSlider::SxLabelSliderColorPickerRoundSlider(const juce::String& name,
                                                                         juce::Component* popupParent,
                                                                         const juce::String& caption,
                                                                         std::uint32_t* colourValue, bool dialogPicker)
    : SxColorChipRowBase(name, popupParent, caption), mColourValue(colourValue)
{
    setBounds("0, 0, left + parent.width - 5, top + 51");
    // In a row 320 wide the slider spans 5 to 210, the pad 211 to 265 and the chip 270 to 314. The
    // three expressions each count from the row's width, so widening one control means adjusting
    // its neighbours by hand.
    sx::setBounds(*getSlider(), "5, 21, left + parent.width - 10 - 50 - 55, top + 20");

    mOffsetControl = std::make_unique<SxOffsetControl>(name + "Blue");
    mOffsetControl->setName(name + "Blue");
    addAndMakeVisible(mOffsetControl.get(), -1);
    mOffsetControl->setSize(getWidth(), getHeight());
    mOffsetControl->mShowPopup = true;
    mOffsetControl->setPopupParent(popupParent);
    sx::setBounds(*mOffsetControl, "parent.width - 54 - 55, 0, left + 54, top + 54");

    mColourPicker = makeChip("Color", dialogPicker);
    sx::setBounds(*mColourPicker, "parent.width - 50, 17, left + 44, top + 23");
}

SxLabelSliderColorPickerRoundSlider::~SxLabelSliderColorPickerRoundSlider() = default;

void SxLabelSliderColorPickerRoundSlider::update()
{
    SxSlider::update();
    showBound(*mColourPicker, mColourValue);
    mOffsetControl->update();
}

void SxLabelSliderColorPickerRoundSlider::colourPicked(SxColorPicker*, std::uint32_t colour)
{
    takeColour(mColourValue, colour, this);
}

//==============================================================================
SxLabelSliderDualColorPickerRoundSlider::SxLabelSliderDualColorPickerRoundSlider(
    const juce::String& name, juce::Component* popupParent, const juce::String& caption, std::uint32_t* colourValue,
    std::uint32_t* secondColourValue, bool dialogPicker)
    : SxColorChipRowBase(name, popupParent, caption), mColourValue(colourValue), mSecondColourValue(secondColourValue)
{
    setBounds("0, 0, left + parent.width - 5, top + 51");
    sx::setBounds(*getSlider(), "5, 21, left + parent.width - 163, top + 20");
    // The component IDs in this constructor are the names that the later bounds expressions refer
    // to, as in "slider.right + 5". Changing an ID without its expression breaks the placement of
    // the next control.
    getSlider()->setComponentID("slider");

    mOffsetControl = std::make_unique<SxOffsetControl>(name + "Blue");
    mOffsetControl->setName(name + "Blue");
    mOffsetControl->setComponentID("rotarySlider");
    addAndMakeVisible(mOffsetControl.get(), -1);
    mOffsetControl->setSize(getWidth(), getHeight());
    mOffsetControl->mShowPopup = true;
    mOffsetControl->setPopupParent(popupParent);
    // Each control hangs 5 pixels off the one to its left. In a row 320 wide the slider ends at 5
    // + 320 - 163 = 162, the pad takes 167 to 221, the first chip 226 to 270 and the second 275 to
    // 319. A new slider width therefore moves all three.
    sx::setBounds(*mOffsetControl, "slider.right + 5, 0, left + 54, top + 54");

    mColourPicker = makeChip("Color", dialogPicker);
    mColourPicker->setComponentID("colorPicker");
    sx::setBounds(*mColourPicker, "rotarySlider.right + 5, 17, left + 44, top + 23");
    mSecondColourPicker = makeChip("Color2", dialogPicker);
    sx::setBounds(*mSecondColourPicker, "colorPicker.right + 5, 17, left + 44, top + 23");
}

SxLabelSliderDualColorPickerRoundSlider::~SxLabelSliderDualColorPickerRoundSlider() = default;

void SxLabelSliderDualColorPickerRoundSlider::update()
{
    SxSlider::update();
    showBound(*mColourPicker, mColourValue);
    showBound(*mSecondColourPicker, mSecondColourValue);
    mOffsetControl->update();
}

void SxLabelSliderDualColorPickerRoundSlider::colourPicked(SxColorPicker* picker, std::uint32_t colour)
{
    const auto name = picker != nullptr ? picker->getName() : juce::String();
    std::uint32_t* bound = nullptr;
    // "color2" has to be tested first because it also contains "color": in the other order a pick
    // from "GlowColor2" would land in the first field. A null picker gives an empty name, matches
    // neither test and writes nothing.
    if (name.containsIgnoreCase("color2"))
        bound = mSecondColourValue;
    else if (name.containsIgnoreCase("color"))
        bound = mColourValue;
    // Reports the chip rather than the row, so the owner can tell the two colours apart; a null
    // picker is passed on as null.
    takeColour(bound, colour, picker);
}

//==============================================================================
SxColorChipDualSelectionSlider::SxColorChipDualSelectionSlider(const juce::String& name, juce::Component* popupParent,
                                                               const juce::String& caption,
                                                               const juce::String& secondCaption,
                                                               std::uint32_t* colourValue, bool dialogPicker)
    : SxColorChipRowBase(name, popupParent, caption), mColourValue(colourValue)
{
    setBounds("0, 0, left + parent.width, top + 44");
    // The 50 pixels at the right are kept for the chip and the rest is halved. In a row 320 wide a
    // half is (320 - 50) / 2 = 135: the first slider spans 5 to 135, the second 140 to 265 and the
    // chip 270 to 314.
    sx::setBounds(*getSlider(), "5, 10, left + ((parent.width - 5 - 45) / 2) - 5, top + 34");

    mSecondLabel = sxMakeCaptionLabel("SxLabelTwoSlidersLabelSecondary", secondCaption);
    addAndMakeVisible(mSecondLabel.get(), -1);
    sx::setBounds(*mSecondLabel, "((parent.width - 5 - 45) / 2), 0, left + 190, top + 23");

    // Gets the same name as the row, so a listener should tell the sliders apart by pointer, not
    // by this name.
    mSecondSlider = makeKitSlider(name, popupParent);
    addAndMakeVisible(mSecondSlider.get(), -1);
    mSecondSlider->setSize(getWidth(), getHeight());
    sx::setBounds(*mSecondSlider,
                  "((parent.width - 5 - 45) / 2) + 5, 10, left + ((parent.width - 5 - 45) / 2) - 10, top + 34");

    mColourPicker = makeChip("Color", dialogPicker);
    sx::setBounds(*mColourPicker, "parent.width - 5 - 45, 16, left + 44, top + 23");
}

SxColorChipDualSelectionSlider::~SxColorChipDualSelectionSlider() = default;

void SxColorChipDualSelectionSlider::setSecondValuePointer(float* value)
{
    // Only rebinds; this method does not itself refresh the slider, which update() does.
    mSecondSlider->setValuePointer(value);
}

void SxColorChipDualSelectionSlider::addSliderListener(juce::Slider::Listener* listener)
{
    if (listener == nullptr)
        return;
    // One listener serves both sliders. JUCE passes it the slider that moved, which can be
    // compared with getSecondSlider().
    getSlider()->addListener(listener);
    mSecondSlider->addListener(listener);
}

void SxColorChipDualSelectionSlider::setSliderEnabled(bool enabled)
{
    getSlider()->setSliderEnabled(enabled);
    mSecondSlider->setSliderEnabled(enabled);
}

void SxColorChipDualSelectionSlider::update()
{
    // Refreshes both sliders directly instead of going through SxSlider::update() as the other
    // rows do, so anything added to that base method does not reach this row.
    getSlider()->refreshFromBoundValue();
    mSecondSlider->refreshFromBoundValue();
    showBound(*mColourPicker, mColourValue);
}

void SxColorChipDualSelectionSlider::colourPicked(SxColorPicker*, std::uint32_t colour)
{
    takeColour(mColourValue, colour, this);
}

//==============================================================================
SxTwoColorChipSelectionSlider::SxTwoColorChipSelectionSlider(const juce::String& name, juce::Component* popupParent,
                                                             const juce::String& caption, std::uint32_t* colourValue,
                                                             std::uint32_t* secondColourValue, bool dialogPicker)
    : SxColorChipRowBase(name, popupParent, caption), mColourValue(colourValue), mSecondColourValue(secondColourValue)
{
    setBounds("0, 0, left + parent.width - 5, top + 44");
    sx::setBounds(*getSlider(), "5, 10, left + parent.width - 5 - 110, top + 34");
    mColourPicker = makeChip("Color", dialogPicker);
    // In a row 320 wide the slider ends at 210, this chip spans 217 to 261 and the second one 271
    // to 315.
    sx::setBounds(*mColourPicker, "parent.width - 5 - 98, 12, left + 44, top + 23");
    mSecondColourPicker = makeChip("Color2", dialogPicker);
    sx::setBounds(*mSecondColourPicker, "parent.width - 5 - 44, 12, left + 44, top + 23");
}

SxTwoColorChipSelectionSlider::~SxTwoColorChipSelectionSlider() = default;

void SxTwoColorChipSelectionSlider::update()
{
    SxSlider::update();
    showBound(*mColourPicker, mColourValue);
    showBound(*mSecondColourPicker, mSecondColourValue);
}

void SxTwoColorChipSelectionSlider::colourPicked(SxColorPicker* picker, std::uint32_t colour)
{
    std::uint32_t* bound = nullptr;
    // Compares the chips themselves, so their names play no part here. A picker that is neither
    // chip leaves `bound` null and no field changes.
    if (picker == mColourPicker.get())
        bound = mColourValue;
    else if (picker == mSecondColourPicker.get())
        bound = mSecondColourValue;
    // The owner receives the row for either chip, so the argument does not say which colour
    // changed; both fields have to be read.
    takeColour(bound, colour, this);
}

//==============================================================================
SxColorChipImageListSlider::SxColorChipImageListSlider(const juce::String& name, juce::Component* popupParent,
                                                       const juce::String& caption, std::uint32_t* colourValue,
                                                       const juce::String& sourceName, const juce::String& title,
                                                       bool flag)
    : SxColorChipRowBase(name, popupParent, caption), mColourValue(colourValue)
{
    build(title, flag, [&](GenericImageList& list) { list.setSource(sourceName, {}); });
}

SxColorChipImageListSlider::SxColorChipImageListSlider(const juce::String& name, juce::Component* popupParent,
                                                       const juce::String& caption, std::uint32_t* colourValue,
                                                       const SxImageListEntries& entries, const juce::String& title,
                                                       bool flag)
    : SxColorChipRowBase(name, popupParent, caption), mColourValue(colourValue)
{
    build(title, flag, [&](GenericImageList& list) { list.setMemorySource(entries); });
}

SxColorChipImageListSlider::~SxColorChipImageListSlider() = default;

void SxColorChipImageListSlider::build(const juce::String& title, bool flag,
                                       const std::function<void(GenericImageList&)>& setEntries)
{
    setBounds("0, 0, left + parent.width, top + 60");
    mLabel->setTopLeftPosition(0, 10);
    // In a row 320 wide the slider spans 5 to 203, the chip 215 to 259 and the chooser 265 to 315.
    sx::setBounds(*getSlider(), "5, 20, left + parent.width - 10 - 50 - 60 - 2, top + 34");

    mColourPicker = makeChip("Color", flag);
    sx::setBounds(*mColourPicker, "parent.width - 50 - 55, 25, left + 44, top + 23");

    mImageList =
        std::make_unique<GenericImageList>(flag, false, "0, 0, left + parent.width, top + parent.height", false);
    addAndMakeVisible(mImageList.get(), -1);
    setEntries(*mImageList);
    mImageList->setUpAsRowChooser(title);
    sx::setBounds(*mImageList, "parent.width - 50 - 5, 10, left + 50, top + 50");
}

void SxColorChipImageListSlider::setSelectedImage(const juce::String& name)
{
    // Needs no null test: both constructors run build(), so the chooser exists for the whole life
    // of the row.
    mImageList->selectByName(name);
}

void SxColorChipImageListSlider::update()
{
    SxSlider::update();
    showBound(*mColourPicker, mColourValue);
}

void SxColorChipImageListSlider::colourPicked(SxColorPicker* picker, std::uint32_t colour)
{
    takeColour(mColourValue, colour, picker);
}
