#pragma once
// Three picture choosers built on GenericImageList: one with a colour picker above its grid, one
// whose thumbnails toggle entries in a list of names, and a strip of pre-rendered thumbnails along
// the bottom of the window. Message thread only.
#include "widgets/GenericImageList.h"
#include "widgets/SxColorPicker.h"

/** A chooser whose panel also holds a labelled colour picker bound to the owner's colour. The
    owner is told (imageChosen) when the panel closes, whichever way it closes; it reads the colour
    from its own field. */
class SxColorPickerImageList : public GenericImageList
{
public:
    /** `name` is not used. `colourValue` is the owner's colour (SxPixel packing), not owned. */
    SxColorPickerImageList(const juce::String& name, const juce::String& pickerCaption, std::uint32_t* colourValue,
                           bool fullScreen, bool useCallOut, const juce::String& callOutBounds);
    ~SxColorPickerImageList() override;

    /** The picker row ("colorPicker"), or null before the panel is built. */
    SxLabelColorPicker* getColourPicker() const { return mColourPicker.get(); }

    /** Builds with entries (never at each opening), then adds the picker above the grid. */
    void buildPanel(bool withoutEntries) override;
    void destroyPanel() override;
    /** A click outside: closes, and tells the owner once the panel has slid out. */
    void dismiss() override;
    void buttonClicked(juce::Button* button) override;
    void controlChanged(juce::Component* control) override;

private:
    std::uint32_t* mPickerColour;
    juce::String mPickerCaption;
    std::unique_ptr<SxLabelColorPicker> mColourPicker;
};

/** A chooser whose thumbnails toggle their entries' names in mSelectedNames instead of choosing;
    it has no auto-close box and reports nothing on a thumbnail click. */
class MultiSelectionImageList : public GenericImageList
{
public:
    /** `name` is not used. */
    MultiSelectionImageList(const juce::String& name, bool fullScreen, bool useCallOut,
                            const juce::String& callOutBounds);
    ~MultiSelectionImageList() override;

    /** Names of the toggled-on entries, in the order they were turned on; the owner reads it. */
    juce::StringArray mSelectedNames;

    void buildPanel(bool withoutEntries) override;
    void buttonClicked(juce::Button* button) override;
};

/** One row of thumbnails (pictures from memory, drawn with their shadow and badge into one image
    each) in a strip 10 pixels above the bottom of the application, opened and closed at once. */
class SxHorizontalMobileImageList : public GenericImageList
{
public:
    /** `name` and the two flags are not used. */
    SxHorizontalMobileImageList(const juce::String& name, bool unusedFirst, bool unusedSecond);
    ~SxHorizontalMobileImageList() override;

    void buildPanel(bool withoutEntries) override;
    void closePanel() override;
    void buttonClicked(juce::Button* button) override;

private:
    void openStrip();
    std::unique_ptr<juce::Component> composeThumbnail(int index) const;
};
