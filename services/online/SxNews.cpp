/*
 * Fetches news items on a worker thread, keeps them as files in a cache folder and shows them as
 * picture rows in a pop-over that opens from the news button. checkForNews shows the cached items
 * first and then starts the thread, which fills the controller's new items, current numbers and
 * list flag. The thread ends by posting an async update, and handleAsyncUpdate joins it before
 * touching that data, so no lock is used. That update drops stale cache files, merges old and new
 * items, writes the new ones and reports the counts to the shell.
 */
#include "services/online/SxNews.h"

#include "services/WebRequest.h"
#include "services/online/OnlineFiles.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxColorComponents.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxScroller.h"

#include <algorithm>

namespace services
{
namespace
{
constexpr int popoverWidth = 375;
// Limits the list alone. The title strip comes on top, so the pop-over's content is at most 450 +
// 23 = 473 high.
constexpr int popoverListLimit = 450;
constexpr int titleHeight = 23;

/** The thin line between two rows. */
class RowSeparator : public juce::Component
{
public:
    RowSeparator() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xffd0d0d0)); }
};

// Reads the digits a name starts with: "42-sale" gives 42, and a name without leading digits gives
// 0. The stale check in handleAsyncUpdate compares list and cache names by this number.
int itemNumber(const juce::String& name)
{
    return name.initialSectionContainingOnly("0123456789").getIntValue();
}
} // namespace

//==================================================================================================
SxNewsObject::SxNewsObject(const juce::String& address) : itemAddress(address)
{
}

SxNewsObject::~SxNewsObject() = default;

// The name has two uses that must agree between runs: it is the cache file's name and the stem of
// the "Viewed" key in News.plist.
juce::String SxNewsObject::getName() const
{
    return addressFileName(itemAddress);
}

// When the request fails the item keeps an empty picture address, so isEligible refuses it, no
// picture is fetched and run drops it.
void SxNewsObject::fetch(const std::atomic<bool>* abort)
{
    SxPropertySet set;
    if (!fetchPropertySet(itemAddress, set, abort))
        return;
    newsNumber = set.getIntValue("newsID");
    pictureAddress = set.getValue("imageURL");
    targetAddress = set.getValue("navigateToURL");
    exclusionText = set.getValue("blacklistString");
    exclusionList.addArray(splitProductList(exclusionText));
    inclusionText = set.getValue("whitelistString");
    inclusionList.addArray(splitProductList(inclusionText));
}

// Exclusion is tested first and wins over inclusion. An empty inclusion list admits every product
// that is not excluded, while a filled one admits only its matches. Both lists are split again
// from their texts on each call, because loadFromPropertySet sets the texts and not the lists. The
// item also needs its own address and a picture address.
bool SxNewsObject::isEligible()
{
    const auto bundleId = callback != nullptr ? callback->getBundleId() : juce::String();
    exclusionList = splitProductList(exclusionText);
    if (bundleIdMatchesAny(bundleId, exclusionList))
        return false;
    inclusionList = splitProductList(inclusionText);
    if (!inclusionList.isEmpty() && !bundleIdMatchesAny(bundleId, inclusionList))
        return false;
    return itemAddress.isNotEmpty() && pictureAddress.isNotEmpty();
}

void SxNewsObject::fetchPicture(const std::atomic<bool>* abort)
{
    if (!isEligible())
        return;
    // The namespace must be spelled out in the call, since the member function of the same name
    // hides the free one.
    if (!picture.isValid() && pictureAddress.isNotEmpty())
        picture = services::fetchPicture(pictureAddress, abort);
}

// Calling this again is harmless, as an existing button is kept. Without a valid picture or
// eligibility the button stays null, and the controller takes that as the sign not to show the
// item.
void SxNewsObject::makePictureButton()
{
    if (pictureButton != nullptr || !picture.isValid() || !isEligible())
        return;
    pictureButton = services::makePictureButton(picture);
    pictureButton->addListener(this);
}

// The callback must be set before this call: the eligibility test below asks it for the bundle ID.
// The test also reads the texts and addresses, so they are filled in before the picture is
// decoded.
void SxNewsObject::loadFromPropertySet(const SxPropertySet& set)
{
    newsNumber = set.getIntValue("newsID");
    exclusionText = set.getValue("blacklistString");
    inclusionText = set.getValue("whitelistString");
    itemAddress = set.getValue("newsURL");
    newsNumber = set.getIntValue("newsID");
    pictureAddress = set.getValue("imageURL");
    targetAddress = set.getValue("navigateToURL");
    if (isEligible() && set.containsKey("image") && newsNumber > 0)
        picture = decodeBase64Picture(set.getValue("image"));
}

