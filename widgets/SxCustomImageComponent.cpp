/*
 * Runs a picture-choosing row and a strip of equally sized picture buttons. In the row, browsing,
 * dropping a file and setImageFile all lead to loadImageFile, which asks each listener whether the
 * row should read the file itself, then shows a thumbnail and reports the result. A listener may
 * delete the row during a callback, so the loops test a weak reference before they go on. The
 * strip collects buttons and captions first and lays them out when buildButtons is called, which
 * can be repeated.
 */
#include "widgets/SxCustomImageComponent.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageLoading.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxRect.h"
#include "foundation/SxSmartPtr.h"
#include "widgets/SxColorComponents.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxKitColours.h"

namespace
{
using SxKitColours::none;
const int thumbnailSize = 200;
// The last pixel index of the longer side, not its length: a fitted picture is 301 pixels on that
// side.
const int fitSize = 300;

// The same picture for all three states, rescaled with the button, proportions kept.
void setButtonPictures(juce::ImageButton& button, const juce::Image& picture, float normalOpacity)
{
    // The first false keeps the button from resizing itself to the picture, which would override
    // the bounds its layout expression gives it.
    button.setImages(false, true, true, picture, normalOpacity, none, picture, 1.0f, none, picture, 1.0f, none);
}

template <typename Image> bool hasPixels(const Image* image)
{
    return image != nullptr && image->data != nullptr && image->width > 0 && image->height > 0;
}

template <typename Image> SxRect wholeOf(const Image& image)
{
    // Runs to the last pixel's index rather than the width, so 200 pixels give 0 to 199. The
    // target rectangles in this code are measured the same way.
    return {0.0f, 0.0f, (float)(image.width - 1), (float)(image.height - 1)};
}

// The thumbnail square covered by the whole source, centred, with area averaging.
template <typename Image> SxOwned<Image> coveringThumbnail(const Image& source)
{
    auto target = wholeOf(source);
    target.fillAspectAround(0.0f, 0.0f, (float)(thumbnailSize - 1), (float)(thumbnailSize - 1));
    SxOwned<Image> thumbnail(new Image(thumbnailSize, thumbnailSize));
    thumbnail->drawScaled(source, wholeOf(source), target, SxInterpolationMethod::areaAverage);
    return thumbnail;
}
} // namespace

// Held in a std::function so that the chooser can be replaced. An empty function is allowed:
// browseForImage then acts as if the user had cancelled.
std::function<juce::File()> SxCustomImageComponent::chooseImageFile = [] { return browseForImageFile(); };

SxCustomImageComponent::SxCustomImageComponent(const juce::String&, const juce::String& caption) : SxComponent()
{
    setBounds("0, 0, left + parent.width, top + 60");

    mLabel = std::make_unique<juce::Label>("SxLabelColorPickerLabel", caption);
    mLabel->setFont(juce::Font(12.0f, juce::Font::plain));
    mLabel->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
    addAndMakeVisible(mLabel.get(), -1);
    mLabel->setInterceptsMouseClicks(false, false);
    mLabel->setJustificationType(juce::Justification::right);
    // Both this and the picture button are measured from the right edge. In a row 300 wide the
    // label spans 80 to 230 and the button 245 to 295.
    sx::setBounds(*mLabel, "parent.width - 50 - 20 - 150, (parent.height / 2) - 5, left + 150, top + 23");

    mImageButton = std::make_unique<SxImageButton>("SxCustomImageComponentButton");
    addAndMakeVisible(mImageButton.get(), -1);
    showPlaceholder();
    sx::setBounds(*mImageButton, "parent.width - 50 - 5, 10, left + 50, top + 50");
    mImageButton->addListener(this);

    auto border = std::make_unique<SxBorderComponent>(juce::Colour(150, 150, 150));
    addAndMakeVisible(border.get(), -1);
    // The border covers the whole row and lies above the picture button, so it has to let clicks
    // through or the button would never get them.
    border->setInterceptsMouseClicks(false, false);
    sx::setBounds(*border, "0, 0, left + parent.width, top + parent.height");
    mBorder = std::move(border);

    // In the picture button's top-right corner, above the border, shown while a picture is.
    mCloseButton = std::make_unique<SxImageButton>("SxCustomImageComponentCloseButton");
    setButtonPictures(*mCloseButton, getInterfaceArt("butn_close"), 1.0f);
    // Added without being made visible, since the row starts with the placeholder and there is
    // nothing to remove yet.
    addChildComponent(mCloseButton.get(), -1);
    sx::setBounds(*mCloseButton, "parent.width - 5 - 23, 10, left + 23, top + 23");
    mCloseButton->addListener(this);
}

