// The property-set forms of segments, placements and point lists.
#include "foundation/PointList.h"
#include "foundation/SxCheckedInput.h"
#include "foundation/SxPlacement.h"
#include "foundation/SxPropertySet.h"
#include "foundation/SxSegment.h"

namespace
{
// Side of the square frame that normalised placements are stored in. Save stretches into it and
// load reads back out of it, so a changed value would misplace records that are already stored.
constexpr float normalisedFrame = 1000.0f;

// Builds the key of one coordinate in the older point form: itemKey(3, "X") gives "Item=3ValueX".
// Stored lists are looked up by this exact text.
juce::String itemKey(int i, const char* axis)
{
    return "Item=" + juce::String(i) + "Value" + axis;
}
} // namespace

// Packs the four coordinates into a record of their own and stores that record as XML under the
// one key, so several segments can share a parent under different keys.
void SxSegment::saveToPropertySet(SxPropertySet& parent, const juce::String& key) const
{
    SxPropertySet record;
    record.setFloat("mPt1.x", mPt1.x);
    record.setFloat("mPt1.y", mPt1.y);
    record.setFloat("mPt2.x", mPt2.x);
    record.setFloat("mPt2.y", mPt2.y);
    auto xml = record.createXml();
    parent.setValue(key, xml.get());
}

// A missing key leaves the segment as it was, while a record that lacks a coordinate sets that
// coordinate to 0.
void SxSegment::loadFromPropertySet(const SxPropertySet& parent, const juce::String& key)
{
    auto xml = parent.getXmlValue(key);
    if (xml == nullptr)
        return;

    SxPropertySet record;
    record.restoreFromXml(*xml);
    mPt1.x = record.getFloatValue("mPt1.x", 0.0f);
    mPt1.y = record.getFloatValue("mPt1.y", 0.0f);
    mPt2.x = record.getFloatValue("mPt2.x", 0.0f);
    mPt2.y = record.getFloatValue("mPt2.y", 0.0f);
}

void SxPlacement::saveToPropertySet(SxPropertySet& parent, const juce::String& key, float origW, float origH,
                                    int normalise) const
{
    // The stretch is done on a copy, so saving leaves the placement itself unchanged.
    SxTransform working(centreX, centreY, orientation, width, height);
    if (normalise == 1)
        working.rescale(normalisedFrame, normalisedFrame, origW, origH, SxFitStretch);

    SxPropertySet record;
    // The picture size is stored in both forms, but nothing in the record tells whether the
    // placement was normalised. The caller of the load has to pass a mode that fits the way it was
    // saved.
    record.setFloat("origImageSize.x", origW);
    record.setFloat("origImageSize.y", origH);
    record.setFloat("transform.center.x", working.centreX);
    record.setFloat("transform.center.y", working.centreY);
    record.setFloat("transform.scale.x", working.width);
    record.setFloat("transform.scale.y", working.height);
    record.setFloat("transform.orientation", float(working.orientation));
    record.setInt("isSelected", isSelected ? 1 : 0);
    auto xml = record.createXml();
    parent.setValue(key, xml.get());
}

