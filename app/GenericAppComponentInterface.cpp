// Building the main window's contents and laying out the right column's splitter.
#include "app/GenericAppComponent.h"
#include "foundation/FileProblems.h"

#include "app/PointerAwareTooltipWindow.h"
#include "app/layerpanel/LayerController.h"
#include "canvas/GenericAppDocument.h"
#include "canvas/SxTool.h"
#include "foundation/Preferences.h"
#include "foundation/SettingsSetByUser.h"
#include "widgets/SxButtons.h"
#include "widgets/SxColorComponents.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxLabel.h"
#include "widgets/SxMenuButtons.h"
#include "widgets/SxTabControllers.h"
#include "widgets/SxToolTabController.h"

namespace
{
// Fixes the alpha at 255, so opaque(65, 65, 65) gives a solid dark grey that hides whatever lies
// behind it.
constexpr std::uint32_t opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return sxPackColour(255, r, g, b);
}

// The panel belongs to owner and the returned pointer is only borrowed, so callers must not delete
// it. It has neither parent nor bounds yet; each caller adds it to a component and positions it.
SxColorComponent* makeColourPanel(SxOwnedParts& owner, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    auto* panel = owner.make<SxColorComponent>();
    panel->setColour(opaque(r, g, b));
    return panel;
}

/** An arrow or randomise button of the shell from its normal and pressed art. */
juce::ImageButton* makeArtButton(SxOwnedParts& owner, const juce::String& name, const juce::String& normal,
                                 const juce::String& down, const juce::String& tooltip)
{
    auto* button = owner.make<juce::ImageButton>(name);
    const auto normalImage = getInterfaceArt(normal);
    const auto downImage = getInterfaceArt(down);
    // The normal picture also serves as the hover picture, so only a press changes the look. The
    // first flag keeps the button from taking the picture's size; the other two let the picture
    // scale to the button's bounds in proportion.
    button->setImages(false, true, true, normalImage, 1.0f, {}, normalImage, 1.0f, {}, downImage, 1.0f, {});
    button->setTooltip(tooltip);
    return button;
}
} // namespace

void GenericAppComponent::addChild(juce::Component* child, const juce::String& expression)
{
    // The child must have its parent before the expression is applied, because terms such as
    // parent.width and the IDs of siblings are looked up through the parent. A component named in
    // an expression therefore has to be added, with its ID set, first.
    sx::addAndMakeVisible(*this, child);
    sx::setBounds(*child, expression);
}

// Only ever creates the window. With the preference off it returns false and leaves an existing
// window alone, so the caller has to call removeTooltipWindow, as buildInterface does. Repeated
// calls keep the window that is already there.
bool GenericAppComponent::setShowTooltipsFromSettings()
{
    const bool show = preferences::showToolTips.read(getSettings());
    if (show && mTooltipWindow == nullptr)
    {
        mTooltipWindow = std::make_unique<PointerAwareTooltipWindow>(700);
        mTooltipWindow->setMillisecondsBeforeTipAppears(800);
        // The window does not own the look and feel, so mLookAndFeel has to outlive it.
        mTooltipWindow->setLookAndFeel(mLookAndFeel.get());
    }
    return show;
}

void GenericAppComponent::removeTooltipWindow()
{
    mTooltipWindow.reset();
}

