/*
 * Builds rows in which one or two sliders share the width with picture choosers at the right end.
 * Where a class has two constructors, they differ only in the source of the entries and hand a
 * filling callback to a common build step. Each chooser is created, added to the row, filled, set
 * up and then placed, by expressions against the row's own width. Three of the four classes stop
 * early on an empty caption, so their other methods test for null members; the row with two
 * choosers builds everything regardless.
 */
#include "widgets/SxImageListSliderRows.h"

namespace
{
const juce::String chooserBounds("0, 0, left + parent.width, top + parent.height");

// The row holds the label only as a child. The returned pointer owns it, so the caller has to keep
// it: letting it go deletes the label and takes it out of the row.
std::unique_ptr<juce::Label> addCaption(juce::Component& row, const juce::String& name, const juce::String& text, int x,
                                        int y)
{
    auto label = sxMakeCaptionLabel(name, text);
    row.addAndMakeVisible(label.get(), -1);
    label->setBounds(x, y, 190, 23);
    return label;
}

// Adds the chooser to the row, gives it its entries and sets it up as a row's chooser.
template <typename List>
void addChooser(juce::Component& row, List& list, const juce::String& title,
                const std::function<void(GenericImageList&)>& setEntries)
{
    // Adding the list as a child transfers nothing; the row's member pointer goes on owning it.
    row.addAndMakeVisible(&list, -1);
    setEntries(list);
    list.setUpAsRowChooser(title);
}
} // namespace

//==============================================================================
SxLabelDualImageListSlider::SxLabelDualImageListSlider(const juce::String& name, juce::Component* popupParent,
                                                       const juce::String& caption, const juce::String& firstSource,
                                                       const juce::String& firstTitle, const juce::String& secondSource,
                                                       const juce::String& secondTitle, bool flag)
    : SxSlider(name, popupParent)
{
    // The lambda captures the constructor's arguments by reference. That holds because build calls
    // it once per chooser before returning and does not store it.
    build(caption, firstTitle, secondTitle, flag,
          [&](GenericImageList& list, bool first) { list.setSource(first ? firstSource : secondSource, {}); });
}

SxLabelDualImageListSlider::SxLabelDualImageListSlider(const juce::String& name, juce::Component* popupParent,
                                                       const juce::String& caption,
                                                       const SxImageListEntries& firstEntries,
                                                       const juce::String& firstTitle,
                                                       const SxImageListEntries& secondEntries,
                                                       const juce::String& secondTitle, bool flag)
    : SxSlider(name, popupParent)
{
    build(caption, firstTitle, secondTitle, flag,
          [&](GenericImageList& list, bool first) { list.setMemorySource(first ? firstEntries : secondEntries); });
}

SxLabelDualImageListSlider::~SxLabelDualImageListSlider() = default;

// There is no early return for an empty caption here: getImageList, getSecondImageList and
// getLabel return references, so all three members have to exist once the constructor is done.
void SxLabelDualImageListSlider::build(const juce::String& caption, const juce::String& firstTitle,
                                       const juce::String& secondTitle, bool flag, const SetEntries& setEntries)
{
    setBounds("0, 0, left + parent.width, top + 60");
    mLabel = addCaption(*this, "SxLabelSliderLabel", caption, 0, 10);
    // The subtracted 132 pixels make room for both choosers. In a 400-pixel row the slider runs
    // from 5 to 273, the first chooser from 285 to 335 and the second from 345 to 395. Changing
    // one of these expressions means checking the other two.
    sx::setBounds(*getSlider(), "5, 20, left + parent.width - 10 - 60 - 60 - 2, top + 34");

    mImageList = std::make_unique<GenericImageList>(flag, false, chooserBounds, false);
    addChooser(*this, *mImageList, firstTitle, [&](GenericImageList& list) { setEntries(list, true); });
    sx::setBounds(*mImageList, "parent.width - 50 - 65, 10, left + 50, top + 50");
    mSecondImageList = std::make_unique<GenericImageList>(flag, false, chooserBounds, false);
    addChooser(*this, *mSecondImageList, secondTitle, [&](GenericImageList& list) { setEntries(list, false); });
    sx::setBounds(*mSecondImageList, "parent.width - 50 - 5, 10, left + 50, top + 50");
}

void SxLabelDualImageListSlider::setSelectedImage(const juce::String& name)
{
    mImageList->selectByName(name);
}

