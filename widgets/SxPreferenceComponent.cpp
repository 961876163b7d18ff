/*
 * Builds a settings page whose controls start from the stored preferences and write each change
 * back at once. The constructor reads the settings file, creates the controls and registers this
 * page as their listener. Changes to the checkboxes and the colour chip arrive in controlChanged,
 * which stores the value, marks its key as set by the user, tells the host where needed, then
 * saves and repaints. The push buttons go through buttonClicked instead and are told apart by
 * component name, so those names are part of the logic.
 */
#include "widgets/SxPreferenceComponent.h"

#include "foundation/FileProblems.h"
#include "foundation/Preferences.h"
#include "foundation/SettingsSetByUser.h"
#include "foundation/SxPixel.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxKitColours.h"

namespace
{
using SxKitColours::captionWhite;
using SxKitColours::none;

// Gives null when there is no host yet. The constructor passes the result straight to the
// preference readers, while controlChanged gives up on null.
juce::PropertiesFile* settings()
{
    if (auto* host = SxAppHost::getInstance())
        return host->getAppProperties().getUserSettings();
    return nullptr;
}

// Makes a plain colour panel, converting the ARGB value to the packing that the colour component
// takes.
std::unique_ptr<SxColorComponent> fill(juce::uint32 argb)
{
    auto colour = std::make_unique<SxColorComponent>();
    const juce::Colour c(argb);
    colour->setColour(SxColorPicker::packColour(c));
    return colour;
}
} // namespace

SxPreferenceComponent::SxPreferenceComponent() : SxComponent(juce::String())
{
    auto* file = settings();
    // Adds a part, positions it by expression and then takes ownership in mParts. The part must
    // become a child first, because the expressions refer to its parent. Parts added later lie in
    // front, so the two background fills come before everything else.
    auto place = [this](std::unique_ptr<juce::Component> part, const juce::String& expression)
    {
        addAndMakeVisible(part.get());
        sx::setBounds(*part, expression);
        mParts.push_back(std::move(part));
    };
    place(fill(0xFF2D2D2D), "0, 0, left + parent.width, top + parent.height");
    // Leaves the darker fill visible as a 4 pixel border on the left, right and bottom, but not at
    // the top. At 450 x 235 this panel covers x 4 to 446 and y 0 to 231.
    place(fill(0xFF414141), "4, 0, left + parent.width - 8, top + parent.height - 4");

    auto heading = std::make_unique<juce::Label>("SxPreferenceComponentLabel", "Save Info:");
    heading->setFont(juce::Font(12.0f));
    heading->setColour(juce::Label::textColourId, captionWhite);
    heading->setSize(190, 23);
    heading->setJustificationType(juce::Justification::centredLeft);
    place(std::move(heading), "5, 30, left + 190, top + 23");

    const bool useImageLocation = preferences::useImageLocation.read(file);
    mUseImageLocationBox = std::make_unique<SxCheckbox>("useImageLocationCheckbox", "Use Image Location", this);
    addAndMakeVisible(mUseImageLocationBox.get());
    mUseImageLocationBox->setBounds(25, 55, 180, 15);
    mUseSaveLocationBox = std::make_unique<SxCheckbox>("useSaveLocationCheckbox", "Last Saved Location", this);
    addAndMakeVisible(mUseSaveLocationBox.get());
    mUseSaveLocationBox->setBounds(25, 73, 180, 15);
    // One stored flag drives both boxes, so exactly one of them starts out checked.
    mUseImageLocationBox->setChecked(useImageLocation);
    mUseSaveLocationBox->setChecked(!useImageLocation);

    mShowTooltipsBox = std::make_unique<SxCheckbox>("showTooltips", "Show Tooltips", this);
    addAndMakeVisible(mShowTooltipsBox.get());
    mShowTooltipsBox->setBounds(25, 100, 180, 15);
    mShowTooltipsBox->setChecked(preferences::showToolTips.read(file));

    const auto background = preferences::backgroundColour.read(file);
    // Must be filled in before the chip is built, because the chip is given the address of this
    // field. controlChanged later reads the edited colour from the same field.
    mBackgroundColour =
        sxPackColour(background.getAlpha(), background.getRed(), background.getGreen(), background.getBlue());
    mColourChip = std::make_unique<SxLabelColorPicker>("backgroundColorChip", "Background Color", &mBackgroundColour,
                                                       false, false);
    mColourChip->getColourPicker().setAlphaAllowed(true);
    // Clears any relative positioning so that the fixed bounds set below stay in force.
    mColourChip->setPositioner(nullptr);
    addAndMakeVisible(mColourChip.get());
    // The row reaches further left than the chip needs so that its right-aligned caption is not cut.
    mColourChip->setBounds(130, 52, 160, 35);
    mColourChip->setControlChangedCallback(this);
    mColourChip->update();

    const auto dark = getInterfaceArt("butn_blk-dialog-long");
    const auto darkDown = getInterfaceArt("butn_blu-dialog-r-down");
    mRebuildButton = std::make_unique<juce::ImageButton>("rebuildButton");
    // The button is half the size of its picture: art of 300 x 60 gives 150 x 30. The size is set
    // first because the position expression below is assembled from it.
    mRebuildButton->setSize(dark.getWidth() / 2, dark.getHeight() / 2);
    mRebuildButton->setImages(false, true, true, dark, 0.9f, none, dark, 1.0f, none, darkDown, 1.0f, none);
    addAndMakeVisible(mRebuildButton.get());
    // Centred across the page with its top 72 pixels above the bottom edge. On a page 235 high
    // that is y = 163, which leaves room for the Done button at y = 202.
    sx::setBounds(*mRebuildButton, "(parent.width / 2) - (width / 2), parent.height - 72, left + " +
                                       juce::String(mRebuildButton->getWidth()) + ", top + " +
                                       juce::String(mRebuildButton->getHeight()));
    mRebuildButton->setTooltip("Click to rebuild the default presets, will not overwrite custom ones.");
    mRebuildButton->addListener(this);
    mRebuildLabel = std::make_unique<juce::Label>("rebuildLabel", "Rebuild Default Presets");
    mRebuildLabel->setFont(juce::Font(12.0f));
    mRebuildLabel->setColour(juce::Label::textColourId, captionWhite);
    // The caption is a child of the button and so moves with it. It is added and sized before
    // being centred, since centring depends on the parent's size and on its own.
    mRebuildButton->addAndMakeVisible(mRebuildLabel.get());
    mRebuildLabel->setSize(190, 23);
    mRebuildLabel->setCentreRelative(0.5f, 0.45f);
    mRebuildLabel->setJustificationType(juce::Justification::centred);
    // Lets clicks on the caption fall through to the button beneath.
    mRebuildLabel->setInterceptsMouseClicks(false, false);

    mDoneButton = std::make_unique<SxThreeImageButton>("savePreferenceDoneButton", "Done", false);
    addAndMakeVisible(mDoneButton.get());
    sx::setBounds(*mDoneButton, "(parent.width / 2) - (width / 2), parent.height - 33, left + 92, top + 23");
    mDoneButton->addListener(this);
}