// The order matters throughout: bounds are expressions that name components added earlier, and
// z-order follows the order of adding except where toBehind, toFront or setAlwaysOnTop changes it.
// mPresetHost is dereferenced here, so it must be set before the call. Most parts belong to
// mInterfaceParts; the members holding them are plain pointers.
void GenericAppComponent::buildInterface()
{
    // The size comes first so that parent.width and parent.height have real values while the
    // children are placed. The positions worked out in the comments below use this 1024 by 768
    // size.
    setSize(1024, 768);
    auto* settings = getSettings();
    if (settings != nullptr)
    {
        settings->setValue("freshProject", true);
        saveSettingsIfNeeded(settings);
    }
    if (preferences::showToolTips.read(settings))
        setShowTooltipsFromSettings();
    else
        removeTooltipWindow();

    // The top bar and its shadow.
    mTopBar = makeColourPanel(mInterfaceParts, 65, 65, 65);
    mTopBar->setComponentID("topBar");
    addChild(mTopBar, "0, 0, left+parent.width, top+33");
    // Read after addChild has given the bar its bounds, so the text is "33". It is pasted into
    // later expressions as a fixed number, which means those parts do not follow a later change of
    // the bar's height.
    const juce::String topBarHeight(mTopBar->getHeight());

    mTopBarShadow = mInterfaceParts.make<juce::ImageComponent>("topBarShadow");
    mTopBarShadow->setComponentID("topBarShadow");
    mTopBarShadow->setImage(getInterfaceArt("bar_top-shadow"), juce::RectanglePlacement::stretchToFit);
    // Becomes "0, 33, topBar.width, top+8", a band from y 33 to y 41 directly below the bar.
    addChild(mTopBarShadow, "0, " + topBarHeight + ", topBar.width, top+8");
    mTopBarShadow->toBehind(mTopBar);
    mTopBarShadow->setEnabled(false);

    // Shared set-up for the picture buttons of the top bar. It returns the same button so that a
    // caller can adjust it afterwards; ownership stays with mInterfaceParts, which made it.
    const auto menuButton =
        [this](SxMainMenuButton* button, const juce::String& tooltip, const juce::String& expression)
    {
        button->setTooltip(tooltip);
        button->addListener(this);
        addChild(button, expression);
        return button;
    };

    // The last two terms are the right and bottom edges, not a width and height: "16, 1, left +
    // 50, top + 30" covers x 16 to 66 and y 1 to 31, inside the 33 pixels of the bar.
    auto* getPhoto = menuButton(mInterfaceParts.make<SxMainMenuButton>(
                                    "getPhotoButton", getInterfaceArt("tool_get-photo"), "Click to get your photo!"),
                                "Load a photo from your hard drive. ", "16, 1, left + 50, top + 30");
    // Loading a file is offered only without a host or in the mobile group; in other hosts the
    // button exists but stays hidden.
    getPhoto->setVisible(isHostType(hostNone) || isHostType(hostMobileGroup));

    // In an editor the save button sends the picture back instead.
    if (isHostType(hostPhotoshop) || isHostType(hostPaintShop) || isHostType(hostPhotoApp) ||
        isHostType(hostLightroom) || isHostType(hostAperture) || isHostType(hostPhotos))
    {
        // Despite its name the flag is also true for Aperture and Photos. It only selects the
        // button's 1 or 0 argument; the tooltip below tests the three hosts one by one.
        const bool lightroom = isHostType(hostLightroom) || isHostType(hostAperture) || isHostType(hostPhotos);
        // Carries the same name as the ordinary save button in the other branch, so topBarControls
        // finds whichever of the two was built.
        auto* apply = mInterfaceParts.make<SxRoundRectangleButton>(
            "savePhotoButton", "Apply to Photo", juce::String(), lightroom ? 1 : 0,
            SxPixel::fromPacked(opaque(79, 195, 212)), SxPixel::fromPacked(opaque(129, 129, 129)),
            SxPixel::fromPacked(opaque(39, 39, 39)), SxPixel::fromPacked(opaque(49, 49, 49)));
        // Photoshop, PaintShop and the photo app match none of the tests below and keep this
        // general wording.
        juce::String tooltip = "Apply your image back to Host.";
        if (isHostType(hostLightroom))
            tooltip = "Apply your image back to Lightroom.";
        else if (isHostType(hostAperture))
            tooltip = "Apply your image back to Aperture.";
        else if (isHostType(hostPhotos))
            tooltip = "Apply your image back to Photos.";
        apply->setTooltip(tooltip);
        apply->addListener(this);
        addChild(apply, "15, 5, left + 130, top + 24");
        mSavePhotoButton = apply;
    }
    else
    {
        auto* save = mInterfaceParts.make<SxMainMenuButton>("savePhotoButton", getInterfaceArt("tool_save"),
                                                            "Click to save your photo!");
        save->setComponentID("savePhotoButton");
        mSavePhotoButton = menuButton(save, "Save your image to your hard drive.", "82, 1, left + 50, top + 30");
    }

    // One reading sets both the checkbox and the visibility of the Render button, so the two agree
    // at the start.
    const bool manualRedraw = preferences::manualRedraw.read(settings);
    // A box without a caption: its tooltip says what it switches.
    mRenderingModeCheckbox = mInterfaceParts.make<SxCheckbox>("renderingModeCheckbox", "", this);
    mRenderingModeCheckbox->setComponentID("renderingModeCheckbox");
    mRenderingModeCheckbox->getCaptionLabel().setColour(juce::Label::textColourId, juce::Colour(154, 155, 157));
    mRenderingModeCheckbox->getBoxButton().setTooltip(
        "Controls how rendering is handled. Automatically render when you make a change or manual updating by "
        "hitting the 'Render' button.");
    mRenderingModeCheckbox->setChecked(manualRedraw);
    addChild(mRenderingModeCheckbox, "savePhotoButton.right + 20, 4, left + 30, top + 24");

    mRenderButton = mInterfaceParts.make<SxRoundRectangleButton>(
        "renderButton", "Render", "Render the project. (Ctrl/Cmd R)", 3, SxPixel::fromPacked(opaque(69, 69, 69)),
        SxPixel::fromPacked(opaque(129, 129, 129)), SxPixel::fromPacked(opaque(79, 195, 212)),
        SxPixel::fromPacked(opaque(59, 59, 59)));
    mRenderButton->addListener(this);
    addChild(mRenderButton, "renderingModeCheckbox.right + 5, 6, left + 75, top + 20");
    mRenderButton->setVisible(manualRedraw);

    // The 256 in the expression is the width of the right column. At width 1024 the left edge is
    // (1024 - 256 - 130)/2 - 188 + 165 = 296. The row continues in steps of 62: undo 358, zoom in
    // 420, zoom out 544, redo 606 and original 668. The gap at 482 is filled by the hand tool near
    // the end of this method.
    auto* crop = menuButton(
        mInterfaceParts.make<SxMainMenuButton>("cropButton", getInterfaceArt("tool_crop"), "Click to Crop your Image!"),
        "Cut off unwanted areas around the image.", "(parent.width - 256 - 130)/2 - 188 + 165, 1, left + 50, top + 30");
    // Cropping needs a picture; enableTopBarButtons switches the button on later, except when
    // pixels are exchanged with a host.
    crop->setEnabled(false);
    menuButton(mInterfaceParts.make<SxMainMenuButton>("undoButton", getInterfaceArt("tool_undo"),
                                                      "Click to undo your last change!"),
               "Undo the last edit", "(parent.width - 256 - 130)/2 - 146 + 165 + 20, 1, left + 50, top + 30");
    // Their clicks go to the view through the component (controlChanged).
    menuButton(
        mInterfaceParts.make<SxMainMenuButton>("zoomInButton", getInterfaceArt("tool_zoom-in"), "Click to zoom in!"),
        "Zoom in to examine small details.", "(parent.width - 256 - 130)/2 - 104 + 165 + 40, 1, left + 50, top + 30");
    menuButton(
        mInterfaceParts.make<SxMainMenuButton>("zoomOutButton", getInterfaceArt("tool_zoom-out"), "Click to zoom out!"),
        "Zoom Out to view a larger proportion of your image.",
        "(parent.width - 256 - 130)/2 - 20 + 165 + 80, 1, left + 50, top + 30");
    menuButton(mInterfaceParts.make<SxMainMenuButton>("redoButton", getInterfaceArt("tool_redo"),
                                                      "Click to redo your last change!"),
               "Redo the last edit that was undone.",
               "(parent.width - 256 - 130)/2 + 22 + 165 + 100, 1, left + 50, top + 30");
    if (showsOriginalButton())
    {
        auto* original =
            menuButton(mInterfaceParts.make<SxMainMenuButton>("originalButton", getInterfaceArt("tool_original"),
                                                              "Click to go to the website!"),
                       "Hold down to view the original image for a quick comparison.",
                       "(parent.width - 256 - 130)/2 + 64 + 165 + 120, 1, left + 50, top + 30");
        original->mReportsPress = true;
    }
    // The group on the right is anchored to the window's right edge in steps of 54: at width 1024
    // news starts at 790, info at 844, products at 898 and randomize at 956.
    menuButton(mInterfaceParts.make<SxMainMenuButton>("infoButton", getInterfaceArt("tool_info"),
                                                      "Click to go to the website!"),
               "Opens the Info Page for this product. Internet connection required to view Info Page using web "
               "browser.",
               "parent.width - 180, 1, left + 50, top + 30");
    menuButton(mInterfaceParts.make<SxMainMenuButton>("productsButton", getInterfaceArt("tool_products"),
                                                      "Click to go to the website!"),
               "Takes you to our website.", "parent.width - 126, 1, left + 50, top + 30");
    auto* news = menuButton(
        mInterfaceParts.make<SxNotifyButton>("newsButton", getInterfaceArt("tool_news"), "News from Halvane"),
        "Shows the Latest News.", "parent.width - 234, 1, left + 50, top + 30");
    news->setVisible(false); // until news arrive
    auto* randomize = menuButton(
        mInterfaceParts.make<SxMainMenuButton>("randomizeButton", getInterfaceArt("tool_randomize"),
                                               "Click to go to the website!"),
        "Randomizes the Styles. This feature creates thousands of variations by switching 'Styles' and adjusting "
        "their settings.",
        "parent.width - 68, 1, left + 50, top + 30");
    // Layer-based variants have their own randomise button in the effect panel, built further
    // down.
    if (isLayerBased())
        randomize->setVisible(false);

    // Replaces the positions given above with a row around the window's centre, in a different
    // order. At width 1024 with middle at 200, crop starts at 512 - 25 - 320 + 200 = 367 and the
    // others follow every 60 pixels up to original at 667; with 140 the row sits 60 pixels further
    // left.
    if (centresToolButtons())
    {
        const juce::String middle(supportsManualRedraw() ? 200 : 140);
        const std::pair<const char*, const char*> heads[] = {
            {"cropButton", "(parent.width / 2 - 25) - 320 + "},   {"zoomInButton", "(parent.width / 2 - 25) - 260 + "},
            {"undoButton", "(parent.width / 2 - 25) - 200 + "},   {"redoButton", "(parent.width / 2 - 25) - 140 + "},
            {"zoomOutButton", "(parent.width / 2 - 25) - 80 + "}, {"originalButton", "(parent.width / 2 - 25) - 20 + "},
        };
        // Buttons are matched by name, so an original button that was not created is simply
        // skipped. Renaming a button above without changing this table would leave it at its old
        // position.
        for (const auto& [name, head] : heads)
            for (auto* child : getChildren())
                if (child->getName() == name)
                    sx::setBounds(*child, head + middle + ", 1, left + 50, top + 30");
    }

    // The preset panel starts just below the visible area and slides in.
    const bool tallPresetPanel = mEffectList.categories.size() > 1 && !isHostType(hostPhotoshop) &&
                                 !isHostType(hostPaintShop) && !isHostType(hostPhotoApp);
    // Both kinds are held through the same pointer, so the code from here on does not depend on
    // which was made.
    mPresetPanel = usesPresetCategories() ? mInterfaceParts.make<PresetManagerCategory>(*mPresetHost)
                                          : mInterfaceParts.make<PresetManager>(*mPresetHost);
    mPresetPanel->setComponentID("presetControlComponent");
    mPresetPanel->mCallback = this;
    // The top edge is parent.height, so at 768 the panel covers y 768 to 908, or to 938 when tall.
    // Its ID has to be set by now, since the right column and the document view take their lower
    // edge from presetControlComponent.top.
    addChild(mPresetPanel,
             juce::String("0, parent.height, ") +
                 (presetPanelLeavesControlColumn() ? "left + parent.width - 256" : "left + parent.width") +
                 (tallPresetPanel ? ", top + 170" : ", top + 140"));
    mPresetPanel->build();
    // An entry is selected only after build, and only when there is more than one category to
    // choose from.
    if (mEffectList.categories.size() > 1)
        mPresetPanel->selectApp(mEffectList.currentIndex);

    // The right column: layer list, splitter and the effect's controls.
    mEffectControlColumn = makeColourPanel(mInterfaceParts, 52, 52, 52);
    mEffectControlColumn->setComponentID("effectControlComponent");
    // The left edge is parent.width, so the column starts just outside the right side of the
    // window. Parts bounded by effectControlComponent.left therefore fill the full width at first
    // and shrink when the column moves in.
    addChild(mEffectControlColumn, presetPanelLeavesControlColumn()
                                       ? "parent.width, topBar.height, left + 256, parent.height"
                                       : "parent.width, topBar.height, left + 256, presetControlComponent.top");
    mColumnTitleBar = makeColourPanel(mInterfaceParts, 77, 77, 77);
    sx::addAndMakeVisible(*mEffectControlColumn, mColumnTitleBar);
    sx::setBounds(*mColumnTitleBar, "0,0,parent.width, 30");

    if (isLayerBased())
    {
        mEffectControlColumn->addComponentListener(this);

        // Unlike most parts, the layer panel is owned by its own unique_ptr, and mLayerContainer
        // is a second, plain pointer to it. Resetting mLayerPanel would leave mLayerContainer
        // dangling.
        mLayerPanel = std::make_unique<LayerController>(this, mLayerManager.get());
        mLayerContainer = mLayerPanel.get();
        mLayerContainer->setComponentID("layerContainer");
        sx::addAndMakeVisible(*mEffectControlColumn, mLayerContainer);
        // Starting split: in a column 700 high the list takes y 0 to 346, the splitter 346 to 354
        // and the effect panel 354 to 700. layoutSplitter later replaces these three expressions.
        sx::setBounds(*mLayerContainer, "0, 0, parent.width, parent.height/2 - 4");
        mLayerPanel->update();

        mEffectControlPanel = mInterfaceParts.make<SxComponent>();
        mEffectControlPanel->setComponentID("effectControlComponent");
        sx::addAndMakeVisible(*mEffectControlColumn, mEffectControlPanel);
        sx::setBounds(*mEffectControlPanel, "0, parent.height/2 + 4, left + parent.width, parent.height");

        mEffectTabTitleBar = makeColourPanel(mInterfaceParts, 77, 77, 77);
        mEffectTabTitleBar->setComponentID("effectTabSegmentTitleBar");
        mEffectControlPanel->addAndMakeVisible(mEffectTabTitleBar);
        sx::setBounds(*mEffectTabTitleBar, "0,0,parent.width,30");

        mTabSegmentController = mInterfaceParts.make<SxTabSegmentController>();
        mEffectControlPanel->addAndMakeVisible(mTabSegmentController);
        sx::setBounds(*mTabSegmentController, "62, 0, left + parent.width - 62, 30");

        mAdjustLabel = mInterfaceParts.make<SxLabel>("adjustLabel", "ADJUST");
        mAdjustLabel->setFont(juce::Font(14.0f));
        mAdjustLabel->setJustificationType(juce::Justification::centredLeft);
        mAdjustLabel->setColour(juce::Label::textColourId, juce::Colours::white);
        // The label reaches to x 300 and overlaps the tab strip that starts at x 62, so it has to
        // let clicks through.
        mAdjustLabel->setInterceptsMouseClicks(false, false);
        mEffectControlPanel->addAndMakeVisible(mAdjustLabel);
        sx::setBounds(*mAdjustLabel, "2,3, 300, top + 23");

        mRandomizeEffectButton =
            makeArtButton(mInterfaceParts, "randomizeEffectButton", "icon-random", "icon-random-down",
                          "Randomizes the settings. This feature keeps the chosen 'Style' and varies the adjust "
                          "settings.");
        // The button covers y -7 to 37, over the title bar, the tab strip and the first two pixels
        // of the tab controller added below at y 35. Without this flag the later sibling would lie
        // over it.
        mRandomizeEffectButton->setAlwaysOnTop(true);
        mRandomizeEffectButton->addListener(this);
        mEffectControlPanel->addAndMakeVisible(mRandomizeEffectButton);
        sx::setBounds(*mRandomizeEffectButton, "parent.width - 50, -7, left + 44, top + 44");
        // With a single effect in the current category the button is hidden; without a current
        // category it stays visible.
        if (auto* category = mEffectList.current(); category != nullptr && category->effects.size() == 1)
            mRandomizeEffectButton->setVisible(false);

        mMainTabController = mInterfaceParts.make<SxMainTabController>();
        // The strip and the pages are separate children of the panel, so the controller has to be
        // told which strip belongs to it.
        mMainTabController->setTabStrip(mTabSegmentController);
        mEffectControlPanel->addAndMakeVisible(mMainTabController);
        sx::setBounds(*mMainTabController, "0, 35, left + parent.width, parent.height");

        // The 1 is the bar's own index in mSplitterLayout and must match its setItemLayout call
        // and its place in the array in layoutSplitter. The bar keeps a pointer to the layout,
        // which has to outlive it.
        mSplitterBar = mInterfaceParts.make<GenericAppComponentStretchableLayoutResizerBar>(&mSplitterLayout, 1, false);
        // Moving the bar changes the share of both neighbours, so both keys are marked. Without
        // settings the layout still updates and only the marking is skipped.
        mSplitterBar->onMoved = [this]
        {
            resized();
            // A drag is the user's: the sizes it stored stand over a file read late.
            if (auto* settings = getSettings())
                for (const auto* size : {&preferences::layerSplitterSize, &preferences::controlSplitterSize})
                    markSetByUser(*settings, size->key);
        };
        sx::addAndMakeVisible(*mEffectControlColumn, mSplitterBar);
        sx::setBounds(*mSplitterBar, "0, parent.height / 2 -4, parent.width, top + 8");

        // Read once; later drags store their proportions (layoutSplitter).
        const double layerSize = preferences::layerSplitterSize.read(settings);
        const double controlSize = preferences::controlSplitterSize.read(settings);
        // Negative values are shares of the total height and positive ones are pixels. Each pane
        // may take 25 to 80 percent, which is 175 to 560 pixels in a column 700 high, while the
        // bar between them is fixed at 8.
        mSplitterLayout.setItemLayout(0, -0.25, -0.8, layerSize);
        mSplitterLayout.setItemLayout(1, 8, 8, 8);
        mSplitterLayout.setItemLayout(2, -0.25, -0.8, controlSize);
    }
    else
    {
        mAdjustLabel = mInterfaceParts.make<SxLabel>("adjustLabel", "ADJUST");
        mAdjustLabel->setFont(juce::Font(14.0f));
        mAdjustLabel->setColour(juce::Label::textColourId, juce::Colours::white);
        // This label spans the whole column width and overlaps the strip starting at x 40, so it
        // must not catch the strip's clicks.
        mAdjustLabel->setInterceptsMouseClicks(false, false);
        sx::addAndMakeVisible(*mEffectControlColumn, mAdjustLabel);
        sx::setBounds(*mAdjustLabel, "0,5, parent.width, top + 23");
        mTabSegmentController = mInterfaceParts.make<SxTabSegmentController>();
        sx::addAndMakeVisible(*mEffectControlColumn, mTabSegmentController);
        // The strip gets the full column height, but the tab controller is added after it and lies
        // above it from y 30 down, leaving the top 30 pixels for the strip.
        sx::setBounds(*mTabSegmentController, "40, 0, parent.width, parent.height");
        mEffectControlColumn->setComponentID("effectControlComponent");
        mMainTabController = mInterfaceParts.make<SxMainTabController>();
        mMainTabController->setTabStrip(mTabSegmentController);
        sx::addAndMakeVisible(*mEffectControlColumn, mMainTabController);
        sx::setBounds(*mMainTabController, "0, 30, left + parent.width, parent.height");
    }

    mArrowRightButton = makeArtButton(mInterfaceParts, "arrowRightButton", "ui_arrow-right", "ui_arrow-right_down",
                                      "Click to hide the Adjust Tab.");
    mArrowRightButton->addListener(this);
    addChild(mArrowRightButton, "parent.width - 256 - 33, 33, left + 41, top + 30");
    // The column starts outside the window, so there is nothing to hide yet: this arrow begins
    // fully transparent and the one that shows the column begins visible.
    mArrowRightButton->setAlpha(0.0f);

    mLeftArrowButton = makeArtButton(mInterfaceParts, "leftArrowButton", "ui_arrow-left", "ui_arrow-left_down",
                                     "Click to show the Adjust Tab.");
    mLeftArrowButton->addListener(this);
    addChild(mLeftArrowButton, "parent.width - 35, 33, left + 41, top + 30");
    mLeftArrowButton->setAlpha(1.0f);
    mLeftArrowButton->setEnabled(true);

    // Raises the panel over the parts added since it was made; false keeps it from taking the
    // keyboard focus.
    mPresetPanel->toFront(false);

    // The strip under the top bar that holds the canvas tools.
    mSubToolBar = makeColourPanel(mInterfaceParts, 77, 77, 77);
    mSubToolBar->setComponentID("subToolBarComp");
    addChild(mSubToolBar, "0, " + topBarHeight + ", effectControlComponent.left, top+30");
    mSubToolBar->toBehind(mTopBar);
    // Replaces the bounds just given. From y 0 to 30 the strip is covered by the 33 pixel top bar
    // in front of it; the centred layout below moves it out to y 33 to 63.
    sx::setBounds(*mSubToolBar, "0, 0, effectControlComponent.left, top+30");

    mSubToolInside = mInterfaceParts.make<juce::Component>();
    mSubToolInside->setComponentID("subToolInsideControlComponent");
    addChild(mSubToolInside, "0, 1+" + topBarHeight + ", left + effectControlComponent.left - left, top+29");
    mSubToolInside->toBehind(mTopBar);
    if (centresToolButtons())
    {
        sx::setBounds(*mSubToolBar, "0, " + topBarHeight + ", effectControlComponent.left, top+30");
        mSubToolBar->setVisible(true);
        mSubToolInside->setVisible(true);
        // The left terms cancel, so the right edge stays at effectControlComponent.left and the
        // tools start 50 pixels in from the left.
        sx::setBounds(*mSubToolInside, "50, " + topBarHeight + ", left + effectControlComponent.left - left, top+30");
    }

    mToolTabController = std::make_unique<SxToolTabController>(mLayerManager.get());
    sx::addAndMakeVisible(*mSubToolInside, mToolTabController.get());
    sx::setBounds(*mToolTabController, "4, 0, left + parent.width, top + parent.height");

    // The view begins where the tool strip ends: y 63 when the tools are centred, otherwise y 30,
    // slightly under the top bar. It reaches one pixel past the column's left edge and the preset
    // panel's top, and follows both as they move.
    if (mDocumentView != nullptr)
        sx::setBounds(*mDocumentView,
                      "0, subToolBarComp.height + subToolBarComp.top, left + effectControlComponent.left "
                      "- left + 1, top + presetControlComponent.top - top + 1");
    toFront(false);

    createOnlineServices();

    // The hand tool: in the tool strip when the tools are centred, else a top-bar button.
    mPanTool = std::make_unique<SxPanTool>("panTool", getInterfaceArt("tool_pan-clear"),
                                           getInterfaceArt("tool_pan-hover"), getInterfaceArt("tool_pan-down"));
    mPanTool->setTooltip("Use this to move the image within the app.");
    if (centresToolButtons())
    {
        // The array gets a plain pointer while mPanTool keeps ownership. The tool is added before
        // rebuildTools runs below.
        mAppTools.add(mPanTool.get());
    }
    else
    {
        // At width 1024 this gives 319 - 62 + 165 + 60 = 482, the free place between zoom in and
        // zoom out.
        addChild(mPanTool.get(), "(parent.width - 256 - 130)/2 - 62 + 165 + 60, 1, left + 50, top + 30");
    }
    if (mToolTabController != nullptr)
        mToolTabController->rebuildTools(true, true);
    activateTool(mPanTool.get());

    // The editing controls stay off until enableTopBarButtons finds a working image. The photo
    // button is not among them, so a picture can still be loaded.
    disableTopBarButtons();
    // A component can take the keyboard focus only while it is on screen.
    if (isShowing())
        grabKeyboardFocus();
    startTimer(focusDocumentTimer, 600);
}

