#include "app/TamsorAppComponent.h"
#include "layers/LayerRegistry.h"
#include "layers/LayerTypes.h"
#include "layers/StaticImageLayer.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace
{
/** A layer that only has a type name. */
class NamedLayer : public Layer
{
public:
    explicit NamedLayer(const juce::String& type) : type(type) {}
    juce::String getClassName() const override { return "NamedLayer"; }
    Layer* createInstance() const override { return new NamedLayer(type); }
    juce::String getTypeName() const override { return type; }
    juce::String type;
};
} // namespace

TEST(ProductComponent, SavingNeedsAVisibleEffectLayer)
{
    StaticImageLayer image;
    NamedLayer paper("Paper"), lowerPaper("paper"), chalk("Chalk");
    EXPECT_FALSE(TamsorAppComponent::hasVisibleEffectLayer({}));
    EXPECT_FALSE(TamsorAppComponent::hasVisibleEffectLayer({&image, &paper}));
    EXPECT_FALSE(TamsorAppComponent::hasVisibleEffectLayer({&image, &lowerPaper}));
    EXPECT_TRUE(TamsorAppComponent::hasVisibleEffectLayer({&image, &paper, &chalk}));
    chalk.setVisible(false); // hiding every effect layer is the same as having none
    EXPECT_FALSE(TamsorAppComponent::hasVisibleEffectLayer({&image, &paper, &chalk}));
}

#include "AppTestSupport.h"
#include "canvas/GenericAppDocument.h"
#include "tests/support/ImageRefs.h"

namespace
{
/** A layer that takes the keys it is told to take and counts what reaches it. */
class KeyLayer : public NamedLayer
{
public:
    KeyLayer() : NamedLayer("Chalk") {}
    bool keyPressed(const juce::KeyPress& key) override
    {
        ++pressed;
        return takesKeys;
    }
    bool takesKeys = true;
    int pressed = 0;
};
} // namespace

TEST(ProductComponent, KeysGoToTheSelectedLayerOnlyWhileAPictureIsShown)
{
    app_test::ScratchUserFolders folders;
    app_test::RunningApp running;
    auto& component = running.component();
    auto* layer = new KeyLayer();
    component.getLayerManager()->appendLayer(layer);
    component.getLayerManager()->selectLayer(layer, true);

    const juce::KeyPress letter('a');
    EXPECT_FALSE(component.keyPressed(letter)); // no picture: nothing is handled
    EXPECT_EQ(layer->pressed, 0);

    ImageRef picture(new SxImageRgbaBytes(64, 48));
    component.getDocumentView()->setDisplayImage(picture.get());
    EXPECT_TRUE(component.keyPressed(letter));
    EXPECT_EQ(layer->pressed, 1);
    EXPECT_TRUE(component.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey))); // space is the pan's
    EXPECT_EQ(layer->pressed, 1);

    // Unused by the layer, the key goes to the active tool; the pan tool takes none.
    layer->takesKeys = false;
    EXPECT_FALSE(component.keyPressed(letter));
    EXPECT_EQ(layer->pressed, 2);
    component.getDocumentView()->setDisplayImage(nullptr);
}

TEST(ProductComponent, RegistersEveryLayerTypeAndListsAllButThePaper)
{
    app_test::ScratchUserFolders folders;
    app_test::RunningApp running;
    // The effect list as the user sees it, in its order: the media, then the signature. The paper
    // lies under every drawing and is not offered, but is registered so that files load it.
    const juce::StringArray shown{"Pastel", "Chalk",  "Charcoal",   "Conte",    "Colored Pencil",
                                  "Pencil", "Crayon", "Fill Brush", "Signature"};
    EXPECT_EQ(running.component().getAddLayerNames().joinIntoString(", "), shown.joinIntoString(", "));

    // Every registered prototype makes a layer of its own class by name, and each class is
    // registered once: the paper, and one per effect shown.
    juce::StringArray classes;
    std::map<juce::String, int> typesShown;
    for (auto* prototype : getLayerPrototypes())
    {
        const juce::String className = layerClassName(*prototype);
        EXPECT_FALSE(classes.contains(className)) << className << " is registered twice";
        classes.add(className);
        std::unique_ptr<Layer> made(createLayerByClassName(className));
        ASSERT_NE(made, nullptr) << className;
        EXPECT_EQ(layerClassName(*made), className);
        ++typesShown[made->getTypeName()];
    }
    EXPECT_EQ(classes[0], "CanvasEffectV2") << "the paper is registered first";
    EXPECT_EQ(classes.size(), shown.size() + 1);
    for (const auto& name : shown)
        EXPECT_EQ(typesShown[name], 1) << name << " is the type of one registered class";
}
