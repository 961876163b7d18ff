/*
 * Shows the presets of a folder as a row or grid of thumbnails and turns presses into choosing,
 * deleting or starring one. rebuild lists the files and has createPresetButton make the parts of
 * each cell. The position in mPresetFiles comes back as the button's name in buttonClicked, so
 * files and cells must be replaced together. The mouse handlers record in mPressed and mMoved
 * whether a press is a click, a drag or a hold, and a hold toggles edit mode. toggleEditMode pairs
 * entering and leaving the host's modal state, and leaving it starts the timer behind a later
 * rebuild.
 */
#include "app/presets/PresetImageList.h"

#include "app/presets/PresetFile.h"
#include "app/presets/PresetHost.h"
#include "app/presets/PresetImageListButton.h"
#include "foundation/FileProblems.h"
#include "foundation/SettingsSetByUser.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxRect.h"
#include "platform/RegularFile.h"
#include "platform/ShellFolders.h"
#include "widgets/SxBorderComponents.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxScroller.h"

#include <cstdio>

namespace
{
// The property in which a star remembers whether it is on; toggleEditMode reads it to decide which
// stars stay visible when edit mode ends.
const char* const favouriteProperty = "favourite";
// Shorter than the 350 milliseconds toggleEditMode waits before the rebuild, so a fade can end
// before its components are replaced.
constexpr int fadeMilliseconds = 300;

juce::File applicationFolder(const PresetHost& host)
{
    return platform::roamingAppDataFolder().getChildFile(host.getAppName());
}

juce::File withSubFolder(const juce::File& folder, const juce::String& subFolder)
{
    return subFolder.isNotEmpty() ? folder.getChildFile(subFolder) : folder;
}

juce::Array<juce::File> filesIn(const juce::File& folder, const juce::String& pattern)
{
    if (!folder.isDirectory())
        return {};
    // A name that is not UTF-8 is listed with U+FFFD in place of its stray bytes and reaches no
    // file: it is left out, saying so.
    juce::Array<juce::File> files;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, pattern))
    {
        if (file.existsAsFile())
            files.add(file);
        else
            std::fprintf(stderr, "The preset %s is left out: its name is not UTF-8.\n",
                         file.getFullPathName().toRawUTF8());
    }
    return files;
}

void fadeTo(juce::ComponentAnimator& animator, juce::Component* component, float alpha)
{
    animator.animateComponent(component, component->getBounds(), alpha, fadeMilliseconds, false, 1.0, 1.0);
}

void setButtonArt(juce::ImageButton& button, const juce::String& artName)
{
    const auto art = getInterfaceArt(artName);
    // One picture serves the normal, hovered and pressed states. The first false keeps the button
    // from taking the picture's size, so the bounds set by the caller hold.
    button.setImages(false, true, true, art, 1.0f, {}, art, 1.0f, {}, art, 1.0f, {});
}
} // namespace

PresetImageList::PresetImageList(PresetHost& host, const juce::String& folderName, bool vertical)
    : mHost(host), mFolderName(folderName), mVertical(vertical)
{
    // Without open settings the list starts with no favourites; followFavouritesSetting can take
    // them over later.
    if (auto* settings = mHost.getSettings())
    {
        presets::saveFavouritesAsList(*settings);
        mFavourites = presets::parseFavourites(settings->getValue(presets::favouritesKey));
    }
}

PresetImageList::~PresetImageList()
{
    mAnimator.cancelAllAnimations(false);
    // The list may be destroyed while edit mode is on, and must then leave the host's modal state
    // itself. The false asks whether it is modal at all, not whether it is the foremost modal
    // component.
    if (isCurrentlyModal(false))
        mHost.removeModalChild(this);
}

//==================================================================================================
juce::File PresetImageList::getEffectPresetFolder(const juce::String& subFolder) const
{
    auto folder = applicationFolder(mHost).getChildFile(presets::effectPresetFolderName);
    // A layer-based document stops at the common folder; otherwise mFolderName adds one more level
    // below it.
    if (!mHost.isLayerBased())
        folder = folder.getChildFile(mFolderName);
    return withSubFolder(folder, subFolder);
}

