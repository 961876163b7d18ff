#include "widgets/SxLabelImageLists.h"

namespace
{
void styleCaption(juce::Label& label)
{
    label.setFont(juce::Font(12.0f, juce::Font::plain));
    label.setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
    label.setInterceptsMouseClicks(false, false);
}

void setMemoryEntries(GenericImageList& list, const SxImageListEntries& entries)
{
    juce::StringArray names;
    for (int i = 0; entries.names != nullptr && i < entries.count; ++i)
        names.add(entries.names[i] != nullptr ? juce::String(entries.names[i]) : juce::String());
    list.setMemorySource(entries.count, entries.data, entries.sizes, names);
}

// Makes a chooser and sets it up as every labelled row does, up to its placing.
std::unique_ptr<GenericImageList> makeChooser(SxComponent& row, const juce::String& name, const juce::String& title,
                                              bool fullScreen, bool useCallOut, const juce::String& callOutBounds,
                                              const std::function<void(GenericImageList&)>& setEntries,
                                              std::optional<std::pair<bool, bool>> displayFlags)
{
    auto list = std::make_unique<GenericImageList>(fullScreen, useCallOut, callOutBounds, false);
    list->setName(name);
    row.addAndMakeVisible(list.get(), -1);
    setEntries(*list);
    list->mColumns = 3;
    list->mCellSize = 65;
    list->mBuildsPanel = true;
    if (displayFlags)
    {
        list->mShowNumbers = displayFlags->first;
        list->mShowSelectionFrame = displayFlags->second;
    }
    list->mTitle = title;
    list->setSize(50, 50);
    list->rebuild();
    return list;
}
} // namespace

SxLabelImageList::SxLabelImageList(const juce::String& name, const juce::String& caption,
                                   const juce::String& sourceName, const juce::String& title, bool fullScreen,
                                   bool useCallOut, const juce::String& callOutBounds, bool showNumbers,
                                   bool showSelectionFrame)
    : SxLabelImageList(name, caption, SxImageListEntries{}, title, fullScreen, useCallOut, callOutBounds, showNumbers,
                       showSelectionFrame)
{
    mImageList->setSource(sourceName, {});
    mImageList->destroyPanel();
    mImageList->rebuild();
}

SxLabelImageList::SxLabelImageList(const juce::String& name, const juce::String& caption,
                                   const SxImageListEntries& entries, const juce::String& title, bool fullScreen,
                                   bool useCallOut, const juce::String& callOutBounds, bool showNumbers,
                                   bool showSelectionFrame)
    : SxComponent(juce::String())
{
    setName(name);
    setBounds("0, 0, left + parent.width, top + 60");
    mLabel = std::make_unique<juce::Label>("SxLabelSliderLabel", caption);
    styleCaption(*mLabel);
    mLabel->setJustificationType(juce::Justification::right);
    addAndMakeVisible(mLabel.get(), -1);
    sx::setBounds(*mLabel, "parent.width - 50 - 20 - 150, (parent.height / 2) - 5, left + 150, top + 23");

    mImageList = makeChooser(
        *this, name, title, fullScreen, useCallOut, callOutBounds,
        [&](GenericImageList& list) { setMemoryEntries(list, entries); },
        std::make_pair(showNumbers, showSelectionFrame));
    sx::setBounds(*mImageList, "parent.width - 50 - 5, 10, left + 50, top + 50");
}

SxLabelImageList::~SxLabelImageList() = default;

//==============================================================================
SxLabelDualImageList::SxLabelDualImageList(const juce::String& name, const juce::String& firstCaption,
                                           const juce::String& firstSource, const juce::String& firstTitle,
                                           const juce::String& secondCaption, const juce::String& secondSource,
                                           const juce::String& secondTitle, bool fullScreen, bool useCallOut,
                                           const juce::String& callOutBounds)
    : SxComponent(juce::String())
{
    setName(name);
    build(firstCaption, firstTitle, secondCaption, secondTitle, fullScreen, useCallOut, callOutBounds,
          [&](GenericImageList& list, bool first) { list.setSource(first ? firstSource : secondSource, {}); });
}

SxLabelDualImageList::SxLabelDualImageList(const juce::String& name, const juce::String& firstCaption,
                                           const SxImageListEntries& firstEntries, const juce::String& firstTitle,
                                           const juce::String& secondCaption, const SxImageListEntries& secondEntries,
                                           const juce::String& secondTitle, bool fullScreen, bool useCallOut,
                                           const juce::String& callOutBounds)
    : SxComponent(juce::String())
{
    setName(name);
    build(firstCaption, firstTitle, secondCaption, secondTitle, fullScreen, useCallOut, callOutBounds,
          [&](GenericImageList& list, bool first) { setMemoryEntries(list, first ? firstEntries : secondEntries); });
}

SxLabelDualImageList::~SxLabelDualImageList() = default;

void SxLabelDualImageList::build(const juce::String& firstCaption, const juce::String& firstTitle,
                                 const juce::String& secondCaption, const juce::String& secondTitle, bool fullScreen,
                                 bool useCallOut, const juce::String& callOutBounds, const SetEntries& setEntries)
{
    setBounds("0, 0, left + parent.width, top + 60");

    mFirstLabel = std::make_unique<SxLabel>("SxLabelSliderLabel", firstCaption);
    styleCaption(*mFirstLabel);
    mFirstLabel->setJustificationType(juce::Justification::left);
    addAndMakeVisible(mFirstLabel.get(), -1);
    sx::setBounds(*mFirstLabel, "2, (parent.height / 2) - 5, left + 190, top + 23");
    mImageList = makeChooser(
        *this, getName(), firstTitle, fullScreen, useCallOut, callOutBounds,
        [&](GenericImageList& list) { setEntries(list, true); }, std::nullopt);
    // Right after the first caption's text.
    sx::setBounds(*mImageList,
                  juce::String::formatted("%d + 20, 10, left + 50, top + 50", mFirstLabel->getTextWidth()));

    mSecondLabel = std::make_unique<SxLabel>("SxLabelSliderLabel", secondCaption);
    styleCaption(*mSecondLabel);
    mSecondLabel->setJustificationType(juce::Justification::right);
    addAndMakeVisible(mSecondLabel.get(), -1);
    sx::setBounds(*mSecondLabel, "parent.width - 50 - 80, (parent.height / 2) - 5, left + 68, top + 23");
    mSecondImageList = makeChooser(
        *this, firstTitle, secondTitle, fullScreen, useCallOut, callOutBounds,
        [&](GenericImageList& list) { setEntries(list, false); }, std::nullopt);
    sx::setBounds(*mSecondImageList, "parent.width - 50 - 1, 10, left + 50, top + 50");
}
