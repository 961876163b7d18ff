// Stacks, layer presets and single layers saved into property sets and made again by class name.
#include "LayerTestSupport.h"

#include <functional>

namespace
{
// Names come out in stack order from the bottom, image layer first, so one string comparison
// checks the classes, their order and their number together.
juce::String classNamesOf(const LayerManager& manager)
{
    juce::StringArray names;
    for (auto* layer : manager.getLayers())
        names.add(layerClassName(*layer));
    return names.joinIntoString(",");
}

// Comparing the whole serialised text rather than single values lets a test notice a key that was
// added, lost or written in another form.
juce::String xmlTextOf(const SxPropertySet& set)
{
    return set.createXml()->toString();
}

/** Image layer, paper, two counting layers (the top one selected), as the application holds it. */
struct SavedStack : StackFixture
{
    // Loading makes layers from their class names and skips unregistered ones, so the registration
    // has to last as long as the fixture. The tests that load into a second, fresh stack rely on
    // this member too.
    RegisteredTestLayers registered;
    FakeOwner owner;
    CountingLayer* top = nullptr;

    SavedStack()
    {
        // The image layer from the fixture has index 0, so the paper gets 1, the middle layer 2
        // and the top layer 3. Stored keys carry the same numbers: EffectDictionary2 holds the
        // settings of the middle layer.
        auto* paper = append<PaperTestLayer>();
        paper->name = "My paper";
        auto* middle = append();
        // 0.125 is a power of two and exact in a float, so its stored text can be compared as
        // "0.125" without rounding.
        middle->strength = 0.125f;
        middle->setVisible(false);
        top = append();
        top->opacity = 0.75f;
        // With true the layer replaces the current selection; with false, as in the preset test,
        // it joins it.
        manager.selectLayer(top, true);
    }
};
} // namespace

// Saves, loads into another manager and saves again. Equal texts at the end mean that no stored
// setting is lost or altered on the way, including those without a check of their own.
TEST(LayerStackPersistence, FileTextSurvivesALoadAndASaveUnchanged)
{
    SavedStack saved;
    SxPropertySet first;
    saved.manager.saveLayerStack(first, {});

    // The count leaves out the image layer, while the selection is a stack index in which the
    // image layer is 0. Both are 3 here because three layers lie above it and the top one is
    // selected.
    EXPECT_EQ(first.getValue("LayerCount"), "3");
    EXPECT_EQ(first.getValue("SelectedLayer"), "3");
    EXPECT_EQ(first.getValue("ClassName1"), "PaperTestLayer");
    EXPECT_EQ(first.getValue("ClassName3"), "CountingLayer");
    EXPECT_EQ(first.getValue("SubLayerCount2"), "0");
    EXPECT_FALSE(first.containsKey("ClassName0")) << "the image layer is never stored";
    // With default options a layer's settings are stored as XML text under one key, so they must
    // be parsed before a value can be looked up. The undo options used further down keep a nested
    // set instead.
    const SxPropertySet middle = readNestedSetFromXml(first, "EffectDictionary2");
    EXPECT_EQ(middle.getValue("strength"), "0.125");
    EXPECT_EQ(middle.getValue("visible"), "0");

    // Through the file form and into a fresh manager, then saved again.
    SxPropertySet reread;
    reread.restoreFromXml(*juce::parseXML(xmlTextOf(first)));
    StackFixture fresh;
    // The last argument asks for a notification. The listener must hear of one change for the
    // whole load, not one for each of the three layers.
    fresh.manager.loadLayerStack(reread, &saved.owner, {}, true);
    EXPECT_EQ(classNamesOf(fresh.manager), "StaticImageLayer,PaperTestLayer,CountingLayer,CountingLayer");
    EXPECT_EQ(fresh.manager.getSelectedIndex(), 3);
    EXPECT_EQ(fresh.listener.stackChanges, 1);
    Layer* loadedTop = fresh.manager.getLayer(3);
    // Neither pointer can come from the file: the callback is the owner passed to the load, and
    // the manager must be the one that now holds the layer, not the one that saved it.
    EXPECT_EQ(loadedTop->layerCallback, &saved.owner);
    EXPECT_EQ(loadedTop->manager, &fresh.manager);
    EXPECT_FALSE(fresh.manager.getLayer(2)->isVisible());

    SxPropertySet second;
    fresh.manager.saveLayerStack(second, {});
    EXPECT_EQ(xmlTextOf(second), xmlTextOf(first));
}

