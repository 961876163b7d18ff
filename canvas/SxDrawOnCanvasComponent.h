#pragma once
// A free-hand drawing pad: mouse strokes become recorded point lists and, at the same time, dark
// dabs in an attached 8-bit image (255 paper, lower values ink), which the pad always shows.
#include "foundation/PointList.h"
#include "widgets/SxComponent.h"

#include <memory>

class SxBrush;
class SxDrawOnCanvasComponent;
class SxImageAlphaByte;

/** Told after every stroke drawn on a pad. */
class SxDrawOnCanvasComponentCallback
{
public:
    virtual ~SxDrawOnCanvasComponentCallback() = default;
    virtual void strokesChanged(SxDrawOnCanvasComponent* pad, PointListVector strokes) = 0;
};

/** Message thread only. The image is the owner's; the pad draws into it and keeps a grey copy for
    painting. The mouse handlers need an attached image and a non-empty pad. */
class SxDrawOnCanvasComponent : public SxComponent
{
public:
    /** A 15-pixel hard round pen, dab made at once. */
    SxDrawOnCanvasComponent(const juce::String& name, SxDrawOnCanvasComponentCallback* callback);
    ~SxDrawOnCanvasComponent() override;

    /** Mouse input draws; when false the pad only displays. */
    bool drawingEnabled = true;
    /** The strokes in pad coordinates, each with the pad size at its start as reference size. */
    PointListVector strokes;

    /** Paper everywhere and no strokes. */
    virtual void clearDrawing();
    /** Replaces the strokes by copies stretched to the pad's size; stamps nothing. */
    virtual void setStrokes(PointListVector newStrokes);
    /** Attaches the image (null detaches) and shows it at the next paint. */
    virtual void setImage(SxImageAlphaByte* newImage);
    /** A new pen of the truncated size; its dab is made on first use. */
    virtual void setBrushSize(float size);
    /** Copies the pad-space region, scaled to image space, into the shown image and repaints now. */
    virtual void updateDisplayRegion(float left, float top, float right, float bottom);

    /** Shows the whole image again. */
    void refreshDisplayImage();
    /** Stamps every stroke anew into a cleared image; the strokes end up stretched to the image
        size and smoothed (a second call smooths again). */
    void redrawStrokes();

    SxImageAlphaByte* getImage() const noexcept { return image; }
    const juce::Image& getDisplayImage() const noexcept { return displayImage; }
    SxBrush& getBrush() const noexcept { return *brush; }
    /** Half the pen's dab width plus one: how far a stamp reaches from its centre. */
    float getDabRadius() const;
    /** The spacing of the stamps along a drag: a seventh of the dab width. */
    float getStampStep() const;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

private:
    /** Image pixels per pad pixel, whole-number quotients. */
    juce::Point<float> imageScale() const;
    void stamp(juce::Point<float> padPoint, juce::Point<float> scale);
    void repaintRegion(float left, float top, float right, float bottom);

    SxDrawOnCanvasComponentCallback* callback;
    SxImageAlphaByte* image = nullptr;
    juce::Image displayImage;
    std::unique_ptr<SxBrush> brush;
};
