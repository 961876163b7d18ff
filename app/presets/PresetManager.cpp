/*
 * Builds and drives a panel that slides in and out at the bottom edge of its parent, with a strip
 * of tiles above a list of preset thumbnails. The first build() creates the parts; later calls
 * just refresh the list. A tile click scrolls the tile into view and then goes to mCallback, in
 * the base form after a timer if a scroll started. A slide has two steps: the animator moves the
 * panel, then a timer of the same length fixes it with a bounds expression and stores the open
 * state. The category form replaces where folders and tile names come from and how a choice is
 * handled.
 */
#include "app/presets/PresetManager.h"

#include "app/HostDetection.h"
#include "app/presets/PresetFile.h"
#include "foundation/FileProblems.h"
#include "foundation/Preferences.h"
#include "foundation/SettingsSetByUser.h"
#include "layers/Layer.h"
#include "platform/ShellFolders.h"
#include "widgets/SxButtons.h"
#include "widgets/SxColorComponents.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxLabel.h"
#include "widgets/SxScroller.h"

namespace
{
// Evaluated against the panel's parent, since the button is put there by placeUpArrow(). In a
// parent 600 high the button runs from y 567 to 597.
const char* const upArrowBounds = "0, parent.height - 33, left + 41, top + 30";

// The head must end in "top + ", because the strip height is appended as the last number of the
// expression.
juce::String stripExpression(const char* head)
{
    return juce::String(head) + juce::String(PresetManager::stripHeight);
}

// The tiles chosen in the base form wait for the scroll to end; one value for every panel.
int rememberedEffectTile = 0;
int rememberedAppTile = 0;
} // namespace

// Creates none of the parts. They come with build(), which selectTile() and selectTileByName()
// call themselves when it has not run yet.
PresetManager::PresetManager(PresetHost& host) : mHost(host)
{
    setName("PresetManager");
}

PresetManager::~PresetManager()
{
    // Animations and timers stop first, so that neither acts on the panel while its parts are
    // being taken down. Passing false leaves the components where they are instead of jumping them
    // to their targets.
    mAnimator.cancelAllAnimations(false);
    for (int id : {slidOutTimer, slidInTimer, effectTileTimer, appTileTimer})
        stopTimer(id);
    // The scrollers report while the base class deletes them, when this panel is no more.
    if (mTileScroller != nullptr)
        mTileScroller->setScrollerCallback(nullptr);
    // The strip's parent is still alive here and is deleted later by the base class. A JUCE
    // component tells its listeners about its deletion, which would then reach a panel whose own
    // part is already gone.
    if (mScrollerParent != nullptr)
        mScrollerParent->removeComponentListener(this);
    for (auto* scroller : {mTileScroller, mAppScroller})
        if (scroller != nullptr)
            scroller->removeMouseListener(this);
    // Expressions stop following their siblings before the children go.
    juce::Array<juce::Component*> descendants;
    // Clearing the positioners in this pass, before the base class deletes a single child, means
    // no expression is evaluated against a sibling that has just gone.
    sx::getAllDescendants(*this, descendants);
    for (auto* component : descendants)
        sx::setPositioner(*component, nullptr);
}

//==================================================================================================
juce::File PresetManager::getPresetsRootFolder() const
{
    // This just composes the path; getChildFile() does not create the folder.
    return platform::roamingAppDataFolder()
        .getChildFile(mHost.getAppName())
        .getChildFile(presets::effectPresetFolderName);
}

juce::File PresetManager::getLayerPresetFolder() const
{
    // A sibling, so both preset folders sit side by side in the application's own folder.
    return getPresetsRootFolder().getSiblingFile(presets::layerPresetFolderName);
}

// The root itself is the answer for a layer-based host, before build() has made the list, and when
// no layer is selected. Otherwise it is the subfolder named after the selected layer's type.
juce::File PresetManager::getCurrentPresetFolder() const
{
    if (mHost.isLayerBased() || mImageList == nullptr)
        return getPresetsRootFolder();
    auto* layer = mHost.getSelectedLayer();
    return layer != nullptr ? getPresetsRootFolder().getChildFile(layer->getTypeName()) : getPresetsRootFolder();
}

juce::File PresetManagerCategory::getCurrentPresetFolder() const
{
    // Follows the folder the list is showing; before build() there is no list, and the user
    // category stands in for it.
    return getPresetsRootFolder().getChildFile(mImageList != nullptr ? mImageList->getFolderName()
                                                                     : juce::String(presets::userPresetsCategory));
}

juce::StringArray PresetManager::getTileNames() const
{
    // One name per current effect in the same order, so a tile's index is also the index into
    // getCurrentEffects(). build() and selectTile() rely on this match.
    juce::StringArray names;
    for (auto* prototype : mHost.getCurrentEffects())
        names.add(prototype->getTypeName());
    return names;
}

