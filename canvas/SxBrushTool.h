#pragma once
// The brush tools: a round brush that paints coverage into (or removes it from) an 8-bit mask its
// owner supplies, and a colour brush that paints a colour into a colour image. Both show the brush
// as their cursor over the document view and render the touched region at once.
#include "canvas/SxBrush.h"
#include "canvas/SxTool.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPoint.h"
#include "foundation/SxRect.h"

#include <cstdint>
#include <memory>

class SxTool;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

/** The owner of a brush tool. The defaults are what an owner that does not override gets. */
class SxBrushToolCallback
{
public:
    virtual void reservedToolHook() {}
    /** The mask to paint into; null: nothing is painted. */
    virtual SxImageAlphaByte* getTargetMask() { return nullptr; }
    /** Maps a picture position before a dab is stamped there. */
    virtual SxPoint mapPoint(SxPoint p) { return p; }
    /** Distance between dabs of a stroke, in picture pixels. */
    virtual float dabSpacing(float dabWidth) { return dabWidth * 0.125f; }
    /** A press ended. */
    virtual void strokeEnded(SxTool* tool) {}
};

/** The owner of a colour brush tool. */
class SxColorBrushToolCallback : public SxBrushToolCallback
{
public:
    /** The colour image to paint into; null: nothing is painted. */
    virtual SxImageRgbaBytes* getTargetImage() { return nullptr; }
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/** Paints with a round brush into the owner's mask: mode 0 adds coverage, mode 1 removes it.
    Brush size is a diameter in picture pixels. Message thread only. */
class SxBrushTool : public SxTool
{
public:
    SxBrushTool(const juce::String& name, const juce::Image& normalImage, const juce::Image& overImage,
                const juce::Image& downImage, uint8_t mode);
    ~SxBrushTool() override;

    SxBrushToolCallback* callback = nullptr; ///< the owner; not owned, may be null
    bool outlineCursor = true;               ///< cursor is a ring (true) or the dab itself
    bool hideMaskPreview = false;            ///< do not show the target mask while painting

    /** Rebuilds the brush with size int(size) and repaints where the old cursor was. */
    void setBrushSize(float size);
    void setBrushSoftness(float softness);
    void setBrushOpacity(float opacity);
    void setMode(uint8_t newMode) { mode = newMode; }

    float getBrushSize() const { return brushSize; }
    float getBrushSoftness() const { return softness; }
    float getBrushOpacity() const { return brushOpacity; }
    uint8_t getMode() const { return mode; }
    SxBrush& getBrush() const { return *brush; }
    /** The cursor picture (made at twice the size it is shown at, at most maxCursorSide), or null. */
    SxImageRgbaBytes* getCursorImage() const { return cursorImage; }
    /** How wide the cursor is drawn, in view pixels. */
    float getCursorShownSize() const { return cursorShownSize; }
    const SxRect& getStrokeBounds() const { return strokeBounds; }
    SxPoint getLastImagePosition() const { return {lastImageX, lastImageY}; }
    juce::Point<float> getLastMousePosition() const { return {lastMouseX, lastMouseY}; }

    /** The mask byte of a paint dab: brushOpacity * 255, or brushOpacity * 65025 when that is at
        most 1 (opacities given on the 0..255 scale by mistake stay usable). */
    uint8_t opacityByte() const;

    void updateCursor() override;
    void setActive(bool active) override;
    void paintOverlay(juce::Graphics& g, float left, float top, float right, float bottom) override;
    void canvasMouseUp(const juce::MouseEvent& e) override;
    void canvasMouseMove(const juce::MouseEvent& e) override;
    void canvasMouseDown(const juce::MouseEvent& e) override;
    void canvasMouseDrag(const juce::MouseEvent& e) override;
    void canvasMouseEnter(const juce::MouseEvent& e) override;
    void canvasMouseExit(const juce::MouseEvent& e) override;

