/*
 * Lets the user pick one picture from a set held in memory, in the content bundle or in a store,
 * shown as thumbnails in a scroller. The grid sits inline, or behind a main button that opens a
 * slide-out panel or a call-out box. A source is set first; rebuild() then runs buildPanel(),
 * which sizes the grid from the scroller and reapplies the stored selection. Clicks arrive in
 * buttonClicked(), which tells buttons apart by name, and a choice reaches the callback later
 * through an async update. open() and closePanel() start an animation and one-shot timers, and
 * timerCallback() finishes the move.
 */
#include "widgets/GenericImageList.h"

#include "foundation/FileProblems.h"
#include "foundation/SettingsSetByUser.h"
#include "foundation/SxBlobStore.h"
#include "foundation/SxContentBundle.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxBorderComponents.h"
#include "widgets/SxColorComponents.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxKitColours.h"

namespace
{
using SxKitColours::captionWhite;
using SxKitColours::none;
// Used for both reading and writing the choice; under another key, values already stored would no
// longer be found and the default of true would apply.
const juce::String closeSettingKey("shouldCloseImageList");

// Looks the picture up by a hash of `key` and runs `load` only on a miss. A failed load is
// returned as an invalid image and not cached, so the next call tries again.
juce::Image cachedPicture(const juce::String& key, const std::function<juce::Image()>& load)
{
    // The XOR with a fixed constant keeps these entries apart from ones cached under the plain
    // hash of the same text.
    const auto hash = key.hashCode64() ^ (juce::int64)0x496d4c6973740000LL;
    auto image = juce::ImageCache::getFromHashCode(hash);
    if (image.isValid())
        return image;
    image = load();
    if (image.isValid())
        juce::ImageCache::addImageToCache(image, hash);
    return image;
}

// Null while there is no application host, so callers must test the result before using it.
juce::PropertiesFile* settings()
{
    if (auto* host = SxAppHost::getInstance())
        return host->getAppProperties().getUserSettings();
    return nullptr;
}
} // namespace

namespace slidePanelParts
{
// True unless the settings hold something else: a missing host and a key never written both count
// as "close".
bool shouldCloseAfterChoice()
{
    if (auto* file = settings())
        return file->getBoolValue(closeSettingKey, true);
    return true;
}

// Without a settings file the choice is dropped silently, and shouldCloseAfterChoice() goes on
// answering true.
void storeShouldCloseAfterChoice(bool shouldClose)
{
    if (auto* file = settings())
    {
        // The value goes in before the save, so that the save can include it.
        file->setValue(closeSettingKey, shouldClose);
        markSetByUser(*file, closeSettingKey);
        saveSettingsIfNeeded(file);
    }
}

// `owner` is told when the box changes; GenericImageList::controlChanged() then stores the new
// state. The initial state is read from the settings here, and open() reads it again because
// another list may have changed it meanwhile.
std::unique_ptr<SxCheckbox> makeAutoCloseCheckbox(SxControlChangedCallback* owner)
{
    auto checkbox = std::make_unique<SxCheckbox>("shouldCloseImageListCheckbox", "Check to Auto-Close", owner);
    checkbox->getCaptionLabel().setColour(juce::Label::textColourId, juce::Colour(154, 155, 157));
    checkbox->getBoxButton().setTooltip(
        "Checking this box turns auto-close off and keeps the content panel open. When you are done choosing "
        "content, use the 'Close' button or click outside the panel.");
    checkbox->setChecked(shouldCloseAfterChoice());
    return checkbox;
}

// The label becomes a child of the button, but the caller owns it through the returned pointer.
// Give the button its size first: the label is centred once on the current bounds and does not
// follow later changes. On a 92 x 31 button the centre is 46, 15, so the 190 x 23 label lands at
// -49, 4 and its centred text still shows in the middle.
std::unique_ptr<juce::Label> addButtonCaption(juce::Button& button, const juce::String& caption)
{
    auto label = std::make_unique<juce::Label>("cancelImageListLabel", caption);
    label->setFont(juce::Font(12.0f, juce::Font::plain));
    label->setColour(juce::Label::textColourId, captionWhite);
    label->setSize(190, 23);
    label->setJustificationType(juce::Justification::centred);
    // Without this the label would swallow the clicks meant for the button under it.
    label->setInterceptsMouseClicks(false, false);
    button.addAndMakeVisible(label.get());
    label->setCentrePosition(button.getLocalBounds().getCentre());
    return label;
}

std::unique_ptr<juce::Label> addCloseCaption(juce::Button& cancelButton)
{
    return addButtonCaption(cancelButton, "Close");
}

std::unique_ptr<HorizontalTileComponent> makeTile(const char* left, const char* centre, const char* right)
{
    return std::make_unique<HorizontalTileComponent>(getInterfaceArt(left), getInterfaceArt(centre),
                                                     getInterfaceArt(right));
}

// Pass `opaque` as true only for art that fills its whole area, since JUCE then skips painting
// whatever lies behind the component.
std::unique_ptr<juce::ImageComponent> makeInset(const char* name, const char* art, bool opaque)
{
    auto image = std::make_unique<juce::ImageComponent>(name);
    image->setImage(getInterfaceArt(art), juce::RectanglePlacement::stretchToFit);
    image->setOpaque(opaque);
    return image;
}

std::unique_ptr<juce::Label> makeTitleLabel(const juce::String& title)
{
    auto label = std::make_unique<juce::Label>("presetEffectTitleLabel", title);
    label->setColour(juce::Label::textColourId, captionWhite);
    label->setFont(juce::Font(14.0f, juce::Font::plain));
    label->setJustificationType(juce::Justification::centred);
    return label;
}
} // namespace slidePanelParts

// Passes an attempt to use something outside the modal panel on to the list that set itself as
// owner in buildPanel(); with no owner it is ignored.
void ImageListModalContainer::inputAttemptOutsideModal()
{
    if (mOwner != nullptr)
        mOwner->dismiss();
}

