/*
 * Implements three variants of GenericImageList that differ in how the panel is built and where
 * clicks go. The colour picker variant lets the base build its panel, makes room above the grid,
 * and defers its close reports through a timer or an async update. The multi-selection variant
 * handles thumbnail clicks itself and passes other buttons on. The strip replaces the base build
 * entirely: it lays the panel out once, flattens each entry into one image and detaches the panel.
 * Opening and closing then only attach and detach that same panel, so buildPanel has to run before
 * openStrip can show anything.
 */
#include "widgets/SxImageListVariants.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxColorComponents.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxKitColours.h"
#include "widgets/SxOwnedParts.h"
#include "widgets/SxPanelComponent.h"

namespace
{
using SxKitColours::none;
} // namespace

//==============================================================================
SxColorPickerImageList::SxColorPickerImageList(const juce::String&, const juce::String& pickerCaption,
                                               std::uint32_t* colourValue, bool fullScreen, bool useCallOut,
                                               const juce::String& callOutBounds)
    : GenericImageList(fullScreen, useCallOut, callOutBounds, false), mPickerColour(colourValue),
      mPickerCaption(pickerCaption)
{
}

// Releases the picker while the base class still holds the panel it is a child of; a
// juce::Component leaves its parent when it is destroyed.
SxColorPickerImageList::~SxColorPickerImageList()
{
    mColourPicker.reset();
}

// The argument is ignored and the base is always asked for entries. Repeated calls are harmless to
// the picker: it is made once and stays until destroyPanel resets it.
void SxColorPickerImageList::buildPanel(bool)
{
    mBuildOnOpen = false;
    GenericImageList::buildPanel(false);
    // Without a scroller there is no grid to move down, so no picker is added either.
    if (mColourPicker != nullptr || mScroller == nullptr)
        return;
    // Drops any positioner left from the base layout before the scroller gets its new place.
    mScroller->setPositioner(nullptr);
    mColourPicker = std::make_unique<SxLabelColorPicker>("colorPicker", mPickerCaption, mPickerColour, false, false);
    if (mUseCallOut)
    {
        // The scroller starts at 62 and is 76 shorter than its parent: in a parent 400 high it
        // runs from 62 to 386.
        sx::setBounds(*mScroller, "0, 62, left + parent.width, top + parent.height - 76");
        if (mCallOutPanel != nullptr)
        {
            mCallOutPanel->addAndMakeVisible(mColourPicker.get());
            sx::setBounds(*mColourPicker, "10, 35, left + parent.width-25, top + 35");
        }
        if (mCallOutBox != nullptr)
            mCallOutBox->setOwner(this);
    }
    else
    {
        // Here the bottom edge is measured from the parent's top, not from the scroller's: a
        // parent 400 high gives 70 to 329. The windowed form ends 50 pixels short of the parent's
        // right edge. The picker row below fills 35 to 70, so it ends where the scroller begins.
        sx::setBounds(*mScroller, mFullScreen ? "2, 70, left + parent.width - 0, parent.height - 71"
                                              : "2, 70, left + parent.width - 52, parent.height - 71");
        if (mPanel != nullptr)
        {
            mPanel->addAndMakeVisible(mColourPicker.get());
            sx::setBounds(*mColourPicker, mFullScreen ? "10, 35, left + parent.width-25, top + 35"
                                                      : "10, 35, left + parent.width-25 - 50, top + 35");
        }
    }
    mColourPicker->update();
}

// The picker goes before the panel that contains it. Its pointer is null afterwards, which is what
// lets the next buildPanel make a new one.
void SxColorPickerImageList::destroyPanel()
{
    mColourPicker.reset();
    GenericImageList::destroyPanel();
}

// Only starts the report: the panel is closed first, and the timer leaves 350 ms before it fires.
void SxColorPickerImageList::dismiss()
{
    closePanel();
    startTimer(reportTimer, 350);
}

void SxColorPickerImageList::buttonClicked(juce::Button* button)
{
    // This is a copy, so the test after the base call does not depend on the button still
    // existing.
    const auto name = button->getName();
    // The owner may have changed the colour in its own field since the picker was last updated, so
    // the picker catches up before the base handles the click.
    if (name == "ImageButtonClosed" && mColourPicker != nullptr)
        mColourPicker->update();
    GenericImageList::buttonClicked(button);
    // The async update runs from the message loop, after this click has been fully handled, and
    // repeated triggers before then merge into one.
    if (name == "ImageListCancel")
        triggerAsyncUpdate();
}