// Unlike a segment, a placement with no stored record is still overwritten: every value reads as 0
// and isSelected becomes false.
void SxPlacement::loadFromPropertySet(const SxPropertySet& parent, const juce::String& key, float canvasW,
                                      float canvasH, int mode)
{
    SxPropertySet record;
    if (auto xml = parent.getXmlValue(key))
        record.restoreFromXml(*xml);

    SxPoint centre(record.getFloatValue("transform.center.x", 0.0f), record.getFloatValue("transform.center.y", 0.0f));
    SxPoint size(record.getFloatValue("transform.scale.x", 0.0f), record.getFloatValue("transform.scale.y", 0.0f));
    const double storedOrientation = record.getDoubleValue("transform.orientation", 0.0);
    const float origW = record.getFloatValue("origImageSize.x", 0.0f);
    const float origH = record.getFloatValue("origImageSize.y", 0.0f);
    isSelected = record.getIntValue("isSelected", 0) != 0;

    // Stretch mode takes the stored numbers as lying in the square frame. A record without a
    // picture size goes the same way, since there is no size to fit from.
    if (mode == SxFitStretch || origW == 0.0f || origH == 0.0f)
    {
        SxTransform fromFrame(centre.x, centre.y, storedOrientation, size.x, size.y);
        fromFrame.rescale(canvasW, canvasH, normalisedFrame, normalisedFrame, mode);
        centre = {fromFrame.centreX, fromFrame.centreY};
        size = {fromFrame.width, fromFrame.height};
    }
    else
    {
        // The numbers here are in pixels of the stored picture size. Extent and position need
        // different fit modes, and the caller's mode plays no further part.
        size.rescale(canvasW, canvasH, origW, origH, SxFitFit);
        centre.rescale(canvasW, canvasH, origW, origH, SxFitFitCentred);
    }

    centreX = centre.x;
    centreY = centre.y;
    width = size.x;
    height = size.y;
    // The orientation is taken as stored in both branches; whatever the rescale did to fromFrame's
    // own is not used.
    orientation = storedOrientation;
    // Comes last, once centre, size and orientation all hold their new values.
    updateCorners();
}

void PointList::saveToPropertySet(SxPropertySet& parent, const juce::String& key) const
{
    juce::MemoryOutputStream out;
    out.writeInt(int(points.size()));
    for (const auto& p : points)
    {
        out.writeFloat(p.x);
        out.writeFloat(p.y);
    }
    // Load reads these by position, after the pairs. Three points with a size make 4 + 24 + 8 = 36
    // bytes, without one 28.
    if (refWidth != 0.0f && refHeight != 0.0f)
    {
        out.writeFloat(refWidth);
        out.writeFloat(refHeight);
    }
    parent.setValue(key, out.getMemoryBlock().toBase64Encoding());
}

void PointList::loadFromPropertySet(const SxPropertySet& parent, const juce::String& key)
{
    // Cleared first, so every early return below leaves an empty list.
    points.clear();

    if (auto xml = parent.getXmlValue(key))
    {
        // The older form: a nested set of numbered items. It carries no reference size.
        SxPropertySet record;
        record.restoreFromXml(*xml);
        // Three points make seven values with "Count" itself, and 7 / 2 = 3, so a count of 4 is
        // refused.
        const int count = record.getIntValue("Count", 0);
        // Each item takes two values of the record; a count beyond that is damaged data.
        if (count <= 0 || count > record.getAllProperties().size() / 2 || size_t(count) > maxPointListPoints)
            return;
        points.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            points.emplace_back(record.getFloatValue(itemKey(i, "X"), 0.0f),
                                record.getFloatValue(itemKey(i, "Y"), 0.0f));
        return;
    }

    const juce::String text = parent.getValue(key, {});
    if (text.isEmpty())
        return;

    // The byte count before the dot is checked against the text before anything is allocated.
    juce::MemoryBlock data;
    // The limit is the largest list save can write within the point limit: the count, 8 bytes for
    // each point and 8 for the size. Fewer than 4 bytes cannot hold even the count.
    if (!decodeBase64Checked(text, data, 4 + maxPointListPoints * 8 + 8) || data.getSize() < 4)
        return;

    juce::MemoryInputStream in(data, false);
    const int count = in.readInt();
    // The count is checked against the bytes that follow before anything is read or allocated.
    const size_t available = (data.getSize() - 4) / 8;
    if (count < 0 || size_t(count) > available || size_t(count) > maxPointListPoints)
        return;

    points.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        // Two statements fix the order of the reads. As arguments of one call they could run in
        // either order and swap x with y.
        const float x = in.readFloat();
        const float y = in.readFloat();
        points.emplace_back(x, y);
    }
    if (refWidth != 0.0f && refHeight != 0.0f)
    {
        // Past the end of the data these read 0: a stored list without a size clears ours.
        refWidth = in.readFloat();
        refHeight = in.readFloat();
    }
}