// Writes the keys that loadFromPropertySet reads. The item's own address has to be stored because
// cached items are created with an empty one, and the picture goes into the same file so that it
// can be shown without a request.
void SxNewsObject::saveToPropertySet(SxPropertySet& set) const
{
    set.setInt("newsID", newsNumber);
    set.setString("blacklistString", exclusionText);
    set.setString("whitelistString", inclusionText);
    set.setString("newsURL", itemAddress);
    set.setString("imageURL", pictureAddress);
    set.setString("navigateToURL", targetAddress);
    if (picture.isValid())
        set.setString("image", encodeBase64Picture(picture));
}

void SxNewsObject::buttonClicked(juce::Button*)
{
    if (callback != nullptr)
        callback->openWebPage(targetAddress);
    if (controller != nullptr)
        controller->itemClicked();
}

//==================================================================================================
SxSetupNewsObjects::SxSetupNewsObjects(const juce::String& listAddress, SxNewsController& controller)
    : juce::Thread({}), mListAddress(listAddress), mController(controller)
{
}

SxSetupNewsObjects::~SxSetupNewsObjects()
{
    // The flag goes up before the join because a running request watches it through its limits.
    // The wait has no time limit, so the thread can no longer use this object or the controller
    // once the destructor body is done.
    mAbort = true;
    stopThread(-1);
}

// Blank lines go before the address check, so they do not make a list unreadable. An empty text
// passes the check and still returns no lines, which run treats like a failed read.
juce::StringArray SxSetupNewsObjects::readNewsList(const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines(text);
    lines.trim();
    lines.removeEmptyStrings();
    // A list is one address per line: anything else (an error page, say) counts as a list that
    // could not be read, so it does not empty the cache.
    const bool readable =
        std::all_of(lines.begin(), lines.end(),
                    [](const juce::String& line)
                    { return line.startsWithIgnoreCase("http://") || line.startsWithIgnoreCase("https://"); });
    if (!readable)
        return {};
    // The second argument is a count, which JUCE cuts to what is there: with 130 lines, 30 are
    // removed and the first 100 stay.
    if (lines.size() > maxListItems)
        lines.removeRange(maxListItems, lines.size());
    return lines;
}

// Runs on the worker thread. Even when the list could not be read, the update is posted, so that
// the message thread joins the thread and reports the counts for the cached items.
void SxSetupNewsObjects::run()
{
    mNewCount = 0;
    juce::String text;
    WebRequestLimits limits;
    limits.abort = &mAbort;
    const juce::StringArray lines =
        mListAddress.isNotEmpty() && readWebText(mListAddress, text, limits) ? readNewsList(text) : juce::StringArray();
    if (!lines.isEmpty())
    {
        mController.mListRead = true;
        for (const auto& line : lines)
        {
            if (threadShouldExit())
                return;
            const auto name = addressFileName(line);
            // The name becomes a cache file name: one that could leave the folder is dropped.
            if (!isSafeFeedName(name))
                continue;
            const int number = itemNumber(name);
            // The number is noted before the cache test and before any fetch. If it were noted
            // only for new items, handleAsyncUpdate would take the cached ones for stale and
            // delete their files.
            mController.mCurrentNumbers.add(number);
            // A cached name is not fetched again, so changed content under the same name is not
            // picked up while its cache file exists.
            if (mController.isCached(name))
                continue;
            ++mNewCount;
            auto item = std::make_unique<SxNewsObject>(line);
            item->callback = mController.callback;
            item->controller = &mController;
            item->fetch(&mAbort);
            item->fetchPicture(&mAbort);
            const bool duplicate = std::any_of(mController.mNewItems.begin(), mController.mNewItems.end(),
                                               [number](const auto& other) { return other->newsNumber == number; });
            if (item->picture.isValid() && !duplicate)
                mController.mNewItems.push_back(std::move(item));
        }
    }
    // A thread told to stop posts nothing, as its controller is being destroyed.
    if (!threadShouldExit())
        mController.triggerAsyncUpdate();
}