// A stored count of zero is a valid stack, and loading it has to empty a stack that holds effects.
TEST(LayerStackPersistence, OnlyTheImageLayer)
{
    RegisteredTestLayers registered;
    StackFixture stack;
    SxPropertySet set;
    stack.manager.saveLayerStack(set, {});
    EXPECT_EQ(set.getValue("LayerCount"), "0");
    EXPECT_EQ(set.getValue("SelectedLayer"), "0");

    // This layer is not in the saved set and must be gone after the load, while the image layer
    // has to remain the very same object, since it is not stored and could not be made again.
    stack.append();
    stack.manager.loadLayerStack(set, nullptr, {}, false);
    EXPECT_EQ(stack.manager.getNumLayers(), 1);
    EXPECT_EQ(stack.manager.getImageLayer(), stack.imageLayer);
    EXPECT_EQ(stack.listener.stackChanges, 0) << "no notification asked for";
}

TEST(LayerStackPersistence, UnregisteredClassesAreSkippedWithoutGaps)
{
    SavedStack saved;
    SxPropertySet set;
    saved.manager.saveLayerStack(set, {});
    // Renames the paper's entry. The entries 2 and 3 keep their keys but have to land at the stack
    // indices 1 and 2.
    set.setValue("ClassName1", "RetiredEffect");

    StackFixture fresh;
    fresh.manager.loadLayerStack(set, &saved.owner, {}, false);
    EXPECT_EQ(classNamesOf(fresh.manager), "StaticImageLayer,CountingLayer,CountingLayer");
    // The strength shows that settings are looked up by the stored index (2) and not by the
    // position the layer ends up in (1).
    EXPECT_FLOAT_EQ(static_cast<CountingLayer*>(fresh.manager.getLayer(1))->strength, 0.125f);

    // The stored selection (3) now lies past the top (2): it is clamped, not used as an index.
    EXPECT_EQ(fresh.manager.getSelectedIndex(), 2);
    EXPECT_EQ(fresh.manager.getSelectedLayers().size(), 1);
}

