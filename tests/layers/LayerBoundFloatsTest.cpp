// Float and integer settings read from files (presets, projects, the start-up stack) are held to the
// ranges the panels' controls allow, for every layer class the application registers.
#include "foundation/LayerPersistOptions.h"
#include "foundation/SxPropertySet.h"
#include "layers/CanvasEffectV2.h"
#include "layers/ChalkEffect.h"
#include "layers/ChalkSmudgeEffect.h"
#include "layers/CharcoalEffect.h"
#include "layers/ColoredPencilEffect.h"
#include "layers/ConteEffect.h"
#include "layers/CrayonEffect.h"
#include "layers/GraphitePencilEffect.h"
#include "layers/PastelEffect.h"
#include "layers/SignatureLayer.h"
#include "tests/layers/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

namespace
{
struct LayerClass
{
    const char* name;
    std::function<Layer*()> make;
    /** Keys the class must hold in range: the ones fuzzing found rendered as they were. */
    std::vector<const char*> mustList;
};

const std::vector<LayerClass>& layerClasses()
{
    static const std::vector<LayerClass> classes = {
        {"paper", [] { return new CanvasEffectV2(); }, {"canvasScale", "canvasDepth", "direction"}},
        {"pastel", [] { return new PastelEffect(); }, {"mBrushSize", "seed"}},
        {"chalk", [] { return new ChalkEffect(); }, {"mBrushSize", "shadeDirection", "layerOpacity"}},
        {"charcoal", [] { return new CharcoalEffect(); }, {"mBrushSize"}},
        {"conte", [] { return new ConteEffect(); }, {"blendArea", "mBrushSize"}},
        {"coloured pencil", [] { return new ColoredPencilEffect(); }, {"mBrushSize"}},
        {"graphite pencil", [] { return new GraphitePencilEffect(); }, {"mBrushSize"}},
        {"crayon", [] { return new CrayonEffect(); }, {"mBrushSize"}},
        {"chalk smudge", [] { return new ChalkSmudgeEffect(); }, {"mBrushSize"}},
        {"signature", [] { return new SignatureLayer(); }, {"mBrushSize", "sigColorStrength"}},
    };
    return classes;
}

std::vector<BoundFloatSetting> boundFloatsOf(Layer& layer)
{
    std::vector<BoundFloatSetting> settings;
    layer.listBoundFloats(settings);
    return settings;
}
} // namespace

TEST(LayerBoundFloats, ValuesFromAFileAreHeldToTheirControlsRanges)
{
    struct Stored
    {
        const char* text;
        /** The value expected from the setting's range and what it read as. */
        std::function<float(const BoundFloatSetting&)> expected;
    };
    const std::vector<Stored> stored = {
        {"3e38", [](const BoundFloatSetting& s) { return s.maxValue; }},
        {"-3e38", [](const BoundFloatSetting& s) { return s.minValue; }},
        {"1e39", nullptr}, // beyond float: the default, which lies in range
        {"nan", nullptr},
        {"0.5", [](const BoundFloatSetting&) { return 0.5f; }},
    };
    for (const auto& layerClass : layerClasses())
    {
        std::unique_ptr<Layer> layer(layerClass.make());
        const auto settings = boundFloatsOf(*layer);
        for (const char* key : layerClass.mustList)
            EXPECT_TRUE(std::any_of(settings.begin(), settings.end(),
                                    [key](const BoundFloatSetting& s) { return juce::String(s.key) == key; }))
                << layerClass.name << " lists " << key;

        for (const auto& value : stored)
        {
            SxPropertySet set;
            for (const auto& setting : settings)
                set.setString(setting.key, value.text);
            layer->loadFromPropertySet(set, LayerPersistOptions{});
            for (const auto& setting : boundFloatsOf(*layer))
            {
                SCOPED_TRACE(juce::String(layerClass.name) + ", " + setting.key + " stored as " + value.text);
                EXPECT_GE(*setting.field, setting.minValue);
                EXPECT_LE(*setting.field, setting.maxValue);
                if (value.expected)
                {
                    EXPECT_EQ(*setting.field, value.expected(setting));
                }
            }
        }
    }
}

