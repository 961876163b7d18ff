#pragma once
// The kit's picture chooser: a small button showing the current entry's picture that opens a
// scrolling grid of thumbnails (a panel sliding in from the window's right edge, a full-window
// panel, a call-out box, or the grid drawn inside the list itself). Entries come from a content
// bundle, a blob-store table or encoded pictures in memory. The owner hears of a choice through
// the framework's asynchronous update, never from inside the click. Message thread only.
#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxMenuButtons.h"
#include "widgets/SxPanelComponent.h"
#include "widgets/SxScroller.h"

class GenericImageList;

/** Entries from memory for a chooser: encoded pictures with their byte sizes and names (none of
    them owned; they must outlive the chooser). Null names leave the entries unnamed. */
struct SxImageListEntries
{
    int count = 0;
    const void* const* data = nullptr;
    const char* const* names = nullptr;
    const int* sizes = nullptr;
};

/** Pieces shared by the slide-out panels of the choosers and of the slide-out layout component. */
namespace slidePanelParts
{
/** The "shouldCloseImageList" setting (default true). */
bool shouldCloseAfterChoice();
/** Stores the setting and writes the settings file at once. */
void storeShouldCloseAfterChoice(bool shouldClose);
/** The auto-close checkbox "shouldCloseImageListCheckbox", ticked from the setting, reporting to
    `owner`. Not yet added anywhere. */
std::unique_ptr<SxCheckbox> makeAutoCloseCheckbox(SxControlChangedCallback* owner);
/** A caption ("cancelImageListLabel", 190 x 23, height 12, light, not clickable), added to and
    centred on a dialog button; "Close" on the cancel buttons. */
std::unique_ptr<juce::Label> addButtonCaption(juce::Button& button, const juce::String& caption);
/** The "Close" caption on the cancel button. */
std::unique_ptr<juce::Label> addCloseCaption(juce::Button& cancelButton);
/** A dark frame band of three interface pictures. */
std::unique_ptr<HorizontalTileComponent> makeTile(const char* left, const char* centre, const char* right);
/** One of the well's inset pictures, stretched. */
std::unique_ptr<juce::ImageComponent> makeInset(const char* name, const char* art, bool opaque);
/** The panel's title ("presetEffectTitleLabel"): height 14, centred, light. */
std::unique_ptr<juce::Label> makeTitleLabel(const juce::String& title);
} // namespace slidePanelParts

/** The slide-out panel while it is modal: a click released outside it dismisses the list. */
class ImageListModalContainer : public SxComponent
{
public:
    explicit ImageListModalContainer(const juce::String& name) : SxComponent(name) {}
    /** The list that built it; set right after construction. Not owned. */
    void setOwner(GenericImageList* owner) noexcept { mOwner = owner; }
    void inputAttemptOutsideModal() override;

private:
    GenericImageList* mOwner = nullptr;
};

/** A plain container that deletes the children it still holds when it goes. */
class SxDeleteChildrenComponent : public SxComponent
{
public:
    explicit SxDeleteChildrenComponent(const juce::String& name) : SxComponent(name) {}
};

