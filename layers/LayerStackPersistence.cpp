// Saving and restoring the layer stack, layer presets and single layers through property sets.
#include "layers/Layer.h"
#include "layers/LayerManager.h"

#include "foundation/SxXmlReader.h"
#include "layers/LayerRegistry.h"

#include <cstring>

namespace
{
// Counts read from a set bound the loops that look entries up; a damaged or hostile file must not
// make them run for billions of turns.
constexpr int maxStoredLayers = 1000;

int storedCount(const SxPropertySet& set, const juce::String& key)
{
    return juce::jlimit(0, maxStoredLayers, set.getIntValue(key, 0));
}

/** Stores the sub-layers of layer under "SubLayerCount" + suffix and the per-sub-layer keys. */
void saveSubLayers(Layer& layer, SxPropertySet& set, const juce::String& suffix, const LayerPersistOptions& options)
{
    set.setInt("SubLayerCount" + suffix, layer.subLayers.size());
    for (int j = 0; j < layer.subLayers.size(); ++j)
    {
        Layer& sub = *layer.subLayers[j];
        set.setString("SubLayerClassName" + suffix + "Sub" + juce::String(j), layerClassName(sub));
        SxPropertySet subSet;
        sub.saveToPropertySet(subSet, options);
        writeNestedSetAsXml(subSet, set, "SubLayerEffectDictionary" + suffix + "Sub" + juce::String(j));
    }
}

/** "layer 2 from the bottom (Pastel)": the stored position, counted as the panel's rows from below
    (the panel lists the top layer first). */
juce::String describeStoredLayer(const juce::String& kind, const juce::String& position, const Layer& layer)
{
    return kind + " " + position + " from the bottom (" + layer.getTypeName() + ")";
}

/** The layer's settings stored under key, or a note in problems (when given) that they could not
    be read: the layer then keeps its starting settings. An empty set would load as every value
    missing, which sets most of them to zero and resets the linked values all layers share. */
void loadStoredSettings(Layer& layer, SxPropertySet& set, const juce::String& key, const LayerPersistOptions& options,
                        const juce::String& which, StoredStackProblems* problems)
{
    juce::String error;
    SxPropertySet dictionary = readNestedSetFromXml(set, key, error);
    if (error.isNotEmpty())
    {
        if (problems != nullptr)
            problems->unreadSettings.push_back({which, error});
        return;
    }
    layer.loadFromPropertySet(dictionary, options);
}

void noteUnknownClass(const juce::String& className, StoredStackProblems* problems)
{
    if (problems != nullptr && className.isNotEmpty())
        problems->unknownClasses.addIfNotAlreadyThere(className);
}

/** Makes the stored sub-layers of layer and appends them to it. A sub-layer of an unregistered
    class, or without its dictionary, is dropped. */
void loadSubLayers(Layer& layer, SxPropertySet& set, const juce::String& suffix, LayerManager* manager,
                   LayerCallback* callback, const LayerPersistOptions& options, const juce::String& which,
                   StoredStackProblems* problems)
{
    const int count = storedCount(set, "SubLayerCount" + suffix);
    for (int j = 0; j < count; ++j)
    {
        const juce::String jText(j);
        const juce::String className = set.getValue("SubLayerClassName" + suffix + "Sub" + jText);
        std::unique_ptr<Layer> sub(createLayerByClassName(className));
        if (sub == nullptr)
        {
            noteUnknownClass(className, problems);
            continue;
        }
        sub->manager = manager;
        sub->layerCallback = callback;
        sub->parentLayer = &layer;
        const juce::String dictionaryKey = "SubLayerEffectDictionary" + suffix + "Sub" + jText;
        if (!set.containsKey(dictionaryKey))
            continue;
        loadStoredSettings(*sub, set, dictionaryKey, options,
                           which + ", " + describeStoredLayer("sub-layer", juce::String(j + 1), *sub), problems);
        sub->manager = manager;
        layer.subLayers.add(sub.release());
    }
}

/** The layer stored under suffix ("ClassName" + suffix ...), made and loaded, or null for an
    unregistered class. loadWithoutDictionary: a missing dictionary loads as an empty set (stacks);
    else the layer keeps its starting values (layer presets). What could not be read goes into
    problems when given; position is the layer's stored place as the user counts it. */
Layer* loadStoredLayer(SxPropertySet& set, const juce::String& suffix, LayerManager* manager, LayerCallback* callback,
                       const LayerPersistOptions& options, bool loadWithoutDictionary, const juce::String& position,
                       StoredStackProblems* problems)
{
    const juce::String className = set.getValue("ClassName" + suffix);
    std::unique_ptr<Layer> layer(createLayerByClassName(className));
    if (layer == nullptr)
    {
        noteUnknownClass(className, problems);
        return nullptr;
    }
    layer->manager = manager;
    layer->layerCallback = callback;
    const juce::String dictionaryKey = "EffectDictionary" + suffix;
    const juce::String which = describeStoredLayer("layer", position, *layer);
    if (options.nestedSets)
    {
        SxPropertySet dictionary = set.getPropertySet(dictionaryKey);
        layer->loadFromPropertySet(dictionary, options);
    }
    else if (loadWithoutDictionary || set.containsKey(dictionaryKey))
    {
        loadStoredSettings(*layer, set, dictionaryKey, options, which, problems);
    }
    layer->manager = manager;
    loadSubLayers(*layer, set, suffix, manager, callback, options, which, problems);
    return layer.release();
}
} // namespace

