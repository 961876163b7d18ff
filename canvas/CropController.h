#pragma once
// The crop panel: the photo fitted into the panel with a crop rectangle whose corners drag (freely
// or as a square) and whose inside moves it, a "Custom" / "Square" strip and an Apply button that
// asks "Crop Image?" before it reports. The creator reads the rectangle back as fractions of the
// photo. Message thread only.
#include "foundation/SxRect.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxComponent.h"

#include <memory>

class CropController;
class ColorComponent;
class SxColorComponent;
class SxImageRgbaBytes;
class SxScrollingSegmentController;

/** The picture with the crop rectangle. Rectangles are in component pixels with inclusive edges:
    a rectangle's width is int(right - left + 1). */
class CropInsideComponent : public SxComponent
{
public:
    /** What a press grabbed. */
    enum DragHandle
    {
        noHandle = 0,
        topLeftHandle = 1,
        topRightHandle = 2,
        bottomLeftHandle = 3,
        bottomRightHandle = 4,
        moveHandle = 5,
    };

    /** Corners within this distance of a press grab it; dragged corners stay this far apart. */
    static constexpr float handleReach = 20.0f;

    explicit CropInsideComponent(CropController& owner);

    /** Lays the owner's picture out in the component and makes the crop the whole picture; only
        while no picture rectangle is set (it keeps the first layout). A picture too small for the
        margins falls back to 85 % of the fitted size. */
    void fitPicture();

    /** Fractions of the picture (0 to 1) become the crop rectangle. */
    void setRelativeRect(float left, float top, float right, float bottom);
    /** The crop rectangle as fractions of the picture. */
    SxRect getRelativeRect() const;

    /** 0 keeps the rectangle; any other mode places a centred rectangle of its ratio over 80 % of
        the limiting side. Modes: 0 the picture's own ratio, 1 square, 2 2:3, 3 3:2, 4 3:4, 5 5:4,
        6 16:9; others square. */
    void setRatioMode(int mode);
    int getRatioMode() const noexcept { return mRatioMode; }
    /** Width / height of the current mode. */
    float getRatio() const;

    /** Mode 0 gives (w, h); otherwise the largest size of the mode's ratio within w x h. */
    juce::Point<float> fitSizeToRatio(float w, float h) const;
    /** Mode 0 gives (w, h); otherwise w and the height that keeps the mode's ratio in fractions of
        the picture. */
    juce::Point<float> heightForWidth(float w, float h) const;

    const SxRect& getPictureRect() const noexcept { return mPictureRect; }
    const SxRect& getCropRect() const noexcept { return mCropRect; }
    int getDragHandle() const noexcept { return mDragHandle; }
    const juce::Image& getDisplayImage() const noexcept { return mDisplayImage; }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent&) override {}
    void paint(juce::Graphics& g) override;
    void resized() override {}

private:
    void dragCorner(juce::Point<float> to);
    void moveCrop(juce::Point<float> to);
    /** q clamped to the picture's pixels. */
    juce::Point<float> clampToPicture(juce::Point<float> p) const;

    CropController& mOwner;
    juce::Image mDisplayImage;
    SxRect mPictureRect{0.0f, 0.0f, 0.0f, 0.0f};
    SxRect mCropRect{0.0f, 0.0f, 0.0f, 0.0f};
    int mDragHandle = noHandle;
    int mRatioMode = 0;
};

/** The panel. The creator constructs it, gives it the picture and the listener, sizes it, calls
    createControls, optionally setCrop, and shows it (in an SxCallOutBox). */
class CropController : public SxComponent,
                       public juce::Button::Listener,
                       public SxControlChangedCallback,
                       public SegmentControllerCallback
{
public:
    CropController();
    ~CropController() override;

    /** Told of Apply (after the confirmation) and of Escape, through controlChanged with the Apply
        button; not owned, may be null. */
    void setListener(SxControlChangedCallback* listener) noexcept { mListener = listener; }
    SxControlChangedCallback* getListener() const noexcept { return mListener; }
    /** The photo to crop; not owned; set before createControls. */
    void setPicture(const SxImageRgbaBytes* picture) noexcept { mPicture = picture; }
    const SxImageRgbaBytes* getPicture() const noexcept { return mPicture; }

    /** Builds the children at the panel's size, takes the keyboard focus and lays out the picture. */
    void createControls();

    /** Shows the ratio strip's segment ratioIndex (no notification), places that ratio's rectangle,
        then the given one (fractions of the picture). */
    void setCrop(float left, float top, float right, float bottom, int ratioIndex);
    /** The chosen rectangle in fractions of the picture, and the ratio mode. */
    void getCrop(SxRect& rect, int& ratioIndex) const;

    CropInsideComponent* getInsideComponent() const noexcept { return mInside.get(); }
    juce::ImageButton* getApplyButton() const noexcept { return mApplyButton.get(); }
    SxScrollingSegmentController* getRatioStrip() const noexcept { return mRatioStrip.get(); }

    /** The strip's choice becomes the ratio mode. */
    void segmentChanged(int index, juce::Component* controller) override;
    /** Apply asks "Crop Image?" first in a layered application: Cancel closes the panel's box; OK
        passes the click on. Other buttons pass it on at once. */
    void buttonClicked(juce::Button* button) override;
    /** Escape takes the panel out of its parent and reports "cropCancel" (posted). */
    bool keyPressed(const juce::KeyPress& key) override;
    void controlChanged(juce::Component*) override {}
    void resized() override {}

private:
    /** The confirmation's answer. */
    void confirmationAnswered(juce::Button* button, bool confirmed);

    SxControlChangedCallback* mListener = nullptr;
    const SxImageRgbaBytes* mPicture = nullptr;
    // Children, in the order they are made; the caption inside the button goes before it.
    std::unique_ptr<ColorComponent> mBackground;
    std::unique_ptr<SxColorComponent> mTitleBar;
    std::unique_ptr<juce::Label> mTitleLabel;
    std::unique_ptr<juce::ImageButton> mApplyButton;
    std::unique_ptr<juce::Label> mApplyLabel;
    std::unique_ptr<SxScrollingSegmentController> mRatioStrip;
    std::unique_ptr<CropInsideComponent> mInside;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CropController)
};

/** The pixels of a width x height picture that a crop read from the panel (getCrop's fractions and
    ratio mode) covers: the fractions are clamped to the picture, and the area is at least one pixel
    and never past the picture's edges. A free crop (mode 0) truncates each side on its own; a fixed
    ratio has exactly its ratio in whole pixels (square for any mode but 0 to 6), the whole steps of
    it nearest the chosen size, centred where the fractions are; a picture with no room for one step
    gets the nearest sides that fit. */
juce::Rectangle<int> cropPixelArea(const SxRect& fractions, int ratioMode, int width, int height);

/** A new picture (count 1, the caller releases it) holding the pixels of `picture` that
    cropPixelArea gives. */
SxImageRgbaBytes* cutOutCrop(const SxImageRgbaBytes& picture, const SxRect& fractions, int ratioMode);

/** Posted by Escape: renames the panel's Apply button "cropCancel" and reports it to the listener,
    unless the panel went away in the meantime. */
class CancelCropDialogMessage : public juce::Message
{
public:
    CancelCropDialogMessage(SxControlChangedCallback* listener, CropController* panel)
        : mListener(listener), mPanel(panel)
    {
    }
    void messageCallback() override;

private:
    SxControlChangedCallback* mListener;
    juce::Component::SafePointer<CropController> mPanel;
};