juce::File PresetImageList::getLayerPresetFolder(const juce::String& subFolder) const
{
    return withSubFolder(applicationFolder(mHost).getChildFile(presets::layerPresetFolderName), subFolder);
}

juce::Array<juce::File> PresetImageList::findEffectPresetFiles(const juce::String& subFolder) const
{
    // The last star takes in ".prel" beside ".pre", so both kinds are found in this folder.
    return filesIn(getEffectPresetFolder(subFolder), "*.pre*");
}

juce::Array<juce::File> PresetImageList::findEffectThumbnailFiles(const juce::String& subFolder) const
{
    return filesIn(getEffectPresetFolder(subFolder), "*.jpg");
}

juce::Array<juce::File> PresetImageList::findLayerPresetFiles(const juce::String& subFolder) const
{
    // These files have the same extension as effect presets, so isLayerPreset recognises them by
    // their place in mLayerPresetFiles.
    return filesIn(getLayerPresetFolder(subFolder), "*.pre");
}

juce::Array<juce::File> PresetImageList::findLayerThumbnailFiles(const juce::String& subFolder) const
{
    return filesIn(getLayerPresetFolder(subFolder), "*.jpg");
}

juce::Array<juce::File> PresetImageList::getPresetFiles() const
{
    // Reads the folders afresh and leaves mPresetFiles alone, so the result can differ from the
    // cells on show until the next rebuild. The order is by name, without favourites first.
    auto files = findEffectPresetFiles({});
    if (mHost.isLayerBased())
        files.addArray(findLayerPresetFiles({}));
    presets::sortPresetFiles(files);
    return files;
}

bool PresetImageList::isLayerPreset(const juce::File& file) const
{
    // The second test depends on the list filled by the last rebuild; before that, a ".pre" file
    // is not recognised as a layer preset.
    return file.getFileExtension().equalsIgnoreCase(".prel") || mLayerPresetFiles.contains(file);
}

juce::File PresetImageListCategory::getEffectPresetFolder(const juce::String& subFolder) const
{
    // Here mFolderName is added whether or not the document is layer-based.
    return withSubFolder(
        applicationFolder(mHost).getChildFile(presets::effectPresetFolderName).getChildFile(mFolderName), subFolder);
}

//==================================================================================================
juce::Component* PresetImageList::getSelectionFrame() const
{
    return mSelectionFrame.getComponent();
}

bool PresetImageList::hasPicture() const
{
    return mHost.hasPicture();
}