SxCustomImageComponent::~SxCustomImageComponent()
{
    // The destructor body runs before the members are destroyed, so both buttons still exist here.
    mImageButton->removeListener(this);
    mCloseButton->removeListener(this);
}

void SxCustomImageComponent::showPlaceholder()
{
    setButtonPictures(*mImageButton, getInterfaceArt("box_big_drag_here"), 0.9f);
}

// The one place where a picture is put on the button; setImage and setMaskImage both end here, so
// the flag, the picture and the close button change together.
void SxCustomImageComponent::showThumbnail(const juce::Image& thumbnail)
{
    mHasImage = true;
    setButtonPictures(*mImageButton, thumbnail, 0.9f);
    mCloseButton->setVisible(true);
}

void SxCustomImageComponent::setImage(const SxImageRgbaBytes* image)
{
    if (!hasPixels(image))
    {
        mHasImage = false;
        showPlaceholder();
        return;
    }
    showThumbnail(coveringThumbnail(*image)->createJuceImage());
}

void SxCustomImageComponent::setMaskImage(const SxImageAlphaByte* mask)
{
    if (!hasPixels(mask))
    {
        mHasImage = false;
        showPlaceholder();
        return;
    }
    // The mask is shrunk while it is still a single channel and only then turned into a grey RGBA
    // picture of the same size for display.
    const auto grey = coveringThumbnail(*mask);
    SxOwned<SxImageRgbaBytes> picture(new SxImageRgbaBytes(thumbnailSize, thumbnailSize));
    picture->setGreyFromAlpha(*grey);
    showThumbnail(picture->createJuceImage());
}

void SxCustomImageComponent::clearImage()
{
    mHasImage = false;
    // Hidden here because setMaskImage(nullptr) resets only the flag and the placeholder.
    mCloseButton->setVisible(false);
    setMaskImage(nullptr);
    juce::WeakReference<SxCustomImageComponent> self(this);
    // Walks a copy, so a callback may change mListeners; the copy belongs to the loop and stays
    // valid even if the row is deleted. A null image with an empty file tells the listener that no
    // picture is chosen.
    for (auto* listener : juce::Array<SxCustomImageComponentListener*>(mListeners))
    {
        listener->imageChosen(nullptr, juce::File());
        if (self == nullptr)
            return;
    }
}

void SxCustomImageComponent::setImageFile(const juce::String& path, bool notify)
{
    // juce::File expects an absolute path, so a relative or empty one becomes the empty file and
    // clears the row. Clearing tells the listeners whatever notify says; the flag matters only for
    // a file that exists.
    const auto file = juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
    if (file != juce::File() && file.existsAsFile())
        loadImageFile(file, notify);
    else
        clearImage();
}

void SxCustomImageComponent::browseForImage()
{
    const auto chosen = chooseImageFile ? chooseImageFile() : juce::File();
    if (chosen.getFullPathName().isNotEmpty())
    {
        loadImageFile(chosen, true);
        return;
    }
    juce::WeakReference<SxCustomImageComponent> self(this);
    for (auto* listener : juce::Array<SxCustomImageComponentListener*>(mListeners))
    {
        listener->browseCancelled();
        if (self == nullptr)
            return;
    }
}