SxPreferenceComponent::~SxPreferenceComponent()
{
    // The caption goes while its parent button still exists.
    mRebuildLabel.reset();
}

void SxPreferenceComponent::buttonClicked(juce::Button* button)
{
    auto* host = SxAppHost::getInstance();
    // Without a host neither button does anything, not even Done.
    if (host == nullptr)
        return;
    const auto name = button->getName();
    // Leaving the page is not done here: whoever listens for control changes is told and decides
    // what happens next.
    if (name == "savePreferenceDoneButton" || name == "cancelPreferenceButton")
        SxAppHost::tellControlChanged(button);
    else if (name == "rebuildButton")
        host->rebuildDefaultPresets();
}

void SxPreferenceComponent::controlChanged(juce::Component* control)
{
    auto* host = SxAppHost::getInstance();
    auto* file = settings();
    // Nothing is stored or applied unless both the host and its settings file are there.
    if (control == nullptr || host == nullptr || file == nullptr)
        return;
    if (control->getName() == "showTooltips")
    {
        preferences::showToolTips.write(*file, mShowTooltipsBox->isChecked());
        markSetByUser(*file, preferences::showToolTips.key);
        // The value is read back from the file, so the host follows what was stored rather than
        // the checkbox.
        if (preferences::showToolTips.read(file))
            host->setShowTooltips();
        else
            host->hideTooltips();
    }
    else if (control == mUseImageLocationBox.get() || control == mUseSaveLocationBox.get())
    {
        // The two boxes work as a pair of radio buttons.
        const bool useImageLocation = control == mUseImageLocationBox.get();
        // The states come from which box was clicked, not from its new tick. Clicking "Last Saved
        // Location" when it is already checked therefore leaves it checked instead of clearing
        // both.
        mUseImageLocationBox->setChecked(useImageLocation);
        mUseSaveLocationBox->setChecked(!useImageLocation);
        host->setUseImageLocation(useImageLocation);
        preferences::useImageLocation.write(*file, useImageLocation);
        markSetByUser(*file, preferences::useImageLocation.key);
    }
    else if (control->getName() == "backgroundColorChip")
    {
        const auto colour = SxPixel::fromPacked(mBackgroundColour);
        // juce::Colour takes alpha last, whereas sxPackColour in the constructor takes it first.
        // Mixing up the two orders would shift the channels.
        preferences::backgroundColour.write(*file, juce::Colour(colour.r, colour.g, colour.b, colour.a));
        // The colour is written as one preference but marked channel by channel, as each channel
        // has its own key.
        for (const auto* channel : {&preferences::backgroundRed, &preferences::backgroundGreen,
                                    &preferences::backgroundBlue, &preferences::backgroundAlpha})
            markSetByUser(*file, channel->key);
    }
    saveSettingsIfNeeded(file);
    // Repaints the whole application so that a new background colour shows at once.
    host->getAppComponent().repaint();
}
