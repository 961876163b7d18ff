#pragma once
// One brush stroke as data: its points, colour, opacity, diameter, softness and style.
#include "foundation/PointList.h"
#include "foundation/SxPixel.h"

#include <juce_core/juce_core.h>

#include <vector>

class SxPropertySet;

/** A polyline with the brush it is drawn with, and whether it paints (strokeStyle 0) or erases (1).
    Plain value: copies duplicate the points. Lists of strokes are std::vector<SxStroke>
    (replayStrokesIntoMask draws them into a mask). One thread at a time. */
class SxStroke
{
public:
    PointList mLine;                    ///< points in image pixels, with their reference size
    SxPixel mColor{255, 255, 255, 255}; ///< opaque white
    float mOpacity = 1.0f;              ///< 0..1
    float mDiameter = 10.0f;            ///< brush diameter in pixels
    float mSoftness = 1.0f;             ///< brush softness (not read by the replay)
    int strokeStyle = 0;                ///< 0 paints, 1 erases

    /** No points (room for two), reference size 0 x 0, and the defaults above. */
    SxStroke();

    /** A copy of the points with their reference size, the colour and the opacity; diameter 10,
        softness 1, style 0. */
    SxStroke(PointList points, SxPixel colour, float opacity);

    SxStroke(const SxStroke&) = default;
    SxStroke& operator=(const SxStroke&) = default;
    virtual ~SxStroke() = default;

    void setDiameter(float d) noexcept { mDiameter = d; }
    float getDiameter() const noexcept { return mDiameter; }
    void setSoftness(float s) noexcept { mSoftness = s; }
    float getSoftness() const noexcept { return mSoftness; }
    void setOpacity(float o) noexcept { mOpacity = o; }
    float getOpacity() const noexcept { return mOpacity; }
    void setColour(SxPixel c) noexcept { mColor = c; }
    SxPixel getColour() const noexcept { return mColor; }

    /** Stretches the points from oldWidth x oldHeight to newWidth x newHeight (the new size becomes
        the reference size) and scales the diameter by newWidth / oldWidth (kept when oldWidth is
        not positive). */
    virtual void scaleToSize(float newWidth, float newHeight, float oldWidth, float oldHeight);

    /** Stores the stroke as the XML text of a nested set under key ("mLine", "mColor.red",
        "mColor.green", "mColor.blue", "mColor.alpha", "mOpacity", "mDiameter", "mSoftness",
        "strokeStyle"); an existing value is replaced. */
    virtual void saveToPropertySet(SxPropertySet& set, const juce::String& key) const;

    /** Reads a stroke stored by saveToPropertySet. Missing inner keys take the defaults: colour
        channels 255 (stored ints keep their low 8 bits), opacity 1, diameter 50, softness 1,
        style 0. A missing key or a value that is not XML leaves the stroke unchanged. The points
        take the stored reference size only when mLine has one before the load. */
    virtual void loadFromPropertySet(const SxPropertySet& set, const juce::String& key);
};

/** The ordered strokes of a mask or drawing. */
using SxStrokeList = std::vector<SxStroke>;
