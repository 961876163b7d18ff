// Float and integer settings read from files (presets, projects, the start-up stack) are held to the
// ranges the panels' controls allow, for every layer type the application registers
// (layers/LayerTypes.h).
#include "foundation/LayerPersistOptions.h"
#include "foundation/SxPropertySet.h"
#include "layers/Layer.h"
#include "layers/LayerRegistry.h"
#include "layers/LayerTypes.h"
#include "layers/SignatureLayer.h"
#include "tests/layers/LayerTestSupport.h"
#include "widgets/SxComboBox.h"
#include "widgets/SxLabelSegmentController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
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

TEST(LayerBoundInts, StoredIntegersAtTheEndsOfIntAreHeldInRangeAndRender)
{
    // Every integer the layer stores, listed or not, at either end of int: a listed one lands in its
    // control's range, and the stack renders with each (a sanitizer report ends the test).
    ImageRef picture = makePicture(24, 16);
    FakeOwner owner;
    owner.source = picture.get();
    for (const auto& type : layerTypes())
    {
        for (const int stored : {INT_MIN, INT_MAX})
        {
            std::unique_ptr<Layer> layer(type.make());
            SCOPED_TRACE(layerClassName(*layer) + " with its integers stored as " + juce::String(stored));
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
    // The integers a layer's panel chooses are listed with the range its controls offer: a row of n
    // segments writes 0 .. n - 1, the signature's font chooser 0 (none) .. its number of fonts. A
    // segment added to a row, or a listed range left behind, shows here. (Integers no control
    // writes, kept from files, are held to their listed ranges all the same.)
    int compared = 0;
    for (const auto& type : layerTypes())
    {
        std::unique_ptr<Layer> layer(type.make());
        SCOPED_TRACE(layerClassName(*layer));
        layer->buildControlPanel();
        std::map<int*, std::pair<int, int>> offered; // field -> the control's lowest and highest choice
        std::map<int*, juce::String> controlNames;
        for (const auto& page : layer->tabPages)
        {
            std::vector<juce::Component*> pending{page.get()};
            while (!pending.empty())
            {
                juce::Component* component = pending.back();
                pending.pop_back();
                for (juce::Component* child : component->getChildren())
                    pending.push_back(child);
                auto* row = dynamic_cast<SxLabelSegmentController*>(component);
                if (row == nullptr || row->getValuePointer() == nullptr)
                    continue;
                EXPECT_EQ(offered.count(row->getValuePointer()), 0u) << "two rows write one field";
                offered[row->getValuePointer()] = {0, row->getSegmentController()->mTitles.size() - 1};
                controlNames[row->getValuePointer()] = row->getComponentID();
            }
        }
        if (auto* signature = dynamic_cast<SignatureLayer*>(layer.get()))
        {
            SxComboBox* chooser = SignatureLayer::fontComboBox();
            ASSERT_NE(chooser, nullptr);
            offered[&signature->fontIndex] = {0, chooser->getNumItems()};
            controlNames[&signature->fontIndex] = chooser->getComponentID();
        }

        std::vector<BoundIntSetting> settings;
        layer->listBoundInts(settings);
        for (const auto& [field, range] : offered)
        {
            const auto listed = std::find_if(settings.begin(), settings.end(),
                                             [field = field](const BoundIntSetting& s) { return s.field == field; });
            if (listed == settings.end())
            {
                ADD_FAILURE() << controlNames[field] << " writes an integer that is not listed";
                continue;
            }
            EXPECT_EQ(listed->minValue, range.first) << listed->key << " (" << controlNames[field] << ")";
            EXPECT_EQ(listed->maxValue, range.second) << listed->key << " (" << controlNames[field] << ")";
            ++compared;
        }
        layer->clearControls();
    }
    EXPECT_GE(compared, 10) << "the panels' choice rows were found";
}
