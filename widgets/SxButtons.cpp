/*
 * Draws three kinds of button straight from their public fields. The fields are read at each
 * paint, so an owner that changes one has to repaint the button for it to show. The two captioned
 * kinds build their label once, in the constructor, and the framework then paints it as a child
 * over the button's own drawing. The picture button also keeps loaded art, which is picked at
 * construction and again whenever setEnabled runs; the swatch derives its hover and press colours
 * from its base colour while painting.
 */
#include "widgets/SxButtons.h"

#include "widgets/SxInterfaceArt.h"
#include "widgets/SxLookAndFeels.h"

namespace
{

// The centred caption of a drawn button; clicks go through it to the button.
std::unique_ptr<juce::Label> addCaptionLabel(juce::Button& button, const juce::String& caption)
{
    if (caption.isEmpty())
        return nullptr;
    auto label = std::make_unique<juce::Label>("label", caption);
    sxStyleCaption(*label);
    // The parent does not take ownership: the caller keeps the returned pointer, and the label
    // leaves the button when it is destroyed.
    button.addAndMakeVisible(label.get(), -1);
    sx::setBounds(*label, "0, 0, left + parent.width, top + parent.height");
    label->setJustificationType(juce::Justification::centred);
    label->setInterceptsMouseClicks(false, false);
    return label;
}

// One colour channel of a hovered or pressed swatch.
int highlightChannel(int c, bool pressed)
{
    if (pressed)
    {
        if (c > 90)
            c -= 90;
    }
    else if (c > 40)
    {
        c -= 40;
    }
    if (c < 90)
        c += 90;
    return c;
}
} // namespace

juce::Colour toJuceColour(SxPixel pixel)
{
    return juce::Colour(pixel.r, pixel.g, pixel.b, pixel.a);
}

//==============================================================================
SxRoundRectangleButton::SxRoundRectangleButton(const juce::String& name, const juce::String& caption,
                                               const juce::String& tooltip, int cornerSize, SxPixel outlineColour,
                                               SxPixel outlineColourDown, SxPixel fillColour, SxPixel fillColourDown)
    : juce::Button(name), mCaption(caption), mCornerSize(cornerSize), mOutlineColour(outlineColour),
      mOutlineColourDown(outlineColourDown), mFillColour(fillColour), mFillColourDown(fillColourDown)
{
    setComponentID(name);
    setName(name);
    setTooltip(tooltip);
    // The label takes its text here; a later change to mCaption does not reach it, so change the
    // shown text through getCaptionLabel().
    mCaptionLabel = addCaptionLabel(*this, caption);
}

SxRoundRectangleButton::~SxRoundRectangleButton() = default;

void SxRoundRectangleButton::paintButton(juce::Graphics& g, bool, bool buttonDown)
{
    g.setOpacity(1.0f);
    const auto area = getLocalBounds().toFloat();
    const float corner = (float)mCornerSize;
    g.setColour(toJuceColour(buttonDown ? mFillColourDown : mFillColour));
    g.fillRoundedRectangle(area, corner);
    g.setColour(toJuceColour(buttonDown ? mOutlineColourDown : mOutlineColour));
    g.drawRoundedRectangle(area, corner, buttonDown ? 1.5f : 1.0f);
}

//==============================================================================
SxThreeImageButton::SxThreeImageButton(const juce::String& name, const juce::String& caption, bool useActiveImages)
    : juce::Button(name), mUseActiveImages(useActiveImages), mCaption(caption)
{
    setName(name);
    loadImages();
    mCaptionLabel = addCaptionLabel(*this, caption);
    repaint();
}

SxThreeImageButton::~SxThreeImageButton() = default;

void SxThreeImageButton::loadImages()
{
    // Evaluated only when the pictures are loaded: changing mUseActiveImages afterwards has no
    // effect until setEnabled runs again.
    const bool active = mUseActiveImages && isEnabled();
    const juce::String plain = "Button_Cyan_", suffix = active ? "_Active" : "";
    mLeftImage = getInterfaceArt(plain + "Left" + suffix);
    mCentreImage = getInterfaceArt(plain + "Center" + suffix);
    mRightImage = getInterfaceArt(plain + "Right" + suffix);
    mLeftImageAlt = getInterfaceArt("Button_Cyan_Left_Active");
    mCentreImageAlt = getInterfaceArt("Button_Cyan_Center_Active");
    mRightImageAlt = getInterfaceArt("Button_Cyan_Right_Active");
}

