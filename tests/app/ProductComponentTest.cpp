#include "app/TamsorAppComponent.h"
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
