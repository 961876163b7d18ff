/*
 * Assembles panel rows entirely in their constructors: each caption is styled and placed, then
 * each chooser is created, filled, set up and placed. Every chooser passes through one helper,
 * which fixes the order of those steps; the row classes differ in where the entries come from and
 * which kind of chooser they hand in. A small callback carries that difference: it receives the
 * new chooser and gives it a bundle name or in-memory entries. Positions are expression strings,
 * where "parent" is the row for a caption or chooser and the row's own container for the row.
 */
#include "widgets/SxLabelImageLists.h"

namespace
{
// Gives a caption the look shared by the rows. Mouse clicks pass through it to whatever lies
// beneath, so a caption box that reaches under a chooser cannot take clicks. Justification is left
// to the caller because it differs by side.
void styleCaption(juce::Label& label)
{
    label.setFont(juce::Font(12.0f, juce::Font::plain));
    label.setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
    label.setInterceptsMouseClicks(false, false);
}

// Sets a new chooser up as every labelled row does, up to its placing.
template <typename List>
std::unique_ptr<List> setUpChooser(SxComponent& row, std::unique_ptr<List> list, const juce::String& name,
                                   const juce::String& title, const std::function<void(GenericImageList&)>& setEntries,
                                   std::optional<std::pair<bool, bool>> displayFlags)
{
    // An empty name means "keep the name the chooser was constructed with"; the row with the
    // built-in colour picker relies on this.
    if (name.isNotEmpty())
        list->setName(name);
    // The row receives a plain pointer and does not own the chooser; ownership stays in the
    // unique_ptr that is returned, so the caller must store it for as long as the chooser is to be
    // shown. The -1 puts it in front of the children added earlier.
    row.addAndMakeVisible(list.get(), -1);
    setEntries(*list);
    // Without flags the chooser keeps its own defaults for both options. The pair's order matters,
    // as both are bools: numbers first, selection frame second. They are set before the chooser is
    // set up, as are the entries.
    if (displayFlags)
    {
        list->mShowNumbers = displayFlags->first;
        list->mShowSelectionFrame = displayFlags->second;
    }
    // Last step here, after name, parent, entries and options are in place. The caller sets the
    // bounds afterwards.
    list->setUpAsRowChooser(title);
    return list;
}

// Creates the plain kind of chooser and passes it through the common set-up. A row that needs
// another kind makes it itself and calls setUpChooser directly, which returns the same pointer
// type it was given.
std::unique_ptr<GenericImageList> makeChooser(SxComponent& row, const juce::String& name, const juce::String& title,
                                              bool fullScreen, bool useCallOut, const juce::String& callOutBounds,
                                              const std::function<void(GenericImageList&)>& setEntries,
                                              std::optional<std::pair<bool, bool>> displayFlags)
{
    return setUpChooser(row, std::make_unique<GenericImageList>(fullScreen, useCallOut, callOutBounds, false), name,
                        title, setEntries, displayFlags);
}
} // namespace

// Delegates to the in-memory constructor with no entries, so caption, chooser and bounds all exist
// before this body runs.
SxLabelImageList::SxLabelImageList(const juce::String& name, const juce::String& caption,
                                   const juce::String& sourceName, const juce::String& title, bool fullScreen,
                                   bool useCallOut, const juce::String& callOutBounds, bool showNumbers,
                                   bool showSelectionFrame)
    : SxLabelImageList(name, caption, SxImageListEntries{}, title, fullScreen, useCallOut, callOutBounds, showNumbers,
                       showSelectionFrame)
{
    // The chooser has already been set up with an empty list by now, so the bundle is assigned
    // afterwards and the panel is then dropped and rebuilt. The source has to be set before the
    // rebuild; the other rows set it before the set-up and need neither extra call.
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
    // In a row 320 wide the caption spans x 100 to 250 and y 25 to 48, since half of the 60 height
    // less 5 is 25. The chooser below then starts at 265, leaving a gap of 15.
    sx::setBounds(*mLabel, "parent.width - 50 - 20 - 150, (parent.height / 2) - 5, left + 150, top + 23");

    // The callback captures the constructor's parameters by reference; that works because it is
    // called before makeChooser returns and is not kept by it.
    mImageList = makeChooser(
        *this, name, title, fullScreen, useCallOut, callOutBounds,
        [&](GenericImageList& list) { list.setMemorySource(entries); },
        std::make_pair(showNumbers, showSelectionFrame));
    // For a 320 wide row this gives x 265 to 315 and y 10 to 60, so the chooser ends exactly at
    // the row's lower edge.
    sx::setBounds(*mImageList, "parent.width - 50 - 5, 10, left + 50, top + 50");
}

// The members are destroyed before the component base, so chooser and caption detach themselves
// from a row that still exists.
SxLabelImageList::~SxLabelImageList() = default;