//==============================================================================
GenericImageList::GenericImageList(bool fullScreen, bool useCallOut, const juce::String& callOutBounds,
                                   bool cancelNotifies)
    : SxComponent("ImageListMainComponent"), mFullScreen(fullScreen), mUseCallOut(useCallOut),
      mCancelNotifies(cancelNotifies), mCallOutBounds(callOutBounds)
{
    // With no bounds given, the call-out panel takes the full size of its parent, which is the
    // application component when open() resolves the expression.
    if (useCallOut && callOutBounds.isEmpty())
        mCallOutBounds = "0, 0, left + parent.width, top + parent.height";
}

// The order matters. Pending updates and timers stop first so that none can call into a
// half-destroyed list, then the animator lets go of the panel, then the modal components leave the
// host while they still exist. Only after that are the components deleted.
GenericImageList::~GenericImageList()
{
    cancelPendingUpdate();
    for (int id : {openedTimer, closedTimer, reportTimer, leaveModalTimer})
        stopTimer(id);
    mAnimator.cancelAllAnimations(false);
    if (mCallOutBox != nullptr && mCallOutBox->isCurrentlyModal(false))
        if (auto* host = SxAppHost::getInstance())
            host->removeModalChild(mCallOutBox.get());
    if (mPanel != nullptr && mPanel->isCurrentlyModal(false))
        if (auto* host = SxAppHost::getInstance())
            host->removeModalChild(mPanel.get());
    // The box was built around mCallOutPanel by reference, so it goes before destroyPanel()
    // deletes that panel.
    mCallOutBox.reset();
    const bool buildsPanel = mBuildsPanel;
    // destroyPanel() releases mPanel and mCallOutPanel only while this flag is set.
    mBuildsPanel = true; // take every part down, inline ones too
    destroyPanel();
    mBuildsPanel = buildsPanel;
    mMainButton.reset();
    mButtonParts.clear();
}

// Keeps the `data` and `sizes` pointers without copying what they point to, so the caller's arrays
// and picture bytes must outlive their use here. Clearing mSourceName is what marks the source as
// memory for entryPicture(). A negative count becomes 0. Nothing is redrawn until the panel is
// built again.
void GenericImageList::setMemorySource(int count, const void* const* data, const int* sizes,
                                       const juce::StringArray& names)
{
    mSourceName.clear();
    mStoreName.clear();
    mEntryCount = juce::jmax(0, count);
    mEntryData = data;
    mEntrySizes = sizes;
    mEntryNames = names;
}

void GenericImageList::setMemorySource(const SxImageListEntries& entries)
{
    // A null name becomes an empty string rather than being skipped, so names and entries keep the
    // same indexes.
    juce::StringArray names;
    for (int i = 0; entries.names != nullptr && i < entries.count; ++i)
        names.add(entries.names[i] != nullptr ? juce::String(entries.names[i]) : juce::String());
    setMemorySource(entries.count, entries.data, entries.sizes, names);
}

// Set the source before calling this, because rebuild() reads the entries at once. If a panel is
// already built, rebuild() does not lay it out again. The cell size given here lasts only until
// buildPanel() works it out from the scroller's width.
void GenericImageList::setUpAsRowChooser(const juce::String& title)
{
    mColumns = 3;
    mCellSize = 65;
    mBuildsPanel = true;
    mTitle = title;
    setSize(50, 50);
    rebuild();
}

// Reads the entry names afresh, from the bundle when `storeName` is empty and otherwise from the
// store. The grid does not change until it is rebuilt; reloadEntries() does both.
void GenericImageList::setSource(const juce::String& sourceName, const juce::String& storeName)
{
    mSourceName = sourceName;
    mStoreName = storeName;
    mEntryNames.clear();
    if (storeName.isEmpty())
    {
        getBundleEntryNames(mEntryNames, sourceName, false);
        // The smaller of the two counts wins, so that every index below mEntryCount has a name: 12
        // entries with 10 names give 10.
        mEntryCount = juce::jmin(getBundleEntryCount(sourceName), mEntryNames.size());
    }
    else
    {
        mEntryNames = listStoreKeys(sourceName, storeName);
        mEntryCount = mEntryNames.size();
    }
}

// Returns an invalid image for an index out of range, an entry without bytes or a failed load, so
// callers need no checks of their own. Memory entries are decoded from the caller's arrays; named
// ones are loaded from the bundle or store through cachedPicture().
juce::Image GenericImageList::entryPicture(int index, bool forThumbnail, bool forSelection) const
{
    if (!juce::isPositiveAndBelow(index, mEntryCount))
        return {};
    if (mSourceName.isEmpty())
    {
        // Memory source: both arrays must be there and the entry must have bytes.
        if (mEntryData == nullptr || mEntrySizes == nullptr || mEntryData[index] == nullptr || mEntrySizes[index] <= 0)
            return {};
        // Decodes the bytes anew instead of going through the cache.
        if (forSelection)
            return juce::ImageFileFormat::loadFrom(mEntryData[index], (size_t)mEntrySizes[index]);
        // ImageCache identifies such a picture by the address of its bytes, so the bytes at one
        // address should not be replaced while the picture may still be cached.
        return juce::ImageCache::getFromMemory(mEntryData[index], mEntrySizes[index]);
    }
    if (!juce::isPositiveAndBelow(index, mEntryNames.size()))
        return {};
    const auto& name = mEntryNames[index];
    const auto key = forThumbnail ? mSourceName + name : name;
    const auto source = mSourceName, store = mStoreName;
    return cachedPicture(
        key, [&] { return store.isEmpty() ? loadBundleImage(source, name) : loadImageFromStore(name, source, store); });
}

// Does nothing for an inline list, which has no main button. The same picture serves all three
// states and differs only in opacity: 0.8 at rest, 0.9 under the mouse and 1.0 when pressed. It is
// stretched to the button without keeping its proportions.
void GenericImageList::showOnMainButton(const juce::Image& picture)
{
    if (mMainButton == nullptr)
        return;
    mMainButton->setImages(false, true, false, picture, 0.8f, none, picture, 0.9f, none, picture, 1.0f, none);
}