juce::StringArray PresetManagerCategory::getTileNames() const
{
    // The names are looked up again on each call, which is why selectTile() checks its index
    // against the fresh list before using it.
    return presets::findPresetCategories(getPresetsRootFolder());
}

// A row of applications needs a callback that offers at least two names; with a single name there
// is nothing to choose. The three host types below never get the row, however many names there
// are.
bool PresetManager::hasAppSelection() const
{
    if (mCallback == nullptr || mCallback->getAppNames().size() < 2)
        return false;
    return !mHost.isHostType(hostPhotoshop) && !mHost.isHostType(hostPaintShop) && !mHost.isHostType(hostPhotoApp);
}

// Matches either the name or the component ID and returns the first hit, or null when nothing
// fits.
juce::Component* PresetManager::findPart(const juce::String& name) const
{
    juce::Array<juce::Component*> all;
    sx::getAllDescendants(*this, all);
    for (auto* component : all)
        if (component->getName() == name || component->getComponentID() == name)
            return component;
    // The up arrow is a child of the panel's parent, so the walk over the descendants above cannot
    // find it.
    if (mUpArrowButton != nullptr && name == mUpArrowButton->getName())
        return mUpArrowButton;
    return nullptr;
}

//==================================================================================================
void PresetManager::addImageButton(juce::ImageButton* button, juce::Component& parent, const juce::String& art,
                                   const juce::String& overArt, const juce::String& downArt, bool keepProportions)
{
    // The first false keeps the button from taking the size of its image, because the size comes
    // from a bounds expression. The true after it rescales the art to that size.
    button->setImages(false, true, keepProportions, getInterfaceArt(art), 1.0f, {}, getInterfaceArt(overArt), 1.0f, {},
                      getInterfaceArt(downArt), 1.0f, {});
    button->addListener(this);
    sx::addAndMakeVisible(parent, button);
}

PresetImageList* PresetManager::createImageList() const
{
    // Called from build() and not from the constructor, so the category form's override is the one
    // that runs there. The caller hands the new list to its parent component.
    return new PresetImageList(mHost, "presetImageList", false);
}

PresetImageList* PresetManagerCategory::createImageList() const
{
    return new PresetImageListCategory(mHost, "presetImageList", false);
}

