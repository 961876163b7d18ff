/*
 * Implements a placed item with an optional picture, an editor panel and saved geometry.
 * buildEditor creates the panel and keeps it with the item; showEditor lends it to a call-out box
 * for one modal run and takes it back afterwards. Because the box deletes its children, the panel
 * has to be detached before the box goes. Geometry is saved together with the canvas size, so that
 * loadItem can fit it to a canvas of another size.
 */
#include "canvas/SxFunItem.h"

#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPropertySet.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxComponent.h"
#include "widgets/SxPanelComponent.h"

#include <cmath>

namespace
{
/** A stored number, or `fallback` when it is missing or not finite (a hostile file). */
float finiteFloat(const SxPropertySet& set, const char* key, float fallback)
{
    const double value = set.getDoubleValue(key, fallback);
    // Finite values of 1e9 and beyond also give the fallback.
    return std::isfinite(value) && std::abs(value) < 1.0e9 ? (float)value : fallback;
}

void detachFromParent(juce::Component& component)
{
    if (auto* parent = component.getParentComponent())
        parent->removeChildComponent(&component);
}
} // namespace

// Prefers the host's source picture to the document's image. A result of 0, 0 means that no size
// is known, and loadItem tests for it before rescaling.
SxPoint currentPictureSize(const GenericAppDocument* document)
{
    if (auto* host = SxAppHost::getInstance())
        if (auto* source = host->getSourceImage())
            return {(float)source->width, (float)source->height};
    if (document != nullptr && document->getDocumentImage() != nullptr)
    {
        const auto [w, h] = document->getImageSize();
        return {w, h};
    }
    return {0.0f, 0.0f};
}

SxFunItem::SxFunItem()
{
    updateCorners();
}

SxFunItem::~SxFunItem()
{
    releaseImage();
    // Qualified because a subclass's part is already destroyed at this point, so only this class's
    // version can run.
    SxFunItem::releaseEditor();
}

void SxFunItem::releaseEditor()
{
    // Detached before the box is reset; otherwise the box would delete a panel that mEditorPanel
    // still owns.
    if (mEditorPanel != nullptr)
        detachFromParent(*mEditorPanel);
    mCallOutBox.reset();
    mEditorPanel.reset();
}

void SxFunItem::releaseImage()
{
    // A borrowed picture is only forgotten, not released.
    if (mImage != nullptr && mOwnsImage)
        mImage->release();
    mImage = nullptr;
}

void SxFunItem::copyFrom(const SxFunItem& other)
{
    static_cast<SxPlacement&>(*this) = static_cast<const SxPlacement&>(other);
    mDocument = other.mDocument;
    mImageFileName = other.mImageFileName;
    mEditorBuilt = other.mEditorBuilt;
    mShowEditButton = other.mShowEditButton;
    mShowLockButton = other.mShowLockButton;
    mShowCloseButton = other.mShowCloseButton;
    mShowCloneButton = other.mShowCloneButton;
    mShowResetButton = other.mShowResetButton;
    mIsCurrentlyLocked = other.mIsCurrentlyLocked;
    mFramedEditor = other.mFramedEditor;
    mIsFreeFormAspect = other.mIsFreeFormAspect;

    // The copy gets its own editor.
    releaseEditor();

    // Cloned before the old picture goes, so copying an item onto itself keeps its picture.
    SxImageRgbaBytes* previous = mImage;
    // Saved because the next line overwrites the flag that says whether the old picture must be
    // released.
    const bool ownedPrevious = mOwnsImage;
    mOwnsImage = other.mOwnsImage;
    // An owned picture is cloned so that each item releases its own; a borrowed one is shared.
    mImage = other.mImage == nullptr ? nullptr : other.mOwnsImage ? other.mImage->clone() : other.mImage;
    // The pointers can be equal when the other item borrows the picture this one owned; releasing
    // it then would leave mImage dangling.
    if (previous != nullptr && ownedPrevious && previous != mImage)
        previous->release();
    buildEditor();
}

std::unique_ptr<SxFunItem> SxFunItem::createInstance() const
{
    return std::make_unique<SxFunItem>();
}

void SxFunItem::restoreItem(const SxPropertySet& set)
{
    loadItem(set, LayerPersistOptions());
}

void SxFunItem::buildEditor()
{
    updateCorners();
    releaseEditor();
    mEditorPanel = std::make_unique<SxPanelComponent>(false, false);
    const auto size = getEditorSize();
    // Sized before the frame and the content, whose bounds are computed from the panel's size.
    mEditorPanel->setSize(size.x, size.y);
    if (mFramedEditor)
    {
        mEditorPanel->setTitle({});
        mEditorPanel->buildPanel();
    }
    // The panel deletes its children, the content with its controls among them.
    auto* content = new SxComponent(juce::String());
    mEditorContent = content;
    mEditorPanel->addAndMakeVisible(content, -1);
    // In a framed panel of 300 x 200 the content runs from (10, 30) to (290, 186), leaving room
    // for the title and border.
    content->setBounds(mFramedEditor ? "10, 30, left + parent.width - 20, top + parent.height - top - 14"
                                     : "0, 0, left + parent.width, top + parent.height");
    fillEditor(content);
    mEditorBuilt = true;
    // The pointer is set only while fillEditor runs; afterwards the content is reached through the
    // panel.
    mEditorContent = nullptr;
    refresh();
}

SxPoint SxFunItem::getDefaultSize()
{
    const float scale = mDocument != nullptr ? mDocument->getBrushScale() : 1.0f;
    // A 400 x 200 picture at scale 1 becomes 300 x 150. Without a usable picture height the item
    // is square, which also avoids a division by zero.
    const float h = 150.0f * scale;
    if (mImage == nullptr || mImage->height <= 0)
        return {h, h};
    return {h * (float)mImage->width / (float)mImage->height, h};
}