// Picks the component that carries the cancel button and the auto-close box: the slide-out panel,
// or the list itself for the framed inline look. A call-out and the plain inline grid have none,
// hence null.
juce::Component* GenericImageList::frameOwner() const
{
    if (mBuildsPanel)
        return mUseCallOut ? nullptr : mPanel.get();
    return mCancelNotifies ? const_cast<GenericImageList*>(this) : nullptr;
}

// With mBuildOnOpen the panel is built without thumbnails and torn down again at once. What
// remains is the main button, showing the selected picture; open() builds the full panel later.
void GenericImageList::rebuild()
{
    buildPanel(mBuildOnOpen);
    if (mBuildOnOpen)
        destroyPanel();
}

void GenericImageList::reloadEntries()
{
    // The old panel must go first, because buildPanel() builds nothing while a scroller exists.
    // mSelectedIndex survives and is applied to the new entries.
    destroyPanel();
    if (mSourceName.isNotEmpty())
        setSource(mSourceName, mStoreName);
    rebuild();
}

// Tears the panel down and builds it again, since column count, cell size and gap are worked out
// only during a build.
void GenericImageList::setColumns(int columns)
{
    mColumns = columns;
    destroyPanel();
    rebuild();
}

// Builds the frame, the scroller, the grid and the buttons, but only when no scroller or
// thumbnails exist; call destroyPanel() first to force a new layout. The order is fixed by the
// sizes: the frame gives the scroller its width, the width gives cell size and gap, and the placed
// thumbnails give the content height. Whether or not it builds, it takes a slide-out panel out of
// its parent and reapplies the selection. `withoutEntries` leaves the thumbnails out.
void GenericImageList::buildPanel(bool withoutEntries)
{
    if (mScroller == nullptr && mThumbnailButtons.isEmpty())
    {
        // Clicks on bare areas of the list pass through it, while its children still receive
        // theirs.
        setInterceptsMouseClicks(false, true);
        mScroller = std::make_unique<SxScroller>("ImageListScroller");
        mScroller->setComponentID("scrollerComponent");
        mScroller->addMouseListener(this, true);
        mScroller->setInterceptsMouseClicks(true, true);

        auto* host = SxAppHost::getInstance();
        // Extra width on the right of a slide-out panel that stays beyond the application's edge
        // when the panel is open. Contents subtract it to stay in view, while the bars run on
        // across it.
        const int extra = mFullScreen ? 0 : panelOverhang;
        // The part joins its parent before its bounds are set, because the expressions refer to
        // the parent's size. mFrameParts owns it. Later parts lie on top of earlier ones, so the
        // order of the calls is the drawing order.
        auto addFramePart =
            [this](juce::Component& owner, std::unique_ptr<juce::Component> part, const juce::String& expression)
        {
            owner.addAndMakeVisible(part.get());
            sx::setBounds(*part, expression);
            mFrameParts.push_back(std::move(part));
        };
        auto titleLabel = [this] { return slidePanelParts::makeTitleLabel(mTitle); };

        if (mBuildsPanel)
        {
            const auto initial =
                mEntrySizes == nullptr ? getInterfaceArt("drag-image-here_smaller") : entryPicture(0, false, false);
            // destroyPanel() leaves the main button and its decorations alone, so they are made
            // once and then reused by every later build.
            if (mMainButton == nullptr)
            {
                auto shadow = std::make_unique<juce::ImageComponent>();
                shadow->setImage(getInterfaceArt("shadow-image-list"), juce::RectanglePlacement::stretchToFit);
                shadow->setInterceptsMouseClicks(false, false);
                addAndMakeVisible(shadow.get());
                sx::setBounds(*shadow, "2, 2, left + parent.width - 2, top + parent.height - 2");
                mButtonParts.push_back(std::move(shadow));

                auto border = std::make_unique<WhiteTurquoiseBorderComponent>("TempImageComp");
                border->setInterceptsMouseClicks(false, false);
                addAndMakeVisible(border.get());
                sx::setBounds(*border, "0, 0, left + parent.width, top + parent.height");
                mButtonParts.push_back(std::move(border));

                mMainButton = std::make_unique<juce::ImageButton>("ImageButtonClosed");
                showOnMainButton(initial);
                addAndMakeVisible(mMainButton.get());
                // Sits inside the border: in a 50 x 50 list the button spans 2 to 48 both ways and
                // leaves a rim of 2 pixels around it.
                sx::setBounds(*mMainButton, "2, 2, left + parent.width - 4, top + parent.height - 4");
                mMainButton->addListener(this);
            }
            mFrameParts.clear();

            if (mUseCallOut)
            {
                // In this mode there is no frame owner, so the cancel button and the auto-close
                // box are created but not shown.
                mCancelNotifies = false;
                mCallOutPanel = std::make_unique<SxPanelComponent>(false, false);
                mCallOutPanel->setTitle(mTitle);
                // Must come before the scroller's bounds: a 300 x 400 panel gives a scroller 300
                // wide and 359 high, and the grid is measured from that width.
                mCallOutPanel->setSize(300, 400);
                mCallOutPanel->buildPanel();
                mPanel.reset();
                mCallOutPanel->addAndMakeVisible(mScroller.get());
                sx::setBounds(*mScroller, "0, 27, left + parent.width, top + parent.height - 41");
            }
            else
            {
                // Only the narrower panel needs the container that reports clicks outside it; a
                // full-screen one covers the application.
                std::unique_ptr<juce::Component> panel;
                if (mFullScreen)
                    panel = std::make_unique<SxDeleteChildrenComponent>("slideComponent");
                else
                {
                    auto container = std::make_unique<ImageListModalContainer>("slideComponent");
                    container->setOwner(this);
                    panel = std::move(container);
                }
                mPanel = std::move(panel);
                // A temporary parent, needed so that the expressions yield real sizes while the
                // grid is laid out. The end of this method takes the panel out again.
                juce::Component* home = nullptr;
                if (host != nullptr)
                    home = mFullScreen ? &host->getAppComponent() : host->getEffectControlComponent();
                if (home != nullptr)
                    home->addAndMakeVisible(mPanel.get());
                mPanel->toFront(false);
                // Starts just past the parent's right edge, so the panel is out of sight while it
                // is being built.
                sx::setBounds(*mPanel, juce::String::formatted(
                                           "parent.width + 1, 0, left + parent.width + %d, top+parent.height", extra));

                auto bar = [](juce::uint8 grey)
                {
                    auto colour = std::make_unique<SxColorComponent>();
                    colour->setComponentID("titleBar");
                    colour->setColour(SxColorComponent::packOpaque(grey, grey, grey));
                    colour->setOpaque(true);
                    return colour;
                };
                // The body starts at 29 while the title bar, added later and so drawn above it,
                // ends at 30. The shared row leaves no gap between them.
                addFramePart(*mPanel, bar(34),
                             juce::String::formatted("0, 29, left+parent.width + %d, top+parent.height", extra));
                addFramePart(
                    *mPanel, bar(65),
                    juce::String::formatted("0, parent.height - 70, left+parent.width + %d, top+parent.height", extra));
                addFramePart(*mPanel, bar(65), juce::String::formatted("0, 0, left+parent.width + %d, top+30", extra));
                auto shadow = std::make_unique<juce::ImageComponent>();
                shadow->setImage(getInterfaceArt("bar_top-shadow"), juce::RectanglePlacement::stretchToFit);
                shadow->setInterceptsMouseClicks(false, false);
                addFramePart(*mPanel, std::move(shadow), "0, 0, left + parent.width, top+8");
                mPanel->addAndMakeVisible(mScroller.get());
                // With left at 2 the right edge comes to parent.width minus the overhang, so the
                // scroll bar stays in view. The bottom stops one pixel above the lower bar.
                sx::setBounds(*mScroller, juce::String::formatted(
                                              "2, 35, left + parent.width - %d - 2, parent.height - 71", extra));
                addFramePart(*mPanel, titleLabel(),
                             juce::String::formatted("0, 3, left + parent.width-%d-5, top + 23", extra));
            }
        }
        else if (mCancelNotifies)
        {
            // The framed inline look, drawn inside the list.
            using slidePanelParts::makeInset;
            using slidePanelParts::makeTile;
            // The three tiles meet without gaps: in a list 400 high the middle one runs from 27 to
            // 373, where the bottom one starts. The insets join the same way at parent.height -
            // 98. The scroller is added last so that it lies above all of them.
            mFrameParts.clear();
            addFramePart(*this, makeTile("ui_rpanel-top-left", "ui_rpanel-top-center", "ui_rpanel-top-right"),
                         juce::String::formatted("0, 0, left+parent.width + %d, top+27", extra));
            addFramePart(
                *this, makeTile("ui_bpanel-left", "ui_bpanel-center", "ui_bpanel-right"),
                juce::String::formatted("0, 27, left + parent.width + %d, top + parent.height - 27 - 27", extra));
            addFramePart(*this, makeTile("ui_rpanel-bottom-left", "ui_rpanel-bottom-center", "ui_rpanel-bottom-right"),
                         juce::String::formatted("0, parent.height - 27, left + parent.width + %d, top+27", extra));
            addFramePart(*this, makeInset("topInsetImgComp", "ui_inset-rpanel-top", true),
                         "3, 30, left+parent.width - 6, top+27");
            addFramePart(*this, makeInset("centerInsetImgComp", "ui_inset-rpanel-center", true),
                         "3, 27, left+parent.width - 6, parent.height - 27 - 71");
            auto fill = std::make_unique<SxColorComponent>();
            fill->setColour(SxColorComponent::packOpaque(32, 32, 32));
            fill->setOpaque(true);
            addFramePart(*this, std::move(fill), "4, 27, left+parent.width - 7, parent.height - 27 - 71");
            addFramePart(*this, makeInset("bottomInsetImgComp", "ui_inset-rpanel-bottom", false),
                         "3, parent.height - 27 - 71, left+parent.width - 6, top+27");
            addFramePart(*this, titleLabel(), "0, 3, left + parent.width, top + 23");
            addAndMakeVisible(mScroller.get());
            sx::setBounds(*mScroller, "0, 30, left + parent.width-2, parent.height - 73");
        }
        else
        {
            addAndMakeVisible(mScroller.get());
            sx::setBounds(*mScroller, "0, 0, left + parent.width, top +parent.height");
        }

        // Grid geometry.
        mSingleRow = mColumns == 1 && mRows != 0;
        // The column count is a divisor below, so zero must not get through.
        if (mColumns == 0)
            mColumns = 1;
        const int scrollerWidth = mScroller->getWidth();
        // For a grid the cell follows from the width: 300 pixels and 3 columns give (300 - 16) / 3
        // - 12 = 82, and the gap becomes (300 - 246) / 4 = 13. For a single row it follows from
        // the scroller's height, with a fixed gap of 15.
        mCellSize = mSingleRow ? mScroller->getHeight() - 12 : (scrollerWidth - 16) / mColumns - 12;
        mGap = mSingleRow ? 15 : (scrollerWidth - mCellSize * mColumns) / (mColumns + 1);
        // Inset thumbnails are shifted by 4 within their shadow, so the shadow starts 4 earlier
        // and the thumbnail itself still begins at the gap.
        const int x0 = mInsetThumbnails ? mGap - 4 : mGap;
        int x = x0, y = 5;

        mGrid = std::make_unique<SxDeleteChildrenComponent>("insideComponent");
        // At least 1, as it divides the entry count.
        const int rows = juce::jmax(1, mRows);
        // The width must be right already, because the loop wraps rows against it. In a single-row
        // layout, 10 entries in 2 rows with cell 50 and gap 15 give 5 * 65 + 15 = 340. The height
        // is provisional and is set again once the thumbnails are placed.
        mGrid->setBounds(0, 0, mSingleRow ? (mEntryCount / rows) * (mGap + mCellSize) + mGap : scrollerWidth,
                         2 * mEntryCount * mCellSize);
        mGrid->setVisible(true);

        if (!withoutEntries)
        {
            const auto shadowImage = getInterfaceArt("shadow-preset");
            const auto badgeImage = getInterfaceArt("Thumbnail_Number-Circle");
            for (int i = 0; i < mEntryCount; ++i)
            {
                if (mShowShadows)
                {
                    auto shadow = std::make_unique<juce::ImageComponent>();
                    shadow->setImage(shadowImage, juce::RectanglePlacement::fillDestination);
                    // Larger than the thumbnail by 4 on each side when thumbnails are inset.
                    shadow->setBounds(x, y, mCellSize + 8, mCellSize + 8);
                    shadow->setInterceptsMouseClicks(false, false);
                    mGrid->addAndMakeVisible(shadow.get());
                    mGridParts.push_back(std::move(shadow));
                }

                // The name carries the entry index, and buttonClicked() turns it back into a
                // number. Keep it a plain number.
                auto thumbnail = std::make_unique<juce::ImageButton>(juce::String(i));
                const auto picture = entryPicture(i, true, false);
                thumbnail->setImages(true, true, true, picture, 1.0f, none, picture, 1.0f, none, picture, 0.7f, none);
                thumbnail->setBufferedToImage(true);
                const int offset = mInsetThumbnails ? 4 : 0;
                thumbnail->setBounds(x + offset, y + offset, mCellSize, mCellSize);
                thumbnail->addListener(this);
                mGrid->addAndMakeVisible(thumbnail.get());
                auto* button = thumbnail.get();
                // These are plain pointers into mGridParts, which owns the buttons; the two must
                // be cleared together, as destroyPanel() does.
                mThumbnailButtons.add(button);
                mGridParts.push_back(std::move(thumbnail));

                if (mShowNumbers)
                {
                    // The badge takes 30 percent of the cell, rounded down: 24 for a cell of 82.
                    // The number is 4 wider, 28, and is added after the badge so that it is drawn
                    // on top. Both ignore the mouse, so the thumbnail still gets the click.
                    const int badgeSize = (int)(mCellSize * 0.3);
                    auto badge = std::make_unique<juce::ImageComponent>();
                    badge->setImage(badgeImage, juce::RectanglePlacement::stretchToFit);
                    badge->setSize(badgeSize, badgeSize);
                    badge->setCentrePosition(mCellSize / 2, mCellSize / 2);
                    badge->setInterceptsMouseClicks(false, false);
                    button->addAndMakeVisible(badge.get());
                    mGridParts.push_back(std::move(badge));

                    auto number = std::make_unique<juce::Label>("numberLabel", juce::String(i + 1));
                    number->setFont(juce::Font(9.0f, juce::Font::plain));
                    number->setColour(juce::Label::textColourId, captionWhite);
                    number->setSize((int)(mCellSize * 0.3 + 4), badgeSize);
                    number->setCentrePosition(mCellSize / 2, mCellSize / 2);
                    number->setMinimumHorizontalScale(0.65f);
                    number->setJustificationType(juce::Justification::centred);
                    number->setBorderSize({});
                    number->setInterceptsMouseClicks(false, false);
                    button->addAndMakeVisible(number.get());
                    mGridParts.push_back(std::move(number));
                }

                // One frame serves the whole grid. It is made with the first entry and moved from
                // then on, so a grid without entries has none and mSelectionFrame stays null.
                if (i == 0)
                {
                    auto frame = std::make_unique<juce::ImageComponent>();
                    frame->setImage(getInterfaceArt("ImageListBorder"), juce::RectanglePlacement::stretchToFit);
                    frame->setBounds(x - 3, y - 3, mCellSize + 6, mCellSize + 6);
                    frame->setInterceptsMouseClicks(false, false);
                    // When the frame is not wanted it still exists without a parent, so the code
                    // that moves it needs no special case.
                    if (mShowSelectionFrame)
                        mGrid->addAndMakeVisible(frame.get());
                    mSelectionFrame = frame.get();
                    mGridParts.push_back(std::move(frame));
                }

                x += mCellSize + mGap;
                // Starts a new row when the next cell would not fit. With width 300, cell 82 and
                // gap 13 the cells start at 13, 108 and 203; the next would end at 380, so x goes
                // back and y grows by 95.
                if (x + mCellSize > mGrid->getWidth())
                {
                    y += mGap + mCellSize;
                    x = x0;
                }
            }
        }

        // The cancel ("Close") button and the auto-close box go on the frame.
        auto* owner = frameOwner();
        // True for a slide-out panel and for the framed inline look, false for a call-out and for
        // the plain inline grid.
        const bool addButtons = owner != nullptr && !(mUseCallOut && !mCancelNotifies);
        const auto dialog = getInterfaceArt("butn_iphone-dialog");
        const auto dialogDown = getInterfaceArt("butn_iphone-dialog-down");
        // Created even when it is not shown, because keyPressed() uses it to handle Escape.
        mCancelButton = std::make_unique<juce::ImageButton>("ImageListCancel");
        mCancelButton->setImages(true, true, true, dialog, 1.0f, none, dialog, 1.0f, none, dialogDown, 1.0f, none);
        mCancelButton->addListener(this);
        if (addButtons)
        {
            owner->addAndMakeVisible(mCancelButton.get());
            if (mFullScreen)
                sx::setBounds(*mCancelButton,
                              juce::String::formatted("(parent.width / 2) - (width / 2), parent.height - 31 - 17, left "
                                                      "+ %d, top + %d",
                                                      dialog.getWidth() / 2, dialog.getHeight() / 2));
            else
                sx::setBounds(*mCancelButton, "(parent.width / 2) - (width / 2) - 25, parent.height - 31 - 30 + 1, "
                                              "left + 92, top + 31");
        }
        // Comes after the button's bounds, as the caption is centred on the size the button has
        // now.
        mCancelLabel = slidePanelParts::addCloseCaption(*mCancelButton);

        mAutoCloseCheckbox = slidePanelParts::makeAutoCloseCheckbox(this);
        if (addButtons && !mFullScreen)
        {
            owner->addAndMakeVisible(mAutoCloseCheckbox.get());
            sx::setBounds(*mAutoCloseCheckbox,
                          "(parent.width / 2) - (width / 2) + 4, parent.height - 31 + 7, left + 160, top + 14");
        }

        // Content size: the rows that hold thumbnails.
        int contentHeight = y;
        // After the loop y is the row for the next thumbnail, which may or may not be in use. With
        // cell 82 and gap 13, seven entries in 3 columns leave y at 195 with the last thumbnail in
        // that row, so the height is 290. Six leave y at 195 with an empty row, and 195 is enough.
        if (!mThumbnailButtons.isEmpty() && mThumbnailButtons.getLast()->getY() >= contentHeight)
            contentHeight = y + mGap + mCellSize;
        int contentWidth = scrollerWidth;
        if (mSingleRow)
            contentWidth = (mEntryCount / rows) * (mCellSize + mGap) + mGap;
        mGrid->setBounds(0, 0, contentWidth, contentHeight);

        if (mSingleRow)
        {
            mScroller->setScrollBarsShown(false, true);
            mScroller->mHorizontalDrag = true;
            mScroller->setSize(mScroller->getWidth(), mRows * mCellSize + (mRows + 2) * mGap);
        }
        else
        {
            mScroller->setScrollBarsShown(true, false);
            mScroller->mHorizontalDrag = false;
        }
        mScroller->setScrollBarThickness(mSingleRow ? 5 : 10);
        // False means that the scroller does not own the grid; mGrid does, so the grid must be
        // detached before it is deleted.
        mScroller->setViewedComponent(mGrid.get(), false);
        mSavedViewPosition = mScroller->getViewPosition();
        // Lets the scroller see mouse events that land on the thumbnails, so a drag can begin on
        // one of them.
        mGrid->addMouseListener(mScroller.get(), true);
    }

    // A slide-out panel waits outside the component tree until it is opened.
    if (mPanel != nullptr)
        if (auto* parent = mPanel->getParentComponent())
            parent->removeChildComponent(mPanel.get());
    // Puts frame, main button and scroll position in line with the stored index. The callback is
    // not told.
    selectIndex(mSelectedIndex);
}