void PresetImageList::rebuild()
{
    if (mScroller != nullptr || !mButtons.isEmpty())
    {
        // Fades are stopped before the components they move are removed.
        mAnimator.cancelAllAnimations(false);
        mDeleteIcons.clear();
        mStars.clear();
        mBadges.clear();
        mButtons.clear();
        // Watches set for the old cells are dropped; createPresetButton sets new ones for files it
        // still cannot read.
        mLeasedThumbnails.forget();
        removeChildComponent(mScroller);
        delete mScroller;
        mScroller = nullptr;
        // Not deleted here, because setViewedComponent below hands it to the scroller together
        // with its ownership.
        mInside = nullptr;
        mSelectionFrame = nullptr;
    }

    const bool layered = mHost.isLayerBased();
    mPresetFiles = findEffectPresetFiles({});
    mThumbnailFiles = findEffectThumbnailFiles({});
    mLayerPresetFiles.clear();
    mLayerThumbnailFiles.clear();
    if (layered)
    {
        mLayerPresetFiles = findLayerPresetFiles({});
        mLayerThumbnailFiles = findLayerThumbnailFiles({});
        mPresetFiles.addArray(mLayerPresetFiles);
        mThumbnailFiles.addArray(mLayerThumbnailFiles);
    }
    // Buttons carry positions in this array, so it must keep its order and content until the cells
    // are built again.
    presets::sortPresetFiles(mPresetFiles);
    presets::sortPresetFiles(mThumbnailFiles);

    mScroller = new SxScroller("ImageListScroller");
    mScroller->setComponentID("scrollerComponent");
    mScroller->mHorizontalDrag = !mVertical;
    mScroller->addMouseListener(this, true);
    mScroller->setInterceptsMouseClicks(true, true);
    addAndMakeVisible(mScroller);
    sx::setBounds(*mScroller, "0, 0, parent.width, parent.height");
    // Off while the cells are built and after the early returns below; the end of this method
    // turns it on again when a deletion asked for that.
    mEditMode = false;
    if (mPresetFiles.isEmpty())
        return;

    const int count = mPresetFiles.size();
    if (!mVertical && getHeight() <= labelHeight + 13)
        return; // not placed yet: resized builds the row
    mLabelHeight = labelHeight;
    mCellSize = (float)(getHeight() - labelHeight - 13);
    // The division is between integers: a width of 412 with 3 columns gives 400 / 3 = 133, less 5
    // makes cells of 128. jmax keeps a column count of 0 from dividing by zero.
    if (mVertical)
        mCellSize = (float)((getWidth() - 12) / juce::jmax(1, mColumns) - 5);

    mInside = new juce::Component("insideComponent");
    // While cells are placed the width matters, because lines wrap on it. The height is
    // provisional and is set from the last line further down.
    if (mVertical)
        mInside->setSize(getWidth(), (int)(count * mCellSize * 2));
    else
        mInside->setSize((int)(count * mCellSize + count * 5 + 5), getHeight());
    mInside->setVisible(true);

    // Two passes over the same files put the favourites first, each group in sorted order. The
    // second pass goes on where the first stopped, and the index handed on stays the position in
    // mPresetFiles.
    int x = 5, y = 5;
    auto place = [&](bool favourites)
    {
        for (int i = 0; i < count; ++i)
        {
            if (mFavourites.contains(mPresetFiles[i].getFileNameWithoutExtension()) != favourites)
                continue;
            createPresetButton(i, x, y);
            x += (int)mCellSize + 5;
            // With cells of 128 in a width of 412, x runs 5, 138, 271 and then 404, where another
            // cell would end at 532, so the fourth starts a new line. A horizontal row is made
            // wide enough that this happens only after its last cell.
            if (x + mCellSize > mInside->getWidth())
            {
                x = 5;
                y += (int)mCellSize + 5;
            }
        }
    };
    place(true);
    place(false);

    if (mVertical)
    {
        mScroller->setScrollBarsShown(true, false);
        mInside->setBounds(0, 0, mScroller->getWidth(), y + (int)mCellSize + 5);
    }
    else
    {
        mScroller->setScrollBarsShown(false, true);
        if (mInside->getWidth() < getWidth() - 60)
            centreRow();
    }
    mScroller->setScrollBarThickness(10);
    mScroller->setViewedComponent(mInside, true);
    // The true includes nested components, so a drag that begins on a thumbnail reaches the
    // scroller too.
    mInside->addMouseListener(mScroller, true);
    // mShowDelete lasts for one rebuild: deletePreset sets it, the icons are created visible
    // because of it, and here it becomes edit mode and is cleared.
    mEditMode = mShowDelete && !mDeleteIcons.isEmpty();
    mShowDelete = false;
}

void PresetImageList::centreRow()
{
    // Centres the scroller at the width of its content: content 300 wide in a parent of 800 starts
    // at 400 - 150 = 250.
    sx::setBounds(*mScroller, "(parent.width / 2) - (width / 2), 0, left + " + juce::String(mInside->getWidth()) +
                                  ", top + " + juce::String(mScroller->getHeight()));
}

juce::Image PresetImageList::renderedPreviewFor(const juce::File& file) const
{
    for (const auto& entry : mRenderedPreviews)
        if (entry->file == file)
            return entry->image;
    return {};
}

void PresetImageList::showThumbnail(PresetImageListButton& button, const juce::Image& picture)
{
    // The same picture is drawn at 0.9 opacity at rest and in full when hovered or pressed, which
    // gives the highlight without a second image.
    button.setImages(false, true, true, picture, 0.9f, {}, picture, 1.0f, {}, picture, 1.0f, {});
}