//==================================================================================================
SxNewsPopoverComboBox::SxNewsPopoverComboBox(const juce::String& name, int width, int maxListHeight, bool verticalOnly)
    : SxPopoverComboBox(name, width, maxListHeight, verticalOnly), mWidth(width), mMaxListHeight(maxListHeight),
      mVerticalOnly(verticalOnly)
{
}

// The box was given mContent by reference, so it goes first. The scroller then lets go of mInner
// without deleting it, and the rows' widgets are destroyed last.
SxNewsPopoverComboBox::~SxNewsPopoverComboBox()
{
    closeBox();
    if (mScroller != nullptr)
        mScroller->setViewedComponent(nullptr, false);
    mRows.clear();
}

// Stores only the data. The row's button, label and separator are made by the next showAttachedTo.
void SxNewsPopoverComboBox::addImageItem(const juce::String& caption, const juce::Image& image)
{
    Row row;
    row.caption = caption;
    row.image = image;
    mRows.push_back(std::move(row));
}

void SxNewsPopoverComboBox::showAttachedTo(juce::Component* target)
{
    auto* host = SxAppHost::getInstance();
    if (host == nullptr || target == nullptr)
        return;
    const int count = (int)mRows.size();
    // Three rows of 127 need 381 and fit the limit of 450; four need 508, so the list is cut to
    // 450 and scrolls.
    const int listHeight = std::min(mRowHeight * count, mMaxListHeight);
    if (mContent == nullptr)
    {
        mContent = std::make_unique<ColorComponent>();
        mTitle = std::make_unique<juce::Label>("NewsMessagesLabel", "Messages");
        mTitle->setFont(juce::Font(16.0f, juce::Font::bold));
        mTitle->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
        mTitle->setJustificationType(juce::Justification::centred);
        mTitle->setInterceptsMouseClicks(false, false);
        mContent->addAndMakeVisible(*mTitle);
        mScroller = std::make_unique<SxScroller>("SxPopoverComponentScroller");
        mScroller->setScrollBarsShown(true, false);
        mScroller->setScrollBarThickness(10);
        mInner = std::make_unique<SxComponent>("SxLayoutComponentScrollerInsideComponent");
        // False leaves ownership of mInner with this class, here and wherever the scroller is
        // given a component.
        mScroller->setViewedComponent(mInner.get(), false);
        mContent->addAndMakeVisible(*mScroller);
        auto fill = std::make_unique<ColorComponent>();
        fill->mColour = juce::Colours::white;
        mInnerFill = std::move(fill);
    }
    mContent->setSize(mWidth, listHeight + titleHeight);
    mTitle->setBounds(0, 0, mWidth, 20);
    mScroller->setBounds(0, titleHeight, mWidth, listHeight);

    // This detaches the children without deleting them, as the members own them. The fill is added
    // back first so that the rows lie above it.
    mInner->removeAllChildren();
    mInner->setSize(mWidth, mRowHeight * count);
    mInner->addAndMakeVisible(*mInnerFill);
    mInnerFill->setBounds(mInner->getLocalBounds());
    mInnerFill->setInterceptsMouseClicks(false, false);
    mInnerFill->setOpaque(true);
    for (int i = 0; i < count; ++i)
    {
        auto& row = mRows[(size_t)i];
        const int y = mRowHeight * i;
        // Row widgets are made once and only placed again on later calls, so the listener is not
        // added twice.
        if (row.button == nullptr)
        {
            row.button = makePictureButton(row.image);
            row.button->addListener(this);
            row.label = std::make_unique<juce::Label>("popovercomboBoxLabel" + juce::String(i), row.caption);
            row.label->setFont(juce::Font(14.0f));
            row.label->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
            row.label->setJustificationType(juce::Justification::centred);
            row.label->setInterceptsMouseClicks(false, false);
            row.button->addAndMakeVisible(*row.label);
            row.separator = std::make_unique<RowSeparator>();
        }
        mInner->addAndMakeVisible(*row.button);
        row.button->setBounds(0, y, mInner->getWidth(), mRowHeight);
        row.label->setBounds(row.button->getLocalBounds());
        mInner->addAndMakeVisible(*row.separator);
        row.separator->setBounds(3, y + mRowHeight + 1, mInner->getWidth() - 6, 1);
    }

    // A box from an earlier call is closed before mBox is replaced, so its dismissal is not
    // reported to the news owner.
    closeBox();
    auto* window = host->getMainWindow();
    auto* parent = window != nullptr ? window : &host->getAppComponent();
    // A component's bounds are relative to its parent, so the conversion starts from the target's
    // parent and not from the target itself.
    const auto area = parent->getLocalArea(target->getParentComponent(), target->getBounds());
    mBox = std::make_unique<SxCallOutBox>(*mContent, area, parent, mVerticalOnly);
    mBox->setOwner(this);
    host->showModalChild(*mBox, 0);
}