// Each case damages one saved stack, loads it and compares the report with the layers that were
// made. Unreadable settings keep their layer in the stack; an unknown class leaves its layer out.
TEST(LayerStackPersistence, WhatCouldNotBeReadIsReturnedAndTheRestLoads)
{
    // Only the first opening tag is changed, so its closing tag no longer matches and the XML
    // parser must refuse the text.
    const auto misspell = [](SxPropertySet& set, const juce::String& key)
    { set.setValue(key, set.getValue(key).replaceFirstOccurrenceOf("<key>", "<kye>")); };
    struct Case
    {
        const char* what;
        std::function<void(SxPropertySet&)> damage;
        const char* unreadLayer; // "" when every stored setting was read
        const char* reason;
        const char* unknownClasses;
        const char* classes;
    };
    // The reported position matches the layer's key number, but sub-layers are told from 1 while
    // their keys start at 0: Sub0 becomes "sub-layer 1". An emptied dictionary is reported,
    // whereas one whose key is missing altogether is not, although the layer stays in both cases.
    const Case cases[] = {
        {"a typo in a layer's settings", [&](SxPropertySet& set) { misspell(set, "EffectDictionary2"); },
         "layer 2 from the bottom (Counting)", "not well-formed XML", "",
         "StaticImageLayer,PaperTestLayer,CountingLayer,CountingLayer"},
        {"a typo in a sub-layer's settings",
         [&](SxPropertySet& set) { misspell(set, "SubLayerEffectDictionary3Sub0"); },
         "layer 3 from the bottom (Counting), sub-layer 1 from the bottom (Counting)", "not well-formed XML", "",
         "StaticImageLayer,PaperTestLayer,CountingLayer,CountingLayer"},
        {"an emptied layer's settings", [](SxPropertySet& set) { set.setValue("EffectDictionary1", ""); },
         "layer 1 from the bottom (Counting)", "the document is empty", "",
         "StaticImageLayer,PaperTestLayer,CountingLayer,CountingLayer"},
        {"unknown classes of a layer and a sub-layer",
         [](SxPropertySet& set)
         {
             // Unknown names of layers and sub-layers go into one list, the layer at 2 before the
             // sub-layer of 3. Layer 3 itself is still made.
             set.setValue("ClassName2", "FutureEffect");
             set.setValue("SubLayerClassName3Sub0", "RetiredEffect");
         },
         "", "", "FutureEffect,RetiredEffect", "StaticImageLayer,PaperTestLayer,CountingLayer"},
        {"a missing dictionary", [](SxPropertySet& set) { set.removeValue("EffectDictionary2"); }, "", "", "",
         "StaticImageLayer,PaperTestLayer,CountingLayer,CountingLayer"},
    };
    for (const auto& c : cases)
    {
        // A stack of its own for each case, so the damage done by one cannot show up in the next.
        SavedStack saved;
        // Gives layer 3 a sub-layer, so that the Sub0 keys exist for the cases that damage them.
        auto* sub = new CountingLayer();
        sub->parentLayer = saved.top;
        saved.top->addSubLayer(sub);
        SxPropertySet set;
        saved.manager.saveLayerStack(set, {});
        c.damage(set);

        StackFixture fresh;
        const auto problems = fresh.manager.loadLayerStack(set, &saved.owner, {}, false);
        EXPECT_EQ(classNamesOf(fresh.manager).toStdString(), c.classes) << c.what;
        EXPECT_EQ(problems.unknownClasses.joinIntoString(",").toStdString(), c.unknownClasses) << c.what;
        // The overall answer must agree with the two lists: no problems exactly when neither an
        // unread layer nor an unknown class is expected.
        EXPECT_EQ(problems.none(), juce::String(c.unreadLayer).isEmpty() && juce::String(c.unknownClasses).isEmpty())
            << c.what;
        if (juce::String(c.unreadLayer).isEmpty())
        {
            // The message indexes the list without a check, which is sound because a failure
            // message is built only when the expectation fails, that is, when the list has an
            // entry.
            EXPECT_TRUE(problems.unreadSettings.empty())
                << c.what << ": " << problems.unreadSettings[0].layer.toStdString();
            continue;
        }
        // Guards the indexing below. An ASSERT would leave the test here, whereas this records the
        // failure and goes on with the remaining cases.
        if (problems.unreadSettings.size() != 1)
        {
            ADD_FAILURE() << c.what << ": " << problems.unreadSettings.size() << " layers told as not read";
            continue;
        }
        EXPECT_EQ(problems.unreadSettings[0].layer.toStdString(), c.unreadLayer) << c.what;
        // Only the start is compared, so the reason may go on with details from the parser.
        EXPECT_TRUE(problems.unreadSettings[0].reason.startsWith(c.reason))
            << c.what << ": " << problems.unreadSettings[0].reason.toStdString();
        // That one keeps its starting settings: an empty set loaded into it would zero most of them.
        int notLoaded = 0;
        // Counts layers whose settings were not loaded. Paper, middle, top and sub-layer make four
        // candidates, and with one damaged dictionary three of them load, which leaves 1. The
        // image layer fails the cast and is not counted.
        for (auto* layer : fresh.manager.getLayers())
        {
            juce::Array<Layer*> withSubLayers{layer};
            withSubLayers.addArray(layer->subLayers);
            for (auto* each : withSubLayers)
                if (auto* counting = dynamic_cast<CountingLayer*>(each))
                    notLoaded += counting->loads == 0 ? 1 : 0;
        }
        EXPECT_EQ(notLoaded, 1) << c.what;
        // The rest of the stack as saved.
        EXPECT_EQ(fresh.manager.getLayer(1)->name, juce::String(c.unreadLayer).startsWith("layer 1") ? "" : "My paper")
            << c.what;
        // Unreadable settings of a sub-layer must neither spoil those of its parent nor remove the
        // sub-layer.
        EXPECT_FLOAT_EQ(fresh.manager.getLayer(3)->opacity, 0.75f) << c.what;
        EXPECT_EQ(fresh.manager.getLayer(3)->subLayers.size(), 1) << c.what;
    }
}

// Index 0 would be the image layer, so 0, a negative number and a missing key are all treated as
// no stored selection. With three layers above the image layer the top index is 3.
TEST(LayerStackPersistence, AMissingOrZeroSelectionSelectsTheTopLayer)
{
    // The element type is spelled out because it cannot be deduced from a list that mixes string
    // literals with nullptr.
    for (const char* stored : std::initializer_list<const char*>{"0", "-1", nullptr})
    {
        SavedStack saved;
        SxPropertySet set;
        saved.manager.saveLayerStack(set, {});
        if (stored == nullptr)
            set.removeValue("SelectedLayer");
        else
            set.setValue("SelectedLayer", stored);
        StackFixture fresh;
        fresh.manager.loadLayerStack(set, nullptr, {}, false);
        EXPECT_EQ(fresh.manager.getSelectedIndex(), 3) << (stored != nullptr ? stored : "missing");
    }
}