void PresetManager::build()
{
    // Once the list and the tiles exist, a further call creates nothing: it points the list at the
    // selected effect's folder and reloads it. The category form keeps the folder that
    // selectTile() gave the list.
    if (mImageList != nullptr && mTileController != nullptr)
    {
        if (!isCategoryForm())
            if (auto* prototype = mHost.getCurrentEffects()[mTileController->getSelectedIndex()])
                mImageList->setFolderName(prototype->getTypeName());
        mImageList->rebuild();
        return;
    }

    auto names = getTileNames();
    // With no category folder at all, the strip still gets one tile, for the user presets.
    if (isCategoryForm() && names.isEmpty())
        names.add(presets::userPresetsCategory);
    const bool apps = hasAppSelection();
    // Both slides and the expressions that end them use this height through panelHeight(), which
    // falls back on the current height while this is 0.
    mPanelHeight = getHeight();

    auto* background = new SxColorComponent();
    background->setColour(SxColorComponent::packOpaque(77, 77, 77));
    addAndMakeVisible(background);
    sx::setBounds(*background, "0, 0, left + parent.width, top + parent.height");
    if (apps)
    {
        auto* appBand = new SxColorComponent();
        appBand->setColour(SxColorComponent::packOpaque(65, 65, 65));
        background->addAndMakeVisible(appBand);
        sx::setBounds(*appBand, "0, 0, left + parent.width, top + 30");
    }

    auto* inside = new SxComponent("mainInsideComponent");
    inside->setComponentID("mainInsideComponent");
    addAndMakeVisible(inside);
    // With application choice, the top 30 pixels stay free for that row, and the strip and the
    // list begin below it.
    sx::setBounds(*inside, apps ? "0, 30, left + parent.width, top + parent.height"
                                : "0, 0, left + parent.width, top + parent.height");
    mMainInside = inside;

    auto* scrollerParent = new SxComponent("scrollerParent");
    scrollerParent->setComponentID("scrollerParent");
    inside->addAndMakeVisible(scrollerParent);
    // The margins leave room for the arrows and, when there is no application row, for the tool
    // buttons. In a panel 800 wide, "60, 0, left + parent.width-60-210" spans x 60 to 590, while
    // the category form with applications spans 30 to 770.
    const char* parentHead =
        isCategoryForm()
            ? (apps ? "30, 0, left + parent.width-60, top + " : "60, 0, left + parent.width-60-210, top + ")
            : (apps ? "0, 0, left + parent.width, top + " : "60, 0, left + parent.width-60-210, top + ");
    sx::setBounds(*scrollerParent, stripExpression(parentHead));
    mScrollerParent = scrollerParent;
    // Its positioner follows the panel's size only after the panel's own resized: the strip is
    // placed when the frame itself has its new width.
    scrollerParent->addComponentListener(this);

    mTileScroller = new SxScroller("PresetScroller");
    mTileScroller->setComponentID("PresetScrollerComponent");
    mTileScroller->addMouseListener(this, true);
    mTileScroller->setInterceptsMouseClicks(true, true);
    scrollerParent->addAndMakeVisible(mTileScroller);
    sx::setBounds(*mTileScroller, stripExpression("0, 0, left + parent.width, top + "));
    // The horizontal bar is switched on here, but createTiles() gives it a thickness of 0, so it
    // takes no room under the tiles.
    mTileScroller->setScrollBarsShown(false, true);
    mTileScroller->mHorizontalDrag = true;
    mTileScroller->setScrollerCallback(this);

    auto* stripBackground = new juce::ImageComponent("presetStripBackground");
    stripBackground->setImage(
        getInterfaceArt(apps ? "butn-style-bar-stretch_mac_multiApps" : "butn-style-bar-stretch_mac"),
        juce::RectanglePlacement::stretchToFit);
    // The picture covers the whole strip and is added after the scroller's parent, so it must let
    // clicks through to what lies beneath it.
    stripBackground->setInterceptsMouseClicks(false, false);
    inside->addAndMakeVisible(stripBackground);
    sx::setBounds(*stripBackground, stripExpression("0, 0, left + parent.width, top + "));

    mLeftArrowButton = new juce::ImageButton("leftArrowButton");
    addImageButton(mLeftArrowButton, *inside, "tool_arrowL", "tool_arrowL-hover", "tool_arrowL-down", true);
    // Both arrow expressions refer to "scrollerParent", so that component needs its ID and must
    // share this parent. With its left edge at 60, the left arrow takes x 30 to 60.
    sx::setBounds(*mLeftArrowButton, stripExpression("scrollerParent.left - 30, 0, left + 30, top + "));
    mLeftArrowButton->setVisible(false);
    mRightArrowButton = new juce::ImageButton("rightArrowButton");
    addImageButton(mRightArrowButton, *inside, "tool_arrowR", "tool_arrowR-hover", "tool_arrowR-down", true);
    sx::setBounds(*mRightArrowButton, stripExpression("scrollerParent.right, 0, left + 30, top + "));

    mImageList = createImageList();
    mImageList->setName("presetImageList");
    mImageList->mCallback = this;
    inside->addAndMakeVisible(mImageList);
    sx::setBounds(*mImageList,
                  "0, " + juce::String(stripHeight) + ", left + parent.width, top + " + juce::String(listHeight));
    // The folder is set before the first rebuild(), so the list opens on the presets of the first
    // tile.
    if (!names.isEmpty())
        mImageList->setFolderName(names[0]);
    mImageList->rebuild();

    // Comes after the arrows are made, because createTiles() ends in placeTileScroller(), which
    // shows or hides both of them without a null test.
    createTiles(names);

    auto* downArrow = new juce::ImageButton("presetArrowDownButton");
    const auto downArt = apps ? "ui_arrow-down" : "ui_arrow_down_grey";
    downArrow->setImages(true, true, true, getInterfaceArt(downArt), 1.0f, {}, getInterfaceArt(downArt), 1.0f, {},
                         getInterfaceArt(downArt), 1.0f, {});
    downArrow->addListener(this);
    downArrow->setTooltip("Click to hide the Style Browser.");
    addAndMakeVisible(downArrow);
    sx::setBounds(*downArrow, apps ? "0, 0, left + 41, top + 30" : "0, -1, left + 41, top + 30");

    if (isCategoryForm() && apps)
    {
        mChangeAppButton = new SxRoundRectangleButton("changeAppButton", "Change App",
                                                      "Choose which application you would like to use.", 0,
                                                      SxPixel::fromPacked(SxColorComponent::packOpaque(79, 195, 212)),
                                                      SxPixel::fromPacked(SxColorComponent::packOpaque(129, 129, 129)),
                                                      SxPixel::fromPacked(SxColorComponent::packOpaque(49, 49, 49)),
                                                      SxPixel::fromPacked(SxColorComponent::packOpaque(59, 59, 59)));
        mChangeAppButton->addListener(this);
        addAndMakeVisible(mChangeAppButton);
        sx::setBounds(*mChangeAppButton, "50, 3, left + 120, top + 22");
        // Starts disabled; setEnabled(true) on the panel is what switches it on.
        mChangeAppButton->setEnabled(false);
    }
    else if (!isCategoryForm())
    {
        // A layer-based host shows a plain heading in place of the effect tiles. The tiles are
        // still created, just hidden, so code that uses the strip finds its pointers set.
        if (mHost.isLayerBased())
        {
            scrollerParent->setVisible(false);
            auto* label = new SxLabel("presetsLabel", "PRESETS");
            label->setFont(juce::Font(15.0f));
            label->setColour(juce::Label::textColourId, juce::Colour(67, 67, 67));
            label->setJustificationType(juce::Justification::centred);
            addAndMakeVisible(label);
            sx::setBounds(*label, "parent.width / 2 - 40, 0, left + 80, 30");
        }
        if (apps && mCallback != nullptr)
        {
            auto* appParent = new SxColorComponent();
            appParent->setName("appSelectionScrollerParent");
            appParent->setComponentID("appSelectionScrollerParent");
            addAndMakeVisible(appParent);
            sx::setBounds(*appParent, "60, 0, left + parent.width-60-200, top + 30");
            mAppScrollerParent = appParent;
            mAppScroller = new SxScroller("appSelectionScroller");
            mAppScroller->addMouseListener(this, true);
            mAppScroller->mHorizontalDrag = true;
            mAppScroller->setScrollBarsShown(false, true);
            appParent->addAndMakeVisible(mAppScroller);
            sx::setBounds(*mAppScroller, "0, 0, left + parent.width, top + 30");
            auto* appStrip = new juce::Component("appSelectionStrip");
            mAppTileController = new PresetSegmentController(true);
            mAppTileController->setName("appSelectionSegmentController");
            mAppTileController->setSize(32, 30);
            for (const auto& appName : mCallback->getAppNames())
                mAppTileController->addTile(getInterfaceArt("tab-app-name-l"), getInterfaceArt("tab-app-name-l"),
                                            getInterfaceArt("tab-app-name-l-active"), appName);
            mAppTileController->mCallback = this;
            // The width is the number of tiles times the width of one, so the tiles have to be
            // added first. Three tiles of 90 make 270, and the minimum of 1 keeps the strip from
            // having no width when there are no names.
            appStrip->setSize(juce::jmax(1, mAppTileController->getNumTiles() * mAppTileController->getTileWidth()),
                              30);
            appStrip->addAndMakeVisible(mAppTileController);
            mAppTileController->setBounds(appStrip->getLocalBounds());
            mAppTileController->layoutTiles();
            mAppScroller->setViewedComponent(appStrip, true);
            mAppScroller->setScrollBarThickness(0);
        }
    }

    auto* upArrow = new juce::ImageButton("upArrowButton");
    upArrow->setImages(true, true, true, getInterfaceArt("ui_arrow-up"), 1.0f, {}, getInterfaceArt("ui_arrow-up"), 1.0f,
                       {}, getInterfaceArt("ui_arrow-up"), 1.0f, {});
    upArrow->addListener(this);
    upArrow->setTooltip("Click to show the Style Browser.");
    mUpArrowButton = upArrow;
    // Does nothing while the panel has no parent. The next slide calls placeUpArrow() again, which
    // then adds the button.
    placeUpArrow();

    // With app selection the pressed art shows at rest and the plain art when pressed.
    auto toolButton = [&](const char* name, const juce::String& art, bool keepProportions, const char* bounds,
                          const juce::String& tooltip)
    {
        auto* button = new juce::ImageButton(name);
        const auto rest = apps ? art + "-down" : art, pressed = apps ? art : art + "-down";
        addImageButton(button, *this, rest, rest, pressed, keepProportions);
        sx::setBounds(*button, bounds);
        button->setTooltip(tooltip);
        return button;
    };
    // The three tools sit side by side at the right: in a panel 800 wide, randomize starts at 650,
    // save at 697 and delete at 745, each 44 wide. The top of -8 centres the 44-pixel buttons on y
    // 14.
    mAddButton = toolButton("addPresetButton", "tool_save-preset", false, "parent.width - 103, -8, left + 44, top + 44",
                            "Save Preset. This saves the current settings to a file located in the 'Style Browser' "
                            "and allows you to apply the settings to future projects.");
    mRemoveButton = toolButton(
        "removePresetButton", "tool_delete-preset", true, "parent.width - 55, -8, left + 44, top + 44",
        "Blue delete icons will appear on the preset thumbnails in the 'Style Browser'- use them to delete. If you "
        "delete a default preset (one that came with the app), go to the File menu in Preferences and choose "
        "'Rebuild Default Presets'.");
    mRandomizeButton =
        toolButton("randomizeEffectButton", "tool_random-style", true, "parent.width - 150, -8, left + 44, top + 44",
                   "Randomizes the settings. This feature keeps the chosen 'Style' and varies the adjust settings.");
    mRandomizeButton->setAlwaysOnTop(true);
    // The main interface has its own randomize button.
    mRandomizeButton->setVisible(false);
}