void SxNewsPopoverComboBox::closeBox()
{
    if (mBox == nullptr)
        return;
    // The owner is cleared first, so that taking the box down here does not come back through
    // controlChanged as a dismissal by the user. A box that was already dismissed is not removed
    // from the modal children again.
    mBox->setOwner(nullptr);
    if (auto* host = SxAppHost::getInstance(); host != nullptr && !mBox->isDismissed())
        host->removeModalChild(mBox.get());
    mBox.reset();
}

// Rows were added in the order of mShownItems, so the row index tells the owner which item was
// chosen. The owner must not destroy this pop-over inside itemChosen, because closeBox still runs
// on it afterwards.
void SxNewsPopoverComboBox::buttonClicked(juce::Button* button)
{
    for (size_t i = 0; i < mRows.size(); ++i)
        if (mRows[i].button.get() == button)
        {
            if (mNewsOwner != nullptr)
                mNewsOwner->itemChosen(this, (int)i);
            closeBox();
            return;
        }
}

void SxNewsPopoverComboBox::controlChanged(juce::Component* control)
{
    if (control == nullptr || control != mBox.get())
        return;
    mBox.reset();
    if (mNewsOwner != nullptr)
        mNewsOwner->popoverDismissed(this);
}

//==================================================================================================
SxNewsController::SxNewsController() = default;

SxNewsController::~SxNewsController()
{
    // The order matters: the thread writes to this object and may still post an update while it
    // ends. Joining it first means that the cancel below catches that update too.
    mNewsThread.reset();
    cancelPendingUpdate();
    mPopover.reset();
}

juce::File SxNewsController::getNewsFolder() const
{
    if (callback == nullptr)
        return {};
    return callback->getRoamingFolder().getChildFile(callback->getAppName()).getChildFile("News");
}

juce::String SxNewsController::getListURL() const
{
    return makerServerAddress("/news_inapp/desktop.newslist");
}

juce::Array<juce::File> SxNewsController::findCachedItems() const
{
    const auto folder = getNewsFolder();
    if (!folder.isDirectory())
        return {};
    return folder.findChildFiles(juce::File::findFiles, true, "*.newsObject");
}

bool SxNewsController::isCached(const juce::String& name) const
{
    return feedFileIn(getNewsFolder(), name, ".newsObject").existsAsFile();
}

// Appends to the shown items without clearing them, so a caller that loads again must clear first.
// Files that cannot be read, and items that get no button, are left out.
void SxNewsController::loadCachedItems()
{
    for (const auto& file : findCachedItems())
    {
        SxPropertySet set;
        if (!readPropertySetFile(file, set))
            continue;
        auto item = std::make_unique<SxNewsObject>(juce::String());
        item->callback = callback;
        item->controller = this;
        item->loadFromPropertySet(set);
        // Cache files name themselves: an address whose name could leave the folder is dropped.
        if (!isSafeFeedName(item->getName()))
            continue;
        item->makePictureButton();
        if (item->pictureButton != nullptr)
            mShownItems.push_back(std::move(item));
    }
}

// The cache is loaded on the first call only. mNewsThread stays set until handleAsyncUpdate has
// run, so a call before then does not start a second thread.
void SxNewsController::checkForNews()
{
    if (mLoadCache)
    {
        loadCachedItems();
        mLoadCache = false;
    }
    const auto address = getListURL();
    if (address.isEmpty() || mNewsThread != nullptr)
        return;
    // These are reset before the thread starts, while nothing else can be writing to them.
    mNewItems.clear();
    mCurrentNumbers.clear();
    mListRead = false;
    mNewsThread = std::make_unique<SxSetupNewsObjects>(address, *this);
    mNewsThread->startThread();
}

