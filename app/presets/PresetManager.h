#pragma once
// The preset browser ("Style Browser") docked under the picture: a strip of tiles above a row of
// preset thumbnails, a save button, a delete-mode button, and arrows that slide it out of view
// and back. Choices go to the application component through PresetManagerCallback. The category
// form (PresetManagerCategory, the one this product shows) has one tile per category folder.
// Message thread only.
#include "app/presets/PresetHost.h"
#include "app/presets/PresetImageList.h"
#include "app/presets/PresetSegmentController.h"
#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxComponent.h"

class SxColorComponent;
class SxImageRgbaBytes;
class SxRoundRectangleButton;
class SxScroller;

/** What the browser reports to the application component. */
class PresetManagerCallback
{
public:
    /** True while a render runs; the browser's choices are then dropped by the receiver. */
    virtual bool presetRenderInProgress() { return false; }
    virtual void presetChosen(const juce::File& presetFile) = 0;
    virtual void presetDeleted(const juce::File& presetFile) = 0;
    virtual void randomizeEffect() = 0;
    virtual void effectTileChosen(int effectIndex) = 0;
    virtual juce::Array<juce::Image> getAppIcons() = 0;
    virtual juce::StringArray getAppNames() = 0;
    virtual void appChosen(int appIndex, int effectIndex, bool renderNow) = 0;
    virtual void appChosenByName(const juce::String& appName, int effectIndex, bool renderNow) = 0;
    virtual void presetCategoryChosen(int categoryIndex, int effectIndex, bool renderNow) = 0;

protected:
    ~PresetManagerCallback() = default;
};