void PresetManager::createTiles(const juce::StringArray& names)
{
    const bool apps = hasAppSelection();
    mTileStrip = new juce::Component("presetTileStrip");
    mTileStrip->setBounds(0, 0, 32, stripHeight);
    mTileStrip->setVisible(true);

    mTileController = new PresetSegmentController(true);
    mTileController->setComponentID("presetSegmentController");
    mTileStrip->addAndMakeVisible(mTileController);
    sx::setBounds(*mTileController, "0, 0, left + parent.width, top + parent.height");
    mTileController->mCallback = this;
    const juce::String suffix = apps ? "_mac_multi" : "_mac";
    const auto edge = getInterfaceArt("butn-style-bar-l" + suffix);
    const auto edgeActive = getInterfaceArt("butn-style-bar-l-active" + suffix);
    const auto middle = getInterfaceArt("butn-style-bar" + suffix);
    const auto middleActive = getInterfaceArt("butn-style-bar-active" + suffix);
    for (int i = 0; i < names.size(); ++i)
    {
        // The last tile takes the other set of art. A single tile is also the last one, so it gets
        // that set too.
        const bool last = i == names.size() - 1;
        mTileController->addTile(last ? middle : edge, last ? middle : edge, last ? middleActive : edgeActive,
                                 names[i]);
    }
    mTileController->setAlwaysOnTop(true);

    // The strip takes its full width before layoutTiles() runs; the controller is bound to the
    // strip's size by its expression. Five tiles of 90 give 450.
    mTileStrip->setBounds(0, 0, juce::jmax(1, names.size() * mTileController->getTileWidth()), stripHeight);
    mTileController->layoutTiles();
    mTileScroller->setViewedComponent(mTileStrip, true);
    mTileScroller->setAlwaysOnTop(true);
    // Raises the tiles above the strip's background picture, which was added later and would
    // otherwise cover them.
    if (mScrollerParent != nullptr)
        mScrollerParent->setAlwaysOnTop(true);
    mTileScroller->setScrollBarThickness(0);
    // The scroller also hears the mouse events of the tiles, so a drag that starts on a tile
    // reaches it.
    mTileStrip->addMouseListener(mTileScroller, true);
    placeTileScroller();
}