juce::Image PresetImageList::readThumbnailWithoutWaiting(const juce::File& file)
{
    // The row is built on the window's thread, which never waits for another program.
    juce::Image picture;
    // When the read was refused because of a lease, the file that holds the picture is watched and
    // read again later. The callback goes through this same method, so another refusal sets
    // another watch. Until then the button shows whatever came back here, which may be a null
    // image.
    if (platform::leaseRefusedDuring(false, [&] { picture = presets::readPresetThumbnail(file, mThumbnailFiles); }))
        mLeasedThumbnails.watch(presets::presetThumbnailSource(file, mThumbnailFiles),
                                [this, file]
                                {
                                    // The file was captured by copy, because the caller's
                                    // reference leads into mPresetFiles, which a rebuild replaces.
                                    // Buttons are looked up by file, so no pointer to one is kept
                                    // while waiting.
                                    const auto letGo = readThumbnailWithoutWaiting(file);
                                    for (auto* button : mButtons)
                                        if (button->mPresetFile == file)
                                            showThumbnail(*button, letGo);
                                });
    return picture;
}

void PresetImageList::createPresetButton(int index, int x, int y)
{
    const juce::File& file = mPresetFiles.getReference(index);
    const int cell = (int)mCellSize;
    const juce::String indexText(index);

    // Added first, so it lies behind the thumbnail. It is 6 pixels larger than the cell and lets
    // clicks through.
    auto* shadow = new juce::ImageComponent("presetShadow");
    shadow->setImage(getInterfaceArt("shadow-preset"), juce::RectanglePlacement::stretchToFit);
    shadow->setBounds(x, y, (int)(mCellSize + 6), (int)(mCellSize + 6));
    shadow->setInterceptsMouseClicks(false, false);
    mInside->addAndMakeVisible(shadow);

    auto* button = new PresetImageListButton(index);
    button->mPresetFile = file;
    // A picture handed to setRenderedPreview takes precedence over the one stored with the preset,
    // and spares reading the file.
    juce::Image picture = renderedPreviewFor(file);
    if (!picture.isValid())
        picture = readThumbnailWithoutWaiting(file);
    showThumbnail(*button, picture);
    button->mOwner = this;
    button->setBounds(x, y, cell, cell);
    button->addListener(this);
    button->setBufferedToImage(true);
    const int w = button->getWidth(), h = button->getHeight();

    // Names are shown in a horizontal row alone; rebuild has already taken their height out of the
    // cell size.
    if (!mVertical)
    {
        auto* label = new juce::Label("presetLabel", file.getFileNameWithoutExtension());
        label->setFont(juce::Font(9.0f));
        label->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
        label->setSize(75, mLabelHeight);
        label->setMinimumHorizontalScale(1.0f);
        label->setJustificationType(juce::Justification::centred);
        label->setInterceptsMouseClicks(false, false);
        label->setCentrePosition(x + w / 2, (int)(mLabelHeight * 0.5 + h + y));
        mInside->addAndMakeVisible(label);
        button->mNameLabel = label;
    }
    mInside->addAndMakeVisible(button);
    mButtons.add(button);

    // One frame serves all cells: it is made with the first index, stays invisible, and
    // buttonClicked moves it onto the chosen thumbnail. Index 0 is the first file by name and may
    // be placed after the favourites.
    if (index == 0 && mAddFrame)
    {
        auto* frame = new WhiteTurquoiseThickBorderComponent("borderImageComp");
        frame->setBounds(x, y, cell, cell);
        frame->setInterceptsMouseClicks(false, false);
        frame->setAlpha(0.0f);
        mInside->addChildComponent(frame);
        mSelectionFrame = frame;
    }

    auto* deleteIcon = new juce::ImageButton(indexText);
    setButtonArt(*deleteIcon, "butn_close");
    deleteIcon->setBounds((int)(w * 0.05 + x), y + 2, 29, 29);
    deleteIcon->addListener(this);
    deleteIcon->setTooltip("Permanently deletes this preset");
    // A component with zero opacity would still take clicks, so opacity and click handling are
    // switched together.
    deleteIcon->setAlpha(mShowDelete ? 1.0f : 0.0f);
    deleteIcon->setInterceptsMouseClicks(mShowDelete, false);
    mInside->addAndMakeVisible(deleteIcon);
    mDeleteIcons.add(deleteIcon);

    const bool favourite = mFavourites.contains(file.getFileNameWithoutExtension());
    auto* star = new juce::ImageButton(indexText);
    setButtonArt(*star, favourite ? "butn_favorite_active" : "butn_favorite");
    star->getProperties().set(favouriteProperty, favourite);
    star->setBounds((int)(w * 0.65 + x), y + 5, 23, 23);
    star->addListener(this);
    star->setTooltip("Moves this preset to the beginning");
    // Outside edit mode a star is visible on favourites alone, as a mark that takes no clicks.
    // With mNoFavourites set, none is visible or clickable.
    star->setAlpha(!mNoFavourites && (mShowDelete || favourite) ? 1.0f : 0.0f);
    star->setInterceptsMouseClicks(!mNoFavourites && mShowDelete, false);
    mInside->addAndMakeVisible(star);
    mStars.add(star);

    if (isLayerPreset(file))
    {
        // The badge lies where the delete icon lies, so the two are shown in turn.
        auto* badge = new SxImageComponent(indexText);
        badge->setImage(getInterfaceArt("icon_Mtab_append_preset_active"), juce::RectanglePlacement::stretchToFit);
        badge->setBounds((int)(w * 0.05 + x + 2), y + 5, 23, 23);
        badge->setAlpha(mShowDelete ? 0.0f : 1.0f);
        badge->setInterceptsMouseClicks(false, false);
        mInside->addAndMakeVisible(badge);
        mBadges.add(badge);
    }
}

