// Every layer's settings panel in the running program, at the smallest window and at a large one:
// no visible control lies over another, none reaches past its panel or the part it sits in, and a
// picture of each panel (the layer at its default settings) is compared with a golden one. The
// pictures land in build/.../snapshots/layer_panels/.
#include "ShellTestSupport.h"

#include "app/layerpanel/LayerController.h"
#include "foundation/SxSystemRandom.h"
#include "layers/Layer.h"
#include "layers/LayerTypes.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "widgets/SxTabControllers.h"

#include <memory>

using app_test::RunningApp;
using widgets_test::pumpUntil;

namespace
{
/** What a user reads or operates: framework controls, captions with text, and any other part
    that takes clicks and holds no parts of its own. The framework controls' own parts (a slider's
    text box, a combo box's label) belong to them. A button that lets every click through is a
    picture on what lies beneath (a colour swatch drawn on its segment). */
bool isControl(juce::Component& component)
{
    if (component.getBounds().isEmpty())
        return false;
    bool clicks = false, childClicks = false;
    component.getInterceptsMouseClicks(clicks, childClicks);
    if (dynamic_cast<juce::Button*>(&component) != nullptr)
        return clicks;
    if (dynamic_cast<juce::Slider*>(&component) != nullptr || dynamic_cast<juce::ComboBox*>(&component) != nullptr ||
        dynamic_cast<juce::TextEditor*>(&component) != nullptr)
        return true;
    if (auto* label = dynamic_cast<juce::Label*>(&component))
        return label->getText().trim().isNotEmpty();
    return clicks && component.getNumChildComponents() == 0;
}

bool ownsItsParts(juce::Component& component)
{
    return dynamic_cast<juce::Slider*>(&component) != nullptr || dynamic_cast<juce::ComboBox*>(&component) != nullptr ||
           dynamic_cast<juce::TextEditor*>(&component) != nullptr;
}

struct PlacedControl
{
    juce::Component* component;
    juce::Rectangle<int> bounds; ///< in the panel's coordinates
    juce::Rectangle<int> drawn;  ///< what it draws there: a caption's text, any other control's bounds
    juce::String name;
};

/** Where a label's text lands: its box less the border, the text's width and the font's height
    placed by the justification (the label's box is often far wider than its words). */
juce::Rectangle<int> textExtent(juce::Label& label)
{
    const auto area = label.getBorderSize().subtractedFrom(label.getLocalBounds());
    const juce::Font font = label.getFont();
    const int width = juce::jmin(area.getWidth(), (int)std::ceil(font.getStringWidthFloat(label.getText())));
    const int height = juce::jmin(area.getHeight(), (int)std::ceil(font.getHeight()));
    return label.getJustificationType().appliedToRectangle(juce::Rectangle<int>(width, height), area);
}

juce::String nameOf(juce::Component& component)
{
    juce::String name = component.getComponentID();
    if (name.isEmpty())
        name = component.getName();
    if (auto* label = dynamic_cast<juce::Label*>(&component))
        name << " \"" << label->getText() << "\"";
    if (auto* button = dynamic_cast<juce::Button*>(&component);
        button != nullptr && button->getButtonText().isNotEmpty())
        name << " \"" << button->getButtonText() << "\"";
    if (name.isEmpty())
        name = typeid(component).name();
    if (auto* parent = component.getParentComponent(); parent != nullptr && parent->getComponentID().isNotEmpty())
        name << " in " << parent->getComponentID();
    return name;
}

/** The visible controls below `panel`; each one cut by a part it sits in is reported in `cut`. */
void collectControls(juce::Component& panel, juce::Component& component, std::vector<PlacedControl>& controls,
                     juce::StringArray& cut)
{
    for (auto* child : component.getChildren())
    {
        if (!child->isVisible() || child->getAlpha() == 0.0f)
            continue;
        if (isControl(*child))
        {
            const auto bounds = panel.getLocalArea(child, child->getLocalBounds());
            // Every part it sits in, up to the panel, shows all of it.
            for (auto* holder = child->getParentComponent(); holder != nullptr; holder = holder->getParentComponent())
            {
                if (!panel.getLocalArea(holder, holder->getLocalBounds()).contains(bounds))
                {
                    cut.add(nameOf(*child) + " " + bounds.toString() + " past " + nameOf(*holder) + " " +
                            panel.getLocalArea(holder, holder->getLocalBounds()).toString());
                    break;
                }
                if (holder == &panel)
                    break;
            }
            auto drawn = bounds;
            if (auto* label = dynamic_cast<juce::Label*>(child))
                drawn = panel.getLocalArea(child, textExtent(*label));
            controls.push_back({child, bounds, drawn, nameOf(*child)});
        }
        if (!ownsItsParts(*child))
            collectControls(panel, *child, controls, cut);
    }
}

/** A slider row's caption sits in the slider's empty top margin, above the track. */
bool isOwnCaption(const PlacedControl& caption, const PlacedControl& control)
{
    return dynamic_cast<juce::Label*>(caption.component) != nullptr &&
           dynamic_cast<juce::Slider*>(control.component) != nullptr &&
           caption.component->getParentComponent() == control.component->getParentComponent();
}

/** Pairs of controls drawing over each other (a control and a part inside it do not count). */
juce::StringArray overlappingControls(const std::vector<PlacedControl>& controls)
{
    juce::StringArray found;
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
        {
            const auto& a = controls[i];
            const auto& b = controls[j];
            if (a.component->isParentOf(b.component) || b.component->isParentOf(a.component) || isOwnCaption(a, b) ||
                isOwnCaption(b, a))
                continue;
            if (a.drawn.intersects(b.drawn))
                found.add(a.name + " " + a.drawn.toString() + " and " + b.name + " " + b.drawn.toString());
        }
    return found;
}

struct WindowSize
{
    const char* name;
    int width, height;
};
constexpr int64_t panelRandomState = 20261213;

// The window's smallest size (its resize limits) and a large one.
constexpr WindowSize windowSizes[] = {{"smallest", 1024, 660}, {"large", 1600, 1150}};
} // namespace

