#pragma once
// An image button whose picture covers the whole button when it keeps proportions, and that can
// accept a dropped image file. The preset browser's picture buttons are built on it.
#include <juce_gui_basics/juce_gui_basics.h>

class SxScaleToFillImageButton;

/** Told the full path of an image file dropped on a button. */
class SxImageDropListener
{
public:
    virtual ~SxImageDropListener() = default;
    virtual void imageFileDropped(SxScaleToFillImageButton* button, const juce::String& path) = 0;
};

class SxScaleToFillImageButton : public juce::ImageButton, public juce::FileDragAndDropTarget
{
public:
    explicit SxScaleToFillImageButton(const juce::String& name = {}) : juce::ImageButton(name) {}

    /** As the framework's; the scaling flags, opacities and overlays are kept for drawing. */
    void setImages(bool resizeButtonNowToFitThisImage, bool rescaleImagesWhenButtonSizeChanges,
                   bool preserveImageProportions, const juce::Image& normalImage, float imageOpacityWhenNormal,
                   juce::Colour overlayColourWhenNormal, const juce::Image& overImage, float imageOpacityWhenOver,
                   juce::Colour overlayColourWhenOver, const juce::Image& downImage, float imageOpacityWhenDown,
                   juce::Colour overlayColourWhenDown, float hitTestAlphaThreshold = 0.0f);

    /** Drawn as the framework's image button, except that a proportion-keeping scaled picture
        covers the whole button (centred, cropped at the edges) and a free-scaled one is
        stretched over it. */
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** With drops enabled: a drag whose files include one ending in JPG, PNG, JPEG, TIF or TIFF
        (any case). */
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    /** Passes the full path of the first of those image files to the drop listener. */
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    bool mDropsEnabled = false;
    /** Told of dropped image files; not owned, may be null. */
    void setDropListener(SxImageDropListener* listener) noexcept { mDropListener = listener; }

private:
    SxImageDropListener* mDropListener = nullptr;
    bool mScaleImage = true;
    bool mKeepProportions = true;
    float mOpacity[3] = {1.0f, 1.0f, 1.0f};
    juce::Colour mOverlay[3];
};