//==================================================================================================
bool PresetImageList::isInEditMode() const
{
    return mEditMode && !mDeleteIcons.isEmpty();
}

void PresetImageList::toggleEditMode()
{
    if (mDeleteIcons.isEmpty())
        return;
    // The release that belongs to the press causing this toggle still arrives. With mMoved set,
    // buttonClicked ignores it after a hold, and mouseUp clears the flag and returns instead of
    // toggling back.
    mMoved = true;
    if (!mEditMode)
    {
        mEditMode = true;
        // Being modal is what brings a press elsewhere to inputAttemptOutsideModal, which ends the
        // mode.
        mHost.showModalChild(*this, 0);
        for (auto* icon : mDeleteIcons)
        {
            fadeTo(mAnimator, icon, 1.0f);
            icon->setInterceptsMouseClicks(true, false);
        }
        for (auto* badge : mBadges)
            fadeTo(mAnimator, badge, 0.0f);
        if (!mNoFavourites)
            for (auto* star : mStars)
            {
                fadeTo(mAnimator, star, 1.0f);
                star->setInterceptsMouseClicks(true, false);
            }
        return;
    }

    mEditMode = false;
    mHost.removeModalChild(this);
    for (auto* icon : mDeleteIcons)
    {
        fadeTo(mAnimator, icon, 0.0f);
        // Clicks are refused at once, although the icon stays visible during its fade, so a late
        // click cannot delete a preset.
        icon->setInterceptsMouseClicks(false, false);
    }
    for (auto* badge : mBadges)
        fadeTo(mAnimator, badge, 1.0f);
    for (auto* star : mStars)
    {
        star->setInterceptsMouseClicks(false, false);
        if (!(bool)star->getProperties()[favouriteProperty])
            fadeTo(mAnimator, star, 0.0f);
    }
    mNoFavourites = false;
    // Starring does not move cells while edit mode lasts. The new order appears with the rebuild
    // that timerCallback makes when mFavouritesChanged is set.
    startTimer(rebuildAfterEditTimer, 350);
}

void PresetImageList::saveFavourites()
{
    // Without open settings the change lives in mFavourites alone and ends with this list.
    auto* settings = mHost.getSettings();
    if (settings == nullptr)
        return;
    settings->setValue(presets::favouritesKey, presets::formatFavourites(mFavourites));
    // A star given or taken (or a preset deleted) is the user's, laid over a file read late.
    markSetByUser(*settings, presets::favouritesKey);
    saveSettingsIfNeeded(settings);
}

void PresetImageList::followFavouritesSetting()
{
    auto* settings = mHost.getSettings();
    if (settings == nullptr)
        return;
    const auto stored = presets::parseFavourites(settings->getValue(presets::favouritesKey));
    // Compared first, so a change that this list stored itself does not cause a needless rebuild.
    // The order of the names counts in the comparison.
    if (stored == mFavourites)
        return;
    mFavourites = stored;
    rebuild();
}

