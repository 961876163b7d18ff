#pragma once
// Control-panel rows (60 high) with a caption and one or two 50 x 50 picture choosers. The rows
// hold no value: each chooser reports the user's choice to its own callback. Message thread only.
#include "widgets/GenericImageList.h"
#include "widgets/SxImageListVariants.h"
#include "widgets/SxLabel.h"

#include <functional>
#include <optional>

/** A caption and one chooser at the right end. */
class SxLabelImageList : public SxComponent
{
public:
    /** Entries from the content bundle `sourceName`. */
    SxLabelImageList(const juce::String& name, const juce::String& caption, const juce::String& sourceName,
                     const juce::String& title, bool fullScreen, bool useCallOut, const juce::String& callOutBounds,
                     bool showNumbers, bool showSelectionFrame);
    /** Entries from memory. */
    SxLabelImageList(const juce::String& name, const juce::String& caption, const SxImageListEntries& entries,
                     const juce::String& title, bool fullScreen, bool useCallOut, const juce::String& callOutBounds,
                     bool showNumbers, bool showSelectionFrame);
    ~SxLabelImageList() override;

    virtual void setSelectedIndex(int index) { mImageList->selectIndex(index); }
    virtual void setSelectedImage(const juce::String& name) { mImageList->selectByName(name); }

    GenericImageList& getImageList() { return *mImageList; }
    juce::Label& getLabel() { return *mLabel; }

private:
    std::unique_ptr<juce::Label> mLabel;
    std::unique_ptr<GenericImageList> mImageList;
};

/** Two captions and two choosers: the first right after its caption's text, the second at the
    right end. */
class SxLabelDualImageList : public SxComponent
{
public:
    SxLabelDualImageList(const juce::String& name, const juce::String& firstCaption, const juce::String& firstSource,
                         const juce::String& firstTitle, const juce::String& secondCaption,
                         const juce::String& secondSource, const juce::String& secondTitle, bool fullScreen,
                         bool useCallOut, const juce::String& callOutBounds);
    SxLabelDualImageList(const juce::String& name, const juce::String& firstCaption,
                         const SxImageListEntries& firstEntries, const juce::String& firstTitle,
                         const juce::String& secondCaption, const SxImageListEntries& secondEntries,
                         const juce::String& secondTitle, bool fullScreen, bool useCallOut,
                         const juce::String& callOutBounds);
    ~SxLabelDualImageList() override;

    virtual void setSelectedImage(const juce::String& name) { mImageList->selectByName(name); }
    virtual void setSecondSelectedImage(const juce::String& name) { mSecondImageList->selectByName(name); }

    GenericImageList& getImageList() { return *mImageList; }
    GenericImageList& getSecondImageList() { return *mSecondImageList; }

protected:
    using SetEntries = std::function<void(GenericImageList&, bool first)>;
    /** For rows whose second chooser is another kind: `secondChooser` (already made) is named
        `secondName` and placed by `secondBounds`. */
    struct SecondChooser
    {
        std::unique_ptr<GenericImageList> list;
        juce::String name;
        juce::String bounds;
    };
    SxLabelDualImageList(const juce::String& name, const juce::String& firstCaption, const juce::String& firstTitle,
                         const juce::String& secondCaption, const juce::String& secondTitle, bool fullScreen,
                         bool useCallOut, const juce::String& callOutBounds, const SetEntries& setEntries,
                         SecondChooser secondChooser);

    std::unique_ptr<SxLabel> mFirstLabel;
    std::unique_ptr<SxLabel> mSecondLabel;
    std::unique_ptr<GenericImageList> mImageList;
    std::unique_ptr<GenericImageList> mSecondImageList;

private:
    void build(const juce::String& firstCaption, const juce::String& firstTitle, const juce::String& secondCaption,
               const juce::String& secondTitle, bool fullScreen, bool useCallOut, const juce::String& callOutBounds,
               const SetEntries& setEntries, SecondChooser secondChooser);
};

/** A caption and one chooser whose panel also holds a labelled colour picker bound to the owner's
    colour. */
class SxLabelImageListWithColorPickerInImageList : public SxComponent
{
public:
    /** Entries from the content bundle `sourceName`. `colourValue` is not owned. */
    SxLabelImageListWithColorPickerInImageList(const juce::String& name, const juce::String& caption,
                                               const juce::String& pickerCaption, std::uint32_t* colourValue,
                                               const juce::String& sourceName, const juce::String& title,
                                               bool fullScreen, bool useCallOut, const juce::String& callOutBounds);
    /** Entries from memory. */
    SxLabelImageListWithColorPickerInImageList(const juce::String& name, const juce::String& caption,
                                               const juce::String& pickerCaption, std::uint32_t* colourValue,
                                               const SxImageListEntries& entries, const juce::String& title,
                                               bool fullScreen, bool useCallOut, const juce::String& callOutBounds);
    ~SxLabelImageListWithColorPickerInImageList() override;

    /** Whether the chooser's picker edits and reports alpha. */
    virtual void setAlphaAllowed(bool allowed);
    virtual void setSelectedIndex(int index) { mImageList->selectIndex(index); }
    virtual void setSelectedImage(const juce::String& name) { mImageList->selectByName(name); }

    SxColorPickerImageList& getImageList() { return *mImageList; }
    juce::Label& getLabel() { return *mLabel; }

private:
    void build(const juce::String& caption, const juce::String& title,
               const std::function<void(GenericImageList&)>& setEntries);

    std::unique_ptr<juce::Label> mLabel;
    std::unique_ptr<SxColorPickerImageList> mImageList;
};

/** A dual row whose second chooser carries a labelled colour picker in its panel; update() shows
    the bound colour on that picker again. */
class SxMobileLabelDualImageListColorPicker : public SxLabelDualImageList
{
public:
    SxMobileLabelDualImageListColorPicker(const juce::String& name, const juce::String& firstCaption,
                                          const juce::String& firstSource, const juce::String& firstTitle,
                                          const juce::String& secondCaption, const juce::String& secondSource,
                                          const juce::String& secondTitle, const juce::String& pickerCaption,
                                          std::uint32_t* colourValue, bool fullScreen, bool useCallOut,
                                          const juce::String& callOutBounds);
    SxMobileLabelDualImageListColorPicker(const juce::String& name, const juce::String& firstCaption,
                                          const SxImageListEntries& firstEntries, const juce::String& firstTitle,
                                          const juce::String& secondCaption, const SxImageListEntries& secondEntries,
                                          const juce::String& secondTitle, const juce::String& pickerCaption,
                                          std::uint32_t* colourValue, bool fullScreen, bool useCallOut,
                                          const juce::String& callOutBounds);
    ~SxMobileLabelDualImageListColorPicker() override;

    SxColorPickerImageList& getColourImageList() { return static_cast<SxColorPickerImageList&>(*mSecondImageList); }
    void update() override;
};