//==============================================================================
SxLabelDualImageList::SxLabelDualImageList(const juce::String& name, const juce::String& firstCaption,
                                           const juce::String& firstSource, const juce::String& firstTitle,
                                           const juce::String& secondCaption, const juce::String& secondSource,
                                           const juce::String& secondTitle, bool fullScreen, bool useCallOut,
                                           const juce::String& callOutBounds)
    : SxComponent(juce::String())
{
    // The name must be set before build(), which reads it back through getName() to name the first
    // chooser.
    setName(name);
    // build() calls the callback twice, with true for the first chooser and false for the second.
    // The trailing empty braces carry no chooser, which makes build() create a plain second one.
    build(firstCaption, firstTitle, secondCaption, secondTitle, fullScreen, useCallOut, callOutBounds,
          [&](GenericImageList& list, bool first) { list.setSource(first ? firstSource : secondSource, {}); }, {});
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
          [&](GenericImageList& list, bool first) { list.setMemorySource(first ? firstEntries : secondEntries); }, {});
}

// Lets a derived row supply its own second chooser along with that chooser's name and bounds. The
// struct holds a unique_ptr, so it can only be moved through to build().
SxLabelDualImageList::SxLabelDualImageList(const juce::String& name, const juce::String& firstCaption,
                                           const juce::String& firstTitle, const juce::String& secondCaption,
                                           const juce::String& secondTitle, bool fullScreen, bool useCallOut,
                                           const juce::String& callOutBounds, const SetEntries& setEntries,
                                           SecondChooser secondChooser)
    : SxComponent(juce::String())
{
    setName(name);
    build(firstCaption, firstTitle, secondCaption, secondTitle, fullScreen, useCallOut, callOutBounds, setEntries,
          std::move(secondChooser));
}

SxLabelDualImageList::~SxLabelDualImageList() = default;

// Fills in the whole row for every constructor of the class. It expects the row's name to be set
// already and takes ownership of the second chooser, if there is one.
void SxLabelDualImageList::build(const juce::String& firstCaption, const juce::String& firstTitle,
                                 const juce::String& secondCaption, const juce::String& secondTitle, bool fullScreen,
                                 bool useCallOut, const juce::String& callOutBounds, const SetEntries& setEntries,
                                 SecondChooser secondChooser)
{
    setBounds("0, 0, left + parent.width, top + 60");

    mFirstLabel = std::make_unique<SxLabel>("SxLabelSliderLabel", firstCaption);
    // Must come before getTextWidth() is called below: the width is measured in the label's
    // current font, so a later font change would leave the first chooser misplaced.
    styleCaption(*mFirstLabel);
    mFirstLabel->setJustificationType(juce::Justification::left);
    addAndMakeVisible(mFirstLabel.get(), -1);
    // The box is 190 wide whatever the text, so the chooser usually lies over its empty part. With
    // a text width of 80 the chooser spans 100 to 150 inside the caption's 2 to 192; being added
    // later, it is in front.
    sx::setBounds(*mFirstLabel, "2, (parent.height / 2) - 5, left + 190, top + 23");
    // Its left edge is computed once, from the caption as it is now. Changing the caption's text
    // later does not move the chooser.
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
    // In a row 320 wide the caption spans 190 to 258. The default second chooser starts at 269,
    // one supplied with the picker row's bounds at 265.
    sx::setBounds(*mSecondLabel, "parent.width - 50 - 80, (parent.height / 2) - 5, left + 68, top + 23");
    // A missing list replaces the whole struct, so a name or bounds given without a list would be
    // discarded.
    if (secondChooser.list == nullptr)
        secondChooser = {std::make_unique<GenericImageList>(fullScreen, useCallOut, callOutBounds, false), firstTitle,
                         "parent.width - 50 - 1, 10, left + 50, top + 50"};
    // Only the list is moved out of the struct; its name is still read in this call and its bounds
    // in the next.
    mSecondImageList = setUpChooser(
        *this, std::move(secondChooser.list), secondChooser.name, secondTitle,
        [&](GenericImageList& list) { setEntries(list, false); }, std::nullopt);
    sx::setBounds(*mSecondImageList, secondChooser.bounds);
}

//==============================================================================
SxLabelImageListWithColorPickerInImageList::SxLabelImageListWithColorPickerInImageList(
    const juce::String& name, const juce::String& caption, const juce::String& pickerCaption,
    std::uint32_t* colourValue, const juce::String& sourceName, const juce::String& title, bool fullScreen,
    bool useCallOut, const juce::String& callOutBounds)
    : SxComponent(juce::String())
{
    setName(name);
    // The chooser is made here because it needs the colour pointer, which the row passes on
    // without keeping. It must exist before build(), which takes it from the member.
    mImageList = std::make_unique<SxColorPickerImageList>(title, pickerCaption, colourValue, fullScreen, useCallOut,
                                                          callOutBounds);
    build(caption, title, [&](GenericImageList& list) { list.setSource(sourceName, {}); });
}