// The set claims 2147483647 layers, the largest 32-bit int, but names one. The load has to end
// soon and make just that layer, so neither count may decide alone how far it goes or how much it
// allocates. The layer has no dictionary and is made all the same.
TEST(LayerStackPersistence, HostileCountsAreBounded)
{
    RegisteredTestLayers registered;
    StackFixture stack;
    SxPropertySet set;
    set.setValue("LayerCount", "2147483647");
    set.setValue("ClassName1", "CountingLayer");
    set.setValue("SubLayerCount1", "2000000000");
    stack.manager.loadLayerStack(set, nullptr, {}, false);
    EXPECT_EQ(classNamesOf(stack.manager), "StaticImageLayer,CountingLayer");
}

// Restoring an undo snapshot of the same stack must keep the layer objects and load settings only
// where they differ, so that unchanged layers below keep their rendered output.
TEST(LayerStackPersistence, UndoSnapshotReloadsOnlyTheLayersThatDifferFromIt)
{
    // The top layer is selected when the snapshot is taken and again when it is restored; the change
    // undone was made to it, or to the middle one while that was selected for a while.
    for (const int changed : {3, 2})
    {
        SavedStack saved;
        const LayerPersistOptions undo{true, false, false};
        // Rendering first leaves the layers clean and with outputs. Without it the dirty checks at
        // the end would pass or fail whatever the load did.
        saved.manager.renderStack(nullptr, false, false);
        // A copy of the list, so it still holds the original order and pointers when compared
        // after the load.
        juce::Array<Layer*> before = saved.manager.getLayers();

        SxPropertySet snapshot;
        saved.manager.saveLayerStack(snapshot, undo);
        // Index 3 is written in both passes. In the pass that changes layer 2 the key therefore
        // names a layer that needs no reload, which shows that the choice follows the differing
        // settings and not this index.
        snapshot.setInt("ActiveUndoLayer", 3);
        EXPECT_EQ(snapshot.getPropertySet("EffectDictionary2").getValue("strength"), "0.125");
        EXPECT_FALSE(snapshot.containsKey("EffectDictionary2")) << "held as a nested set, not as text";
        // Must hold before going on: a load that rebuilt the stack would delete the old layers,
        // and the pointers taken next would dangle.
        ASSERT_TRUE(saved.manager.reloadsInPlace(snapshot, undo));

        auto* middle = static_cast<CountingLayer*>(before[2]);
        auto* top = static_cast<CountingLayer*>(before[3]);
        if (changed == 3)
            top->opacity = 0.1f;
        else
            middle->strength = 0.9f;
        // Cleared after the change and right before the load, so the counts and the notification
        // below come from the restore alone.
        middle->loads = top->loads = 0;
        saved.listener.stackChanges = 0;

        saved.manager.loadLayerStack(snapshot, &saved.owner, undo, false);
        EXPECT_EQ(saved.manager.getLayers(), before) << "the same layer objects";
        EXPECT_FLOAT_EQ(middle->strength, 0.125f);
        EXPECT_FLOAT_EQ(top->opacity, 0.75f);
        EXPECT_EQ(middle->loads, changed == 2 ? 1 : 0) << changed;
        EXPECT_EQ(top->loads, changed == 3 ? 1 : 0) << changed;
        if (changed == 2)
        {
            EXPECT_TRUE(middle->isDirty());
        }
        EXPECT_TRUE(top->isDirty()) << "changed, or drawing from the reloaded one";
        EXPECT_FALSE(before[1]->isDirty()) << "the layer below keeps its output";
        EXPECT_NE(before[1]->outputImage, nullptr);
        // One change is reported although the load was called with false. That differs from a load
        // that rebuilds the stack, where false means no notification, as the image-layer test
        // expects.
        EXPECT_EQ(saved.listener.stackChanges, 1);
    }
}

