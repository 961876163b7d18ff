#pragma once
// Relatives of the picture-chooser slider row: a bound slider with two choosers, a multi-selection
// chooser, a chooser with a colour picker in its panel, or a chooser beside two sliders. Choosers
// take their entries from a content bundle or from memory (SxImageListEntries). Message thread
// only.
#include "widgets/SxImageListVariants.h"
#include "widgets/SxSlider.h"

#include <functional>

/** A captioned slider and two choosers 60 pixels apart at the right end. */
class SxLabelDualImageListSlider : public SxSlider, public SxColorPickerCallback
{
public:
    SxLabelDualImageListSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                               const juce::String& firstSource, const juce::String& firstTitle,
                               const juce::String& secondSource, const juce::String& secondTitle, bool flag);
    SxLabelDualImageListSlider(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                               const SxImageListEntries& firstEntries, const juce::String& firstTitle,
                               const SxImageListEntries& secondEntries, const juce::String& secondTitle, bool flag);
    ~SxLabelDualImageListSlider() override;

    virtual void setSelectedImage(const juce::String& name);
    virtual void setSecondSelectedImage(const juce::String& name);
    GenericImageList& getImageList() { return *mImageList; }
    GenericImageList& getSecondImageList() { return *mSecondImageList; }
    juce::Label& getLabel() { return *mLabel; }

    void colourPicked(SxColorPicker*, std::uint32_t) override {}

private:
    using SetEntries = std::function<void(GenericImageList&, bool first)>;
    void build(const juce::String& caption, const juce::String& firstTitle, const juce::String& secondTitle, bool flag,
               const SetEntries& setEntries);

    std::unique_ptr<GenericImageList> mImageList;
    std::unique_ptr<GenericImageList> mSecondImageList;
    std::unique_ptr<juce::Label> mLabel;
};

/** A captioned slider and a chooser whose thumbnails toggle entries. An empty caption builds the
    slider alone. */
class SxLabelMultiSelectionImageListSlider : public SxSlider
{
public:
    SxLabelMultiSelectionImageListSlider(const juce::String& name, juce::Component* popupParent,
                                         const juce::String& caption, const SxImageListEntries& entries,
                                         const juce::String& title, bool fullScreen, bool useCallOut,
                                         const juce::String& callOutBounds, bool showNumbers, bool showSelectionFrame);
    ~SxLabelMultiSelectionImageListSlider() override;

    virtual void setSelectedImage(const juce::String& name);
    /** Null for an empty caption. */
    MultiSelectionImageList* getImageList() const { return mImageList.get(); }
    juce::Label* getLabel() const { return mLabel.get(); }

    void update() override;

private:
    std::unique_ptr<MultiSelectionImageList> mImageList;
    std::unique_ptr<juce::Label> mLabel;
};

/** A captioned slider and a chooser with a colour picker in its panel. An empty caption builds the
    slider alone. */
class SxLabelImageListSliderWithColorPickerInImageList : public SxSlider
{
public:
    SxLabelImageListSliderWithColorPickerInImageList(const juce::String& name, juce::Component* popupParent,
                                                     const juce::String& caption, const juce::String& pickerCaption,
                                                     std::uint32_t* colourValue, const SxImageListEntries& entries,
                                                     const juce::String& title, bool fullScreen, bool useCallOut,
                                                     const juce::String& callOutBounds);
    ~SxLabelImageListSliderWithColorPickerInImageList() override;

    /** A slot kept before setSelectedImage that does nothing. */
    virtual void unusedSelectionSlot(const juce::String&) {}
    virtual void setSelectedImage(const juce::String& name);
    SxColorPickerImageList* getImageList() const { return mImageList.get(); }
    juce::Label* getLabel() const { return mLabel.get(); }

    void update() override;

private:
    std::unique_ptr<SxColorPickerImageList> mImageList;
    std::unique_ptr<juce::Label> mLabel;
};

/** Two captioned sliders and a chooser. An empty caption builds the slider alone. */
class SxLabelImageListTwoSliders : public SxSlider
{
public:
    SxLabelImageListTwoSliders(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                               const juce::String& secondCaption, const juce::String& sourceName,
                               const juce::String& title, bool flag);
    SxLabelImageListTwoSliders(const juce::String& name, juce::Component* popupParent, const juce::String& caption,
                               const juce::String& secondCaption, const SxImageListEntries& entries,
                               const juce::String& title, bool flag);
    ~SxLabelImageListTwoSliders() override;

    void setSecondValuePointer(float* value);
    /** The owner's listener on both sliders (null is ignored). */
    void addSliderListener(juce::Slider::Listener* listener) override;
    void setSliderEnabled(bool enabled) override;
    virtual void setSelectedImage(const juce::String& name);
    GenericImageList* getImageList() const { return mImageList.get(); }
    SxSliderBase* getSecondSlider() const { return mSecondSlider.get(); }

    void update() override;

private:
    void build(juce::Component* popupParent, const juce::String& caption, const juce::String& secondCaption,
               const juce::String& title, bool flag, const std::function<void(GenericImageList&)>& setEntries);

    std::unique_ptr<GenericImageList> mImageList;
    std::unique_ptr<SxSliderBase> mSecondSlider;
    std::unique_ptr<juce::Label> mLabel;
    std::unique_ptr<juce::Label> mSecondLabel;
};
