// Float settings read from files (presets, projects, the start-up stack) are held to the ranges the
// panels' controls allow, for every layer class the application registers.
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

#include <gtest/gtest.h>

#include <algorithm>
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