void PresetImageList::deletePreset(int index)
{
    // A copy, because rebuild below replaces the array that holds the entry.
    const juce::File file = mPresetFiles[index];
    // When the deletion fails, the preset keeps its star, its thumbnail and its cell.
    if (!file.deleteFile())
        return;
    const auto name = file.getFileNameWithoutExtension();
    // Stored at once: a later preset of that name must not come back starred.
    if (mFavourites.contains(name))
    {
        mFavourites.removeString(name);
        saveFavourites();
    }
    // createPresetButton prefers rendered previews, so a later preset saved under this file name
    // would otherwise appear with the deleted one's picture.
    forgetRenderedPreview(file);
    if (mCallback != nullptr)
        mCallback->presetDeleted(file);
    for (const auto& thumbnail : mThumbnailFiles)
        if (thumbnail.getFileNameWithoutExtension() == name)
            thumbnail.deleteFile();
    // Keeps the icons on through the rebuild, so several presets can be deleted one after another.
    mShowDelete = true;
    mPressed = false;
    rebuild();
    if (mDeleteIcons.isEmpty())
    {
        // Delete mode ends with the last preset: the next preset must not come with its icons on.
        mShowDelete = false;
        mHost.removeModalChild(this);
    }
}

void PresetImageList::toggleFavourite(int index, juce::ImageButton& star)
{
    if (!isInEditMode())
        return;
    const auto name = mPresetFiles[index].getFileNameWithoutExtension();
    const bool favourite = mFavourites.contains(name);
    if (favourite)
        mFavourites.removeString(name);
    else
        mFavourites.add(name);
    // The local favourite holds the state before the click, so both the art and the property take
    // the opposite.
    setButtonArt(star, favourite ? "butn_favorite" : "butn_favorite_active");
    star.getProperties().set(favouriteProperty, !favourite);
    mFavouritesChanged = true;
    // The release of this same click also reaches mouseUp, which would otherwise end edit mode
    // after a single star.
    mIgnoreMouseUp = true;
    saveFavourites();
    if (mDeleteIcons.isEmpty())
        mHost.removeModalChild(this);
}

void PresetImageList::buttonClicked(juce::Button* button)
{
    // mMoved is set after a drag or a hold, and the release that follows is then not a choice.
    if (!hasPicture() || mMoved || button == nullptr)
        return;
    // The index comes from the button's name; it must name a listed preset.
    const int index = button->getName().getIntValue();
    // The number is turned back into text and compared, because getIntValue gives 0 for a name
    // without digits and that would pass as the first preset.
    if (index < 0 || index >= mPresetFiles.size() || button->getName() != juce::String(index))
        return;

    if (mDeleteIcons.contains(button))
    {
        // The deletion rebuilds the cells, including the icon clicked here, so the button must not
        // be used after this call.
        deletePreset(index);
        return;
    }
    if (mStars.contains(button))
    {
        toggleFavourite(index, *static_cast<juce::ImageButton*>(button));
        return;
    }
    auto* thumbnail = dynamic_cast<PresetImageListButton*>(button);
    if (thumbnail == nullptr || !mButtons.contains(thumbnail))
        return;
    // A click on a thumbnail in edit mode ends the mode and still chooses that preset.
    if (isInEditMode())
        toggleEditMode();
    if (auto* frame = mSelectionFrame.getComponent())
    {
        frame->setTopLeftPosition(button->getPosition());
        frame->setVisible(true);
        frame->toFront(false);
        fadeTo(mAnimator, frame, 1.0f);
    }
    if (mCallback != nullptr)
        mCallback->presetChosen(mPresetFiles[index]);
}