SxPropertySet readNestedSetFromXml(const juce::PropertySet& source, const juce::String& key)
{
    juce::String error;
    return readNestedSetFromXml(source, key, error);
}

SxPropertySet readNestedSetFromXml(const juce::PropertySet& source, const juce::String& key, juce::String& error)
{
    error = {};
    SxPropertySet set;
    if (!source.containsKey(key))
        return set;
    // The base's getXmlValue would use the framework's parser, which hangs on some damaged texts.
    const auto xml = parseXmlText(source.getValue(key), error);
    if (xml != nullptr && !set.restoreFromXml(*xml))
        error = "it holds more than " + juce::String(SxPropertySet::maxStoredPairs) + " values";
    return set;
}

void writeNestedSetAsXml(const SxPropertySet& set, juce::PropertySet& target, const juce::String& key)
{
    // The same one-line text with its declaration whatever kind of set receives it.
    if (auto* sxTarget = dynamic_cast<SxPropertySet*>(&target))
    {
        sxTarget->setPropertySetValue(key, set);
        return;
    }
    SxPropertySet carrier;
    carrier.setPropertySetValue(key, set);
    target.setValue(key, carrier.getValue(key));
}

void LayerManager::saveLayerStack(SxPropertySet& set, const LayerPersistOptions& options)
{
    set.setInt("LayerCount", juce::jmax(0, layers.size() - 1));
    set.setInt("SelectedLayer", getSelectedIndex());
    for (int i = 1; i < layers.size(); ++i)
    {
        Layer& layer = *layers[i];
        const juce::String suffix(i);
        set.setString("ClassName" + suffix, layerClassName(layer));
        SxPropertySet dictionary;
        layer.saveToPropertySet(dictionary, options);
        if (options.nestedSets)
            set.addPropertySet(dictionary, "EffectDictionary" + suffix);
        else
            writeNestedSetAsXml(dictionary, set, "EffectDictionary" + suffix);
        saveSubLayers(layer, set, suffix, options);
    }
}

bool LayerManager::reloadsInPlace(const SxPropertySet& set, const LayerPersistOptions& options) const
{
    const int count = storedCount(set, "LayerCount");
    const int active = set.getIntValue("ActiveUndoLayer", -1);
    if (!options.nestedSets || count != layers.size() - 1 ||
        set.getIntValue("SelectedLayer", -1) != getSelectedIndex() || active < 0 || active >= layers.size())
        return false;
    for (int i = 1; i <= count; ++i)
    {
        const juce::String suffix(i);
        if (set.getValue("ClassName" + suffix) != layerClassName(*layers[i]))
            return false;
        // Sub-layers are made anew by a full load: in place they must be the same.
        SxPropertySet subLayers;
        saveSubLayers(*layers[i], subLayers, suffix, options);
        for (int k = 0; k < subLayers.getAllProperties().size(); ++k)
        {
            const auto key = subLayers.getAllProperties().getAllKeys()[k];
            if (set.getValue(key) != subLayers.getValue(key))
                return false;
        }
    }
    return true;
}

namespace
{
/** Whether two layer dictionaries hold the same pairs in the same order. Layers store everything,
    masks included, as text; a set with attachments counts as different. */
bool sameStoredSettings(const SxPropertySet& a, const SxPropertySet& b)
{
    if (a.getNumImages() + a.getNumAlphaImages() + b.getNumImages() + b.getNumAlphaImages() != 0)
        return false;
    size_t lengthA = 0, lengthB = 0;
    const auto bytesA = a.createPairStreamBytes(lengthA);
    const auto bytesB = b.createPairStreamBytes(lengthB);
    return lengthA == lengthB && std::memcmp(bytesA.get(), bytesB.get(), lengthA) == 0;
}
} // namespace