// When the snapshot no longer fits the stack, a reload in place is impossible and the layers have
// to be made anew.
TEST(LayerStackPersistence, UndoSnapshotOfAnotherStackRebuildsEverything)
{
    SavedStack saved;
    const LayerPersistOptions undo{true, false, false};
    SxPropertySet snapshot;
    saved.manager.saveLayerStack(snapshot, undo);
    snapshot.setInt("ActiveUndoLayer", 2);

    // Four effect layers now stand against three in the snapshot.
    saved.append(); // a layer added after the snapshot
    // The old layer objects carry a mark the snapshot does not hold (a new layer may reuse a freed
    // one's address, so addresses prove nothing).
    for (auto* layer : saved.manager.getLayers())
        if (auto* counting = dynamic_cast<CountingLayer*>(layer))
            counting->renders = -1;
    saved.manager.loadLayerStack(snapshot, &saved.owner, undo, true);
    EXPECT_EQ(classNamesOf(saved.manager), "StaticImageLayer,PaperTestLayer,CountingLayer,CountingLayer");
    for (int i : {2, 3})
        EXPECT_NE(static_cast<CountingLayer*>(saved.manager.getLayer(i))->renders, -1) << "rebuilt from the snapshot";
    EXPECT_EQ(saved.manager.getLayer(1)->name, "My paper");
    // The selection is the one held when the snapshot was taken (3), although ActiveUndoLayer says
    // 2.
    EXPECT_EQ(saved.manager.getSelectedIndex(), 3);
}

// A preset holds only selected layers and adds them to the target stack instead of replacing it,
// so the size of the target decides whether it fits.
TEST(LayerStackPersistence, LayerPresetsKeepTheSelectedLayersAndTheLimit)
{
    SavedStack saved;
    // Joins the middle layer to the already selected top one. The preset follows stack order and
    // not the order of selection: entry 0 below is the middle layer, known by its strength of
    // 0.125.
    saved.manager.selectLayer(saved.manager.getLayer(2), false);
    SxPropertySet preset;
    saved.manager.saveLayerPreset(preset);
    EXPECT_EQ(preset.getValue("LayerCount"), "2");
    // Preset entries are numbered from 0, unlike those of a saved stack, where the first effect
    // layer has 1.
    EXPECT_EQ(preset.getValue("ClassName0"), "CountingLayer");
    EXPECT_EQ(readNestedSetFromXml(preset, "EffectDictionary0").getValue("strength"), "0.125");
    EXPECT_EQ(preset.getValue("SubLayerCount1"), "0");

    struct Case
    {
        int effectLayers;
        bool accepted;
    };
    // The preset brings two layers: 8 + 2 = 10 effect layers still fit, 9 + 2 = 11 do not.
    for (const Case c : {Case{7, true}, Case{8, true}, Case{9, false}})
    {
        StackFixture target;
        for (int i = 0; i < c.effectLayers; ++i)
            target.append();
        const bool loaded = target.manager.loadLayerPreset(preset, &saved.owner);
        EXPECT_EQ(loaded, c.accepted) << c.effectLayers;
        // A refused preset adds nothing at all, not even the one layer that would still fit.
        EXPECT_EQ(target.manager.getNumLayers(), 1 + c.effectLayers + (c.accepted ? 2 : 0));
        if (c.accepted)
        {
            // The topmost of the loaded layers becomes the only selected one, and the two
            // additions are reported as one change.
            EXPECT_EQ(target.manager.getSelectedIndex(), target.manager.getNumLayers() - 1);
            EXPECT_EQ(target.manager.getSelectedLayers().size(), 1);
            EXPECT_EQ(target.listener.stackChanges, 1);
        }
    }

    // A smaller limit from the owner refuses earlier.
    saved.owner.maxLayers = 4;
    StackFixture target;
    target.append();
    target.append();
    target.append();
    // Three effects and two from the preset make five, above the limit of 4. The four layers still
    // counted afterwards include the image layer.
    EXPECT_FALSE(target.manager.loadLayerPreset(preset, &saved.owner));
    EXPECT_EQ(target.manager.getNumLayers(), 4);
}

// A preset with nothing in it still gets a LayerCount of 0, so a reader finds the key either way.
TEST(LayerStackPersistence, LayerPresetWithoutSelectionOrLeftOutLayers)
{
    SavedStack saved;
    // A null layer together with true clears the selection.
    saved.manager.selectLayer(nullptr, true);
    SxPropertySet empty;
    saved.manager.saveLayerPreset(empty);
    EXPECT_EQ(empty.getValue("LayerCount"), "0");

    // A layer that stays out of presets is not counted either.
    saved.manager.selectLayer(saved.top, true);
    saved.top->includeInLayerPresets = false;
    SxPropertySet none;
    saved.manager.saveLayerPreset(none);
    EXPECT_EQ(none.getValue("LayerCount"), "0");
    EXPECT_FALSE(none.containsKey("ClassName0"));
}

