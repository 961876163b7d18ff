#pragma once
// News: a list file on the maker's server names item files; each item names a picture, a web page
// and the products it is limited to or withheld from. Once per start a worker thread reads the
// list and fetches the items not in the cache folder; the message thread then shows every item
// behind the news button, whose badge counts the items not yet seen in the "Messages" pop-over.
//
// The thread only fetches and decodes; buttons and files of the shown items are made on the
// message thread. A list that cannot be read keeps the cache as it is. Every failure is silent.
#include "foundation/SxPropertySet.h"
#include "services/online/OnlineShell.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxPopoverComboBox.h"

#include <atomic>
#include <memory>
#include <vector>

namespace services
{
class SxNewsController;

/** One item. Written by the news thread until it has ended, read on the message thread after. */
class SxNewsObject : public juce::Button::Listener
{
public:
    explicit SxNewsObject(const juce::String& itemAddress);
    ~SxNewsObject() override;

    SxOnlineShell* callback = nullptr;
    SxNewsController* controller = nullptr;
    juce::String itemAddress;
    int newsNumber = 0;
    juce::Image picture;
    juce::String pictureAddress;
    juce::String targetAddress;
    juce::StringArray exclusionList;
    juce::StringArray inclusionList;
    /** Made on the message thread when the item is ready to be shown. */
    std::unique_ptr<SxImageButton> pictureButton;
    juce::String exclusionText;
    juce::String inclusionText;

    /** GET the item file and read its keys. Worker thread. */
    void fetch(const std::atomic<bool>* abort = nullptr);
    /** Fetches and decodes the picture of an eligible item. Worker thread. */
    void fetchPicture(const std::atomic<bool>* abort = nullptr);
    /** Makes the picture button of an eligible item with a picture. Message thread. */
    void makePictureButton();
    bool isEligible();
    void loadFromPropertySet(const SxPropertySet& set);
    void saveToPropertySet(SxPropertySet& set) const;
    /** The cache name: the item address's file name without extension. */
    juce::String getName() const;

    void buttonClicked(juce::Button* button) override;
};

/** The news thread. It fills only the controller's new items and current numbers. */
class SxSetupNewsObjects : public juce::Thread
{
public:
    SxSetupNewsObjects(const juce::String& listAddress, SxNewsController& controller);
    /** Aborts a running request and joins the thread. */
    ~SxSetupNewsObjects() override;
    void run() override;

    /** The most items a list is read for. */
    static constexpr int maxListItems = 100;
    /** The item addresses of a list's text, at most maxListItems; none when a line is not an http
        or https address. */
    static juce::StringArray readNewsList(const juce::String& text);

private:
    juce::String mListAddress;
    SxNewsController& mController;
    std::atomic<bool> mAbort{false};
    int mNewCount = 0;
};

/** The "Messages" pop-over: a title above a scrolling list of item pictures. */
class SxNewsPopoverComboBox : public SxPopoverComboBox
{
public:
    SxNewsPopoverComboBox(const juce::String& name, int width, int maxListHeight, bool verticalOnly);
    ~SxNewsPopoverComboBox() override;

    void setNewsOwner(SxPopoverComboBoxCallback* owner) { mNewsOwner = owner; }
    void setRowHeight(int height) override { mRowHeight = height; }
    void addImageItem(const juce::String& caption, const juce::Image& image);
    /** Builds the pop-over on its first call, fills it on every call and opens it pointing at
        `target`. */
    void showAttachedTo(juce::Component* target);

    int getNumNewsItems() const { return (int)mRows.size(); }
    SxImageButton& getRowButton(int index) { return *mRows[(size_t)index].button; }
    SxCallOutBox* getBox() const { return mBox.get(); }
    juce::Component* getContentComponent() const { return mContent.get(); }

    void buttonClicked(juce::Button* button) override;
    void controlChanged(juce::Component* control) override;

private:
    struct Row
    {
        juce::String caption;
        juce::Image image;
        std::unique_ptr<SxImageButton> button;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::Component> separator;
    };
    void closeBox();

    int mWidth, mMaxListHeight;
    bool mVerticalOnly;
    int mRowHeight = 127;
    SxPopoverComboBoxCallback* mNewsOwner = nullptr;
    std::vector<Row> mRows;
    std::unique_ptr<juce::Component> mContent;
    std::unique_ptr<juce::Label> mTitle;
    std::unique_ptr<SxScroller> mScroller;
    std::unique_ptr<juce::Component> mInner;
    std::unique_ptr<juce::Component> mInnerFill;
    std::unique_ptr<SxCallOutBox> mBox;
};

class SxNewsController : public juce::Component,
                         public juce::Button::Listener,
                         public juce::AsyncUpdater,
                         public SxControlChangedCallback,
                         public SxPopoverComboBoxCallback
{
public:
    SxNewsController();
    /** Stops and joins the news thread and closes an open pop-over. */
    ~SxNewsController() override;

    SxOnlineShell* callback = nullptr;

    virtual juce::Array<juce::File> findCachedItems() const;
    virtual void loadCachedItems();
    virtual bool getHookFlag() const { return true; }
    /** The entry point, once per start (message thread). */
    virtual void checkForNews();
    virtual void doNothing() {}
    virtual void itemClicked();
    virtual bool isCached(const juce::String& name) const;
    virtual void cacheItem(SxNewsObject& item);
    virtual juce::String getListURL() const;

    /** "<roaming>/<app name>/News". */
    juce::File getNewsFolder() const;

    void buttonClicked(juce::Button* button) override;
    void handleAsyncUpdate() override;
    /** A click on the news button ("newsButton") opens the pop-over. */
    void controlChanged(juce::Component* source) override;
    void itemChosen(SxPopoverComboBox* comboBox, int index) override;
    void popoverDismissed(SxPopoverComboBox* comboBox) override;

    const std::vector<std::unique_ptr<SxNewsObject>>& getShownItems() const { return mShownItems; }
    SxNewsPopoverComboBox* getPopover() const { return mPopover.get(); }
    bool isNewsThreadRunning() const { return mNewsThread != nullptr; }

private:
    friend class SxSetupNewsObjects;
    void sortShownItems();
    bool isViewed(const SxPropertySet& viewed, const SxNewsObject& item) const;

    std::unique_ptr<SxSetupNewsObjects> mNewsThread;
    bool mLoadCache = true;
    std::vector<std::unique_ptr<SxNewsObject>> mShownItems;
    // Filled by the news thread only; read after it has been joined.
    std::vector<std::unique_ptr<SxNewsObject>> mNewItems;
    juce::Array<int> mCurrentNumbers;
    bool mListRead = false;
    std::unique_ptr<SxNewsPopoverComboBox> mPopover;
};
} // namespace services