void SxLabelDualImageListSlider::setSecondSelectedImage(const juce::String& name)
{
    mSecondImageList->selectByName(name);
}

//==============================================================================
SxLabelMultiSelectionImageListSlider::SxLabelMultiSelectionImageListSlider(
    const juce::String& name, juce::Component* popupParent, const juce::String& caption,
    const SxImageListEntries& entries, const juce::String& title, bool fullScreen, bool useCallOut,
    const juce::String& callOutBounds, bool showNumbers, bool showSelectionFrame)
    : SxSlider(name, popupParent)
{
    // Leaves mImageList and mLabel null and the row without bounds of its own, so the getters
    // return null and the methods below test the pointer.
    if (caption.isEmpty())
        return;
    setBounds("0, 0, left + parent.width, top + 60");
    mLabel = addCaption(*this, "SxLabelImageListSliderLabel", caption, 0, 5);
    // In a 400-pixel row the slider runs from 5 to 345 and the chooser from 349 to 399.
    sx::setBounds(*getSlider(), "5, 18, left + parent.width - 50 - 10, top + 34");

    mImageList = std::make_unique<MultiSelectionImageList>(name, fullScreen, useCallOut, callOutBounds);
    mImageList->setName(name);
    // Both display flags are set before addChooser, so they already hold when the entries go in
    // and the chooser is set up.
    mImageList->mShowNumbers = showNumbers;
    mImageList->mShowSelectionFrame = showSelectionFrame;
    addChooser(*this, *mImageList, title, [&](GenericImageList& list) { list.setMemorySource(entries); });
    sx::setBounds(*mImageList, "parent.width - 50 - 1, 10, left + 50, top + 50");
}

SxLabelMultiSelectionImageListSlider::~SxLabelMultiSelectionImageListSlider() = default;

void SxLabelMultiSelectionImageListSlider::setSelectedImage(const juce::String& name)
{
    if (mImageList != nullptr)
        mImageList->selectByName(name);
}

void SxLabelMultiSelectionImageListSlider::update()
{
    if (mImageList != nullptr)
        mImageList->update();
    // Outside the null test, so the slider is updated even in a row without a chooser.
    SxSlider::update();
}

//==============================================================================
SxLabelImageListSliderWithColorPickerInImageList::SxLabelImageListSliderWithColorPickerInImageList(
    const juce::String& name, juce::Component* popupParent, const juce::String& caption,
    const juce::String& pickerCaption, std::uint32_t* colourValue, const SxImageListEntries& entries,
    const juce::String& title, bool fullScreen, bool useCallOut, const juce::String& callOutBounds)
    : SxSlider(name, popupParent)
{
    // The picker's caption, colourValue and the entries go unused in this case.
    if (caption.isEmpty())
        return;
    setBounds("0, 0, left + parent.width-5, top + 60");
    mLabel = addCaption(*this, "SxLabelImageListSliderWithColorPickerInImageListLabel", caption, 0, 5);
    // parent.width is the row's width here, which is already 5 less than its holder's. In a
    // 400-pixel holder the row is 395 wide, the slider runs from 5 to 335 and the chooser from 340
    // to 390.
    sx::setBounds(*getSlider(), "5, 18, left + parent.width - 50 - 15, top + 34");

    // colourValue goes straight to the chooser; the row keeps no pointer to it.
    mImageList = std::make_unique<SxColorPickerImageList>(name, pickerCaption, colourValue, fullScreen, useCallOut,
                                                          callOutBounds);
    mImageList->setName(name);
    addChooser(*this, *mImageList, title, [&](GenericImageList& list) { list.setMemorySource(entries); });
    sx::setBounds(*mImageList, "parent.width - 50 - 5, 10, left + 50, top + 50");
}

SxLabelImageListSliderWithColorPickerInImageList::~SxLabelImageListSliderWithColorPickerInImageList() = default;

void SxLabelImageListSliderWithColorPickerInImageList::setSelectedImage(const juce::String& name)
{
    if (mImageList != nullptr)
        mImageList->selectByName(name);
}

void SxLabelImageListSliderWithColorPickerInImageList::update()
{
    if (mImageList != nullptr)
        mImageList->update();
    SxSlider::update();
}