TEST(LayerBoundInts, StoredIntegersAtTheEndsOfIntAreHeldInRangeAndRender)
{
    // Every integer the layer stores, listed or not, at either end of int: a listed one lands in its
    // control's range, and the stack renders with each (a sanitizer report ends the test).
    ImageRef picture = makePicture(24, 16);
    FakeOwner owner;
    owner.source = picture.get();
    for (const auto& layerClass : layerClasses())
    {
        for (const int stored : {INT_MIN, INT_MAX})
        {
            SCOPED_TRACE(juce::String(layerClass.name) + " with its integers stored as " + juce::String(stored));
            std::unique_ptr<Layer> layer(layerClass.make());
            SxPropertySet set;
            layer->saveToPropertySet(set, LayerPersistOptions{});
            int integers = 0;
            for (const auto& key : set.getAllProperties().getAllKeys())
            {
                const auto value = set.getValue(key);
                if (value.isNotEmpty() && value.trimCharactersAtStart("-").containsOnly("0123456789"))
                {
                    set.setInt(key, stored);
                    ++integers;
                }
            }
            EXPECT_GT(integers, 0);

            PaperStack stack(*picture);
            Layer* loaded = layer.get();
            if (juce::String(layer->getClassName()) == stack.paper->getClassName())
                loaded = stack.paper;
            else
                stack.manager.appendLayer(layer.release());
            loaded->layerCallback = &owner;
            loaded->loadFromPropertySet(set, LayerPersistOptions{});

            std::vector<BoundIntSetting> settings;
            loaded->listBoundInts(settings);
            for (const auto& setting : settings)
            {
                EXPECT_GE(*setting.field, setting.minValue) << setting.key;
                EXPECT_LE(*setting.field, setting.maxValue) << setting.key;
                EXPECT_EQ(*setting.field, stored == INT_MIN ? setting.minValue : setting.maxValue) << setting.key;
            }
            ImageRef drawing(stack.manager.renderStack(nullptr, false, true));
            EXPECT_NE(drawing, nullptr);
        }
    }
}

TEST(LayerBoundInts, EachChoiceListsItsControlsRange)
{
    struct Listed
    {
        const char* layerName;
        const char* key;
        int minValue, maxValue;
    };
    const std::vector<Listed> table = {
        {"paper", "canvasStyle", 0, 4},
        {"chalk", "drawType", 0, 1},
        {"chalk", "effectStyleType", 0, 1},
        {"chalk smudge", "effectStyleType", 0, 3},
        {"coloured pencil", "brushStyle", 0, 1},
        {"graphite pencil", "brushStyle", 0, 1},
        {"crayon", "brushStyle", 0, 2},
        {"conte", "shadeStyle", 0, 4},
        {"conte", "currentSegmentColor", 0, 5},
        {"conte", "shadeArea", 0, 2},
        {"pastel", "brushStyle", 0, 2},
        {"signature", "alignmentMode", 0, 2},
        {"signature", "sigStyle", 0, 1},
        {"signature", "currentSelectedFont", 0, SignatureLayer::fontList().size()},
    };
    for (const auto& row : table)
    {
        const auto layerClass =
            std::find_if(layerClasses().begin(), layerClasses().end(),
                         [&](const LayerClass& c) { return juce::String(c.name) == row.layerName; });
        ASSERT_NE(layerClass, layerClasses().end()) << row.layerName;
        std::unique_ptr<Layer> layer(layerClass->make());
        std::vector<BoundIntSetting> settings;
        layer->listBoundInts(settings);
        const auto listed = std::find_if(settings.begin(), settings.end(),
                                         [&](const BoundIntSetting& s) { return juce::String(s.key) == row.key; });
        ASSERT_NE(listed, settings.end()) << row.layerName << " lists " << row.key;
        EXPECT_EQ(listed->minValue, row.minValue) << row.layerName << " " << row.key;
        EXPECT_EQ(listed->maxValue, row.maxValue) << row.layerName << " " << row.key;
        EXPECT_EQ(std::count_if(settings.begin(), settings.end(),
                                [&](const BoundIntSetting& s) { return juce::String(s.key) == row.key; }),
                  1)
            << row.layerName << " lists " << row.key << " once";
    }
}