void SxColorPickerImageList::controlChanged(juce::Component* control)
{
    // The null test matters: with no call-out box, get() is null too, and a null control would
    // count as the box closing.
    if (control != nullptr && control == mCallOutBox.get())
        triggerAsyncUpdate();
    GenericImageList::controlChanged(control);
}

//==============================================================================
MultiSelectionImageList::MultiSelectionImageList(const juce::String&, bool fullScreen, bool useCallOut,
                                                 const juce::String& callOutBounds)
    : GenericImageList(fullScreen, useCallOut, callOutBounds, false)
{
}

MultiSelectionImageList::~MultiSelectionImageList() = default;

// Entries are built whatever the argument says. The reset has to follow the base call, or a
// checkbox made there would remain.
void MultiSelectionImageList::buildPanel(bool)
{
    GenericImageList::buildPanel(false);
    mAutoCloseCheckbox.reset();
}

// Thumbnail clicks end here and never reach the base class; other buttons are passed on to it.
void MultiSelectionImageList::buttonClicked(juce::Button* button)
{
    // A button that is not an ImageButton casts to null, is not found, and so takes the base class
    // path.
    const int index = mThumbnailButtons.indexOf(dynamic_cast<juce::ImageButton*>(button));
    if (index < 0)
    {
        GenericImageList::buttonClicked(button);
        return;
    }
    // A memory source may have fewer names than pictures: such a thumbnail toggles nothing.
    if (!juce::isPositiveAndBelow(index, mEntryNames.size()))
        return;
    const auto& name = mEntryNames[index];
    // Selection goes by name, so two entries with the same name share one state. With names A and
    // B, clicking B, A, B leaves first [B], then [B, A], then [A].
    const int found = mSelectedNames.indexOf(name);
    if (found < 0)
        mSelectedNames.add(name);
    else
        mSelectedNames.remove(found);
}

//==============================================================================
SxHorizontalMobileImageList::SxHorizontalMobileImageList(const juce::String&, bool, bool)
    : GenericImageList(false, false, "0, 0, left + parent.width, top + parent.height", false)
{
}

SxHorizontalMobileImageList::~SxHorizontalMobileImageList() = default;

// Stacks shadow, picture and optional number badge in an off-screen component. buildPanel takes a
// snapshot of it and lets it go, so nothing here receives clicks.
std::unique_ptr<juce::Component> SxHorizontalMobileImageList::composeThumbnail(int index) const
{
    const int cell = mCellSize;
    // Owns the layers of the picture, so they go with it once the snapshot is taken.
    struct ThumbnailParts : juce::Component
    {
        using juce::Component::Component;
        // As a member of the derived struct it is destroyed before the Component base, so the
        // layers leave a parent that is still intact.
        SxOwnedParts parts;
    };
    auto container = std::make_unique<ThumbnailParts>("ThumbContainer");
    container->setSize(cell + 8, cell + 8);
    container->setBufferedToImage(true);

    auto* shadow = container->parts.make<juce::ImageComponent>();
    shadow->setImage(getInterfaceArt("shadow-preset"), juce::RectanglePlacement::fillDestination);
    shadow->setBounds(container->getLocalBounds());
    container->addAndMakeVisible(shadow);

    auto* picture = container->parts.make<juce::ImageButton>(juce::String(index));
    const auto image = entryPicture(index, true, false);
    picture->setImages(true, true, true, image, 1.0f, none, image, 1.0f, none, image, 0.7f, none);
    // The container is 8 pixels larger than the cell, so an offset of 4 centres the picture;
    // without it the spare pixels lie to the right and below.
    const int offset = mInsetThumbnails ? 4 : 0;
    picture->setBounds(offset, offset, cell, cell);
    container->addAndMakeVisible(picture);

    if (mShowNumbers)
    {
        // A cell of 68 gives a badge of 20 (20.4 cut off) and a label 24 wide, the extra pixels
        // leaving room for longer numbers.
        const int badgeSize = (int)(cell * 0.3);
        auto* badge = container->parts.make<juce::ImageComponent>();
        badge->setImage(getInterfaceArt("Thumbnail_Number-Circle"), juce::RectanglePlacement::stretchToFit);
        badge->setSize(badgeSize, badgeSize);
        // Centred on the picture rather than the container, so badge and number follow the inset.
        badge->setCentrePosition(picture->getBounds().getCentre());
        container->addAndMakeVisible(badge);

        auto* number = container->parts.make<juce::Label>("numberLabel", juce::String(index + 1));
        number->setFont(juce::Font(9.0f, juce::Font::plain));
        number->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
        number->setSize((int)(cell * 0.3 + 4), badgeSize);
        number->setCentrePosition(picture->getBounds().getCentre());
        // Long numbers may be squeezed to 65 percent of their width, and the border is removed
        // below so that the whole label width is available to the text.
        number->setMinimumHorizontalScale(0.65f);
        number->setJustificationType(juce::Justification::centred);
        number->setBorderSize({});
        container->addAndMakeVisible(number);
    }
    return container;
}

