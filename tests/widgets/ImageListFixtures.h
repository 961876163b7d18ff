#pragma once
// What the picture-chooser tests share: the application component's layout with its effect column,
// an owner that records choices, and encoded pictures in memory.
#include "tests/support/WidgetTestWindow.h"

#include "widgets/GenericImageList.h"
#include "widgets/SxColorComponents.h"

#include <vector>

namespace widgets_test
{
// The application component's layout: a picture on the left, the 256-wide effect column on the
// right, and the preset column the lists' expressions name. Its settings live in a fresh file.
class ListHost : public TestAppHost
{
public:
    explicit ListHost(TestWindow& window) : TestAppHost(window.root)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "ImageListTest";
        options.filenameSuffix = ".settings";
        options.folderName = "ImageListTest-" + juce::Uuid().toString(); // tests run side by side
        options.osxLibrarySubFolder = "Application Support";
        properties.setStorageParameters(options);
        properties.getUserSettings()->clear();

        column.setComponentID("effectControlComponent");
        column.mColour = juce::Colour(52, 52, 52);
        presets.setComponentID("presetControlComponent");
        window.root.addAndMakeVisible(column);
        window.root.addAndMakeVisible(presets);
        const int w = window.root.getWidth(), h = window.root.getHeight();
        column.setBounds(w - 256, 33, 256, h - 33);
        presets.setBounds(0, 0, w, 33);
    }
    juce::Component* getEffectControlComponent() override { return &column; }

    ColorComponent column;
    juce::Component presets;
};

class Chooser : public GenericImageListCallback
{
public:
    void imageChosen(GenericImageList* list, int index) override
    {
        chosen.add(index);
        fromList = list;
    }
    juce::Array<int> chosen;
    GenericImageList* fromList = nullptr;
};

// Encoded pictures in memory, one flat colour each, named "entry0", "entry1", ...
struct MemoryPictures
{
    explicit MemoryPictures(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            juce::Image image(juce::Image::RGB, 40, 40, true);
            image.clear(image.getBounds(), juce::Colour::fromHSV((float)i / (float)count, 0.6f, 0.8f, 1.0f));
            juce::MemoryOutputStream out;
            juce::PNGImageFormat().writeImageToStream(image, out);
            blocks.add(out.getMemoryBlock());
            nameTexts.push_back(("entry" + juce::String(i)).toStdString());
        }
        for (auto& block : blocks)
        {
            data.push_back(block.getData());
            sizes.push_back((int)block.getSize());
        }
        for (auto& text : nameTexts)
            names.push_back(text.c_str());
    }
    /** The entries as a chooser takes them; `namedCount` names (all by default). */
    SxImageListEntries entries(int namedCount = -1) const
    {
        SxImageListEntries result;
        result.count = (int)data.size();
        result.data = data.data();
        result.sizes = sizes.data();
        result.names = names.data();
        if (namedCount >= 0)
        {
            // Fewer names than pictures: the rest are null.
            limitedNames.assign(names.begin(), names.end());
            for (size_t i = (size_t)namedCount; i < limitedNames.size(); ++i)
                limitedNames[i] = nullptr;
            result.names = limitedNames.data();
        }
        return result;
    }
    juce::Array<juce::MemoryBlock> blocks;
    std::vector<const void*> data;
    std::vector<int> sizes;
    std::vector<std::string> nameTexts;
    std::vector<const char*> names;
    mutable std::vector<const char*> limitedNames;
};
} // namespace widgets_test
