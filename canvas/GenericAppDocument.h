#pragma once
// The zoomable, pannable view that shows the picture being edited and hands its mouse events to
// the active canvas tool. The application creates exactly one.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxRect.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class SxTool;

/** Component name "GenericAppDocument". Screen position of an image point: image * zoom + offset.

    Runs on the message thread. The image setters (setDisplayImage, setOverlayImage,
    setSecondOverlayImage, setMaskImage) and updateRegion take the message-manager lock, so render
    threads may call them. */
class GenericAppDocument : public juce::Component, public juce::Button::Listener, public juce::MultiTimer
{
public:
    /** Publishes the view (getInstance). In the standalone application (no plug-in host) it shows
        a placeholder picture until the first picture is set. */
    GenericAppDocument();
    /** Releases the overlays, forgets the mask and withdraws the publication. */
    ~GenericAppDocument() override;

    /** The view made last that still exists, or null. */
    static GenericAppDocument* getInstance();

    // Public state, read and set by the application and the tools.
    bool suppressToolPainting = false; ///< set during a full-resolution render: no tool painting
    SxTool* activeTool = nullptr;      ///< receives the canvas events; not owned
    float zoom = 1.0f;                 ///< screen pixels per image pixel
    float offsetX = 0.0f;              ///< view position of the image's top-left corner
    float offsetY = 0.0f;

    /** An overlay drawn instead of the picture; retained (the previous one is released). The same
        image again refreshes its displayed copy. Null removes it. */
    virtual void setOverlayImage(SxImageRgbaBytes* image);
    /** An overlay drawn over the picture; retained. The same image again refreshes only `region`
        (picture pixels; null: the whole image). Null removes it. */
    virtual void setSecondOverlayImage(SxImageRgbaBytes* image, const SxRect* region);
    /** A mask shown as a red tint (alpha 0x59 where the mask is full) over the picture; not
        retained: the owner keeps it alive until it sets another or null. The same mask again
        refreshes only `region` (null: all of it). */
    virtual void setMaskImage(SxImageAlphaByte* mask, const SxRect* region);
    /** (0, 0, width - 1, height - 1) of the picture; (0, 0, 0, 0) without one. */
    virtual SxRect getImageBounds() const;
    /** The picture's rectangle in view coordinates; (0, 0, 0, 0) without one. */
    virtual SxRect getImageBoundsOnScreen() const;
    /** max(width, height) / 1024 of the picture; 1 without one. */
    virtual float getBrushScale() const;
    /** Width and height of the picture; (0, 0) without one. */
    virtual std::pair<float, float> getImageSize() const;
    /** Shows `image` (not retained: the caller keeps it alive while it is shown) and removes the
        overlay and the placeholder. Null shows nothing. */
    virtual void setDisplayImage(SxImageRgbaBytes* image);
    /** After a tool changed the shown picture in place: copies `region` (picture pixels) to the
        screen and paints it at once. */
    virtual void updateRegion(const SxRect& region);
    /** One step down the zoom table (16, 8, 4, 2, 1, 0.75, 0.5, 0.25, 0.125), keeping the centre. */
    virtual void zoomOut();
    /** One step up the zoom table (0.125 ... 1, 2, 4, 8), keeping the centre. */
    virtual void zoomIn();
    /** Zooms to `zoom` mapped up the zoomIn table (1 gives 2, 0.3 gives 0.5); at once keeping the
        centre and at least 45 pixels of the picture in view, or animated with the picture
        centred. */
    virtual void setZoom(float zoom, bool animated);
    /** The offsets that keep the view's centre on the same image point at `newZoom`. */
    virtual std::pair<float, float> getOffsetForZoom(float newZoom) const;
    /** Zooms to `zoom` (no table); animated, the view point (x, y) moves towards the centre. */
    virtual void animateZoomTo(float zoom, float x, float y, bool animated);
    /** Zooms so the picture fills 95 % of the view, centred. Nothing without a picture. */
    virtual void zoomToFit(bool animated);
    /** Zoom 1, picture centred. */
    virtual void zoomToActualSize();
    /** Moves the picture, always leaving at least 45 pixels of it inside the view on each axis. */
    virtual void panBy(float dx, float dy);
    /** With `keep`, fits the picture now and again whenever the view changes size, until a zoom or
        move of the user's (any of these calls and setZoomExact, but zoomToFit): a photo opened as
        the window starts is fitted once the window has its size, however late that comes, and a
        zoom the user chose meanwhile stays. Without, sizes leave the zoom as it is. */
    void keepFittedUntilNavigated(bool keep);