// Leaves the list ready for buildPanel() to start afresh. The main button, the selected index and
// the saved scroll position survive.
void GenericImageList::destroyPanel()
{
    // The grid and its pieces go first, while the scroller still stands.
    if (mScroller != nullptr)
        mScroller->setViewedComponent(nullptr, false);
    // The plain pointers go before mGridParts deletes what they point to.
    mThumbnailButtons.clear();
    mSelectionFrame = nullptr;
    mGridParts.clear();
    mGrid.reset();
    if (mBuildsPanel)
    {
        mAutoCloseCheckbox.reset();
        mCancelLabel.reset();
        mCancelButton.reset();
        mScroller.reset();
        mFrameParts.clear();
        if (mPanel != nullptr && mPanel->isOnDesktop())
            mPanel->removeFromDesktop();
        mPanel.reset();
        mCallOutPanel.reset();
    }
    else
    {
        // The inline frame stays; only the grid's viewport goes (the next build adds the frame
        // pieces again, so drop them too rather than stacking copies).
        mAutoCloseCheckbox.reset();
        mCancelLabel.reset();
        mCancelButton.reset();
        mScroller.reset();
        mFrameParts.clear();
    }
}

bool GenericImageList::shouldCloseAfterChoice() const
{
    return slidePanelParts::shouldCloseAfterChoice();
}