StoredStackProblems LayerManager::loadLayerStack(SxPropertySet& set, LayerCallback* callback,
                                                 const LayerPersistOptions& options, bool notify)
{
    StoredStackProblems problems;
    refuseWhileRenderReads();
    int selected = set.getIntValue("SelectedLayer", -1);
    const int count = storedCount(set, "LayerCount");

    // An undo snapshot of the same stack with the same selection reloads only the layers whose
    // settings differ from it (usually the one that changed, but a change made while another layer
    // was selected is undone too); the others keep their outputs.
    if (reloadsInPlace(set, options))
    {
        for (int i = 1; i <= count; ++i)
        {
            Layer* layer = layers[i];
            SxPropertySet stored = set.getPropertySet("EffectDictionary" + juce::String(i));
            SxPropertySet current;
            layer->saveToPropertySet(current, options);
            if (sameStoredSettings(stored, current))
                continue;
            layer->loadFromPropertySet(stored, options);
            // The layers above that draw from this one must follow it.
            invalidateFrom(layer, false);
        }
        if (listener != nullptr)
            listener->layerStackChanged(true, nullptr);
        return problems;
    }

    removeAllLayers(false, true);
    for (int i = 1; i <= count; ++i)
    {
        const juce::String suffix(i);
        if (Layer* layer = loadStoredLayer(set, suffix, this, callback, options, true, suffix, &problems))
            appendLayer(layer);
    }

    if (getSelectedLayer() == nullptr && layers.size() > 1)
    {
        // Skipped entries can leave the stored index past the top of the rebuilt stack.
        if (selected < 1 || selected > layers.size() - 1)
            selected = layers.size() - 1;
        selectLayer(layers[selected], true);
    }
    if (notify)
        notifyListener(nullptr);
    return problems;
}

void LayerManager::saveLayerPreset(SxPropertySet& set)
{
    int k = 0;
    for (int i = 1; i < layers.size(); ++i)
    {
        Layer& layer = *layers[i];
        if (!layer.isSelected() || !layer.includeInLayerPresets)
            continue;
        const juce::String suffix(k);
        set.setString("ClassName" + suffix, layerClassName(layer));
        SxPropertySet dictionary;
        layer.saveToPropertySet(dictionary, {});
        writeNestedSetAsXml(dictionary, set, "EffectDictionary" + suffix);
        saveSubLayers(layer, set, suffix, {});
        ++k;
    }
    // The count of entries written, so that the layer limit is checked against what the preset adds.
    set.setInt("LayerCount", k);
}

bool LayerManager::loadLayerPreset(SxPropertySet& set, LayerCallback* callback)
{
    refuseWhileRenderReads();
    const int count = juce::jmax(0, set.getIntValue("LayerCount", 0));
    const int maxLayers = callback != nullptr ? callback->getMaxLayerCount() : 10;
    if (juce::jmax(0, layers.size() - 1) + (juce::int64)count > maxLayers)
        return false;

    for (int k = 0; k < count; ++k)
        if (Layer* layer =
                loadStoredLayer(set, juce::String(k), this, callback, {}, false, juce::String(k + 1), nullptr))
            appendLayer(layer);

    if (layers.size() > 1)
        selectLayer(layers.getLast(), true);
    notifyListener(nullptr);
    return true;
}

void Layer::copyFrom(Layer* other)
{
    if (other == nullptr || other == this)
        return;
    SxPropertySet set;
    other->saveToPropertySet(set, {});
    saveSubLayers(*other, set, {}, {});

    selected = false;
    setDirty(true);
    includeInLayerPresets = other->includeInLayerPresets;
    manager = other->manager;
    layerCallback = other->layerCallback;
    loadFromPropertySet(set, {});

    const int count = storedCount(set, "SubLayerCount");
    for (int j = 0; j < count; ++j)
    {
        const juce::String jText(j);
        std::unique_ptr<Layer> sub(createLayerByClassName(set.getValue("SubLayerClassName"
                                                                       "Sub" +
                                                                       jText)));
        if (sub == nullptr)
            continue;
        sub->parentLayer = this;
        const juce::String dictionaryKey = "SubLayerEffectDictionary"
                                           "Sub" +
                                           jText;
        if (!set.containsKey(dictionaryKey))
            continue;
        SxPropertySet subSet = readNestedSetFromXml(set, dictionaryKey);
        sub->loadFromPropertySet(subSet, {});
        sub->manager = manager;
        sub->selected = false;
        sub->setDirty(true);
        subLayers.add(sub.release());
    }
}
