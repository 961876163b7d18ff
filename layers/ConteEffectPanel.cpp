// The conte control panel: texture, shade style and direction, strokes, colours and tonal band.
#include "layers/ConteEffect.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxButtons.h"
#include "widgets/SxColorPicker.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxLabel.h"
#include "widgets/SxLabelSegmentController.h"
#include "widgets/SxLayoutComponent.h"
#include "widgets/SxLayoutController.h"
#include "widgets/SxOffsetControl.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

namespace
{
// Indexed by shadeStyle, so the order follows ConteShadeStyle: 0 is Fill, 4 is Scumble.
// updateControls checks against the length 5 before it reads here; a new style needs a new caption
// and a higher limit there.
const char* const shadeStyleCaptions[5] = {"Shade Style: Fill", "Shade Style: Crosshatch", "Shade Style: Hatch",
                                           "Shade Style: Scribble", "Shade Style: Scumble"};

/** A segment row as wide as the page, reporting to the layer, with one tooltip per segment. */
SxLabelSegmentController* makeSegmentRow(SxOwnedParts& owner, const juce::String& id, const juce::String& caption,
                                         int* value, SxControlChangedCallback* callback, int width,
                                         std::initializer_list<std::pair<const char*, const char*>> segments)
{
    // The row gets a raw pointer to the layer's own field, so the field has to stay alive for as
    // long as the row does. The parts owner keeps the row; callers just hold the pointer.
    auto* row = owner.make<SxLabelSegmentController>(id, caption, value, false, false);
    row->setComponentID(id);
    row->setControlChangedCallback(callback);
    row->setSize(width, 53);
    row->setTooltip(juce::String());
    // Each tooltip is added right after its segment, and the list order gives the segment index
    // that ends up in the bound value. Reordering the pairs would change what a given value means.
    for (const auto& [title, tip] : segments)
    {
        row->addSegments(title, 1);
        row->addSegmentTooltip(tip);
    }
    row->buildSegments();
    return row;
}
} // namespace

// Drops the pointers to this class's three controls, then lets the chalk family drop its own.
// Nothing is deleted here, as the SafePointers don't own what they point to.
void ConteEffect::clearControls()
{
    conteColorPicker = nullptr;
    colorSegment = nullptr;
    shadeAreaSegmentController = nullptr;
    ChalkEffect::clearControls();
}

// Only the colours row, recognised by its component ID, rewrites the colour and band, and only for
// entries 0 to 4. Choosing the second crayon (entry 1) sets its brown and the shadows band; entry
// 5 fails the range test, so both values stay. The shade area row has another ID, so the user can
// move a crayon to a different band afterwards. The values are set before the chalk handler runs,
// so it sees them already in place.
void ConteEffect::applyControl(juce::Component* control)
{
    if (control != nullptr && control->getComponentID() == "colorSegment" && currentSegmentColor >= 0 &&
        currentSegmentColor < contePaletteSize)
    {
        color = contePaletteColour(currentSegmentColor);
        shadeArea = contePaletteShadeArea(currentSegmentColor);
    }
    ChalkEffect::applyControl(control);
}

void ConteEffect::colourPicked(SxColorPicker* picker, std::uint32_t)
{
    // The picker has already written the colour into `color`, to which it is bound.
    holdSettingChange(
        [this, picker = juce::Component::SafePointer<juce::Component>(picker)]
        {
            // Set before applyControl, so the change goes on with the custom entry current. The
            // picker's ID is not that of the colours row, so the palette can't overwrite the
            // picked colour.
            currentSegmentColor = conteCustomColour;
            applyControl(picker.getComponent());
        });
}