juce::Rectangle<int> SxFunItem::editorTargetArea() const
{
    const SxRect box = getBoundingBox();
    if (mDocument == nullptr)
        return {};
    const auto a = mDocument->imageToComponent(box.left, box.top);
    const auto b = mDocument->imageToComponent(box.right, box.bottom);
    // Both edge pixels count: view corners at 10 and 60 give a width of 51.
    return {(int)a.x, (int)a.y, (int)(b.x - a.x + 1), (int)(b.y - a.y + 1)};
}

void SxFunItem::runEditorBox()
{
    // A box that already exists means the editor is open, so a nested call does nothing.
    if (mEditorPanel == nullptr || mDocument == nullptr || mCallOutBox != nullptr)
        return;
    mCallOutBox = std::make_unique<SxCallOutBox>(*mEditorPanel, editorTargetArea(), mDocument.getComponent(), false);
    if (auto* host = SxAppHost::getInstance())
        host->showModalChild(*mCallOutBox, 0);
    // The modal loop keeps handling messages, so the panel may be released meanwhile; that is why
    // mEditorPanel is tested again below. Without a host the box is not shown modally and the loop
    // is skipped.
    if (mCallOutBox->isCurrentlyModal(false))
        mCallOutBox->runModalLoop();
    // The box deletes its children: the panel stays with the item.
    if (mEditorPanel != nullptr)
        detachFromParent(*mEditorPanel);
    mCallOutBox.reset();
    editorDidClose();
}

void SxFunItem::showEditor()
{
    if (!mEditorBuilt)
        return;
    // Finds a document if none is set, since runEditorBox returns at once without one.
    refresh();
    runEditorBox();
}

bool SxFunItem::toggleLock()
{
    mIsCurrentlyLocked = !mIsCurrentlyLocked;
    return mIsCurrentlyLocked;
}

bool SxFunItem::editorFitsInWindow()
{
    auto* host = SxAppHost::getInstance();
    // Asks for 150 pixels beyond the editor: one 300 high needs a window of at least 450. Without
    // a host the answer is false.
    return host != nullptr && host->getAppComponent().getHeight() >= getEditorSize().y + 150;
}

void SxFunItem::refresh()
{
    // A document once found is kept. The lookup runs only while there is none, trying the host's
    // view before the global instance.
    if (mDocument != nullptr)
        return;
    if (auto* host = SxAppHost::getInstance())
        mDocument = dynamic_cast<GenericAppDocument*>(host->getDocumentView());
    if (mDocument == nullptr)
        mDocument = GenericAppDocument::getInstance();
}

void SxFunItem::loadItem(const SxPropertySet& set, const LayerPersistOptions&)
{
    mImageFileName = set.getValue("placementImageFileName", {});
    const float storedW = finiteFloat(set, "imageSize.x", 0.0f);
    const float storedH = finiteFloat(set, "imageSize.y", 0.0f);
    SxPoint size(finiteFloat(set, "scaleX", 0.0f), finiteFloat(set, "scaleY", 0.0f));
    SxPoint centre(finiteFloat(set, "centerX", 0.0f), finiteFloat(set, "centerY", 0.0f));
    const double turn = set.getDoubleValue("orientation", 0.0);
    // Whole turns are removed and the sign is kept: 7 becomes about 0.717. A value that is not
    // finite becomes 0.
    orientation = std::isfinite(turn) ? std::fmod(turn, 2.0 * juce::MathConstants<double>::pi) : 0.0;
    mIsCurrentlyLocked = set.getBoolValue("isCurrentlyLocked", false);
    // A set without this key counts as free-form.
    mIsFreeFormAspect = set.getIntValue("isFreeFormAspect", 1) != 0;

    // Without a stored or a current canvas size the geometry is kept as stored: rescaling would
    // divide by zero.
    const SxPoint now = currentPictureSize(mDocument.getComponent());
    if (storedW > 0 && storedH > 0 && now.x > 0 && now.y > 0)
    {
        size.rescale(now.x, now.y, storedW, storedH, SxFitFit);
        // A position depends on where the fitted picture lies on the canvas, so the centre uses
        // the centred mode; a size does not.
        centre.rescale(now.x, now.y, storedW, storedH, SxFitFitCentred);
    }
    // A negative stored scale still gives a positive size.
    width = std::abs(size.x);
    height = std::abs(size.y);
    centreX = centre.x;
    centreY = centre.y;
    updateCorners();
}

void SxFunItem::saveItem(SxPropertySet& set, const LayerPersistOptions&) const
{
    // An empty name writes no key, and loadItem reads the missing key as empty again.
    if (mImageFileName.isNotEmpty())
        set.setString("placementImageFileName", mImageFileName);
    // An unknown canvas is saved as 0, 0, which makes loadItem take the geometry without
    // rescaling.
    const SxPoint canvas = currentPictureSize(mDocument.getComponent());
    set.setFloat("imageSize.x", canvas.x);
    set.setFloat("imageSize.y", canvas.y);
    set.setFloat("scaleX", width);
    set.setFloat("scaleY", height);
    set.setFloat("centerX", centreX);
    set.setFloat("centerY", centreY);
    set.setFloat("orientation", (float)orientation);
    set.setBool("isCurrentlyLocked", mIsCurrentlyLocked);
    set.setInt("isFreeFormAspect", mIsFreeFormAspect ? 1 : 0);
}