// Puts the frame 3 pixels outside the thumbnail, matching its 6 pixels of extra size. An index
// without a thumbnail moves it away to -200, -200. It comes to the front because the thumbnails
// made after it would otherwise cover it.
void GenericImageList::moveSelectionFrameTo(int index)
{
    if (mSelectionFrame == nullptr)
        return;
    if (juce::isPositiveAndBelow(index, mThumbnailButtons.size()))
    {
        auto* thumbnail = mThumbnailButtons[index];
        mSelectionFrame->setTopLeftPosition(thumbnail->getX() - 3, thumbnail->getY() - 3);
    }
    else
        mSelectionFrame->setTopLeftPosition(-200, -200);
    mSelectionFrame->toFront(false);
}

// Only notes the position; open() applies it. It backs off by one and a half cells so that the
// rows above the choice show too. With cell 82 that is 123: a thumbnail at 195 gives 72, one at
// 100 stays 100, and one at 5 gives 0.
void GenericImageList::saveViewPositionFor(int index)
{
    if (!juce::isPositiveAndBelow(index, mThumbnailButtons.size()))
        return;
    int top = mThumbnailButtons[index]->getY();
    const int oneAndAHalf = mCellSize + mCellSize / 2;
    if (top > oneAndAHalf)
        top -= oneAndAHalf;
    if (top < 10)
        top = 0;
    mSavedViewPosition = {0, top};
}

