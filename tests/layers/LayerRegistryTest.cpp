// Layers made again by class name from registered prototypes.
#include "LayerTestSupport.h"

#include "layers/LayerTypes.h"
#include "layers/SubLayer.h"

#include <typeinfo>

namespace
{
// Deriving from SubLayer lets the test recognise the made object by a cast, whichever registry
// lookup produced it.
class NestedTestLayer : public SubLayer
{
public:
    juce::String getClassName() const override { return "NestedTestLayer"; }
    Layer* createInstance() const override { return new NestedTestLayer(); }
};

/** A second prototype of the counting class, told apart by its strength. */
class MarkedCountingLayer : public CountingLayer
{
public:
    // Makes a plain CountingLayer, so the made object differs from one of the ordinary prototype
    // only in its strength, 0.9 against the default 0.5.
    Layer* createInstance() const override
    {
        auto* layer = new CountingLayer();
        layer->strength = 0.9f;
        return layer;
    }
};
} // namespace

TEST(LayerRegistry, MakesAFreshLayerForAnExactName)
{
    RegisteredTestLayers registered;
    // Changed on the prototype only: a made layer that copied its settings would show 0.25 instead
    // of the default 0.5.
    registered.counting.strength = 0.25f;

    std::unique_ptr<Layer> made(createLayerByClassName("CountingLayer"));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made.get(), &registered.counting) << "never the prototype itself";
    EXPECT_EQ(layerClassName(*made), "CountingLayer");
    EXPECT_FLOAT_EQ(static_cast<CountingLayer&>(*made).strength, 0.5f) << "default parameters";

    std::unique_ptr<Layer> second(createLayerByClassName("CountingLayer"));
    EXPECT_NE(second.get(), made.get());

    // Names must match in full and in case; a prefix, a fragment or an empty name gives null.
    for (const char* unknown : {"countinglayer", "COUNTINGLAYER", "class CountingLayer", "Counting", "", "Nope"})
        EXPECT_EQ(createLayerByClassName(unknown), nullptr) << unknown;
}

TEST(LayerRegistry, TheFirstRegisteredPrototypeWins)
{
    RegisteredTestLayers registered;
    MarkedCountingLayer later;
    registerLayerPrototype(&later);
    std::unique_ptr<Layer> made(createLayerByClassName("CountingLayer"));
    EXPECT_FLOAT_EQ(static_cast<CountingLayer&>(*made).strength, 0.5f);

    // Registering the same two prototypes in the opposite order turns the result from 0.5 to 0.9,
    // so order alone decides. Both stay listed although they share a name.
    clearLayerRegistries();
    registerLayerPrototype(&later);
    registerLayerPrototype(&registered.counting);
    made.reset(createLayerByClassName("CountingLayer"));
    EXPECT_FLOAT_EQ(static_cast<CountingLayer&>(*made).strength, 0.9f);
    EXPECT_EQ(getLayerPrototypes().size(), 2u);
}

TEST(LayerRegistry, SubLayerRegistryIsSearchedSecondAndOnItsOwn)
{
    RegisteredTestLayers registered;
    NestedTestLayer nested;
    registerSubLayerEffect(&nested);

    // No layer prototype has this name, so the lookup goes on to the sub-layer registry. The
    // reverse does not hold: findSubLayerEffect stays within its own registry.
    std::unique_ptr<Layer> viaLayers(createLayerByClassName("NestedTestLayer"));
    ASSERT_NE(viaLayers, nullptr);
    EXPECT_NE(dynamic_cast<SubLayer*>(viaLayers.get()), nullptr);

    std::unique_ptr<Layer> viaSubLayers(findSubLayerEffect("NestedTestLayer"));
    EXPECT_NE(viaSubLayers, nullptr);
    EXPECT_EQ(findSubLayerEffect("CountingLayer"), nullptr) << "the layer registry is not searched";
    EXPECT_EQ(getSubLayerPrototypes().size(), 1u);
}

TEST(LayerRegistry, EveryLayerTypeIsMadeAgainByItsOwnClassNameWhileRegistered)
{
    // Starts from empty registries, since an earlier prototype with the same name would win over
    // the one under test.
    clearLayerRegistries();
    juce::StringArray names;
    {
        RegisteredLayerTypes types;
        ASSERT_EQ(types.prototypes().size(), layerTypes().size());
        for (const auto& prototype : types.prototypes())
        {
            const juce::String name = layerClassName(*prototype);
            // With two types under one name, the later could never be made, as the first
            // registered prototype answers.
            EXPECT_FALSE(names.contains(name)) << name << " twice";
            names.add(name);
            std::unique_ptr<Layer> made(createLayerByClassName(name));
            ASSERT_NE(made, nullptr) << name;
            // Through a reference to a polymorphic class, typeid gives the type of the object
            // itself, so a subclass that inherits its parent's createInstance fails here.
            const Layer& madeLayer = *made;
            const Layer& prototypeLayer = *prototype;
            EXPECT_EQ(typeid(madeLayer), typeid(prototypeLayer)) << name;
        }
    }
    // The prototypes are registered only while the types object lives; once the block ends, a name
    // that worked inside it gives null.
    EXPECT_TRUE(getLayerPrototypes().empty());
    EXPECT_EQ(createLayerByClassName(names[0]), nullptr);
}