void GenericAppComponent::setTooltipTexts()
{
}

juce::Component* GenericAppComponent::getTopBar() const noexcept
{
    return mTopBar;
}

// Looks the controls up by name at each call, so a button that this variant did not build adds
// nothing. The photo, info, products and news buttons are not in the list and keep their state
// when the controls are switched off.
juce::Array<juce::Component*> GenericAppComponent::topBarControls() const
{
    juce::Array<juce::Component*> controls;
    for (const char* name : {"savePhotoButton", "zoomInButton", "undoButton", "cropButton", "zoomOutButton",
                             "redoButton", "originalButton", "randomizeButton", "randomizeEffectButton"})
    {
        for (auto* child : getChildren())
            if (child->getName() == name)
                controls.add(child);
        // randomizeEffectButton is a child of the effect panel, not of this component, so the loop
        // above cannot find it. Variants without layers build no such panel.
        if (mEffectControlPanel != nullptr)
            for (auto* child : mEffectControlPanel->getChildren())
                if (child->getName() == name)
                    controls.add(child);
    }
    if (mPresetPanel != nullptr)
        controls.add(mPresetPanel);
    if (mToolTabController != nullptr)
        controls.add(mToolTabController.get());
    return controls;
}

void GenericAppComponent::enableTopBarButtons()
{
    // Under a modal overlay, or without a working image, nothing changes: controls that were off
    // stay off and mControlsEnabled keeps its value.
    if (isModalOverlayShown() || !hasWorkingImage())
        return;
    mControlsEnabled = true;
    // Handled separately because topBarControls leaves the photo button out.
    for (auto* child : getChildren())
        if (child->getName() == "getPhotoButton")
            sx::setEnabled(*child, true);
    // A crop would hand the editor a picture of another size than the one it waits for.
    const bool cropAllowed = !exchangesPixelsWithHost();
    // When pixels are exchanged with a host, the condition is false for cropButton alone, so that
    // button is actively disabled while the others are enabled.
    for (auto* control : topBarControls())
        sx::setEnabled(*control, cropAllowed || control->getName() != "cropButton");
    repaint();
}