// Selects from code, without telling the callback. An index out of range is still stored, but the
// frame, the main button and the saved position stay as they are. When the grid is not built yet,
// the main button is updated all the same.
void GenericImageList::selectIndex(int index)
{
    mSelectedIndex = index;
    if (juce::isPositiveAndBelow(index, mThumbnailButtons.size()))
        moveSelectionFrameTo(index);
    if (mMainButton != nullptr && juce::isPositiveAndBelow(index, mEntryCount))
        showOnMainButton(entryPicture(index, false, true));
    saveViewPositionFor(index);
}

// Looks an entry up by name, ignoring case, and selects it without telling the callback. In a
// bundle a name that is not found selects entry 0, in a store it selects nothing (-1). When
// several entries match, the last one wins.
void GenericImageList::selectByName(const juce::String& name)
{
    const bool bundle = mStoreName.isEmpty();
    int index = bundle ? 0 : -1;
    juce::String wanted = name;
    if (bundle)
    {
        // The file name of a path, without its extension; both separators count.
        wanted = wanted.fromLastOccurrenceOf("\\", false, false).fromLastOccurrenceOf("/", false, false);
        // Cuts at the last dot only: "set/Blue.Sky.png" becomes "Blue.Sky". A bundle name passed
        // without its extension would lose whatever follows its own last dot.
        if (wanted.containsChar('.'))
            wanted = wanted.upToLastOccurrenceOf(".", false, false);
    }
    for (int i = 0; i < juce::jmin(mEntryCount, mEntryNames.size()); ++i)
        if (mEntryNames[i].equalsIgnoreCase(wanted))
            index = i;

    mSelectedIndex = index;
    moveSelectionFrameTo(index);
    // No match in the store leaves -1: the button keeps its picture rather than reading entry -1.
    if (mMainButton != nullptr && juce::isPositiveAndBelow(index, mEntryCount))
        showOnMainButton(entryPicture(index, false, true));
    saveViewPositionFor(index);
}