class PresetManager : public SxComponent,
                      public PresetImageListCallback,
                      public PresetSegmentControllerCallback,
                      public juce::Button::Listener,
                      public juce::MultiTimer,
                      public SxScrollerCallback,
                      private juce::ComponentListener
{
public:
    enum TimerIds
    {
        slidOutTimer = 200,
        slidInTimer = 201,
        effectTileTimer = 350,
        appTileTimer = 351
    };
    static constexpr int stripHeight = 28;
    static constexpr int listHeight = 113;
    static constexpr int slideMilliseconds = 150;

    /** `host` must outlive the browser. */
    explicit PresetManager(PresetHost& host);
    ~PresetManager() override;

    PresetManagerCallback* mCallback = nullptr;

    // ---- folders --------------------------------------------------------------------------------
    /** "<appdata>/<app>/EffectPresets". */
    virtual juce::File getPresetsRootFolder() const;
    /** Where a new preset is saved: the root (layer-based applications) or the current effect's
        sub-folder. */
    virtual juce::File getCurrentPresetFolder() const;
    /** "<appdata>/<app>/Layer_Presets". */
    virtual juce::File getLayerPresetFolder() const;

    // ---- building and tiles ---------------------------------------------------------------------
    /** Creates every child the first time; later it only rebuilds the thumbnail row. */
    virtual void build();
    /** The tiles' captions: the effects of the current category. */
    virtual juce::StringArray getTileNames() const;
    /** Makes the tile strip again (after the chosen app changed), then rebuilds the row. */
    virtual void rebuildTiles();
    /** Selects tile `index` and shows its presets. */
    virtual void selectTile(int index);
    /** Selects every tile of that name (ignoring case). */
    virtual void selectTileByName(const juce::String& name);
    /** Selects an app tile (with app selection only). */
    virtual void selectApp(int appIndex);
    /** Hands a rendered picture to the row. */
    virtual void presetPreviewRendered(const juce::File& presetFile, const SxImageRgbaBytes* picture);
    /** Drops the row's rendered pictures (a new picture was opened). */
    void resetPresetList();
    /** Two or more apps and no image-editor host that hides them. */
    bool hasAppSelection() const;

    // ---- sliding ---------------------------------------------------------------------------------
    /** Slides the browser out or in and stores that it is closed or open once there; `byUser`
        false for the program's own slides (the first state at start). */
    void slideOut(bool byUser = true);
    void slideIn(bool byUser = true);
    bool isSliding() { return mAnimator.isAnimating(this); }

    // ---- parts ----------------------------------------------------------------------------------
    PresetImageList* getImageList() const { return mImageList; }
    PresetSegmentController* getTileController() const { return mTileController; }
    SxScroller* getTileScroller() const { return mTileScroller; }
    juce::Component* getTileStrip() const { return mTileStrip; }
    juce::ImageButton* getUpArrowButton() const { return mUpArrowButton.getComponent(); }
    juce::Component* findPart(const juce::String& name) const;
    bool isBrowserEnabled() const { return mEnabled; }

    void setEnabled(bool shouldBeEnabled) override;
    void inputAttemptOutsideModal() override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback(int timerId) override;
    void presetChosen(const juce::File& presetFile) override;
    void presetDeleted(const juce::File& presetFile) override;
    void tileChosen(int index, PresetSegmentController* controller, juce::Button* tile) override;
    void scrolled(SxScroller* scroller, juce::Rectangle<int> visibleArea) override;

protected:
    PresetHost& mHost;

    virtual bool isCategoryForm() const { return false; }
    /** The thumbnail row this form shows. */
    virtual PresetImageList* createImageList() const;
    /** Creates and fills the tile controller in the strip, sizes the strip and the scroller. */
    void createTiles(const juce::StringArray& names);
    /** Centres a strip narrower than its frame (no arrows), else lets it fill the frame and brings
        the selected tile into view. */
    void placeTileScroller();
    /** Eases the scroller (or, not animated, moves it at once) just far enough to show the whole
        tile; false, moving nothing, when the tile is wholly in view already. */
    bool scrollTileIntoView(juce::Button& tile, SxScroller& scroller, bool animated = true);

    PresetImageList* mImageList = nullptr;
    PresetSegmentController* mTileController = nullptr;
    SxScroller* mTileScroller = nullptr;
    juce::Component* mTileStrip = nullptr;
    juce::Component* mScrollerParent = nullptr;
    juce::ImageButton* mLeftArrowButton = nullptr;
    juce::ImageButton* mRightArrowButton = nullptr;
    PresetSegmentController* mAppTileController = nullptr;
    SxScroller* mAppScroller = nullptr;
    juce::Component* mAppScrollerParent = nullptr;
    SxRoundRectangleButton* mChangeAppButton = nullptr;
    /** A child of the application component, which deletes it. */
    juce::Component::SafePointer<juce::ImageButton> mUpArrowButton;
    juce::ImageButton* mAddButton = nullptr;
    juce::ImageButton* mRemoveButton = nullptr;
    juce::ImageButton* mRandomizeButton = nullptr;
    EaseComponentAnimator mAnimator;
    bool mEnabled = true;
    /** The height the browser was built for; a slide caught mid-way must not change it. */
    int mPanelHeight = 0;
    /** The slide under way is the user's: the state it stores is theirs. */
    bool mSlideByUser = true;

private:
    /** The frame of the tile scroller changed its size. */
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void addImageButton(juce::ImageButton* button, juce::Component& parent, const juce::String& art,
                        const juce::String& overArt, const juce::String& downArt, bool keepProportions);
    void storeOpenedSetting(bool opened);
    int panelHeight() const;
    void placeUpArrow();
    juce::Component* mMainInside = nullptr;
};

/** The form whose tiles are the category folders under the effect-presets folder. */
class PresetManagerCategory : public PresetManager
{
public:
    explicit PresetManagerCategory(PresetHost& host) : PresetManager(host) {}

    /** The sub-folders of the presets root, sorted, each without the part from its last ".". */
    juce::StringArray getTileNames() const override;
    /** The current category's folder. */
    juce::File getCurrentPresetFolder() const override;
    /** Choosing an effect does not change the category. */
    void selectTileByName(const juce::String&) override {}
    void selectTile(int index) override;
    void tileChosen(int index, PresetSegmentController* controller, juce::Button* tile) override;

protected:
    bool isCategoryForm() const override { return true; }
    PresetImageList* createImageList() const override;
};