// Has no conditions, unlike its counterpart, so it also works under an overlay or without an
// image.
void GenericAppComponent::disableTopBarButtons()
{
    mControlsEnabled = false;
    for (auto* control : topBarControls())
        sx::setEnabled(*control, false);
    repaint();
}

// Gives the layer list, bar and effect panel their heights from mSplitterLayout. It does nothing
// for variants without layers or while one of the parts is missing. Pass true only when the
// resulting proportions should become the stored preference.
void GenericAppComponent::layoutSplitter(bool storeSizes)
{
    if (!isLayerBased() || mEffectControlColumn == nullptr || mEffectControlPanel == nullptr ||
        mLayerContainer == nullptr || mSplitterBar == nullptr)
        return;
    // The expressions from buildInterface must go first; left in place, they would put the three
    // parts back to the half-and-half split when the column changes size.
    sx::setPositioner(*mLayerContainer, nullptr);
    sx::setPositioner(*mSplitterBar, nullptr);
    sx::setPositioner(*mEffectControlPanel, nullptr);
    // The order has to match the indices 0, 1 and 2 given to setItemLayout.
    juce::Component* items[] = {mLayerContainer, mSplitterBar, mEffectControlPanel};
    // The first true stacks the items from top to bottom, the second stretches each to the
    // column's full width.
    mSplitterLayout.layOutComponents(items, 3, 0, 0, mEffectControlColumn->getWidth(),
                                     mEffectControlColumn->getHeight(), true, true);
    if (storeSizes && getSettings() != nullptr)
    {
        // The layout reports shares as negative numbers, the form setItemLayout expects: 350 of
        // 700 pixels is stored as -0.5 and can be passed back unchanged at the next start.
        preferences::layerSplitterSize.write(*getSettings(), mSplitterLayout.getItemCurrentRelativeSize(0));
        preferences::controlSplitterSize.write(*getSettings(), mSplitterLayout.getItemCurrentRelativeSize(2));
    }
}
