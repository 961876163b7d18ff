#pragma once
// The row of preset thumbnails in the preset browser: the presets of one category folder and the
// layer presets, favourites first, each with its name under it. A click chooses a preset; a long
// press (or the browser's delete button) enters delete mode, where blue icons delete presets and
// stars mark favourites. Reports go to the owner through PresetImageListCallback. Message thread
// only, except getPresetFiles, which reads only the folder name and the disk.
#include "app/LeaseWait.h"
#include "widgets/SxComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class PresetHost;
class PresetImageListButton;
class SxImageRgbaBytes;
class SxScroller;
class WhiteTurquoiseThickBorderComponent;

class PresetImageListCallback
{
public:
    virtual ~PresetImageListCallback() = default;
    virtual void presetChosen(const juce::File& presetFile) {}
    virtual void presetDeleted(const juce::File& presetFile) {}
};

/** A picture rendered for a preset, shown in place of its stored thumbnail. */
struct PresetRenderedCacheImage
{
    virtual ~PresetRenderedCacheImage() = default;
    juce::Image image;
    juce::File file;
};

class PresetImageList : public SxComponent, public juce::Button::Listener, public juce::MultiTimer
{
public:
    enum TimerIds
    {
        longPressTimer = 100,
        rebuildAfterEditTimer = 200
    };
    static constexpr int longPressMilliseconds = 1000;
    static constexpr int dragThreshold = 8;
    static constexpr int labelHeight = 24;

    /** Reads the favourites from the setting "presetFavString". `host` must outlive the row. */
    PresetImageList(PresetHost& host, const juce::String& folderName, bool vertical);
    ~PresetImageList() override;

    // ---- folders and files ----------------------------------------------------------------------
    /** "<appdata>/<app>/EffectPresets" (layer-based applications; others add the folder name),
        then a non-empty sub-folder. */
    virtual juce::File getEffectPresetFolder(const juce::String& subFolder) const;
    /** "<appdata>/<app>/Layer_Presets", then a non-empty sub-folder. */
    virtual juce::File getLayerPresetFolder(const juce::String& subFolder) const;
    /** The effect folder's files matching "*.pre*" (hidden ones too); none for a missing folder. */
    virtual juce::Array<juce::File> findEffectPresetFiles(const juce::String& subFolder) const;
    /** Its "*.jpg" files. */
    virtual juce::Array<juce::File> findEffectThumbnailFiles(const juce::String& subFolder) const;
    /** The layer folder's files matching "*.pre". */
    virtual juce::Array<juce::File> findLayerPresetFiles(const juce::String& subFolder) const;
    virtual juce::Array<juce::File> findLayerThumbnailFiles(const juce::String& subFolder) const;
    /** Effect presets and, in layer-based applications, layer presets, sorted. Any thread. */
    virtual juce::Array<juce::File> getPresetFiles() const;
    /** ".prel", or one of the layer folder's files. */
    bool isLayerPreset(const juce::File& file) const;

    // ---- building -------------------------------------------------------------------------------
    /** Reads the folders again and recreates every thumbnail. */
    virtual void rebuild();
    /** The components of preset `index` with the thumbnail's top-left at (x, y). */
    virtual void createPresetButton(int index, int x, int y);

    // ---- delete mode and favourites --------------------------------------------------------------
    /** Enters delete mode (the list becomes the application's modal child, icons fade in) or
        leaves it. Nothing without delete icons. */
    virtual void toggleEditMode();
    bool isInEditMode() const;
    /** Writes "presetFavString" and saves the settings when it changed. */
    void saveFavourites();
    /** Reads the favourites from the setting again, and shows their stars, when they changed there
        (the settings file was read late). */
    void followFavouritesSetting();
    const juce::StringArray& getFavourites() const { return mFavourites; }

