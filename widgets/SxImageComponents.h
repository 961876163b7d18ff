#pragma once
// The kit's plain picture widget and the base of its image buttons. Owners set the pictures
// themselves (setImage, setImages), usually from the interface art; the by-name setters look
// pictures up in the embedded image registry. Message thread only.
#include "widgets/SxComponent.h"

/** A framework image component that is also an SxUpdateComponent (update() does nothing). Owns
    and deletes any child added to it. */
class SxImageComponent : public juce::ImageComponent, public SxUpdateComponent
{
public:
    explicit SxImageComponent(const juce::String& name);
    ~SxImageComponent() override;

    /** The name last given to setImageName. */
    juce::String mImageName;

    /** Shows the registry picture of that name (see embeddedArtName); an unknown name changes
        nothing. */
    void setImageName(const juce::String& name);
};

/** A framework image button that is also an SxUpdateComponent (update() does nothing). Owns and
    deletes any child added to it. */
class SxImageButton : public juce::ImageButton, public SxUpdateComponent
{
public:
    explicit SxImageButton(const juce::String& name);
    ~SxImageButton() override;

    /** For subclasses that track press and release themselves. */
    bool mPressed = false;
    juce::String mNormalImageName;
    /** Shown while hovered and while pressed. */
    juce::String mDownImageName;

    void setNormalImageName(const juce::String& name);
    void setDownImageName(const juce::String& name);
    /** With both names set and both found in the registry: normal picture, and the down picture
        for hover and press, stretched to the button, no overlays. Otherwise nothing changes. */
    void loadNamedImages();
};

/** The registry key of a picture name: the registry keeps the pictures under their bare names. */
juce::String embeddedArtName(const juce::String& name);

/** The picture of that name from the embedded image registry as a framework image; invalid when
    the registry does not hold it. */
juce::Image loadEmbeddedArt(const juce::String& name);
