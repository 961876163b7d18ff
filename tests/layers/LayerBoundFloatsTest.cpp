// Float settings read from files (presets, projects, the start-up stack) are held to the ranges the
// panels' controls allow, for every layer type the application registers (layers/LayerTypes.h).
#include "foundation/LayerPersistOptions.h"
#include "foundation/SxPropertySet.h"
#include "layers/Layer.h"
#include "layers/LayerRegistry.h"
#include "layers/LayerTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace
{
/** Keys a class must hold in range: the ones fuzzing found rendered as they were. */
const std::map<juce::String, std::vector<const char*>>& mustList()
{
    static const std::map<juce::String, std::vector<const char*>> keys = {
        {"CanvasEffectV2", {"canvasScale", "canvasDepth", "direction"}},
        {"PastelEffect", {"mBrushSize", "seed"}},
        {"ChalkEffect", {"mBrushSize", "shadeDirection", "layerOpacity"}},
        {"CharcoalEffect", {"mBrushSize"}},
        {"ConteEffect", {"blendArea", "mBrushSize"}},
        {"ColoredPencilEffect", {"mBrushSize"}},
        {"GraphitePencilEffect", {"mBrushSize"}},
        {"CrayonEffect", {"mBrushSize"}},
        {"ChalkSmudgeEffect", {"mBrushSize"}},
        {"SignatureLayer", {"mBrushSize", "sigColorStrength"}},
    };
    return keys;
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
        {"0.5", [](const BoundFloatSetting& s) { return juce::jlimit(s.minValue, s.maxValue, 0.5f); }},
    };
    std::set<juce::String> checked;
    for (const auto& type : layerTypes())
    {
        std::unique_ptr<Layer> layer(type.make());
        const juce::String className = layerClassName(*layer);
        checked.insert(className);
        const auto settings = boundFloatsOf(*layer);
        const auto keys = mustList().find(className);
        for (const char* key : keys != mustList().end() ? keys->second : std::vector<const char*>{})
            EXPECT_TRUE(std::any_of(settings.begin(), settings.end(),
                                    [key](const BoundFloatSetting& s) { return juce::String(s.key) == key; }))
                << className << " lists " << key;

        for (const auto& value : stored)
        {
            SxPropertySet set;
            for (const auto& setting : settings)
                set.setString(setting.key, value.text);
            layer->loadFromPropertySet(set, LayerPersistOptions{});
            for (const auto& setting : boundFloatsOf(*layer))
            {
                SCOPED_TRACE(className + ", " + setting.key + " stored as " + value.text);
                EXPECT_GE(*setting.field, setting.minValue);
                EXPECT_LE(*setting.field, setting.maxValue);
                if (value.expected)
                {
                    EXPECT_EQ(*setting.field, value.expected(setting));
                }
            }
        }
    }
    for (const auto& [className, keys] : mustList())
        EXPECT_EQ(checked.count(className), 1u) << className << " is not a layer type";
}
