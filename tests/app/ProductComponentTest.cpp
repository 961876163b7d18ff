#include "app/TamsorAppComponent.h"
#include "layers/LayerRegistry.h"
#include "layers/LayerTypes.h"
#include "layers/StaticImageLayer.h"

#include <gtest/gtest.h>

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
    juce::StringArray registered, expected, listed, expectedListed;
    for (auto* prototype : getLayerPrototypes())
        registered.add(layerClassName(*prototype));
    for (const auto& type : layerTypes())
    {
        std::unique_ptr<Layer> layer(type.make());
        expected.add(layerClassName(*layer));
        if (type.listed)
            expectedListed.add(layer->getTypeName());
    }
    EXPECT_EQ(registered, expected);
    EXPECT_EQ(running.component().getAddLayerNames(), expectedListed);
}
