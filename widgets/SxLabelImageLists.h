#pragma once
// Control-panel rows (60 high) with a caption and one or two 50 x 50 picture choosers. The rows
// hold no value: each chooser reports the user's choice to its own callback. Message thread only.
#include "widgets/GenericImageList.h"
#include "widgets/SxLabel.h"

#include <functional>
#include <optional>

/** Entries from memory for a chooser: encoded pictures with their byte sizes and names (none of
    them owned; they must outlive the row). */
struct SxImageListEntries
{
    int count = 0;
    const void* const* data = nullptr;
    const char* const* names = nullptr;
    const int* sizes = nullptr;
};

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

private:
    using SetEntries = std::function<void(GenericImageList&, bool first)>;
    void build(const juce::String& firstCaption, const juce::String& firstTitle, const juce::String& secondCaption,
               const juce::String& secondTitle, bool fullScreen, bool useCallOut, const juce::String& callOutBounds,
               const SetEntries& setEntries);

    std::unique_ptr<SxLabel> mFirstLabel;
    std::unique_ptr<SxLabel> mSecondLabel;
    std::unique_ptr<GenericImageList> mImageList;
    std::unique_ptr<GenericImageList> mSecondImageList;
};