class GenericImageList : public SxComponent,
                         public juce::Button::Listener,
                         public juce::MultiTimer,
                         public juce::ChangeListener,
                         public juce::AsyncUpdater,
                         public SxControlChangedCallback,
                         public juce::KeyListener
{
public:
    enum TimerIds
    {
        openedTimer = 100,
        closedTimer = 101,
        reportTimer = 102,
        leaveModalTimer = 103
    };

    /** Width of the slide-out panel and of its overhang past the window's right edge. */
    static constexpr int panelWidth = 256;
    static constexpr int panelOverhang = 50;
    static constexpr int panelTop = 33;

    GenericImageList(bool fullScreen, bool useCallOut, const juce::String& callOutBounds, bool cancelNotifies);
    ~GenericImageList() override;

    // Configuration, set by the owner after construction.
    bool mShowSelectionFrame = true;
    bool mShowNumbers = true;
    bool mInsetThumbnails = false;
    bool mBuildsPanel = false;
    bool mFullScreen;
    bool mUseCallOut;
    bool mCancelNotifies;
    bool mShowShadows = true;
    bool mBuildOnOpen = false;
    juce::String mCallOutBounds;
    juce::String mTitle = "null";
    int mCellSize = 100;
    int mColumns = 0;
    int mRows = 0;

    /** The owner told of choices; not owned, may be null. */
    void setCallback(GenericImageListCallback* callback) { mCallback = callback; }
    GenericImageListCallback* getCallback() const { return mCallback; }
    /** Told about the cancel button when mCancelNotifies; not owned, may be null. */
    void setCancelCallback(SxControlChangedCallback* callback) { mCancelCallback = callback; }

    /** Entries from memory: `count` encoded pictures (not owned; they must outlive the list) with
        their byte sizes, and optional names. Clears the bundle and store names. */
    void setMemorySource(int count, const void* const* data, const int* sizes, const juce::StringArray& names);
    /** The same from an entries record (its names are copied). */
    void setMemorySource(const SxImageListEntries& entries);

    const juce::StringArray& getEntryNames() const { return mEntryNames; }
    int getEntryCount() const { return mEntryCount; }
    int getSelectedIndex() const { return mSelectedIndex; }
    bool isSingleRow() const { return mSingleRow; }
    /** Space between thumbnails of the last build. */
    int getGap() const { return mGap; }
    juce::Point<int> getSavedViewPosition() const { return mSavedViewPosition; }

    virtual bool isOpen() const { return mIsOpen; }
    /** Acts as a click on the main button (opens or closes). */
    virtual void pressMainButton();
    /** Builds the main button and (unless built at each opening) the panel with its grid. */
    virtual void rebuild();
    /** Reads the names from the source again and rebuilds. */
    virtual void reloadEntries();
    virtual void discardPanel() { destroyPanel(); }
    /** A content bundle (`storeName` empty) or a table of the blob store `storeName`. Reads the
        entry names; rebuilds nothing. */
    virtual void setSource(const juce::String& sourceName, const juce::String& storeName);
    virtual void setColumns(int columns);
    /** Selects the entry of that name: for a bundle the file name of a path without its
        extension, ignoring case; for the blob store the whole key, ignoring case. Tells nobody. */
    virtual void selectByName(const juce::String& name);
    /** Selects entry `index`; tells nobody. */
    virtual void selectIndex(int index);
    virtual void dismiss() { closePanel(); }
    virtual void closePanel();
    virtual void buildPanel(bool withoutEntries);
    virtual void destroyPanel();

    /** Sets the list up as the 50 x 50 chooser of a control-panel row: 3 columns of 65-pixel cells
        in a panel of its own titled `title`, then builds it. Entries must be set first. */
    void setUpAsRowChooser(const juce::String& title);

    /** Every "*.JPG" file under that folder beside the executable, searched recursively. */
    static juce::Array<juce::File> findJpegFiles(const juce::String& folderName);

    // The parts, for owners (tool-tips) and tests. Null when not built.
    juce::ImageButton* getMainButton() const { return mMainButton.get(); }
    SxScroller* getScroller() const { return mScroller.get(); }
    const juce::Array<juce::ImageButton*>& getThumbnailButtons() const { return mThumbnailButtons; }
    juce::Component* getPanel() const { return mPanel.get(); }
    SxPanelComponent* getCallOutPanel() const { return mCallOutPanel.get(); }
    SxCallOutBox* getCallOutBox() const { return mCallOutBox.get(); }
    juce::ImageButton* getCancelButton() const { return mCancelButton.get(); }
    juce::ImageComponent* getSelectionFrame() const { return mSelectionFrame; }
    SxCheckbox* getAutoCloseCheckbox() const { return mAutoCloseCheckbox.get(); }
    EaseComponentAnimator& getAnimator() { return mAnimator; }

    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDrag(const juce::MouseEvent&) override {}
    void mouseUp(const juce::MouseEvent&) override {}
    void paint(juce::Graphics&) override {}

    void buttonClicked(juce::Button* button) override;
    void timerCallback(int timerId) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    using juce::Component::keyPressed;
    void controlChanged(juce::Component* control) override;

protected:
    /** The picture of entry `index` for a thumbnail, for the main button, or for a selection
        (the memory source then decodes without the cache). Invalid for an index out of range. */
    juce::Image entryPicture(int index, bool forThumbnail, bool forSelection) const;
    void showOnMainButton(const juce::Image& picture);
    void open();
    juce::Component* frameOwner() const;
    void moveSelectionFrameTo(int index);
    void saveViewPositionFor(int index);
    bool shouldCloseAfterChoice() const;

    juce::StringArray mEntryNames;
    int mEntryCount = 0;
    juce::String mSourceName;
    juce::String mStoreName;
    int mSelectedIndex = 0;
    bool mIsOpen = false;
    bool mSingleRow = false;
    int mGap = 0;
    juce::Point<int> mSavedViewPosition;

    // The parts, for the variants that build or handle them their own way.
    GenericImageListCallback* mCallback = nullptr;
    SxControlChangedCallback* mCancelCallback = nullptr;
    const void* const* mEntryData = nullptr;
    const int* mEntrySizes = nullptr;

    EaseComponentAnimator mAnimator;
    // Owned parts of the list itself (the main button and what lies under it).
    std::vector<std::unique_ptr<juce::Component>> mButtonParts;
    std::unique_ptr<juce::ImageButton> mMainButton;
    // The panel and everything in it; the grid's pieces belong to mGrid.
    std::unique_ptr<juce::Component> mPanel;
    std::unique_ptr<SxPanelComponent> mCallOutPanel;
    std::vector<std::unique_ptr<juce::Component>> mFrameParts;
    std::unique_ptr<SxScroller> mScroller;
    std::unique_ptr<juce::Component> mGrid;
    std::vector<std::unique_ptr<juce::Component>> mGridParts;
    juce::Array<juce::ImageButton*> mThumbnailButtons;
    juce::ImageComponent* mSelectionFrame = nullptr; // one of mGridParts
    std::unique_ptr<juce::ImageButton> mCancelButton;
    std::unique_ptr<juce::Label> mCancelLabel;
    std::unique_ptr<SxCheckbox> mAutoCloseCheckbox;
    std::unique_ptr<SxCallOutBox> mCallOutBox;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(GenericImageList)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GenericImageList)
};