void PresetManager::placeTileScroller()
{
    if (mTileStrip == nullptr || mTileScroller == nullptr || mScrollerParent == nullptr)
        return;
    // Before the scroller has been laid out its height is 0, and the fixed strip height is used
    // instead.
    const juce::String height(mTileScroller->getHeight() > 0 ? mTileScroller->getHeight() : stripHeight);
    // A strip narrower than its parent is centred at its own width and needs no arrows: 450 in 530
    // gives a left edge of 265 - 225 = 40. Equal widths take the other branch, where scrolled()
    // also ends up hiding both arrows.
    if (mTileStrip->getWidth() < mScrollerParent->getWidth())
    {
        sx::setBounds(*mTileScroller, "(parent.width / 2) - (width / 2), 0, left + " +
                                          juce::String(mTileStrip->getWidth()) + ", top + " + height);
        mLeftArrowButton->setVisible(false);
        mRightArrowButton->setVisible(false);
    }
    else
    {
        sx::setBounds(*mTileScroller, "0, 0, left + parent.width, top + " + height);
        // Called directly because a new width can change which arrows are needed even when the
        // view does not move.
        scrolled(mTileScroller, mTileScroller->getViewArea());
        // The new frame shows the chosen tile at once: an eased scroll is held up while the message
        // thread works (the preview renders a choice starts), leaving the tile out of view, and
        // one still under way toward a place for the old width must not finish there.
        if (mTileController != nullptr)
            if (auto* selected = mTileController->getTile(mTileController->getSelectedIndex()))
                scrollTileIntoView(*selected, *mTileScroller, false);
    }
}

void PresetManager::rebuildTiles()
{
    // Without a scroller the panel has not been built, and the first build() will read the names
    // itself.
    if (mTileScroller == nullptr)
        return;
    auto names = getTileNames();
    if (isCategoryForm() && names.isEmpty())
        names.add(presets::userPresetsCategory);
    // The scroller deletes the old strip when it views the new one, but a plain strip does not delete
    // what it holds.
    delete mTileController;
    mTileController = nullptr;
    createTiles(names);
    // The list and the new tiles both exist by now, so this takes the short path: it sets the
    // folder from the new selection and reloads the list.
    build();
}

