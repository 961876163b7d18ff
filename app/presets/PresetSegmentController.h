#pragma once
// The strip of labelled image tiles above the preset thumbnails: one tile per category. Exactly
// one tile is selected; it shows its pressed picture, a white caption and takes no clicks.
// Message thread only.
#include "widgets/SxColorComponents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PresetSegmentController;

class PresetSegmentControllerCallback
{
public:
    virtual ~PresetSegmentControllerCallback() = default;
    /** Another tile was clicked and is now selected. */
    virtual void tileChosen(int index, PresetSegmentController* controller, juce::Button* tile) = 0;
};

class PresetSegmentController : public juce::Component, public juce::Button::Listener
{
public:
    explicit PresetSegmentController(bool centred);
    ~PresetSegmentController() override;

    /** Appends a tile with its three pictures and caption. The tile art is drawn at twice the screen
        size, so the tile width is half the first tile's normal picture; the tile height is the
        controller's height now. */
    void addTile(const juce::Image& normal, const juce::Image& over, const juce::Image& pressed,
                 const juce::String& name);
    /** Lays the tiles out in a row (centred when asked) and selects tile 0 without reporting it. */
    void layoutTiles();
    /** Gives the selected tile its own pictures back and selects `index`; reports nothing. An index
        that names no tile changes nothing. */
    void selectTile(int index);

    int getSelectedIndex() const;
    int getNumTiles() const { return mTiles.size(); }
    juce::ImageButton* getTile(int index) const { return mTiles[index]; }
    int getTileWidth() const { return mTileWidth; }
    int getTileHeight() const { return mTileHeight; }
    const juce::StringArray& getNames() const { return mNames; }
    juce::Component* getRow() const { return mRow.get(); }

    PresetSegmentControllerCallback* mCallback = nullptr;

    static const juce::Colour selectedCaptionColour, normalCaptionColour;

    void buttonClicked(juce::Button* button) override;
    void setEnabled(bool shouldBeEnabled);
    bool isControllerEnabled() const { return mEnabled; }
    void paint(juce::Graphics&) override {}

private:
    void setTileImages(juce::ImageButton& tile, const juce::Image& normal, const juce::Image& over,
                       const juce::Image& pressed);

    bool mCentred;
    int mTileWidth = 0, mTileHeight = 0;
    juce::Array<juce::ImageButton*> mTiles;
    juce::StringArray mNames;
    juce::ImageButton* mSelected = nullptr;
    juce::Image mSelectedNormal, mSelectedOver, mSelectedPressed;
    std::unique_ptr<ColorComponent> mRow;
    bool mEnabled = true;
};