void SxThreeImageButton::setEnabled(bool shouldBeEnabled)
{
    // The base call comes first because loadImages reads isEnabled() to choose the normal look.
    juce::Button::setEnabled(shouldBeEnabled);
    loadImages();
    repaint();
}

void SxThreeImageButton::paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    // Pressed or selected uses the active set. An unselected button is drawn at 0.9 opacity except
    // while hovered, so where the normal look is the active art too, hovering shows only as the
    // rise to full opacity.
    bool second = true;
    float opacity = 1.0f;
    if (buttonDown)
        opacity = mSelected ? 1.0f : 0.9f;
    else if (mouseOver)
        second = mSelected;
    else
    {
        second = mSelected;
        opacity = mSelected ? 1.0f : 0.9f;
    }

    const auto& left = second ? mLeftImageAlt : mLeftImage;
    const auto& centre = second ? mCentreImageAlt : mCentreImage;
    const auto& right = second ? mRightImageAlt : mRightImage;

    const int w = getWidth(), h = getHeight();
    // Cap widths and source rectangles come from the normal pictures even when the active ones are
    // drawn, so both sets need the same dimensions.
    const int leftWidth = (int)((float)mLeftImage.getWidth() * 0.5f);
    const int rightWidth = (int)((float)mRightImage.getWidth() * 0.5f);
    g.setOpacity(opacity);
    g.drawImage(left, 0, 0, leftWidth, h, 0, 0, mLeftImage.getWidth(), mLeftImage.getHeight());
    // The 12 is two caps of 6 pixels: at a width of 100 the centre spans 6 to 94, where the right
    // cap starts. Art of another width needs this number changed too.
    g.drawImage(centre, leftWidth, 0, w - 12, h, 0, 0, mCentreImage.getWidth(), mCentreImage.getHeight());
    g.drawImage(right, (int)((float)w - (float)mRightImage.getWidth() * 0.5f), 0, rightWidth, h, 0, 0,
                mRightImage.getWidth(), mRightImage.getHeight());
}

//==============================================================================
SxColorButton::SxColorButton(const juce::String& name, juce::Colour colour, juce::Colour frameColour, bool drawFrame)
    : juce::Button(name), mColour(colour), mFrameColour(frameColour), mDrawFrame(drawFrame)
{
    setName(name);
    repaint();
}

SxColorButton::~SxColorButton() = default;

juce::Colour SxColorButton::highlightColour(bool pressed) const
{
    // A fully transparent swatch would otherwise highlight invisibly; with alpha 40, transparent
    // black hovers as a faint grey of 90, 90, 90.
    const auto alpha = mColour.getAlpha() == 0 ? (juce::uint8)40 : mColour.getAlpha();
    return juce::Colour((juce::uint8)highlightChannel(mColour.getRed(), pressed),
                        (juce::uint8)highlightChannel(mColour.getGreen(), pressed),
                        (juce::uint8)highlightChannel(mColour.getBlue(), pressed), alpha);
}

void SxColorButton::paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    const int w = getWidth(), h = getHeight();
    auto drawDoubleFrame = [&]
    {
        g.setColour(juce::Colours::black);
        g.drawRect(1, 1, w - 2, h - 2, 1);
        g.setColour(juce::Colours::white);
        g.drawRect(0, 0, w, h, 1);
    };

    if (buttonDown || mouseOver)
    {
        if (mFrameColour.getAlpha() == 0)
            return;
        g.setColour(highlightColour(buttonDown));
        g.fillAll();
        if (mDrawFrame)
            drawDoubleFrame();
        return;
    }

    g.setColour(mColour);
    g.fillAll();
    if (!mDrawFrame || mFrameColour.getAlpha() == 0)
        return;
    // The comparison includes alpha, so a half-transparent black frame colour gets the double
    // frame instead. Apart from this test the frame colour only decides whether to draw; its own
    // hue is never painted.
    if (mFrameColour == juce::Colour(0xff000000))
    {
        g.setColour(juce::Colours::black);
        g.drawRect(0, 0, w, h, 1);
    }
    else
    {
        drawDoubleFrame();
    }
}
