/*
 * Turns a set of pictures and names into a row of tiles in which one is shown as chosen. Tiles are
 * first collected one by one; laying them out then creates the row, hands the tiles to it, adds
 * the captions and chooses the first. From then on a click moves the choice and only then reaches
 * the callback. The chosen tile wears its pressed picture in every state, so its own three
 * pictures are kept aside until the choice moves on.
 */
#include "app/presets/PresetSegmentController.h"

#include "widgets/SxColorComponents.h"
#include "widgets/SxComponent.h"

const juce::Colour PresetSegmentController::selectedCaptionColour(255, 255, 255);
const juce::Colour PresetSegmentController::normalCaptionColour(72, 72, 72);

namespace
{
const char* const captionId = "SxTiledButtonsLabel";

// The framework draws a disabled button's art at 30 % and a disabled label's text at 50 %: with the
// browser switched off (no photo, a render running) the captions stood at about 1.3:1 against their
// tiles. Switched off, a tile keeps most of its art and its caption all of its colour.
constexpr float disabledTileOpacity = 0.8f;

class CategoryTile : public juce::ImageButton
{
public:
    using juce::ImageButton::ImageButton;
    void paintButton(juce::Graphics& g, bool over, bool down) override
    {
        if (isEnabled())
        {
            juce::ImageButton::paintButton(g, over, down);
            return;
        }
        g.setOpacity(disabledTileOpacity);
        g.drawImage(getNormalImage(), getLocalBounds().toFloat());
    }
};

class CategoryCaption : public juce::Label
{
public:
    using juce::Label::Label;
    void paint(juce::Graphics& g) override
    {
        // The number of lines is what fits the height, and at least one. Even the caption's full
        // 23 pixels give 23 / 13 = 1.77 with the 13-point font, cut to 1, so a caption stays on
        // one line.
        const auto area = getBorderSize().subtractedFrom(getLocalBounds());
        g.setColour(findColour(textColourId));
        g.setFont(getFont());
        g.drawFittedText(getText(), area, getJustificationType(),
                         juce::jmax(1, (int)((float)area.getHeight() / getFont().getHeight())),
                         getMinimumHorizontalScale());
    }
};
} // namespace

PresetSegmentController::PresetSegmentController(bool centred) : mCentred(centred)
{
}

PresetSegmentController::~PresetSegmentController()
{
    // The captions belong to their tiles; the row deletes the tiles it holds.
    for (auto* tile : mTiles)
    {
        sx::deleteChildren(*tile);
        // Without a row layoutTiles has not run, so the tiles have no parent that would delete
        // them.
        if (mRow == nullptr)
            delete tile;
    }
    mRow.reset();
}

void PresetSegmentController::setTileImages(juce::ImageButton& tile, const juce::Image& normal, const juce::Image& over,
                                            const juce::Image& pressed)
{
    // The pictures stretch to the button's size without keeping their proportions. With the last
    // value, a click counts only where the picture is at least about half opaque.
    tile.setImages(false, true, false, normal, 1.0f, {}, over, 1.0f, {}, pressed, 1.0f, {}, 0.5f);
}

void PresetSegmentController::addTile(const juce::Image& normal, const juce::Image& over, const juce::Image& pressed,
                                      const juce::String& name)
{
    auto* tile = new CategoryTile("newButton");
    setTileImages(*tile, normal, over, pressed);
    mTiles.add(tile);
    mNames.add(name);
    // A first picture 240 pixels wide makes every tile 120 wide; later pictures of another width
    // are stretched to that. The controller needs its height before this call, since the tiles do
    // not follow a later resize.
    mTileWidth = mTiles.getFirst()->getNormalImage().getWidth() / 2;
    mTileHeight = getHeight();
}

void PresetSegmentController::layoutTiles()
{
    const int rowWidth = mTiles.size() * mTileWidth;
    mRow = std::make_unique<ColorComponent>();
    addAndMakeVisible(mRow.get());
    sx::setBounds(*mRow, "0, 0, left + " + juce::String(rowWidth) + ", top + parent.height");
    int x = 0;
    for (int i = 0; i < mTiles.size(); ++i)
    {
        auto* tile = mTiles[i];
        tile->setName(juce::String(i));
        tile->setBounds(x, 0, mTileWidth, mTileHeight);
        tile->addListener(this);
        mRow->addAndMakeVisible(tile);
        tile->toFront(false);

        auto* caption = new CategoryCaption(captionId, mNames[i]);
        caption->setComponentID(captionId);
        caption->setFont(juce::Font(13.0f));
        caption->setColour(juce::Label::textColourId, normalCaptionColour);
        caption->setSize(190, 23);
        caption->setJustificationType(juce::Justification::centred);
        // Clicks on the caption have to reach the tile beneath it.
        caption->setInterceptsMouseClicks(false, false);
        caption->setMinimumHorizontalScale(1.0f);
        tile->addAndMakeVisible(caption);
        // The position is relative to the tile, so the caption must have its size and its parent
        // by now.
        caption->setCentreRelative(0.5f, 0.5f);
        x += mTileWidth;
    }
    // A row of 5 tiles of 120 is 600 wide; in a parent of 800 it starts at 400 - 300 = 100.
    if (mCentred)
        sx::setBounds(*mRow, "(parent.width / 2) - (width / 2), 0, left + " + juce::String(rowWidth) +
                                 ", top + parent.height");
    selectTile(0);
}

void PresetSegmentController::selectTile(int index)
{
    // An index out of range reads as null from the array, so an empty strip passes through here
    // unharmed.
    auto* tile = mTiles[index];
    if (tile == nullptr)
        return;
    // The old tile gets its pictures back before the new tile's are read. When both are the same
    // tile, the reverse order would save the pressed picture as its normal one.
    if (mSelected != nullptr)
    {
        setTileImages(*mSelected, mSelectedNormal, mSelectedOver, mSelectedPressed);
        mSelected->addListener(this);
        if (auto* caption = mSelected->findChildWithID(captionId))
            caption->setColour(juce::Label::textColourId, normalCaptionColour);
    }
    mSelectedNormal = tile->getNormalImage();
    mSelectedOver = tile->getOverImage();
    mSelectedPressed = tile->getDownImage();
    setTileImages(*tile, mSelectedPressed, mSelectedPressed, mSelectedPressed);
    if (auto* caption = tile->findChildWithID(captionId))
        caption->setColour(juce::Label::textColourId, selectedCaptionColour);
    // With no listener a click on the chosen tile reports nothing; the branch above adds it again
    // when the choice moves.
    tile->removeListener(this);
    mSelected = tile;
}

int PresetSegmentController::getSelectedIndex() const
{
    // Gives -1 while nothing is selected.
    return mTiles.indexOf(mSelected);
}

void PresetSegmentController::buttonClicked(juce::Button* button)
{
    if (!mEnabled)
        return;
    const int index = mTiles.indexOf(dynamic_cast<juce::ImageButton*>(button));
    if (index < 0)
        return;
    // The selection moves first, so a receiver that asks for the selected index gets the new one.
    selectTile(index);
    if (mCallback != nullptr)
        mCallback->tileChosen(index, this, button);
}

void PresetSegmentController::setEnabled(bool shouldBeEnabled)
{
    juce::Component::setEnabled(shouldBeEnabled);
    mEnabled = shouldBeEnabled;
}
