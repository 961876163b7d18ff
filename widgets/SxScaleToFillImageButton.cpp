/*
 * Draws an image button whose picture can fill the whole button, and passes a dropped image file
 * to a listener. setImages keeps its own copy of the scaling flags, opacities and overlays, which
 * paintButton later picks from by button state. For drops, isInterestedInFileDrag and filesDropped
 * share one search, so the file that made a drag acceptable is also the one reported.
 */
#include "widgets/SxScaleToFillImageButton.h"

void SxScaleToFillImageButton::setImages(bool resizeButtonNowToFitThisImage, bool rescaleImagesWhenButtonSizeChanges,
                                         bool preserveImageProportions, const juce::Image& normalImage,
                                         float imageOpacityWhenNormal, juce::Colour overlayColourWhenNormal,
                                         const juce::Image& overImage, float imageOpacityWhenOver,
                                         juce::Colour overlayColourWhenOver, const juce::Image& downImage,
                                         float imageOpacityWhenDown, juce::Colour overlayColourWhenDown,
                                         float hitTestAlphaThreshold)
{
    // These copies must be stored before the base call and match its arguments, because
    // paintButton takes the pictures from the base class but everything else from here.
    mScaleImage = rescaleImagesWhenButtonSizeChanges;
    mKeepProportions = preserveImageProportions;
    mOpacity[0] = imageOpacityWhenNormal;
    mOpacity[1] = imageOpacityWhenOver;
    mOpacity[2] = imageOpacityWhenDown;
    mOverlay[0] = overlayColourWhenNormal;
    mOverlay[1] = overlayColourWhenOver;
    mOverlay[2] = overlayColourWhenDown;
    juce::ImageButton::setImages(resizeButtonNowToFitThisImage, rescaleImagesWhenButtonSizeChanges,
                                 preserveImageProportions, normalImage, imageOpacityWhenNormal, overlayColourWhenNormal,
                                 overImage, imageOpacityWhenOver, overlayColourWhenOver, downImage,
                                 imageOpacityWhenDown, overlayColourWhenDown, hitTestAlphaThreshold);
}

void SxScaleToFillImageButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // A disabled button ignores the mouse, but one that is toggled on still shows its down look.
    if (!isEnabled())
        highlighted = down = false;

    const bool useDown = down || getToggleState();
    // Indexes mOpacity and mOverlay in the order setImages fills them: 0 normal, 1 over, 2 down.
    const int state = useDown ? 2 : (highlighted ? 1 : 0);
    // The framework falls back from a missing down picture to the over picture, and from there to
    // the normal one. Opacity and overlay still follow the state.
    juce::Image image = useDown ? getDownImage() : (highlighted ? getOverImage() : getNormalImage());
    if (!image.isValid())
        return;

    const int iw = image.getWidth(), ih = image.getHeight();
    int x = 0, y = 0, w = getWidth(), h = getHeight();
    if (mScaleImage && mKeepProportions)
    {
        // The larger ratio makes the picture cover both directions. A 200 x 100 picture on a 100 x
        // 100 button gives max(0.5, 1) = 1, so it is drawn 200 x 100 at x = -50 and loses 50
        // pixels on each side.
        const float scale = juce::jmax((float)w / (float)iw, (float)h / (float)ih);
        const int sw = juce::roundToInt((float)iw * scale), sh = juce::roundToInt((float)ih * scale);
        x = (w - sw) / 2;
        y = (h - sh) / 2;
        w = sw;
        h = sh;
    }
    else if (!mScaleImage)
    {
        x = (w - iw) / 2;
        y = (h - ih) / 2;
    }

    juce::Graphics::ScopedSaveState clip(g);
    // A covering picture can reach past the button's edges, so drawing is cut to the bounds.
    g.reduceClipRegion(getLocalBounds());
    getLookAndFeel().drawImageButton(g, &image, x, y, w, h, mOverlay[state], mOpacity[state], *this);
}

namespace
{
// Returns the index of the first file with a picture ending, or -1. Files are the outer loop, so
// drop order decides rather than the order of the endings: for a.txt, b.tiff, c.jpg the result is
// 1. Just the name is tested; the file is not opened.
int firstImageFile(const juce::StringArray& files)
{
    for (int i = 0; i < files.size(); ++i)
        for (auto* extension : {"JPG", "PNG", "JPEG", "TIF", "TIFF"})
            if (files[i].endsWithIgnoreCase(extension))
                return i;
    return -1;
}
} // namespace

bool SxScaleToFillImageButton::isInterestedInFileDrag(const juce::StringArray& files)
{
    return mDropsEnabled && firstImageFile(files) >= 0;
}

void SxScaleToFillImageButton::filesDropped(const juce::StringArray& files, int, int)
{
    // The drop was accepted for its image file, so that is the one passed on, wherever it lies
    // among the dropped files. Drops carry full paths.
    const int index = firstImageFile(files);
    // A drop without a picture, or with no listener set, is ignored.
    if (index >= 0 && mDropListener != nullptr)
        mDropListener->imageFileDropped(this, files[index]);
}