// One program start serves the whole table: every layer class at both window sizes.
TEST(LayerPanels, NoControlLiesOverAnotherOrPastItsPanelAndEachLooksAsRecorded)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    auto& window = program.running.window();
    for (const WindowSize& size : windowSizes)
    {
        window.setSize(size.width, size.height);
        ASSERT_TRUE(
            pumpUntil([&] { return window.getWidth() == size.width && window.getHeight() == size.height; }, 10000));
        auto& manager = *component.getLayerManager();

        // The paper under the photo's default drawing, then every effect the user can add, one at a time.
        juce::StringArray names{"Paper"};
        names.addArray(component.getAddLayerNames());
        juce::StringArray everyType;
        for (const auto& type : layerTypes())
            everyType.add(std::unique_ptr<Layer>(type.make())->getTypeName());
        EXPECT_EQ(names, everyType) << "every layer type, the paper first";
        for (const auto& name : names)
        {
            SCOPED_TRACE(name.toStdString() + " at the " + size.name + " window");
            Layer* layer = nullptr;
            if (name == "Paper")
            {
                for (int i = 0; i < manager.getNumLayers(); ++i)
                    if (manager.getLayer(i)->getTypeName() == "Paper")
                        layer = manager.getLayer(i);
                ASSERT_NE(layer, nullptr);
                manager.selectLayer(layer, true);
                component.layerSelected(layer);
            }
            else
            {
                // Some settings are drawn when the layer is made (the signature's font and
                // alignment): from a fixed point too, so that a layer type listed before this one,
                // and the draws it makes, leave this one's picture as it was.
                restoreSystemRandomState(panelRandomState);
                const int before = manager.getNumLayers();
                component.addLayerChosen(component.getAddLayerNames().indexOf(name));
                ASSERT_EQ(manager.getNumLayers(), before + 1);
                layer = manager.getSelectedLayer();
                ASSERT_NE(layer, nullptr);
                ASSERT_EQ(layer->getTypeName(), name);
            }
            ASSERT_TRUE(shell_test::waitForPreview(component));
            // Its default settings, drawn from one fixed point of the random sequence, so that the
            // picture follows neither the random start nor how many draws the renders made before.
            restoreSystemRandomState(panelRandomState);
            layer->resetToDefaults();
            layer->updateControls();
            ASSERT_FALSE(layer->tabPages.empty());
            for (size_t p = 0; p < layer->tabPages.size(); ++p)
            {
                SxMainTabComponent& page = *layer->tabPages[p];
                SCOPED_TRACE("page " + page.getName().toStdString());
                if (auto* tabs = dynamic_cast<SxMainTabController*>(page.getParentComponent()))
                    tabs->selectPageComponent(&page);
                ASSERT_TRUE(pumpUntil([&] { return widgets_test::layoutSettled(page) && page.isShowing(); }, 10000));
                widgets_test::pump(200);
                juce::Component& inside = *page.getInside();
                std::vector<PlacedControl> controls;
                juce::StringArray cut;
                collectControls(inside, inside, controls, cut);
                EXPECT_FALSE(controls.empty());
                EXPECT_TRUE(cut.isEmpty()) << cut.joinIntoString("\n");
                // Across, the panel is the page's width (the column scrolls only downwards).
                for (const auto& control : controls)
                    EXPECT_LE(control.bounds.getRight(), page.getWidth()) << control.name;
                const auto overlaps = overlappingControls(controls);
                EXPECT_TRUE(overlaps.isEmpty()) << overlaps.joinIntoString("\n");

                // The panel as the user sees it in the column, over the window's own background.
                juce::Component& shown = *page.getParentComponent()->getParentComponent();
                const auto picture =
                    window.createComponentSnapshot(window.getLocalArea(&shown, shown.getLocalBounds()));
                const juce::String file = juce::String("layer_panels/") + size.name + "_" +
                                          name.replaceCharacter(' ', '_') + "_" + juce::String(p);
                EXPECT_TRUE(test_support::writeSnapshot(picture, file + ".png"));
                EXPECT_TRUE(test_support::matchesGolden(picture, "app/" + file, test_support::golden::textRendering));
            }
            if (name != "Paper")
            {
                // Out again, so that the stack never reaches its limit of ten layers.
                const int before = manager.getNumLayers();
                component.getLayerPanel()->removeLayer(layer);
                ASSERT_EQ(manager.getNumLayers(), before - 1);
                ASSERT_TRUE(shell_test::waitForPreview(component));
            }
        }
    }
}