// Scales the longer side to 300, then adds 1 to turn last indices into sizes. 600 x 400 gives 301
// x 201; 400 x 800 first gives a height of 600, too tall, so it becomes 151 x 301. Smaller
// pictures are enlarged: 30 x 30 gives 301 x 301. The added 1 also keeps a very thin picture at
// least one pixel thick, and the 64-bit products cannot overflow.
juce::Point<int> SxCustomImageComponent::fittedPictureSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    juce::int64 fittedWidth = fitSize;
    juce::int64 fittedHeight = (juce::int64)height * fitSize / width;
    if (fittedHeight > fitSize)
    {
        fittedWidth = (juce::int64)width * fitSize / height;
        fittedHeight = fitSize;
    }
    return {(int)fittedWidth + 1, (int)fittedHeight + 1};
}

void SxCustomImageComponent::loadImageFile(const juce::File& file, bool notify)
{
    // With no listener there is nobody to ask, so the file is not read: the row just counts as
    // filled and offers its close button.
    if (mListeners.isEmpty())
    {
        mHasImage = true;
        mCloseButton->setVisible(true);
        return;
    }
    const auto reported = file.existsAsFile() ? file : juce::File();
    juce::WeakReference<SxCustomImageComponent> self(this);
    for (auto* listener : juce::Array<SxCustomImageComponentListener*>(mListeners))
    {
        if (!listener->shouldLoadImage())
        {
            // The owner takes the file itself: the row counts it as chosen.
            mHasImage = true;
            mCloseButton->setVisible(true);
            if (notify)
                listener->imageChosen(nullptr, file);
        }
        else
        {
            // A file that does not load (corrupt, unreadable, too large) leaves the row as it was.
            SxOwned<SxImageRgbaBytes> loaded(::loadImageFile(file));
            if (!hasPixels(loaded.get()))
                continue;
            // Scaling happens in two steps: a 4000 x 3000 file becomes 301 x 226 here, and
            // setImage makes the thumbnail from that.
            const auto fitted = fittedPictureSize(loaded->width, loaded->height);
            SxOwned<SxImageRgbaBytes> picture(new SxImageRgbaBytes(fitted.x, fitted.y));
            picture->drawScaled(*loaded, wholeOf(*loaded),
                                SxRect(0.0f, 0.0f, (float)(fitted.x - 1), (float)(fitted.y - 1)),
                                SxInterpolationMethod::bilinear);
            setImage(picture.get());
            // Called after setImage, so the row already shows the picture. The listener gets the
            // picture at full size, not the fitted copy.
            if (notify)
                listener->imageChosen(loaded.get(), reported);
        }
        if (self == nullptr)
            return;
    }
}

void SxCustomImageComponent::buttonClicked(juce::Button* button)
{
    // The buttons are told apart by the names given in the constructor, so a rename there must be
    // repeated here. Any other button opens the chooser.
    if (button->getName() == "SxCustomImageComponentCloseButton")
    {
        juce::WeakReference<SxCustomImageComponent> self(this);
        for (auto* listener : juce::Array<SxCustomImageComponentListener*>(mListeners))
        {
            listener->imageRemoved();
            if (self == nullptr)
                return;
        }
        // Runs after every listener has had imageRemoved, and calls imageChosen with null on them,
        // so a removal reaches each listener as two calls in that order.
        clearImage();
        return;
    }
    browseForImage();
}

bool SxCustomImageComponent::isInterestedInFileDrag(const juce::StringArray& files)
{
    // One matching name is enough to accept the whole drag. JPEG and TIFF need their own entries
    // because they do not end in JPG or TIF.
    for (const auto& path : files)
        for (const char* ending : {"JPG", "PNG", "JPEG", "TIF", "TIFF"})
            if (path.endsWithIgnoreCase(ending))
                return true;
    return false;
}

void SxCustomImageComponent::filesDropped(const juce::StringArray& files, int, int)
{
    if (files.isEmpty() || !juce::File::isAbsolutePath(files[0]))
        return;
    // Only the first dropped file is used.
    loadImageFile(juce::File(files[0]), true);
}