SxLabelImageListWithColorPickerInImageList::SxLabelImageListWithColorPickerInImageList(
    const juce::String& name, const juce::String& caption, const juce::String& pickerCaption,
    std::uint32_t* colourValue, const SxImageListEntries& entries, const juce::String& title, bool fullScreen,
    bool useCallOut, const juce::String& callOutBounds)
    : SxComponent(juce::String())
{
    setName(name);
    mImageList = std::make_unique<SxColorPickerImageList>(title, pickerCaption, colourValue, fullScreen, useCallOut,
                                                          callOutBounds);
    build(caption, title, [&](GenericImageList& list) { list.setMemorySource(entries); });
}

SxLabelImageListWithColorPickerInImageList::~SxLabelImageListWithColorPickerInImageList() = default;

// Completes a row whose chooser is already in mImageList. The chooser is moved out, set up and
// moved back with its own type, so getImageList() can still return the colour-picker kind. The
// member is null while setEntries runs, so that callback must use the list it is given and not the
// member.
void SxLabelImageListWithColorPickerInImageList::build(const juce::String& caption, const juce::String& title,
                                                       const std::function<void(GenericImageList&)>& setEntries)
{
    setBounds("0, 0, left + parent.width, top + 60");
    mLabel = std::make_unique<juce::Label>("SxLabelSliderLabel", caption);
    styleCaption(*mLabel);
    mLabel->setJustificationType(juce::Justification::right);
    addAndMakeVisible(mLabel.get(), -1);
    sx::setBounds(*mLabel, "parent.width - 50 - 20 - 150, (parent.height / 2) - 5, left + 150, top + 23");
    // The chooser keeps its own name and its default display options.
    mImageList = setUpChooser(*this, std::move(mImageList), {}, title, setEntries, std::nullopt);
    sx::setBounds(*mImageList, "parent.width - 50 - 5, 10, left + 50, top + 50");
}

void SxLabelImageListWithColorPickerInImageList::setAlphaAllowed(bool allowed)
{
    // The picker may be absent; the call then has no effect, and the setting is not remembered for
    // a picker that appears later.
    if (auto* row = mImageList->getColourPicker())
        row->getColourPicker().setAlphaAllowed(allowed);
}

//==============================================================================
SxMobileLabelDualImageListColorPicker::SxMobileLabelDualImageListColorPicker(
    const juce::String& name, const juce::String& firstCaption, const juce::String& firstSource,
    const juce::String& firstTitle, const juce::String& secondCaption, const juce::String& secondSource,
    const juce::String& secondTitle, const juce::String& pickerCaption, std::uint32_t* colourValue, bool fullScreen,
    bool useCallOut, const juce::String& callOutBounds)
    : SxLabelDualImageList(
          name, firstCaption, firstTitle, secondCaption, secondTitle, fullScreen, useCallOut, callOutBounds,
          [&](GenericImageList& list, bool first) { list.setSource(first ? firstSource : secondSource, {}); },
          {std::make_unique<SxColorPickerImageList>(secondTitle, pickerCaption, colourValue, fullScreen, useCallOut,
                                                    callOutBounds),
           secondTitle, "parent.width - 50 - 5, 10, left + 50, top + 50"})
{
}

// Hands the base a colour-picker chooser as its second one; getColourImageList() casts without a
// check and depends on this. The callback runs while the base is still being constructed, so it
// uses only the parameters and no member of this class.
SxMobileLabelDualImageListColorPicker::SxMobileLabelDualImageListColorPicker(
    const juce::String& name, const juce::String& firstCaption, const SxImageListEntries& firstEntries,
    const juce::String& firstTitle, const juce::String& secondCaption, const SxImageListEntries& secondEntries,
    const juce::String& secondTitle, const juce::String& pickerCaption, std::uint32_t* colourValue, bool fullScreen,
    bool useCallOut, const juce::String& callOutBounds)
    : SxLabelDualImageList(
          name, firstCaption, firstTitle, secondCaption, secondTitle, fullScreen, useCallOut, callOutBounds,
          [&](GenericImageList& list, bool first) { list.setMemorySource(first ? firstEntries : secondEntries); },
          {std::make_unique<SxColorPickerImageList>(secondTitle, pickerCaption, colourValue, fullScreen, useCallOut,
                                                    callOutBounds),
           secondTitle, "parent.width - 50 - 5, 10, left + 50, top + 50"})
{
}

SxMobileLabelDualImageListColorPicker::~SxMobileLabelDualImageListColorPicker() = default;

void SxMobileLabelDualImageListColorPicker::update()
{
    // The picker is looked up on each call and may be null, in which case nothing is refreshed.
    if (auto* row = getColourImageList().getColourPicker())
        row->update();
}