void PresetManager::selectTile(int index)
{
    if (mImageList == nullptr || mTileController == nullptr)
        build();
    mTileController->selectTile(index);
    // When there is no effect at this index the list keeps its folder, but it is still reloaded.
    if (auto* prototype = mHost.getCurrentEffects()[index])
        mImageList->setFolderName(prototype->getTypeName());
    mImageList->rebuild();
}

void PresetManagerCategory::selectTile(int index)
{
    const auto names = getTileNames();
    if (mImageList == nullptr || mTileController == nullptr)
        build();
    mTileController->selectTile(index);
    // An index outside the names leaves the folder alone. That is the case for the lone user
    // category tile: with no folders found, 0 is not below 0, and the list stays on the folder
    // build() gave it.
    if (juce::isPositiveAndBelow(index, names.size()))
        mImageList->setFolderName(names[index]);
    mImageList->rebuild();
}

// Ignores case, and does nothing when no tile has the name. The loop runs on after a match, so of
// two names that differ just in case the last one stays selected.
void PresetManager::selectTileByName(const juce::String& name)
{
    if (mImageList == nullptr || mTileController == nullptr)
        build();
    const auto names = mTileController->getNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].equalsIgnoreCase(name))
            selectTile(i);
}

void PresetManager::selectApp(int appIndex)
{
    // Without a row of applications there is nothing to select, and the effect tiles are not
    // rebuilt either.
    if (mAppTileController == nullptr)
        return;
    mAppTileController->selectTile(appIndex);
    rebuildTiles();
    // Aims to put the middle of the tile in the middle of the view. A tile at x 300, 100 wide, in
    // a view of 200 gives 300 + 50 - 100 = 250, so the view spans 250 to 450.
    if (auto* tile = mAppTileController->getTile(appIndex))
        mAppScroller->scrollToAnimated(tile->getX() + tile->getWidth() / 2 - mAppScroller->getWidth() / 2, 0, false,
                                       false);
}

void PresetManager::presetPreviewRendered(const juce::File& presetFile, const SxImageRgbaBytes* picture)
{
    // A picture that arrives before build() has made the list is dropped. A null picture is passed
    // on as it is, so the list has to deal with it.
    if (mImageList != nullptr)
        mImageList->setRenderedPreview(presetFile, picture);
}

void PresetManager::resetPresetList()
{
    if (mImageList != nullptr)
        mImageList->resetState();
}

//==================================================================================================
void PresetManager::setEnabled(bool shouldBeEnabled)
{
    // Parts that were not created in this form are null and skipped. The thumbnails and the arrows
    // are not in the list, so they stay as they are.
    for (auto* part :
         {static_cast<juce::Component*>(mTileController), static_cast<juce::Component*>(mAddButton),
          static_cast<juce::Component*>(mRemoveButton), static_cast<juce::Component*>(mRandomizeButton),
          static_cast<juce::Component*>(mChangeAppButton), static_cast<juce::Component*>(mAppTileController)})
        if (part != nullptr)
        {
            // Component::setEnabled() is not virtual in JUCE, so the cast is needed to call the
            // function as declared for the tile controller.
            if (auto* tiles = dynamic_cast<PresetSegmentController*>(part))
                tiles->setEnabled(shouldBeEnabled);
            else
                part->setEnabled(shouldBeEnabled);
        }
    // tileChosen() checks this flag, so a click reported while the panel is disabled has no
    // effect.
    mEnabled = shouldBeEnabled;
}

void PresetManager::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    // A mere move leaves the width alone and needs no new layout. placeTileScroller() changes the
    // scroller and not this parent, so it does not trigger this call again.
    if (&component == mScrollerParent && wasResized)
        placeTileScroller();
}

void PresetManager::inputAttemptOutsideModal()
{
    slideOut();
}

// The button belongs to the panel's parent because a panel that has slid out lies below the
// parent's bottom edge, and its own children are out of sight with it. If the panel has changed
// parents, the button moves along.
void PresetManager::placeUpArrow()
{
    auto* parent = getParentComponent();
    if (mUpArrowButton == nullptr || parent == nullptr)
        return;
    if (mUpArrowButton->getParentComponent() != parent)
        parent->addAndMakeVisible(mUpArrowButton.getComponent());
    mUpArrowButton->setVisible(true);
    sx::setBounds(*mUpArrowButton, upArrowBounds);
}

int PresetManager::panelHeight() const
{
    return mPanelHeight > 0 ? mPanelHeight : getHeight();
}

void PresetManager::storeOpenedSetting(bool opened)
{
    if (auto* settings = mHost.getSettings())
    {
        // The state is written for both kinds of slide, but just one started by the user marks the
        // setting as chosen by the user. mSlideByUser was set when the slide began and is read
        // here after it ends.
        preferences::presetPanelOpened.write(*settings, opened);
        if (mSlideByUser)
            markSetByUser(*settings, preferences::presetPanelOpened.key);
        saveSettingsIfNeeded(settings);
    }
}

