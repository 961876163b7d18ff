/*
 * Fetches pictures by name from the embedded registry, turns them into framework images and shows
 * them in a picture widget or an image button. Both widgets go through loadEmbeddedArt, which
 * answers a failed lookup with an invalid image, so they test isValid before replacing what is
 * shown. The button also waits until both its names are set.
 */
#include "widgets/SxImageComponents.h"

#include "foundation/SxImageLoading.h"
#include "foundation/SxImageRgbaBytes.h"

#include <memory>

namespace
{
// Lets unique_ptr give a decoded image back through release() instead of delete.
struct Release
{
    void operator()(SxImageRgbaBytes* image) const
    {
        if (image != nullptr)
            image->release();
    }
};
using DecodedImage = std::unique_ptr<SxImageRgbaBytes, Release>;

DecodedImage decodeNamed(const juce::String& name)
{
    return DecodedImage(loadRgbaImageByName(embeddedArtName(name)));
}

} // namespace

juce::String embeddedArtName(const juce::String& name)
{
    return name;
}

juce::Image loadEmbeddedArt(const juce::String& name)
{
    auto decoded = decodeNamed(name);
    if (decoded == nullptr || decoded->data == nullptr)
        return {};
    return decoded->createJuceImage();
}

//==============================================================================
SxImageComponent::SxImageComponent(const juce::String& name) : juce::ImageComponent(juce::String())
{
    setName(name);
}

SxImageComponent::~SxImageComponent()
{
    // The framework's own destructor only detaches children, so they are deleted here first.
    sx::deleteChildren(*this);
}

void SxImageComponent::setImageName(const juce::String& name)
{
    mImageName = name;
    const auto image = loadEmbeddedArt(name);
    if (image.isValid())
        setImage(image);
}

//==============================================================================
SxImageButton::SxImageButton(const juce::String& name) : juce::ImageButton(juce::String())
{
    setName(name);
}

SxImageButton::~SxImageButton()
{
    sx::deleteChildren(*this);
}

void SxImageButton::setNormalImageName(const juce::String& name)
{
    mNormalImageName = name;
    loadNamedImages();
}

void SxImageButton::setDownImageName(const juce::String& name)
{
    mDownImageName = name;
    loadNamedImages();
}

void SxImageButton::loadNamedImages()
{
    // Both name setters call this: the first call stops here, the second loads the pair, in either
    // order.
    if (mNormalImageName.isEmpty() || mDownImageName.isEmpty())
        return;
    const auto normal = loadEmbeddedArt(mNormalImageName);
    const auto down = loadEmbeddedArt(mDownImageName);
    if (!normal.isValid() || !down.isValid())
        return;
    const juce::Colour none(0x00000000);
    // The final 0.0f makes the whole button rectangle clickable, transparent parts of the picture
    // included.
    setImages(false, true, false, normal, 1.0f, none, down, 1.0f, none, down, 1.0f, none, 0.0f);
}