void SxNewsController::handleAsyncUpdate()
{
    // Destroying the thread object joins it, and from here on its results can be read. The shown
    // items are then rebuilt from the cache, so those loaded by checkForNews must go or they would
    // appear twice.
    mNewsThread.reset();
    mShownItems.clear();
    // Only a list that was read tells which cached items are stale.
    if (mListRead)
    {
        const auto folder = getNewsFolder();
        // With 42 and 43 in the list, "41.newsObject" is deleted. News.plist does not match the
        // pattern, so the record of viewed items survives.
        if (folder.isDirectory())
            for (const auto& file : folder.findChildFiles(juce::File::findFiles, true, "*.news*"))
                if (!mCurrentNumbers.contains(itemNumber(file.getFileNameWithoutExtension())))
                    file.deleteFile();
    }
    loadCachedItems();
    for (auto& item : mNewItems)
    {
        item->makePictureButton();
        if (item->pictureButton != nullptr)
            mShownItems.push_back(std::move(item));
    }
    mNewItems.clear();
    sortShownItems();

    SxPropertySet viewed;
    readPropertySetFile(getNewsFolder().getChildFile("News.plist"), viewed);
    int unviewed = 0;
    for (auto& item : mShownItems)
    {
        // Items that came from the cache already have a file and are skipped, so only new ones are
        // written.
        cacheItem(*item);
        if (!isViewed(viewed, *item))
            ++unviewed;
    }
    if (callback != nullptr)
        callback->newsCountChanged((int)mShownItems.size(), unviewed);
}

bool SxNewsController::isViewed(const SxPropertySet& viewed, const SxNewsObject& item) const
{
    return viewed.getBoolValue(item.getName() + "Viewed");
}

// Puts the highest number first; items with equal numbers may come in either order. The comparison
// dereferences both pointers, so mShownItems must hold no null entry.
void SxNewsController::sortShownItems()
{
    std::sort(mShownItems.begin(), mShownItems.end(),
              [](const auto& a, const auto& b) { return a->newsNumber > b->newsNumber; });
}

void SxNewsController::cacheItem(SxNewsObject& item)
{
    const auto file = feedFileIn(getNewsFolder(), item.getName(), ".newsObject");
    if (file == juce::File() || file.exists())
        return;
    SxPropertySet set;
    item.saveToPropertySet(set);
    writePropertySetFile(file, set);
}

void SxNewsController::controlChanged(juce::Component* source)
{
    // The application's news button carries the name; tests may give the ID instead.
    if (source == nullptr || (source->getComponentID() != "newsButton" && source->getName() != "newsButton"))
        return;
    sortShownItems();
    // Assigning the new pop-over destroys an earlier one, which closes its box.
    mPopover = std::make_unique<SxNewsPopoverComboBox>("newsPopoverBox", popoverWidth, popoverListLimit, false);
    mPopover->setNewsOwner(this);
    mPopover->setRowHeight(127);
    for (auto& item : mShownItems)
        mPopover->addImageItem({}, item->picture);

    // The file is read before it is written, so marks of items not shown now are kept. Opening the
    // pop-over marks every shown item, whether or not its row was scrolled into view.
    const auto file = getNewsFolder().getChildFile("News.plist");
    SxPropertySet viewed;
    readPropertySetFile(file, viewed);
    for (auto& item : mShownItems)
        viewed.setBool(item->getName() + "Viewed", true);
    writePropertySetFile(file, viewed);

    mPopover->showAttachedTo(source);
}

void SxNewsController::itemChosen(SxPopoverComboBox*, int index)
{
    if (index >= 0 && index < (int)mShownItems.size() && callback != nullptr)
        callback->openWebPage(mShownItems[(size_t)index]->targetAddress);
    // Zero unviewed is right here because controlChanged marked the shown items when the pop-over
    // opened.
    if (callback != nullptr)
        callback->newsCountChanged((int)mShownItems.size(), 0);
}

void SxNewsController::popoverDismissed(SxPopoverComboBox*)
{
    if (callback != nullptr)
        callback->newsCountChanged((int)mShownItems.size(), 0);
}

void SxNewsController::itemClicked()
{
    buttonClicked(nullptr);
}

void SxNewsController::buttonClicked(juce::Button*)
{
}
} // namespace services