// The first call builds everything; while the scroller exists, later calls only detach the panel
// and apply the selection again. The argument therefore counts only on the building call: a strip
// built without entries does not gain them from a second call.
void SxHorizontalMobileImageList::buildPanel(bool withoutEntries)
{
    if (mScroller == nullptr && mThumbnailButtons.isEmpty())
    {
        // The chooser itself lets clicks through, while its children still receive them.
        setInterceptsMouseClicks(false, true);
        mScroller = std::make_unique<SxScroller>("ImageListScroller");
        mScroller->setComponentID("scrollerComponent");
        mScroller->addMouseListener(this, true);
        mScroller->setInterceptsMouseClicks(true, true);
        auto* host = SxAppHost::getInstance();

        if (mBuildsPanel)
        {
            // The closed-state button is made once and kept if the panel is built again. Shadow,
            // frame and button are added in that order, so the button lies on top with 2 pixels of
            // frame showing around it.
            if (mMainButton == nullptr)
            {
                const auto inner = getLocalBounds().reduced(2);
                auto shadow = std::make_unique<juce::ImageComponent>();
                shadow->setImage(getInterfaceArt("shadow-image-list"), juce::RectanglePlacement::stretchToFit);
                shadow->setInterceptsMouseClicks(false, false);
                addAndMakeVisible(shadow.get());
                shadow->setBounds(inner.withSize(getWidth() - 4, getHeight() - 4));
                mButtonParts.push_back(std::move(shadow));

                auto frame = std::make_unique<juce::ImageComponent>("TempImageComp");
                frame->setImage(getInterfaceArt("ImageListBorder"), juce::RectanglePlacement::stretchToFit);
                frame->setInterceptsMouseClicks(false, false);
                addAndMakeVisible(frame.get());
                frame->setBounds(getLocalBounds());
                mButtonParts.push_back(std::move(frame));

                mMainButton = std::make_unique<juce::ImageButton>("ImageButtonClosed");
                showOnMainButton(entryPicture(0, false, false));
                addAndMakeVisible(mMainButton.get());
                mMainButton->setBounds(2, 2, getWidth() - 4, getHeight() - 4);
                mMainButton->addListener(this);
            }
            // Drops the frame parts of an earlier build before new ones are collected.
            mFrameParts.clear();

            // The part joins its owner before its bounds are set because the expressions refer to
            // the parent's size. mFrameParts keeps it alive, since a parent component does not own
            // its children. Later parts lie above earlier ones.
            auto addPart =
                [this](juce::Component& owner, std::unique_ptr<juce::Component> part, const juce::String& expression)
            {
                owner.addAndMakeVisible(part.get());
                sx::setBounds(*part, expression);
                mFrameParts.push_back(std::move(part));
            };
            if (mUseCallOut)
            {
                mCallOutPanel = std::make_unique<SxPanelComponent>(false, false);
                mCallOutPanel->setSize(300, 160);
                mCallOutPanel->buildPanel();
                mPanel.reset();
                mCallOutPanel->addAndMakeVisible(mScroller.get());
                sx::setBounds(*mScroller, "0, 27, left + parent.width, top + parent.height");
            }
            else
            {
                auto container = std::make_unique<ImageListModalContainer>("slideComponent");
                container->setOwner(this);
                mPanel = std::move(container);
                // Stays null without a host; the panel is then still built, only with no parent.
                juce::Component* home = nullptr;
                if (host != nullptr)
                    home = mFullScreen ? &host->getAppComponent() : host->getEffectControlComponent();
                if (home != nullptr)
                    home->addAndMakeVisible(mPanel.get());
                // Parked one pixel beyond the parent's right edge. The height of 120 decides the
                // cell size further down.
                sx::setBounds(*mPanel, "parent.width + 1, 0, left + parent.width, top+120");

                using slidePanelParts::makeTile;
                auto inset = [](const char* name, const char* art)
                { return slidePanelParts::makeInset(name, art, false); };
                addPart(*mPanel, makeTile("ui_rpanel-top-left", "ui_rpanel-top-center", "ui_rpanel-top-right"),
                        "0, 0, left+parent.width, top+27");
                addPart(*mPanel, makeTile("ui_bpanel-left", "ui_bpanel-center", "ui_bpanel-right"),
                        "0, 27, left + parent.width, top + parent.height - 27 - 27");
                addPart(*mPanel, makeTile("ui_rpanel-bottom-left", "ui_rpanel-bottom-center", "ui_rpanel-bottom-right"),
                        "0, parent.height - 27, left + parent.width, top+27");
                addPart(*mPanel, inset("topInsetImgComp", "ui_inset-rpanel-top"),
                        "3, 30, left+parent.width - 6, top+27");
                auto fill = std::make_unique<SxColorComponent>();
                fill->setColour(0x202020ffu); // opaque (32, 32, 32), SxPixel packing
                fill->setOpaque(true);
                addPart(*mPanel, std::move(fill), "3, 27, left+parent.width - 6, top + parent.height - 5");
                addPart(*mPanel, inset("bottomInsetImgComp", "ui_inset-rpanel-bottom"),
                        "3, parent.height - 27 - 71, left+parent.width - 6, top+27");
                addPart(*mPanel, slidePanelParts::makeTitleLabel(mTitle), "0, 3, left + parent.width-5, top + 23");
                mPanel->addAndMakeVisible(mScroller.get());
                sx::setBounds(*mScroller, "3, 27, left+parent.width - 6, top + parent.height - 27 - 5");
            }
        }
        else
        {
            addAndMakeVisible(mScroller.get());
            sx::setBounds(*mScroller, "0,0, parent.width, parent.height");
        }

        // One row: cells fill the strip's height.
        mRows = 1;
        mColumns = juce::jmax(1, mColumns);
        mSingleRow = true;
        // In the slide panel the scroller is 120 - 27 - 5 = 88 high, which gives cells of 68.
        mCellSize = mScroller->getHeight() - 20;
        mGap = 15;
        int x = 15, y = 5;
        mGrid = std::make_unique<juce::Component>("insideComponent");
        // Ten cells of 68 need 10 * 83 + 15 = 845 pixels. The height, 68 + 18 = 86, holds a button
        // of 76 with 5 pixels above and below. The lower limits of 0 cover a scroller under 20
        // pixels high, whose cell size is negative.
        const int contentWidth = (mEntryCount / mRows) * (mCellSize + 15) + 15;
        mGrid->setBounds(0, 0, juce::jmax(0, contentWidth), juce::jmax(0, mCellSize + 8 + 10));
        mGrid->setVisible(true);

        // Pictures come from memory only; a cell with no room draws nothing.
        const bool haveEntries = mEntryData != nullptr && mEntrySizes != nullptr;
        if (!withoutEntries && haveEntries && mCellSize > 0)
        {
            for (int i = 0; i < mEntryCount; ++i)
            {
                auto container = composeThumbnail(i);
                // Rendered at twice the size, so a 76 pixel button gets a 152 pixel image and
                // stays sharp on dense displays. The layered original is freed at the end of each
                // pass.
                const auto picture = container->createComponentSnapshot(container->getLocalBounds(), true, 2.0f);
                auto thumbnail = std::make_unique<juce::ImageButton>(juce::String(i));
                thumbnail->setImages(true, true, true, picture, 1.0f, none, picture, 0.7f, none, picture, 0.7f, none);
                thumbnail->setBounds(x, y, mCellSize + 8, mCellSize + 8);
                thumbnail->addListener(this);
                mGrid->addAndMakeVisible(thumbnail.get());
                // Holds plain pointers in entry order, so a button's position here is its entry
                // index; mGridParts owns the buttons.
                mThumbnailButtons.add(thumbnail.get());
                mGridParts.push_back(std::move(thumbnail));

                // A single frame serves the whole strip, starting around the first cell. It is
                // created even when it is not to be shown, so mSelectionFrame is set whenever
                // there is a thumbnail.
                if (i == 0)
                {
                    auto frame = std::make_unique<juce::ImageComponent>();
                    frame->setImage(getInterfaceArt("ImageListBorder"), juce::RectanglePlacement::stretchToFit);
                    frame->setBounds(x - 3, y - 3, mCellSize + 6, mCellSize + 6);
                    frame->setInterceptsMouseClicks(false, false);
                    if (mShowSelectionFrame)
                        mGrid->addAndMakeVisible(frame.get());
                    mSelectionFrame = frame.get();
                    mGridParts.push_back(std::move(frame));
                }

                x += mCellSize + 15;
                // The grid width was computed for one row, so this wraps only after the last cell.
                // With three cells of 68 the grid is 264 wide: after the second, 181 + 68 = 249
                // still fits; after the third, 264 + 68 does not.
                if (x + mCellSize > mGrid->getWidth())
                {
                    y += mCellSize + 15;
                    x = 15;
                }
            }
        }

        // The strip closes from outside; its "Close" button is made but never placed.
        const auto dialog = getInterfaceArt("butn_blu-dialog-r");
        const auto dialogDown = getInterfaceArt("butn_blu-dialog-r-down");
        mCancelButton = std::make_unique<juce::ImageButton>("ImageListCancel");
        mCancelButton->setImages(true, true, true, dialog, 1.0f, none, dialog, 1.0f, none, dialogDown, 1.0f, none);
        mCancelButton->addListener(this);
        mCancelLabel = slidePanelParts::addCloseCaption(*mCancelButton);

        mScroller->setScrollBarsShown(false, true);
        mScroller->mHorizontalDrag = true;
        mScroller->setSize(mScroller->getWidth(), (mCellSize + 15) * mRows + 30);
        mScroller->setScrollBarThickness(10);
        // The false keeps ownership with mGrid; otherwise the viewport would delete the grid as
        // well.
        mScroller->setViewedComponent(mGrid.get(), false);
        // Taken once the grid is in place; openStrip returns to this position at each opening.
        mSavedViewPosition = mScroller->getViewPosition();
        // Lets the scroller see mouse events that begin on a thumbnail, so a drag there can move
        // the strip.
        mGrid->addMouseListener(mScroller.get(), true);

        if (mPanel != nullptr)
        {
            // The parking expression has done its work; without a positioner it cannot move the
            // panel again.
            mPanel->setPositioner(nullptr);
            mPanel->toFront(false);
        }
    }
    // The panel needed a parent during the build so that its width expressions had something to
    // refer to. From here it stays outside the component tree until openStrip adds it.
    if (mPanel != nullptr)
        if (auto* parent = mPanel->getParentComponent())
            parent->removeChildComponent(mPanel.get());
    selectIndex(mSelectedIndex);
}