    static constexpr float noPosition = -1000.0f;
    /** The largest cursor picture made; bigger cursors are drawn stretched. */
    static constexpr int maxCursorSide = 2048;

protected:
    void rebuildBrush();
    /** Repaints the cursor's area at the last and at the new pointer position. */
    void trackPointer(juce::Point<float> position);
    /** Draws the cursor at half its size centred on the pointer. */
    void paintCursor(juce::Graphics& g);
    int dabWidth() const;

    std::unique_ptr<SxBrush> brush;
    float lastImageX = 0.0f, lastImageY = 0.0f;
    SxRect strokeBounds;
    SxImageRgbaBytes* cursorImage = nullptr; ///< owned
    juce::Image cursorFrameworkImage;
    float cursorShownSize = 0.0f; ///< view pixels across the cursor: half its picture's intended size
    float lastMouseX = noPosition, lastMouseY = noPosition;
    bool pinching = false;
    float brushOpacity = 0.5f;
    float brushSize = 40.0f;
    float softness = 1.0f;
    uint8_t mode = 0;
    bool mouseDown = false;
    bool moved = false;

private:
    /** What the cursor picture was drawn from: asked again for the same, updateCursor keeps it. */
    struct CursorRecipe
    {
        bool outline = false;
        int side = 0;
        float softness = 0.0f, opacity = 0.0f;
        bool operator==(const CursorRecipe& o) const
        {
            return outline == o.outline && side == o.side && softness == o.softness && opacity == o.opacity;
        }
    };
    CursorRecipe cursorRecipe;

    /** Stamps one dab into the owner's mask and answers its box (radius dab width / 2 + 1). */
    SxRect stampAt(SxPoint p);
    /** The red mask preview, refreshed where dabs landed since the last paint. */
    void refreshMaskPreview(const SxImageAlphaByte& target);

    SxImageRgbaBytes* maskPreview = nullptr; ///< owned
    juce::Image maskPreviewImage;
    const SxImageAlphaByte* maskPreviewSource = nullptr;
    SxRect maskPreviewDirty;
    bool maskPreviewStale = true;
};

/** Paints a colour into the owner's colour image (mode 0) or erases its alpha (mode 1). Message
    thread only. */
class SxColorBrushTool : public SxTool
{
public:
    SxColorBrushTool(const juce::String& name, const juce::Image& normalImage, const juce::Image& overImage,
                     const juce::Image& downImage, uint8_t mode);
    ~SxColorBrushTool() override;

    SxColorBrushToolCallback* callback = nullptr; ///< the owner; not owned, may be null
    bool hideMaskPreview = false;                 ///< do not show the target image while painting

    /** Packed A, R, G, B; opaque red by default. */
    void setColor(SxPixel colour) { colour_ = colour; }
    SxPixel getColor() const { return colour_; }
    void setBrushSize(float size);
    void setBrushSoftness(float softness);
    void setBrushOpacity(float opacity);
    void setMode(uint8_t newMode) { mode = newMode; }
    SxBrush& getBrush() const { return *brush; }
    const SxRect& getStrokeBounds() const { return strokeBounds; }

    /** The dab at the view's zoom as the mouse cursor: white, grey where the dab is faint. */
    void updateCursor() override;
    void setActive(bool active) override;
    void paintOverlay(juce::Graphics& g, float left, float top, float right, float bottom) override;
    void canvasMouseUp(const juce::MouseEvent& e) override;
    void canvasMouseDown(const juce::MouseEvent& e) override;
    void canvasMouseDrag(const juce::MouseEvent& e) override;

private:
    void rebuildBrush();
    SxRect stampAt(SxPoint p);

    std::unique_ptr<SxBrush> brush;
    float lastImageX = 0.0f, lastImageY = 0.0f;
    SxRect strokeBounds;
    bool pinching = false;
    SxPixel colour_;
    float brushOpacity = 0.5f;
    float brushSize = 40.0f;
    float softness = 1.0f;
    uint8_t mode = 0;
    bool mouseDown = false;
    bool moved = false;
};