// Starts from the StudioBaseEffect panel instead of the ChalkEffect one and lays its own rows from
// top to bottom. Controls are bound to the layer's fields by pointer and report to this layer,
// which is how a change reaches applyControl. Without an adjust page it stops before making a
// single row.
void ConteEffect::buildControlPanel()
{
    StudioBaseEffect::buildControlPanel();
    SxMainTabComponent* adjustPage = beginAdjustPage();
    if (adjustPage == nullptr)
        return;
    SxMainTabComponent& page = *adjustPage;
    const int width = page.getWidth();

    addLayerOpacityRow(page);

    auto* texture = makeSegmentRow(
        controlParts, "drawTypeSegmentController", "Texture Size", &drawType, this, width,
        {{"Large", "A larger and harsher texture."}, {"Small", "A smaller, tighter and softer texture."}});
    page.addRow(texture, false);
    drawTypeSegmentController = texture;

    auto* style = makeSegmentRow(controlParts, "shadeStyleSegmentController", "Shade Style", &shadeStyle, this, width,
                                 {{"1", "Shades in the drawing using strokes that will best match the image."},
                                  {"2", "Shades in the drawing with a cross hatch pattern."},
                                  {"3", "Shades in the drawing with a hatching pattern."},
                                  {"4", "Shades in the drawing with a scribble pattern."},
                                  {"5", "Shades in the drawing with a scumble circular pattern."}});
    page.addRow(style, false);
    shadeStyleControl = style;

    // Label and pad share one holder row, and that holder is what shadeDirectionControl keeps, so
    // updateDrawTypeControls can show or hide the two together.
    auto* directionRow = controlParts.make<SxComponent>();
    directionRow->setComponentID("shadeDirectionComponent");
    directionRow->setName("shadeDirectionComponent");
    directionRow->setSize(width, 54);
    auto* label = controlParts.make<SxLabel>("directionLabel", "Shade Direction");
    label->setComponentID("directionLabel");
    label->setFont(juce::Font(12.0f));
    label->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
    label->setBounds(0, 0, 100, 23);
    label->setInterceptsMouseClicks(false, false);
    directionRow->addAndMakeVisible(label);
    auto* pad = controlParts.make<SxOffsetControl>("directionSlider");
    pad->setComponentID("directionSlider");
    directionRow->addAndMakeVisible(pad);
    // Starts where the 100-wide label ends and fills the row's height: x from 100 to 154, y from 0
    // to 54.
    pad->setBounds("100, 0, left + 54, top + 54");
    // The pad writes straight into the layer. The pattern settings take only the angle, so the
    // distance has a field of its own.
    pad->setAngleValue(&shadeDirection);
    pad->setDistanceValue(&shadeDirectionDistance);
    pad->setControlChangedCallback(this);
    pad->mLockToRim = true;
    pad->mShowPopup = true;
    if (SxAppHost* host = SxAppHost::getInstance())
        pad->setPopupParent(&host->getAppComponent());
    pad->setTooltip("Controls the overall direction of the strokes.");
    updateComponents.add(pad); // its plain holder row does not pass updates on
    page.addRow(directionRow, false);
    shadeDirectionControl = directionRow;

    addStrokeSizeRow(page, &brushSize, &brushThickness);
    addFullWidthSliderRow(page, makeStrokeVariationSlider(&seed));
    auto* pressure = makePressureSlider();
    addFullWidthSliderRow(page, pressure);
    page.setExtraSpaceBefore(pressure, 5);

    // The colours row: five crayons and the custom colour over one segment control.
    auto* colours = controlParts.make<SxLayoutComponent>(false, false);
    colours->setSize(width, 60);
    auto* segment =
        controlParts.make<SxLabelSegmentController>("colorSegment", "Colors", &currentSegmentColor, false, false);
    segment->setComponentID("colorSegment");
    segment->setControlChangedCallback(this);
    segment->setSize(180, 53);
    segment->setTooltip(juce::String());
    // The loop includes contePaletteSize itself, giving six segments: 0 to 4 for the crayons and 5
    // for the custom colour. Their titles are blank because the swatches and the icon are laid on
    // top.
    for (int i = 0; i <= contePaletteSize; ++i)
    {
        segment->addSegments(" ", 1);
        segment->addSegmentTooltip(i == conteCustomColour ? "Choose a custom color." : "");
    }
    segment->buildSegments();
    // Left edges inside the 180-wide segment control, placed by hand. The last swatch covers 126
    // to 143 and so ends just before the custom icon at 147. If contePaletteSize grew without new
    // numbers here, the added swatches would silently land at 0.
    const int swatchX[contePaletteSize] = {14, 41, 69, 97, 126};
    for (int i = 0; i < contePaletteSize; ++i)
    {
        auto* swatch = controlParts.make<SxColorButton>("ConteColorButton" + juce::String(i + 1),
                                                        SxColorPicker::unpackColour(contePaletteColour(i)),
                                                        juce::Colours::black, true);
        swatch->setComponentID(swatch->getName());
        swatch->setBounds(swatchX[i], 24, 17, 17);
        swatch->setInterceptsMouseClicks(false, false); // the segment beneath takes the click
        segment->addAndMakeVisible(swatch);
    }
    auto* customIcon = controlParts.make<SxImageComponent>("icon_segment_color2");
    customIcon->setImageName("icon_segment_color2");
    customIcon->setImagePlacement(juce::RectanglePlacement::stretchToFit);
    customIcon->setBounds(147, 20, 27, 27);
    customIcon->setInterceptsMouseClicks(false, false);
    segment->addAndMakeVisible(customIcon);
    colours->addAndMakeVisible(segment);
    colorSegment = segment;

    // The picker starts with the current colour and is then bound to the same field, which is why
    // colourPicked can ignore the colour it is passed.
    auto* picker = controlParts.make<SxColorPicker>("ConteColorPicker", SxColorPicker::unpackColour(color),
                                                    juce::Colours::white, false, false);
    picker->setComponentID("ConteColorPicker");
    colours->addAndMakeVisible(picker);
    // The expression is relative to the parent, so the picker is added to the colours row first.
    // In a row 300 wide it spans x 250 to 300 and y 8 to 57, within the height of 60.
    sx::setBounds(*picker, "parent.width - 50, 8, left + 50, top + 49");
    picker->setColourValue(&color);
    picker->setColourPickerCallback(this);
    conteColorPicker = picker;
    page.addRow(colours, false);

    // The segment order matches ConteShadeArea, since the chosen index goes straight into
    // shadeArea.
    auto* area = makeSegmentRow(controlParts, "shadeAreaSegmentController", "Shade Area", &shadeArea, this, width,
                                {{"Shadows", "Draws in the darker areas of the image."},
                                 {"Mid", "Draws in the mid-tones of the iamge."},
                                 {"Highlights", "Draws in the lighter areas of the image."}});
    page.addRow(area, false);
    shadeAreaSegmentController = area;

    // blendArea sets the blur of the tonal mask: at render scale 1, 0 gives a blur of 10 and 1
    // gives 25, so even the far left keeps a slightly soft edge.
    auto* blend = makeMediaSlider(controlParts, "blendAreaSlider", "Blend", &blendArea,
                                  "How defined is the Shade Area. Move the slider left for clear definitions and right "
                                  "for a looser definition.",
                                  this);
    blend->setSize(width, 44);
    page.addSizedRow(blend, false);

    page.relayout();
    // Visibility changes left over from building are discarded first, then the direction row's
    // state is queued and applied, so the panel opens with the right rows for the current style.
    // The values are pushed into the controls last, when all of them exist.
    page.getController()->clearPendingVisibility();
    updateDrawTypeControls();
    page.applyVisibilityChanges(0, true);
    updateControls();
}

// Carries the layer's values back into the controls, so a palette choice also shows in the picker.
// The shade style caption is changed only for a style of 0 to 4; any other value leaves the old
// text, which keeps the caption array from being read out of range.
void ConteEffect::updateControls()
{
    if (conteColorPicker != nullptr)
        conteColorPicker->setColour(color);
    if (auto* style = dynamic_cast<SxLabelSegmentController*>(shadeStyleControl.getComponent()))
        if (juce::isPositiveAndBelow(shadeStyle, 5))
            if (SxLabel* caption = style->getLabel())
                caption->setText(shadeStyleCaptions[shadeStyle], juce::dontSendNotification);
    ChalkEffect::updateControls();
}

// Only queues the change; buildControlPanel applies it with applyVisibilityChanges. It does
// nothing before the pages and the direction row exist.
void ConteEffect::updateDrawTypeControls()
{
    if (tabPages.empty() || shadeDirectionControl == nullptr)
        return;
    tabPages[0]->getController()->queueVisibility(shadeDirectionControl.getComponent(), shadeStyle != conteFill);
}