void PresetManager::slideOut(bool byUser)
{
    // The target is worked out from the current bounds, so a second call in the middle of a slide
    // would start from a halfway position and end in the wrong place.
    if (mAnimator.isAnimating(this))
        return;
    mSlideByUser = byUser;
    // The bounds expression has to go before the animation, or a resize of the parent would pull
    // the panel back to its old place during the slide.
    sx::setPositioner(*this, nullptr);
    // Moves down by one pixel more than the height: a panel 200 high at y 400 in a parent of 600
    // goes to 601, and the timer then settles it at 600.
    mAnimator.animateComponent(this, getBounds().withHeight(panelHeight()).translated(0, panelHeight() + 1), 1.0f,
                               slideMilliseconds, false, 0.5, 0.5, (EasingType)0);
    startTimer(slidOutTimer, slideMilliseconds);
}

void PresetManager::slideIn(bool byUser)
{
    if (mAnimator.isAnimating(this))
        return;
    mSlideByUser = byUser;
    sx::setPositioner(*this, nullptr);
    // The move is relative, so the panel has to be in its hidden place when this starts. From y
    // 600 a height of 200 leads to 399, which the timer corrects to 400.
    mAnimator.animateComponent(this, getBounds().withHeight(panelHeight()).translated(0, -panelHeight() - 1), 1.0f,
                               slideMilliseconds, false, 0.5, 0.5, (EasingType)1);
    startTimer(slidInTimer, slideMilliseconds);
    if (mUpArrowButton != nullptr)
    {
        // The arrow is put in place fully transparent while the panel slides over it; the end of
        // the next slide out fades it back in.
        mUpArrowButton->setAlpha(0.0f);
        placeUpArrow();
    }
}

void PresetManager::timerCallback(int timerId)
{
    // A MultiTimer repeats until stopped. Stopping before the work makes each one a single shot
    // and leaves the timer running if a callback below starts it again.
    stopTimer(timerId);
    const juce::String height(panelHeight());
    switch (timerId)
    {
    case slidOutTimer:
        // Parks the panel just below the parent's bottom edge. As an expression it follows the
        // parent's size again, which the animation had suspended.
        sx::setBounds(*this, "0, parent.height, left + parent.width, top + " + height);
        if (mUpArrowButton != nullptr)
            mAnimator.fadeIn(mUpArrowButton, 300);
        storeOpenedSetting(false);
        placeUpArrow();
        break;
    case slidInTimer:
        sx::setBounds(*this, "0, parent.height - " + height + ", left + parent.width, top + " + height);
        storeOpenedSetting(true);
        break;
    case effectTileTimer:
        // The index was stored by tileChosen() when the scroll began; by now the tile has had 400
        // ms to come into view.
        if (mCallback != nullptr)
            mCallback->effectTileChosen(rememberedEffectTile);
        break;
    case appTileTimer:
        if (mCallback != nullptr)
            mCallback->appChosen(rememberedAppTile, 0, true);
        break;
    default:
        break;
    }
}

void PresetManager::buttonClicked(juce::Button* button)
{
    if (button == nullptr)
        return;
    // Buttons are told apart by the names given in build(), so a name changed there must be
    // changed here as well.
    const auto name = button->getName();
    if (name == "changeAppButton" && mCallback != nullptr)
    {
        juce::PopupMenu menu;
        const auto names = mCallback->getAppNames();
        // Item IDs start at 1 because JUCE returns 0 when the menu is dismissed. Choosing the
        // first item gives 1, reported as application 0.
        for (int i = 0; i < names.size(); ++i)
            menu.addItem(i + 1, names[i], true, false);
        menu.setLookAndFeel(&mHost.getMenuLookAndFeel());
        // The menu returns at once and the answer comes later, when the panel may have been
        // deleted. The safe pointer turns null in that case and the answer is ignored.
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(button),
                           [safe = juce::Component::SafePointer<PresetManager>(this)](int result)
                           {
                               if (safe != nullptr && result > 0 && safe->mCallback != nullptr)
                                   safe->mCallback->appChosen(result - 1, 0, true);
                           });
    }
    else if (name == "presetArrowDownButton")
        slideOut();
    else if (name == "upArrowButton")
        slideIn();
    else if (name == "addPresetButton")
    {
        mHost.showSavePresetDialog();
    }
    else if (name == "removePresetButton")
    {
        if (mImageList != nullptr)
        {
            mImageList->mNoFavourites = true;
            // The same button enters and leaves the edit mode, since each click toggles it.
            mImageList->toggleEditMode();
        }
    }
    else if (name == "randomizeEffectButton")
    {
        if (mCallback != nullptr)
            mCallback->randomizeEffect();
    }
    else if (name == "leftArrowButton")
    {
        // The arrows aim for the two ends of the strip and not for the next tile: 0 here, and the
        // full strip width for the right arrow.
        if (mTileScroller != nullptr)
            mTileScroller->scrollToAnimated(0, 0, false, true);
    }
    else if (name == "rightArrowButton")
    {
        if (mTileScroller != nullptr && mTileStrip != nullptr)
            mTileScroller->scrollToAnimated(mTileStrip->getWidth(), 0, false, true);
    }
}