// The copy takes over settings, callback and manager but not the selection, and gets sub-layers of
// its own instead of sharing those of the source.
TEST(LayerStackPersistence, CopyFromDuplicatesSettingsAndSubLayers)
{
    SavedStack saved;
    CountingLayer source;
    source.strength = 0.3f;
    source.name = "Source";
    source.selected = true;
    source.includeInLayerPresets = false;
    source.layerCallback = &saved.owner;
    source.manager = &saved.manager;
    CountingLayer sub;
    sub.strength = 0.7f;
    source.addSubLayer(&sub);

    CountingLayer copy;
    // Source and copy are both selected and the copy is clean, so the values checked below can
    // only come from copyFrom: it clears the selection and sets the dirty mark.
    copy.selected = true;
    copy.setDirty(false);
    copy.copyFrom(&source);
    EXPECT_FLOAT_EQ(copy.strength, 0.3f);
    EXPECT_EQ(copy.name, "Source");
    EXPECT_FALSE(copy.selected);
    EXPECT_TRUE(copy.isDirty());
    EXPECT_FALSE(copy.includeInLayerPresets);
    EXPECT_EQ(copy.layerCallback, &saved.owner);
    ASSERT_EQ(copy.subLayers.size(), 1);
    // The test takes the copied sub-layer over, and the list is emptied so that no second owner is
    // left.
    std::unique_ptr<Layer> copiedSub(copy.subLayers.getFirst());
    copy.subLayers.clear();
    EXPECT_NE(copiedSub.get(), &sub);
    EXPECT_FLOAT_EQ(static_cast<CountingLayer&>(*copiedSub).strength, 0.7f);
    // The parent has to be the copy; a link carried over from the source would point into another
    // layer.
    EXPECT_EQ(copiedSub->parentLayer, &copy);
    EXPECT_EQ(copiedSub->manager, &saved.manager);
    // `sub` is a local declared after `source` and is destroyed first, so the source must not
    // still list it by then.
    source.subLayers.clear();
}

TEST(LayerStackPersistence, SubLayersTravelWithTheirLayer)
{
    SavedStack saved;
    auto* sub = new CountingLayer();
    sub->strength = 0.6f;
    sub->parentLayer = saved.top;
    saved.top->addSubLayer(sub); // the manager deletes it with its parent

    SxPropertySet set;
    saved.manager.saveLayerStack(set, {});
    // The number after SubLayerCount is the parent's stack index; the one after Sub counts its
    // sub-layers from 0.
    EXPECT_EQ(set.getValue("SubLayerCount3"), "1");
    EXPECT_EQ(set.getValue("SubLayerClassName3Sub0"), "CountingLayer");
    // Claims a second sub-layer that has only a class name. It is left out, unlike a layer of the
    // stack itself, which is made even without a dictionary.
    set.setValue("SubLayerCount3", "2");
    set.setValue("SubLayerClassName3Sub1", "CountingLayer"); // its dictionary is missing: dropped

    StackFixture fresh;
    fresh.manager.loadLayerStack(set, &saved.owner, {}, false);
    Layer* top = fresh.manager.getLayer(3);
    ASSERT_EQ(top->subLayers.size(), 1);
    EXPECT_EQ(top->subLayers[0]->parentLayer, top);
    EXPECT_EQ(top->subLayers[0]->layerCallback, &saved.owner);
    EXPECT_FLOAT_EQ(static_cast<CountingLayer*>(top->subLayers[0])->strength, 0.6f);
}

TEST(LayerStackPersistence, NestedSetsAsXmlText)
{
    SxPropertySet inner;
    inner.setFloat("amount", 0.5f);
    juce::PropertySet plain;
    writeNestedSetAsXml(inner, plain, "inner");
    SxPropertySet sx;
    writeNestedSetAsXml(inner, sx, "inner");
    EXPECT_EQ(plain.getValue("inner"), sx.getValue("inner")) << "one text whatever set receives it";
    EXPECT_EQ(readNestedSetFromXml(plain, "inner").getValue("amount"), "0.5");
    // A missing key and a broken text both give an empty set, so a caller cannot tell them apart
    // through this function alone.
    EXPECT_EQ(readNestedSetFromXml(plain, "missing").getAllProperties().size(), 0);
    plain.setValue("broken", "<plist><dict>");
    EXPECT_EQ(readNestedSetFromXml(plain, "broken").getAllProperties().size(), 0);
}