//==================================================================================================
void PresetImageList::setRenderedPreview(const juce::File& presetFile, const SxImageRgbaBytes* picture)
{
    if (picture == nullptr)
        return;
    if (picture->data == nullptr || picture->width <= 0 || picture->height <= 0)
        return;
    // A copy of its own: the picture stays the caller's.
    juce::Image image(juce::Image::ARGB, picture->width, picture->height, false);
    picture->writeToJuceImage(image, SxRect(0.0f, 0.0f, 0.0f, 0.0f), false);
    // A file has at most one entry: a newer picture replaces the image in it, so the cache grows
    // with the files and not with the renders.
    PresetRenderedCacheImage* entry = nullptr;
    for (auto& cached : mRenderedPreviews)
        if (cached->file == presetFile)
            entry = cached.get();
    if (entry == nullptr)
    {
        mRenderedPreviews.push_back(std::make_unique<PresetRenderedCacheImage>());
        entry = mRenderedPreviews.back().get();
        entry->file = presetFile;
    }
    entry->image = image;
    for (auto* button : mButtons)
        if (button->mPresetFile == presetFile)
        {
            button->setBufferedToImage(false);
            // Unlike showThumbnail, this stretches the picture to the cell without keeping its
            // proportions.
            button->setImages(false, true, false, image, 0.9f, {}, image, 1.0f, {}, image, 1.0f, {});
        }
}

void PresetImageList::forgetRenderedPreview(const juce::File& presetFile)
{
    // The paths are compared without regard to case. The return straight after the erase is
    // needed, because the iterator is no longer valid then.
    for (auto it = mRenderedPreviews.begin(); it != mRenderedPreviews.end(); ++it)
        if ((*it)->file.getFullPathName().equalsIgnoreCase(presetFile.getFullPathName()))
        {
            mRenderedPreviews.erase(it);
            return;
        }
}

void PresetImageList::resetState()
{
    // Only the cache is emptied; buttons keep the pictures they show until the next rebuild.
    mRenderedPreviews.clear();
    if (auto* frame = mSelectionFrame.getComponent())
        fadeTo(mAnimator, frame, 0.0f);
}

//==================================================================================================
void PresetImageList::mouseDown(const juce::MouseEvent&)
{
    // A press begins as a possible hold. A drag or an ordinary release clears mPressed, and the
    // timer then does nothing when it fires.
    mMoved = false;
    mPressed = true;
    startTimer(longPressTimer, longPressMilliseconds);
}

void PresetImageList::mouseDrag(const juce::MouseEvent& e)
{
    // Movement up to the threshold still counts as a click or hold, so a slightly unsteady press
    // is not lost.
    if (e.getDistanceFromDragStart() > dragThreshold)
    {
        mMoved = true;
        mPressed = false;
    }
}

void PresetImageList::mouseUp(const juce::MouseEvent&)
{
    if (mIgnoreMouseUp)
    {
        // mPressed is still set on this path, so the timer must be stopped here. Otherwise it
        // would take the finished click for a hold and end edit mode.
        stopTimer(longPressTimer);
        mIgnoreMouseUp = false;
        return;
    }
    if (mMoved)
    {
        mMoved = false;
        mPressed = false;
        return;
    }
    mPressed = false;
    // An ordinary release on the list ends edit mode, unless the scroller is being dragged.
    if (hasPicture() && isInEditMode() && (mScroller == nullptr || !mScroller->mDragging))
        toggleEditMode();
}

void PresetImageList::inputAttemptOutsideModal()
{
    toggleEditMode();
}

void PresetImageList::timerCallback(int timerId)
{
    // These timers repeat until stopped, and both are meant to fire once per start.
    stopTimer(timerId);
    if (timerId == longPressTimer)
    {
        if (hasPicture() && mPressed)
        {
            mMoved = true;
            mPressed = false;
            toggleEditMode();
        }
    }
    else if (timerId == rebuildAfterEditTimer && mFavouritesChanged)
    {
        rebuild();
    }
}

void PresetImageList::resized()
{
    // Cells follow the row's height: a row built before it had its size is built again.
    if (!mVertical && !mPresetFiles.isEmpty() && (int)mCellSize != getHeight() - labelHeight - 13)
    {
        // rebuild derives the cell size from the same sum, so once the cells are built, another
        // call at the same height passes this test.
        rebuild();
        return;
    }
    // A vertical grid keeps the cells it was built with until the next rebuild.
    if (mVertical || mInside == nullptr || mScroller == nullptr)
        return;
    // A row narrower than the list is centred at its own width; a wider one gets the full area and
    // scrolls.
    if (mInside->getWidth() < getWidth())
        centreRow();
    else
        sx::setBounds(*mScroller, "0, 0, parent.width, parent.height");
}