// Does nothing without a host or a panel, or while the panel is being animated. The panel joins
// the application component first, then gets its bounds, and becomes modal last.
void SxHorizontalMobileImageList::openStrip()
{
    auto* host = SxAppHost::getInstance();
    if (host == nullptr || mPanel == nullptr || mAnimator.isAnimating(mPanel.get()))
        return;
    if (mScroller != nullptr)
        mScroller->setViewPosition(mSavedViewPosition);
    auto& app = host->getAppComponent();
    app.addAndMakeVisible(mPanel.get(), -1);
    const int height = mPanel->getHeight() > 0 ? mPanel->getHeight() : 120;
    // In an application 800 by 600 with a strip 120 high this gives top 470 and bottom 590. The
    // numbers are fixed at opening, so a later resize of the window does not change them.
    sx::setBounds(*mPanel, juce::String::formatted("0, %d, left + %d, top + %d", app.getHeight() - height - 10,
                                                   app.getWidth(), height));
    host->showModalChild(*mPanel, 0);
    mIsOpen = true;
}

// Undoes openStrip in reverse: first the modal slot, then the parent. The panel is only detached,
// not destroyed, so it can be opened again without a rebuild.
void SxHorizontalMobileImageList::closePanel()
{
    auto* host = SxAppHost::getInstance();
    if (host == nullptr || mPanel == nullptr)
        return;
    host->removeModalChild(mPanel.get());
    host->getAppComponent().removeChildComponent(mPanel.get());
    mIsOpen = false;
}

// Replaces the base handling for the cancel and main buttons, ignores "ImageButtonOpened", and
// leaves other buttons, thumbnails included, to the base class.
void SxHorizontalMobileImageList::buttonClicked(juce::Button* button)
{
    const auto name = button->getName();
    if (name == "ImageListCancel")
        closePanel();
    else if (name == "ImageButtonClosed")
        openStrip();
    else if (name != "ImageButtonOpened")
        GenericImageList::buttonClicked(button);
}