// Takes the same path as a click, so it opens or closes the panel according to the button's
// current name.
void GenericImageList::pressMainButton()
{
    if (mMainButton != nullptr)
        buttonClicked(mMainButton.get());
}

// Shows the call-out box or slides the panel in from the right. It does nothing without a host,
// without a built panel or while the panel is still moving.
void GenericImageList::open()
{
    auto* host = SxAppHost::getInstance();
    if (host == nullptr)
        return;
    if (mBuildOnOpen)
        buildPanel(false);
    auto& app = host->getAppComponent();

    if (mUseCallOut)
    {
        if (mCallOutPanel == nullptr || mMainButton == nullptr)
            return;
        mCallOutBox.reset();
        // The panel's expression is read once against the application component.
        app.addChildComponent(mCallOutPanel.get());
        sx::setBounds(*mCallOutPanel, mCallOutBounds);
        // Drops the expression, so that the panel keeps this size when it moves to another parent.
        mCallOutPanel->setPositioner(nullptr);
        app.removeChildComponent(mCallOutPanel.get());
        // The main button's bounds in the application's coordinates, because the box is placed
        // within that component.
        const auto target = app.getLocalArea(mMainButton->getParentComponent(), mMainButton->getBounds());
        mCallOutBox = std::make_unique<SxCallOutBox>(*mCallOutPanel, target, &app, true);
        // The box reports its closing to controlChanged(), which disposes of it.
        mCallOutBox->setOwner(this);
        host->showModalChild(*mCallOutBox, 0);
        return;
    }
    if (mPanel == nullptr || mAnimator.isAnimating(mPanel.get()))
        return;

    const int extra = mFullScreen ? 0 : panelOverhang;
    int duration = 300, w = panelWidth, top = panelTop, h = panelWidth;
    // A full-screen panel appears at once: the animator treats a duration of 0 as 1 ms.
    if (mFullScreen)
    {
        w = app.getWidth();
        h = app.getHeight();
        top = 0;
        duration = 0;
    }
    else if (auto* column = host->getEffectControlComponent())
        h = column->getHeight();

    // The panel starts one pixel beyond the right edge, with the overhang added to its width.
    app.addAndMakeVisible(mPanel.get(), -1);
    sx::setBounds(*mPanel,
                  juce::String::formatted("%d + 1, %d, left + %d + %d, top + %d", app.getWidth(), top, w, extra, h));
    mPanel->addKeyListener(this);
    mPanel->setWantsKeyboardFocus(true);
    mPanel->grabKeyboardFocus();
    mPanel->setPositioner(nullptr);
    const auto from = mPanel->getBounds();
    // Ends with the left edge at the application's width minus w. In an application 1000 wide,
    // with w 300 and an overhang of 20, the panel moves from 1001 to 700 and its last 20 pixels
    // stay outside. Curve 10 overshoots to the left before it settles, and the overhang then fills
    // the strip at the right edge.
    mAnimator.animateComponent(mPanel.get(), from.withX(from.getX() + extra - from.getWidth() - 1), 1.0f, duration,
                               false, 0.5, 0.5, (EasingType)10);
    if (mScroller != nullptr)
        mScroller->setViewPosition(mSavedViewPosition);
    // Fires as the slide ends and swaps the fixed bounds for an expression. The close timer is
    // stopped because it would take the panel out again.
    startTimer(openedTimer, juce::jmax(1, duration));
    stopTimer(closedTimer);
    // The name holds the open state: the next click on the button now closes. The button exists
    // here because buildPanel() makes it before the panel and destroyPanel() leaves it in place.
    mMainButton->setName("ImageButtonOpened");
    if (!mFullScreen)
        host->showModalChild(*mPanel, 0);
    if (mAutoCloseCheckbox != nullptr)
        mAutoCloseCheckbox->setChecked(shouldCloseAfterChoice());
    mIsOpen = true;
}

// Slides the panel out to the right and leaves the clean-up to the timers, so it returns while the
// panel is still visible. A call during a slide is ignored.
void GenericImageList::closePanel()
{
    if (mPanel == nullptr || mAnimator.isAnimating(mPanel.get()))
        return;
    mPanel->setPositioner(nullptr);
    auto* host = SxAppHost::getInstance();
    int w = panelWidth, duration = 300;
    if (mFullScreen && host != nullptr)
    {
        w = host->getAppComponent().getWidth();
        duration = 0;
    }
    // Reverses the move made by open(): from 700 with w 300 the panel goes back to 1001.
    const auto from = mPanel->getBounds();
    mAnimator.animateComponent(mPanel.get(), from.withX(from.getX() + w + 1), 1.0f, duration, false, 0.5, 0.5,
                               (EasingType)9);
    // Both timers run for the same time, and either may fire first. If leaving the modal state
    // also destroys the panel, the close step finds it null and skips it.
    startTimer(closedTimer, juce::jmax(1, duration));
    startTimer(leaveModalTimer, juce::jmax(1, duration));
    stopTimer(openedTimer);
    if (mMainButton != nullptr)
        mMainButton->setName("ImageButtonClosed");
    mIsOpen = false;
}