bool PresetManager::scrollTileIntoView(juce::Button& tile, SxScroller& scroller, bool animated)
{
    // A tile wholly in view stays under the pointer, so that the next click lands on the tile the
    // user sees there; one cut by an edge scrolls just far enough to show it whole.
    auto* strip = scroller.getViewedComponent();
    if (strip == nullptr)
        return false;
    // The tile sits inside a controller inside the strip, so its bounds are converted to strip
    // coordinates, the ones the view area uses.
    const auto area = strip->getLocalArea(&tile, tile.getLocalBounds());
    const auto view = scroller.getViewArea();
    // With a view from 0 to 300, a tile at 250 to 350 gives x = 350 - 300 = 50. With a view from
    // 100 to 400, a tile at 40 to 140 gives 40. The left edge is tested first, so it wins when
    // both edges are cut.
    int x = view.getX();
    if (area.getX() < view.getX())
        x = area.getX();
    else if (area.getRight() > view.getRight())
        x = area.getRight() - view.getWidth();
    if (!animated)
    {
        scroller.scrollTo(x, view.getY());
        // The view was copied before scrolling, so this still compares with the old position.
        return x != view.getX();
    }
    // The result tells tileChosen() whether to wait: true needs both a tile that was cut off and a
    // scroll that really started.
    return x != view.getX() && scroller.scrollToAnimated(x, 0, false, true);
}

void PresetManager::tileChosen(int index, PresetSegmentController* controller, juce::Button* tile)
{
    if (!mEnabled || tile == nullptr)
        return;
    // The report waits for the scroll that brings the tile into view (400 ms), when one starts.
    auto chooseAfterScroll = [&](SxScroller& scroller, int timerId, int& remembered, auto reportNow)
    {
        // Cancels the report of an earlier click that is still waiting, so that the older choice
        // is not reported after the newer one.
        stopTimer(timerId);
        if (scrollTileIntoView(*tile, scroller))
        {
            remembered = index;
            startTimer(timerId, 400);
        }
        else if (mCallback != nullptr)
            reportNow();
    };
    if (controller == mTileController)
        chooseAfterScroll(*mTileScroller, effectTileTimer, rememberedEffectTile,
                          [&] { mCallback->effectTileChosen(index); });
    else if (controller == mAppTileController && mAppScroller != nullptr)
        chooseAfterScroll(*mAppScroller, appTileTimer, rememberedAppTile,
                          [&] { mCallback->appChosen(index, 0, true); });
}

void PresetManagerCategory::tileChosen(int index, PresetSegmentController* controller, juce::Button* tile)
{
    if (!mEnabled || tile == nullptr)
        return;
    // Here the panel switches its own list and reports at once, whether or not a scroll started.
    // The base form just reports the choice and does not touch the list.
    if (controller == mTileController)
    {
        scrollTileIntoView(*tile, *mTileScroller);
        selectTile(index);
        if (mCallback != nullptr)
            mCallback->presetCategoryChosen(index, 0, true);
    }
    else if (mCallback != nullptr)
        mCallback->appChosen(index, 0, true);
}

void PresetManager::scrolled(SxScroller* scroller, juce::Rectangle<int> visibleArea)
{
    if (scroller != mTileScroller || mTileStrip == nullptr)
        return;
    // A centred strip that fits shows no arrows.
    const bool fits = mScrollerParent != nullptr && mTileStrip->getWidth() < mScrollerParent->getWidth();
    // With a strip of 900 in a view of 530, position 0 shows just the right arrow, and position
    // 370, where the view ends at 900, just the left one. In between both show.
    mRightArrowButton->setVisible(!fits && visibleArea.getRight() < mTileStrip->getWidth());
    mLeftArrowButton->setVisible(!fits && visibleArea.getX() != 0);
}

void PresetManager::presetChosen(const juce::File& presetFile)
{
    if (mCallback != nullptr)
        mCallback->presetChosen(presetFile);
}

void PresetManager::presetDeleted(const juce::File& presetFile)
{
    if (mCallback != nullptr)
        mCallback->presetDeleted(presetFile);
}