//==============================================================================
SxTiledButtons::SxTiledButtons(bool centred) : SxComponent(), mCentred(centred)
{
}

SxTiledButtons::~SxTiledButtons()
{
    takeDownStrip();
}

SxImageButton* SxTiledButtons::getButton(int index) const
{
    return juce::isPositiveAndBelow(index, (int)mButtons.size()) ? mButtons[(size_t)index].get() : nullptr;
}

void SxTiledButtons::addButton(const juce::Image& normal, const juce::Image& hover, const juce::Image& pressed,
                               const juce::String& caption)
{
    auto button = std::make_unique<SxImageButton>("newButton");
    // The final 0.5 makes the button ignore the mouse where its picture is less than half opaque.
    // The size the button takes from its picture here is temporary; buildButtons sets the real
    // one.
    button->setImages(true, true, true, normal, 0.9f, none, hover, 1.0f, none, pressed, 1.0f, none, 0.5f);
    mButtons.push_back(std::move(button));
    // Captions are matched to buttons by index, so both lists must grow together.
    mCaptions.add(caption);
}

void SxTiledButtons::addImage(const juce::Image& image)
{
    auto component = std::make_unique<SxImageComponent>("newComp");
    component->setImage(image);
    component->setInterceptsMouseClicks(false, false);
    mImageComponents.push_back(std::move(component));
}

// The order matters: the labels are children of the buttons and go first, then the buttons leave
// the strip. The strip is an SxComponent and deletes any child it still has, so a button left
// inside would be deleted although mButtons owns it.
void SxTiledButtons::takeDownStrip()
{
    // The captions and the strip go; the buttons stay ours for the next build.
    mCaptionLabels.clear();
    for (auto& button : mButtons)
        if (auto* parent = button->getParentComponent())
            parent->removeChildComponent(button.get());
    if (mStrip != nullptr)
        mStrip->setPositioner(nullptr);
    mStrip.reset();
}

void SxTiledButtons::buildButtons()
{
    if (mButtons.empty())
        return;
    takeDownStrip();
    removeAllChildren();

    // The first button's picture sets the tile size for all, halved because the art is twice its
    // shown size. Three buttons with 100 x 60 pictures give 50 x 30 tiles at 0, 50 and 100 in a
    // strip 150 wide.
    const auto picture = mButtons.front()->getNormalImage();
    const int w = picture.getWidth() / 2, h = picture.getHeight() / 2;
    const int n = (int)mButtons.size();

    mStrip = std::make_unique<SxComponent>();
    addAndMakeVisible(mStrip.get(), -1);
    mStrip->setBounds("0, 0, left + " + juce::String(n * w) + ", top + parent.height");

    for (int i = 0; i < n; ++i)
    {
        auto& button = *mButtons[(size_t)i];
        button.setName(juce::String(i));
        button.setBounds(i * w, 0, w, h);
        // Removing first leaves exactly one registration however often the strip is rebuilt.
        button.removeListener(this);
        button.addListener(this);
        mStrip->addAndMakeVisible(&button, -1);
        button.toFront(false);

        auto label = std::make_unique<juce::Label>("SxTiledButtonsLabel", mCaptions[i]);
        label->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
        button.addAndMakeVisible(label.get());
        // The label needs its size and its parent before it can be centred. At 190 wide it may be
        // wider than the tile, and the overhang is clipped by the button.
        label->setSize(190, 23);
        label->setCentreRelative(0.5f, 0.5f);
        label->setJustificationType(juce::Justification::centred);
        label->setInterceptsMouseClicks(false, false);
        mCaptionLabels.push_back(std::move(label));
    }

    // Here width is the strip's own width, already set by the first placement. A 150 wide strip in
    // a 400 wide parent starts at 200 - 75 = 125, and the expression keeps it centred when the
    // parent is resized.
    if (mCentred)
        mStrip->setBounds("(parent.width / 2) - (width / 2), 0, left + " + juce::String(n * w) +
                          ", top + parent.height");
}