void GenericImageList::timerCallback(int timerId)
{
    // Makes every timer fire once; without this it would repeat.
    stopTimer(timerId);
    auto* host = SxAppHost::getInstance();
    if (host == nullptr)
        return;
    auto& app = host->getAppComponent();
    switch (timerId)
    {
    case openedTimer:
        // Gives the panel an expression in place of the animation's fixed numbers, at the same
        // left edge, so that it follows the application when that is resized.
        if (mPanel != nullptr)
            sx::setBounds(*mPanel, mFullScreen
                                       ? juce::String("0, 0, left + parent.width, top + parent.height")
                                       : juce::String::formatted("parent.width - %d, %d, left + %d + %d, top + "
                                                                 "effectControlComponent.height",
                                                                 panelWidth, panelTop, panelWidth, panelOverhang));
        break;
    case closedTimer:
        if (mPanel != nullptr)
        {
            const int extra = mFullScreen ? 0 : panelOverhang;
            int w = panelWidth, top = panelTop, h = panelWidth;
            if (mFullScreen)
            {
                w = app.getWidth();
                h = app.getHeight();
                top = 0;
            }
            else if (auto* column = host->getEffectControlComponent())
                h = column->getHeight();
            // Parks the panel outside the right edge, then removes its positioner and its parent,
            // so nothing moves or draws it until open() adds it again.
            sx::setBounds(*mPanel, juce::String::formatted("%d+1, %d, left + %d + %d, top + %d", app.getWidth(), top, w,
                                                           extra, h));
            mPanel->setPositioner(nullptr);
            app.removeChildComponent(mPanel.get());
        }
        break;
    case reportTimer:
        triggerAsyncUpdate();
        break;
    case leaveModalTimer:
        host->removeModalChild(mPanel.get());
        // Done from a timer rather than from the click that closed the panel, since that click may
        // come from a button that is deleted here.
        if (mBuildOnOpen)
            destroyPanel();
        break;
    default:
        break;
    }
}

// Handles the main button, the cancel button and the thumbnails, told apart by name. The fixed
// names are tested first; any other name is read as an entry index.
void GenericImageList::buttonClicked(juce::Button* button)
{
    mAnimator.removeChangeListener(this);
    const auto name = button->getName();
    if (name == "ImageButtonClosed")
    {
        open();
        return;
    }
    if (name == "ImageButtonOpened")
    {
        closePanel();
        return;
    }
    if (name == "ImageListCancel")
    {
        // Here the callback decides what cancelling means, and the list itself closes nothing.
        if (mCancelNotifies)
        {
            if (mCancelCallback != nullptr)
                mCancelCallback->controlChanged(button);
        }
        else
            closePanel();
        return;
    }

    // A thumbnail, named by its entry index.
    if (mScroller != nullptr)
        mSavedViewPosition = mScroller->getViewPosition();
    // Must be set before any report is triggered, because the callback is given this member when
    // the report is delivered.
    mSelectedIndex = name.getIntValue();
    if (mSelectionFrame != nullptr)
    {
        mSelectionFrame->setTopLeftPosition(button->getX() - 3, button->getY() - 3);
        mSelectionFrame->toFront(false);
    }
    if (mMainButton == nullptr)
    {
        // The report is sent after this handler has returned, so the callback may rebuild the list
        // without deleting the button that is still handling its click. Several clicks before
        // delivery merge into one report with the latest index.
        triggerAsyncUpdate();
        return;
    }
    showOnMainButton(entryPicture(mSelectedIndex, false, false));
    // A call-out closes after every choice, whatever the auto-close setting says.
    if (mUseCallOut)
    {
        triggerAsyncUpdate();
        mIsOpen = false;
        if (mCallOutBox != nullptr)
            mCallOutBox->inputAttemptOutsideModal();
        return;
    }
    if (shouldCloseAfterChoice())
    {
        closePanel();
        // Reports after 350 ms, 50 more than the slide takes, so that work done by the callback
        // does not disturb the animation.
        startTimer(reportTimer, 350);
        mIsOpen = false;
    }
    else
        triggerAsyncUpdate();
}

void GenericImageList::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (mCallback != nullptr)
        mCallback->imageChosen(this, mSelectedIndex);
}

void GenericImageList::handleAsyncUpdate()
{
    if (mCallback != nullptr)
        mCallback->imageChosen(this, mSelectedIndex);
}

// Escape acts as a click on the cancel button, so it closes or notifies by the same rules. Other
// keys return false and go on to the next handler.
bool GenericImageList::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    if (mCancelButton != nullptr)
        buttonClicked(mCancelButton.get());
    return true;
}

void GenericImageList::controlChanged(juce::Component* control)
{
    if (control != nullptr && control == mAutoCloseCheckbox.get())
    {
        slidePanelParts::storeShouldCloseAfterChoice(mAutoCloseCheckbox->isChecked());
        return;
    }
    // The call-out box closed (Escape, a click outside or a choice): it goes at the next turn of
    // the message loop, as it is still on the stack now.
    if (control != nullptr && control == mCallOutBox.get())
    {
        mIsOpen = false;
        // The list may be deleted before the posted call runs; the weak reference then reads as
        // null.
        juce::WeakReference<GenericImageList> self(this);
        juce::MessageManager::callAsync(
            [self]
            {
                // open() may have put a new box in place meanwhile, and one that has not been
                // dismissed must stay.
                if (self != nullptr && self->mCallOutBox != nullptr && self->mCallOutBox->isDismissed())
                {
                    // The list keeps the panel for the next opening, so it is taken out of its
                    // parent before the box goes.
                    if (self->mCallOutPanel != nullptr && self->mCallOutPanel->getParentComponent() != nullptr)
                        self->mCallOutPanel->getParentComponent()->removeChildComponent(self->mCallOutPanel.get());
                    self->mCallOutBox.reset();
                }
            });
    }
}

// Searches the folder next to the executable, subfolders included. A folder that does not exist
// gives an empty array. Files ending in ".jpeg" do not match, and on systems with case-sensitive
// file names neither does a lower-case ".jpg".
juce::Array<juce::File> GenericImageList::findJpegFiles(const juce::String& folderName)
{
    const auto folder =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getChildFile(folderName);
    return folder.findChildFiles(juce::File::findFiles, true, "*.JPG");
}
