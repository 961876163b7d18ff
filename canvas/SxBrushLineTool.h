#pragma once
// The brush that records strokes: the pointer's path becomes evenly spaced dab positions in
// picture pixels, each reported to the owner, and the whole stroke is handed over at its end. The
// owner decides what a dab does (the media effects paint their restore and smudge masks with it).
#include "canvas/SxBrushTool.h"
#include "foundation/PointList.h"

class GenericAppDocument;
class SxBrushLineTool;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

/** The owner of a brush line tool. */
class SxBrushLineToolCallback : public SxBrushToolCallback
{
public:
    float dabSpacing(float dabWidth) override { return dabWidth / 5.0f; }
    /** One dab at (x, y); (previousX, previousY) is the dab before it in the same stroke (the dab
        itself for the first). */
    virtual void dabPainted(SxBrushLineTool* tool, float x, float y, float previousX, float previousY, SxBrush* brush,
                            uint8_t mode)
    {
    }
    /** Drawn over the picture before the cursor; `picture` is the picture's rectangle on the view. */
    virtual void paintToolOverlay(SxBrushLineTool* tool, juce::Graphics& g, GenericAppDocument* document,
                                  const SxRect& picture)
    {
    }
    /** The stroke's dab positions, in order. */
    virtual void strokeFinished(SxBrushLineTool* tool, PointList& points) {}
    /** True: the tool asks the application to render the touched region after each event. */
    virtual bool wantsImmediateRender() { return true; }
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/** Strokes come from the mouse through the document view or from beginStroke, continueStroke and
    endStroke (view coordinates). Message thread only. */
class SxBrushLineTool : public SxBrushTool
{
public:
    SxBrushLineTool(const juce::String& name, const juce::Image& normalImage, const juce::Image& overImage,
                    const juce::Image& downImage, uint8_t mode);

    /** The owner; also becomes the brush tool's callback. Not owned, may be null. */
    void setLineCallback(SxBrushLineToolCallback* owner);
    SxBrushLineToolCallback* getLineCallback() const { return lineCallback; }

    /** The dab positions of the current (or last) stroke, picture pixels. */
    const PointList& getPoints() const { return points; }

    void setActive(bool active) override;
    void paintOverlay(juce::Graphics& g, float left, float top, float right, float bottom) override;
    void beginStroke(float x, float y) override;
    void continueStroke(float x, float y) override;
    void endStroke(float x, float y) override;
    void canvasMouseUp(const juce::MouseEvent& e) override;
    void canvasMouseDown(const juce::MouseEvent& e) override;
    void canvasMouseDrag(const juce::MouseEvent& e) override;

private:
    /** (x - r, y - r, x + r, y + r), r = dab width / 2 + 3. */
    SxRect dabBox(SxPoint p) const;
    void startAt(juce::Point<float> viewPosition);
    void continueTo(juce::Point<float> viewPosition);
    void finishAt(juce::Point<float> viewPosition);
    void renderNow(const SxRect& region);

    SxBrushLineToolCallback* lineCallback = nullptr;
    PointList points;
    bool strokePressed = false;
    bool strokeMoved = false;
};