    /** Zooms to exactly `zoom` (clamped to 0.01 .. 64), keeping the view's centre and at least 45
        pixels of the picture in view: the continuous zoom of two-finger pinches. */
    void setZoomExact(float zoom);

    /** Deactivates the active tool and makes `tool` (null: none) active on this view: the old
        tool's setActive(false), the new tool's document, activeTool, then setActive(true). Null
        also resets the mouse cursor. The application calls this once it has allowed the tool. */
    void activateTool(SxTool* tool);

    juce::Point<float> imageToComponent(float x, float y) const;
    juce::Point<float> componentToImage(float x, float y) const;
    SxRect imageRectToComponent(const SxRect& r) const;
    SxRect componentRectToImage(const SxRect& r) const;

    /** Copies of the last event of every input source that is down, in press order. */
    std::vector<juce::MouseEvent> getTouches() const;

    /** The picture shown (not owned), or null. */
    SxImageRgbaBytes* getDocumentImage() const { return documentImage; }
    SxImageRgbaBytes* getOverlayImage() const { return overlayImage; }
    SxImageRgbaBytes* getSecondOverlayImage() const { return secondOverlay; }
    SxImageAlphaByte* getMaskImage() const { return mask; }
    /** The framework copies that paint draws (null images when there is nothing to draw). */
    const juce::Image& getDisplayedPicture() const { return displayImage; }
    const juce::Image& getDisplayedOverlay() const { return overlayDisplay; }
    const juce::Image& getDisplayedSecondOverlay() const { return secondOverlayDisplay; }
    const juce::Image& getDisplayedMask() const { return maskDisplay; }
    /** The placeholder shown before the first picture, or null. */
    juce::ImageComponent* getPlaceholder() const { return placeholder.get(); }
    bool isZoomAnimating() const { return isTimerRunning(zoomTimerId); }

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    /** A button named "zoomOutButton" zooms out, one named "zoomInButton" in. */
    void buttonClicked(juce::Button* button) override;
    void timerCallback(int timerId) override;

    static constexpr int zoomTimerId = 100;
    static constexpr int repaintTimerId = 5000;
    static constexpr int animationMs = 400;
    /** The milliseconds the zoom animation reads; tests replace it to step the animation. */
    std::function<juce::uint32()> animationClock = [] { return juce::Time::getMillisecondCounter(); };

private:
    int navigations = 0;
    /** The navigations when keepFittedUntilNavigated began, or -1 when none is kept. */
    int fittedAtNavigation = -1;
    /** The active tool when it should get events: set, active and a picture shown. */
    SxTool* eventTool();
    void startZoomAnimation(float targetZoom, float targetOffsetX, float targetOffsetY);
    void keepCentreAt(float newZoom);
    void clampOffsets();
    void afterZoomChange();
    void paintDropShadow(juce::Graphics& g, int left, int top, int right, int bottom);
    void paintBackground(juce::Graphics& g, int left, int top, int right, int bottom);
    void refreshMaskTint(const SxRect* region);
    void removeTouchesOf(int sourceIndex);
    void removePlaceholder();

    SxImageRgbaBytes* documentImage = nullptr; ///< not owned, not retained
    juce::Image displayImage;
    std::unique_ptr<juce::ImageComponent> placeholder;
    bool repaintPending = false;
    SxImageRgbaBytes* overlayImage = nullptr; ///< retained
    juce::Image overlayDisplay;
    SxImageRgbaBytes* secondOverlay = nullptr; ///< retained
    juce::Image secondOverlayDisplay;
    SxImageAlphaByte* mask = nullptr;     ///< not retained
    SxImageRgbaBytes* maskTint = nullptr; ///< owned: the mask as a red tint
    juce::Image maskDisplay;

    struct ZoomAnimation
    {
        float startZoom = 0, startOffsetX = 0, startOffsetY = 0;
        float zoomChange = 0, offsetXChange = 0, offsetYChange = 0;
        juce::uint32 startTime = 0;
        int elapsed = 0, duration = 0;
    } animation;

    std::vector<std::unique_ptr<juce::MouseEvent>> touches;
    int previousWidth = 0, previousHeight = 0;

    JUCE_DECLARE_NON_COPYABLE(GenericAppDocument)
};