    // ---- rendered previews ----------------------------------------------------------------------
    /** Keeps a copy of the picture for the file and shows it on that preset's buttons. The picture
        stays the caller's. */
    virtual void setRenderedPreview(const juce::File& presetFile, const SxImageRgbaBytes* picture);
    /** Drops the first rendered picture of that file (path compared ignoring case). */
    void forgetRenderedPreview(const juce::File& presetFile);
    /** Drops every rendered picture and fades the selection frame out. */
    void resetState();
    const std::vector<std::unique_ptr<PresetRenderedCacheImage>>& getRenderedPreviews() const
    {
        return mRenderedPreviews;
    }

    // ---- what tests and the browser look at ------------------------------------------------------
    const juce::String& getFolderName() const { return mFolderName; }
    void setFolderName(const juce::String& name) { mFolderName = name; }
    const juce::Array<juce::File>& getListedPresets() const { return mPresetFiles; }
    const juce::Array<PresetImageListButton*>& getButtons() const { return mButtons; }
    const juce::Array<juce::Component*>& getDeleteIcons() const { return mDeleteIcons; }
    const juce::Array<juce::Component*>& getStars() const { return mStars; }
    /** The files of thumbnails another program held as they were to be read. */
    const LeaseWatch& getLeasedThumbnails() const { return mLeasedThumbnails; }
    const juce::Array<juce::Component*>& getBadges() const { return mBadges; }
    SxScroller* getScroller() const { return mScroller; }
    juce::Component* getSelectionFrame() const;
    float getCellSize() const { return mCellSize; }
    /** The gesture was a drag, a long press or an edit-mode change: the next release only ends it. */
    bool isGestureUsedUp() const { return mMoved; }

    PresetImageListCallback* mCallback = nullptr;
    bool mHoverPreviews = true;
    bool mAddFrame = true;
    bool mNoFavourites = false;
    bool mShowDelete = false;
    int mColumns = 1;

    void buttonClicked(juce::Button* button) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics&) override {}
    void resized() override;
    void inputAttemptOutsideModal() override;
    void timerCallback(int timerId) override;

protected:
    PresetHost& mHost;
    juce::String mFolderName;

private:
    bool hasPicture() const;
    void deletePreset(int index);
    void toggleFavourite(int index, juce::ImageButton& star);
    void centreRow();
    juce::Image renderedPreviewFor(const juce::File& file) const;
    /** The preset's stored thumbnail, read without waiting for another program that holds the
        file: such a preset's button gets its picture once the holder lets go. */
    juce::Image readThumbnailWithoutWaiting(const juce::File& file);
    static void showThumbnail(PresetImageListButton& button, const juce::Image& picture);

    bool mVertical;
    /** Delete mode, as the icons' fades head (their alpha lags behind while they fade). */
    bool mEditMode = false;
    bool mMoved = false;
    bool mPressed = false;
    bool mFavouritesChanged = false;
    bool mIgnoreMouseUp = false;
    SxScroller* mScroller = nullptr;
    juce::Component* mInside = nullptr;
    juce::Component::SafePointer<WhiteTurquoiseThickBorderComponent> mSelectionFrame;
    juce::ComponentAnimator mAnimator;
    juce::Array<PresetImageListButton*> mButtons;
    LeaseWatch mLeasedThumbnails; ///< presets whose thumbnails wait for their holders
    std::vector<std::unique_ptr<PresetRenderedCacheImage>> mRenderedPreviews;
    juce::Array<juce::Component*> mDeleteIcons, mStars, mBadges;
    juce::StringArray mFavourites;
    juce::Array<juce::File> mPresetFiles, mThumbnailFiles, mLayerPresetFiles, mLayerThumbnailFiles;
    float mCellSize = 100.0f;
    int mLabelHeight = 10;
};

/** The category form: effect presets live in "<appdata>/<app>/EffectPresets/<category>". */
class PresetImageListCategory : public PresetImageList
{
public:
    PresetImageListCategory(PresetHost& host, const juce::String& folderName, bool vertical)
        : PresetImageList(host, folderName, vertical)
    {
    }
    juce::File getEffectPresetFolder(const juce::String& subFolder) const override;
};