//==============================================================================
SxLabelImageListTwoSliders::SxLabelImageListTwoSliders(const juce::String& name, juce::Component* popupParent,
                                                       const juce::String& caption, const juce::String& secondCaption,
                                                       const juce::String& sourceName, const juce::String& title,
                                                       bool flag)
    : SxSlider(name, popupParent)
{
    // popupParent is passed on as well, because build makes the second slider itself and the base
    // constructor has only served the first.
    build(popupParent, caption, secondCaption, title, flag,
          [&](GenericImageList& list) { list.setSource(sourceName, {}); });
}

SxLabelImageListTwoSliders::SxLabelImageListTwoSliders(const juce::String& name, juce::Component* popupParent,
                                                       const juce::String& caption, const juce::String& secondCaption,
                                                       const SxImageListEntries& entries, const juce::String& title,
                                                       bool flag)
    : SxSlider(name, popupParent)
{
    build(popupParent, caption, secondCaption, title, flag,
          [&](GenericImageList& list) { list.setMemorySource(entries); });
}

SxLabelImageListTwoSliders::~SxLabelImageListTwoSliders() = default;

void SxLabelImageListTwoSliders::build(juce::Component* popupParent, const juce::String& caption,
                                       const juce::String& secondCaption, const juce::String& title, bool flag,
                                       const std::function<void(GenericImageList&)>& setEntries)
{
    // The second slider stays null too, so each method that forwards to both sliders tests it and
    // still serves the first.
    if (caption.isEmpty())
        return;
    setBounds("0, 0, left + parent.width - 5, top + 60");
    mLabel = addCaption(*this, "SxLabelImageListTwoSlidersLabel", caption, 0, 5);
    mSecondLabel = addCaption(*this, "SxLabelImageListTwoSlidersLabelSecondary", secondCaption, 0, 5);
    // Replaces the position addCaption gave, which is the same as the first caption's, with one
    // near the second slider's left end.
    sx::setBounds(*mSecondLabel, "(parent.width / 2) - 30 - 5, 5, left + 190, top + 23");
    sx::setBounds(*getSlider(), "5, 22, left + (parent.width / 2) - 26 - 5, top + 30");

    mSecondSlider = makeKitSlider(getName(), popupParent);
    addAndMakeVisible(mSecondSlider.get(), -1);
    mSecondSlider->setSize(getWidth(), getHeight());
    // The two sliders meet without a gap. In a 395-pixel row the first runs from 5 to 171.5, the
    // second from 171.5 to 343, and the chooser from 344 to 394. The 26 here and the 26 + 5 in the
    // first slider's width have to change together, or the sliders overlap or drift apart.
    sx::setBounds(*mSecondSlider, "(parent.width / 2) - 26, 22, left + (parent.width/2) - 26, top + 30");

    mImageList = std::make_unique<GenericImageList>(flag, false, chooserBounds, false);
    addChooser(*this, *mImageList, title, setEntries);
    mImageList->setName(getName());
    sx::setBounds(*mImageList, "parent.width - 50 - 1, 7, left + 50, top + 50");
}

void SxLabelImageListTwoSliders::setSecondValuePointer(float* value)
{
    // Each slider has its own bound value; this sets the second one's only. Without a second
    // slider the pointer is dropped.
    if (mSecondSlider != nullptr)
        mSecondSlider->setValuePointer(value);
}

void SxLabelImageListTwoSliders::addSliderListener(juce::Slider::Listener* listener)
{
    if (listener == nullptr)
        return;
    // One listener hears both sliders, so it has to compare the slider it is handed with
    // getSlider() and getSecondSlider() to know which one moved. The sliders do not own it.
    getSlider()->addListener(listener);
    if (mSecondSlider != nullptr)
        mSecondSlider->addListener(listener);
}

void SxLabelImageListTwoSliders::setSliderEnabled(bool enabled)
{
    getSlider()->setSliderEnabled(enabled);
    if (mSecondSlider != nullptr)
        mSecondSlider->setSliderEnabled(enabled);
}

void SxLabelImageListTwoSliders::setSelectedImage(const juce::String& name)
{
    if (mImageList != nullptr)
        mImageList->selectByName(name);
}

void SxLabelImageListTwoSliders::update()
{
    SxSlider::update();
    // The base update knows nothing of the second slider, so that one is refreshed from its own
    // bound value here.
    if (mSecondSlider != nullptr)
        mSecondSlider->refreshFromBoundValue();
}
