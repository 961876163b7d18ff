#include "imaging/SxStroke.h"

#include "foundation/SxPropertySet.h"
#include "imaging/SxDab.h"

#include <algorithm>

SxStroke::SxStroke()
{
    mLine.points.reserve(2);
}

SxStroke::SxStroke(PointList points, SxPixel colour, float opacity) : mColor(colour), mOpacity(opacity)
{
    mLine.points.reserve(2);
    mLine = std::move(points);
}

void SxStroke::scaleToSize(float newWidth, float newHeight, float oldWidth, float oldHeight)
{
    mLine.rescale(newWidth, newHeight, oldWidth, oldHeight, SxFitStretch);
    // A stroke from a canvas without a width cannot tell its scale; its brush stays as it was.
    if (oldWidth > 0.0f)
        mDiameter = mDiameter * newWidth / oldWidth;
}

void SxStroke::saveToPropertySet(SxPropertySet& set, const juce::String& key) const
{
    SxPropertySet stroke;
    mLine.saveToPropertySet(stroke, "mLine");
    stroke.setInt("mColor.red", mColor.r);
    stroke.setInt("mColor.green", mColor.g);
    stroke.setInt("mColor.blue", mColor.b);
    stroke.setInt("mColor.alpha", mColor.a);
    stroke.setFloat("mOpacity", mOpacity);
    stroke.setFloat("mDiameter", mDiameter);
    stroke.setFloat("mSoftness", mSoftness);
    stroke.setInt("strokeStyle", strokeStyle);
    const auto xml = stroke.createXml();
    set.setValue(key, xml.get());
}

void SxStroke::loadFromPropertySet(const SxPropertySet& set, const juce::String& key)
{
    // A stored stroke is the XML form of a property set; anything else is not one.
    const auto xml = set.getXmlValue(key);
    if (xml == nullptr || !xml->hasTagName("plist"))
        return;
    SxPropertySet stroke;
    stroke.restoreFromXml(*xml);

    mLine.loadFromPropertySet(stroke, "mLine");
    mColor.r = static_cast<uint8_t>(stroke.getIntValue("mColor.red", 255));
    mColor.g = static_cast<uint8_t>(stroke.getIntValue("mColor.green", 255));
    mColor.b = static_cast<uint8_t>(stroke.getIntValue("mColor.blue", 255));
    mColor.a = static_cast<uint8_t>(stroke.getIntValue("mColor.alpha", 255));
    mOpacity = stroke.getFloatValue("mOpacity", 1.0f);
    // A damaged record must not ask for a dab of gigabytes: the diameter stays a brush's.
    mDiameter = std::clamp(stroke.getFloatValue("mDiameter", 50.0f), 0.0f, maxDabSize);
    mSoftness = stroke.getFloatValue("mSoftness", 1.0f);
    strokeStyle = stroke.getIntValue("strokeStyle", 0);
}
