#include "widgets/SxInterfaceArt.h"

namespace
{
juce::Image drawSliderThumb()
{
    juce::Image image(juce::Image::ARGB, 38, 38, true);
    juce::Graphics g(image);

    juce::Path disc;
    disc.addEllipse(5.0f, 3.0f, 28.0f, 28.0f);

    juce::DropShadow(juce::Colour(0x8c000000), 6, { 0, 3 }).drawForPath(g, disc);

    g.setColour(juce::Colour(0xff8e908f));
    g.fillPath(disc);

    // Light rim along the upper edge, fading out towards the middle.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffe4e6e5), 0.0f, 3.0f,
                                           juce::Colour(0x00e4e6e5), 0.0f, 19.0f, false));
    g.strokePath(disc, juce::PathStrokeType(2.0f));
    return image;
}
} // namespace

juce::Image getInterfaceArt(const juce::String& name)
{
    const auto key = name.hashCode64() ^ (juce::int64) 0x5378417274000000LL;
    auto cached = juce::ImageCache::getFromHashCode(key);
    if (cached.isValid())
        return cached;

    juce::Image image;
    if (name == "sliderThumb")
        image = drawSliderThumb();

    if (image.isValid())
        juce::ImageCache::addImageToCache(image, key);
    return image;
}
