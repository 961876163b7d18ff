#pragma once
// The transform of an item that a layer places on the picture, with selection and persistence.
#include "foundation/SxTransform.h"

#include <juce_core/juce_core.h>

class SxPropertySet;

/** An SxTransform with a selection flag that can be carried between frames and saved as a nested
    property set, so that a project reopened on a canvas of another size puts the item where it
    belongs. Corners are current after construction, remapBetween and load. */
class SxPlacement : public SxTransform
{
public:
    bool isSelected = false;

    /** Centre (0, 0), size 1 x 1, orientation 0, not selected; corners computed. */
    SxPlacement() noexcept;

    /** The given centre and size, orientation 0, not selected; corners computed. */
    SxPlacement(float cx, float cy, float w, float h) noexcept;

    SxPlacement(const SxPlacement&) = default;
    SxPlacement& operator=(const SxPlacement&) = default;
    ~SxPlacement() override = default;

    /** Carries the placement from the frame of `from` into the frame of `to`: size scaled by the
        ratio of their sizes, orientation turned by their difference, centre mapped through their
        unit squares. Both must have current corners. */
    virtual void remapBetween(SxTransform to, SxTransform from);

    /** Stores the record ("origImageSize.x/y", "transform.center.x/y", "transform.scale.x/y",
        "transform.orientation", "isSelected") as a nested set under key in parent. origW x origH is
        the canvas the placement belongs to; with normalise 1 the positions are stored in a
        1000 x 1000 frame. */
    virtual void saveToPropertySet(SxPropertySet& parent, const juce::String& key, float origW, float origH,
                                   int normalise) const;

    /** Reads the record under key onto a canvas of canvasW x canvasH. With mode 1, or a record
        without its canvas size, the positions are taken from the 1000 x 1000 frame by that mode
        (modes other than 1 to 4 keep them as read); otherwise they are fitted from the stored
        canvas size (size fitted, centre fitted and centred). A missing record loads as zeros. */
    virtual void loadFromPropertySet(const SxPropertySet& parent, const juce::String& key, float canvasW, float canvasH,
                                     int mode);
};
