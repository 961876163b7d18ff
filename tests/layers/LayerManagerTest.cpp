// The stack: placing and removing layers, the selection, and the invalidation chain.
#include "LayerTestSupport.h"

namespace
{
// Bottom first: index 0 is the image layer in a fresh fixture. Tests can compare the whole order
// with a literal array in one expectation.
juce::Array<Layer*> stackOf(const LayerManager& manager)
{
    return manager.getLayers();
}

/** Clears every layer's dirty flag, as a finished render leaves them. */
void markAllClean(LayerManager& manager)
{
    for (auto* layer : manager.getLayers())
        layer->setDirty(false);
}

// One character per layer in stack order, from index 0 upwards: 'D' for dirty, '.' for clean.
// "..DD" therefore means four layers with the upper two dirty. Sub-layers get no character, so a
// test that cares about one asks it directly.
std::string dirtyPattern(const LayerManager& manager)
{
    std::string pattern;
    for (auto* layer : manager.getLayers())
        pattern += layer->isDirty() ? 'D' : '.';
    return pattern;
}
} // namespace

TEST(LayerManager, AddLayerGoesAboveTheSelectionOrOnTop)
{
    // The fixture starts with its image layer at index 0, so the three appended layers take 1, 2
    // and 3, and a layer added without a selection lands at 4.
    StackFixture stack;
    auto* first = stack.append();
    auto* second = stack.append();
    auto* third = stack.append();

    auto* onTop = new CountingLayer();
    stack.manager.addLayer(onTop); // nothing selected
    EXPECT_EQ(stack.manager.findLayer(onTop), 4);
    EXPECT_EQ(onTop->manager, &stack.manager);

    stack.manager.selectLayer(second, true);
    auto* aboveSecond = new CountingLayer();
    // Second is at index 2, so the new layer takes 3 and pushes third to 4 and onTop to 5.
    stack.manager.addLayer(aboveSecond);
    EXPECT_EQ(stack.manager.findLayer(aboveSecond), 3);

    // A selected sub-layer anchors on its parent.
    CountingLayer sub;
    // The sub-layer has no index of its own in the stack. Its parent, at index 1, supplies the
    // place, so the layer added next gets 2.
    sub.parentLayer = first;
    first->addSubLayer(&sub);
    stack.manager.selectLayer(&sub, true);
    EXPECT_EQ(stack.manager.getSelectedLayer(), &sub);
    auto* aboveParent = new CountingLayer();
    stack.manager.addLayer(aboveParent);
    EXPECT_EQ(stack.manager.findLayer(aboveParent), 2);
    // A layer deletes the sub-layers it still holds, and this one is a local object, so it must be
    // taken out before the fixture goes.
    first->removeSubLayer(&sub);
    // Third began at 3 and moved up once for each of the two layers placed below it.
    EXPECT_EQ(stack.manager.findLayer(third), 5);
}

TEST(LayerManager, FindLayerAnswersTheEndForStrangersAndZeroForNull)
{
    StackFixture stack;
    stack.append();
    CountingLayer stranger;
    // The answer for a layer not in the stack is the number of layers, here 2, one past the last
    // valid index. It has to be compared with the size before it is used as an index.
    EXPECT_EQ(stack.manager.findLayer(&stranger), 2);
    // Zero is also the image layer's index, so this answer alone does not tell a null pointer from
    // the bottom layer.
    EXPECT_EQ(stack.manager.findLayer(nullptr), 0);
}

TEST(LayerManager, SelectionIndexListAndListener)
{
    StackFixture stack;
    auto* first = stack.append();
    auto* second = stack.append();
    auto* third = stack.append();

    EXPECT_EQ(stack.manager.getSelectedIndex(), 0) << "nothing selected";
    stack.manager.selectLayer(stack.imageLayer, true);
    EXPECT_EQ(stack.manager.getSelectedIndex(), 0) << "the image layer selected";
    EXPECT_EQ(stack.listener.selectionChanges, 1);

    // Passing true starts the selection over, which drops the image layer; passing false adds to
    // it. With two layers selected, the index and the kit layer reported are those of second, at
    // 2, and not of third, the latest one chosen.
    stack.manager.selectLayer(second, true);
    stack.manager.selectLayer(third, false);
    EXPECT_EQ(stack.manager.getSelectedIndex(), 2);
    EXPECT_EQ(stack.manager.getSelectedLayers(), (juce::Array<Layer*>{second, third}));
    EXPECT_EQ(stack.manager.getSelectedLayerCount(), 2);
    EXPECT_EQ(stack.manager.getSelectedKitLayer(), static_cast<SxKitLayer*>(second));
    EXPECT_FALSE(stack.imageLayer->isSelected());

    // The flag reverses the effect on the layer given: true keeps third and deselects the others,
    // while false deselects third itself.
    stack.manager.deselectLayer(third, true);
    EXPECT_EQ(stack.manager.getSelectedLayers(), (juce::Array<Layer*>{third}));
    stack.manager.deselectLayer(third, false);
    EXPECT_EQ(stack.manager.getSelectedLayer(), nullptr);

    stack.manager.selectLayer(first, true);
    // A null layer with the flag true selects nothing and clears what was selected before.
    stack.manager.selectLayer(nullptr, true);
    EXPECT_TRUE(stack.manager.getSelectedLayers().isEmpty());
}

TEST(LayerManager, InvalidateFromFollowsTheLayersThatDependOnLowerOnes)
{
    StackFixture stack;
    auto* first = stack.append();
    stack.append<IndependentLayer>();
    auto* third = stack.append();
    stack.append<IndependentLayer>();

    markAllClean(stack.manager);
    // The stack is image, first, independent, third, independent. Marking begins at first itself
    // and passes over the independent layer at 2 without stopping there, so third at 3 is still
    // reached. With false as the second argument the listener hears nothing.
    stack.manager.invalidateFrom(first, false);
    EXPECT_EQ(dirtyPattern(stack.manager), std::string(".D.D.")) << "independent layers keep their output";
    EXPECT_EQ(stack.listener.stackChanges, 0);

    markAllClean(stack.manager);
    // The same walk from index 3 leaves first clean, as nothing below the starting layer is
    // touched. True tells the listener once, without a region.
    stack.manager.invalidateFrom(third, true);
    EXPECT_EQ(dirtyPattern(stack.manager), std::string("...D."));
    EXPECT_EQ(stack.listener.stackChanges, 1);
    EXPECT_FALSE(stack.listener.regionGiven.getLast());

    // Layers 2 and 3 that do not depend on lower ones: only layer 1 is marked.
    StackFixture other;
    auto* bottom = other.append();
    other.append<IndependentLayer>();
    other.append<IndependentLayer>();
    markAllClean(other.manager);
    other.manager.invalidateFrom(bottom, false);
    EXPECT_EQ(dirtyPattern(other.manager), std::string(".D.."));
}

TEST(LayerManager, SettingsForTheLayersAboveDirtyThemAllButNothingBelow)
{
    StackFixture stack;
    auto* first = stack.append();
    stack.append<IndependentLayer>();
    stack.append();
    markAllClean(stack.manager);
    // Unlike invalidateFrom, this ignores whether a layer depends on lower ones and leaves the
    // starting layer clean. Null marks nothing at all.
    stack.manager.markLayersAboveDirty(first);
    EXPECT_EQ(dirtyPattern(stack.manager), std::string("..DD")) << "independent layers read the settings too";
    markAllClean(stack.manager);
    stack.manager.markLayersAboveDirty(nullptr);
    EXPECT_EQ(dirtyPattern(stack.manager), std::string("...."));
}

TEST(LayerManager, InvalidateAboveReportsWhetherAnythingAboveNeedsRendering)
{
    StackFixture stack;
    auto* first = stack.append();
    auto* independent = stack.append<IndependentLayer>();

    markAllClean(stack.manager);
    // The only layer above is independent, so nothing gets marked and the answer is false.
    EXPECT_FALSE(stack.manager.invalidateAbove(first, false));
    EXPECT_EQ(dirtyPattern(stack.manager), std::string("..."));

    // The answer covers layers that were dirty before the call as well as those it marks. Here it
    // marks none, yet returns true because the independent layer is still waiting to be rendered.
    independent->setDirty(true); // already dirty, not depending on lower layers
    EXPECT_TRUE(stack.manager.invalidateAbove(first, true));
    EXPECT_EQ(stack.listener.stackChanges, 1);

    stack.append();
    markAllClean(stack.manager);
    EXPECT_TRUE(stack.manager.invalidateAbove(first, false));
    EXPECT_EQ(dirtyPattern(stack.manager), std::string("...D")) << "the layer itself stays clean";
}

TEST(LayerManager, LayerInvalidateGoesThroughItsManager)
{
    StackFixture stack;
    auto* first = stack.append();
    auto* second = stack.append();
    markAllClean(stack.manager);

    // The call on the layer reaches the manager, which marks the dependent layer above and tells
    // the listener once. The null region is reported as no region given.
    first->invalidate(nullptr);
    EXPECT_TRUE(second->isDirty());
    EXPECT_EQ(stack.listener.stackChanges, 1);
    EXPECT_FALSE(stack.listener.regionGiven.getLast());

    markAllClean(stack.manager);
    const SxRect region(1, 1, 3, 3);
    second->invalidate(&region);
    EXPECT_TRUE(second->isDirty());
    EXPECT_FALSE(first->isDirty());
    EXPECT_EQ(stack.listener.stackChanges, 2);
    EXPECT_TRUE(stack.listener.regionGiven.getLast());
}

TEST(LayerManager, RemovingALayerDirtiesTheDependentLayersAboveIt)
{
    StackFixture stack;
    stack.append();
    auto* doomed = stack.append();
    auto* dependent = stack.append();
    auto* independent = stack.append<IndependentLayer>();

    markAllClean(stack.manager);
    // Doomed sits at 2, so dependent drops from 3 to 2 and is marked there. The layer below the
    // gap and the independent one above stay clean.
    stack.manager.removeAndDeleteLayer(doomed);
    EXPECT_EQ(stackOf(stack.manager).size(), 4);
    EXPECT_EQ(stack.manager.findLayer(dependent), 2);
    EXPECT_EQ(dirtyPattern(stack.manager), std::string("..D."));
    EXPECT_FALSE(independent->isDirty());

    // A stranger is neither deleted nor removed, but every dependent layer is marked.
    markAllClean(stack.manager);
    CountingLayer stranger;
    stack.manager.removeAndDeleteLayer(&stranger);
    EXPECT_EQ(stackOf(stack.manager).size(), 4);
    EXPECT_EQ(dirtyPattern(stack.manager), std::string("DDD."));
}

TEST(LayerManager, MovingThePaperLayerToTheBottom)
{
    StackFixture stack;
    auto* a = stack.append();
    auto* b = stack.append();
    auto* paper = stack.append<PaperTestLayer>();
    auto* c = stack.append();

    // The bottom for paper is index 1, just above the image layer. Paper moves there from 3, a and
    // b each shift up by one, and c keeps its place at 4.
    stack.manager.movePaperLayerToBottom();
    EXPECT_EQ(stackOf(stack.manager), (juce::Array<Layer*>{stack.imageLayer, paper, a, b, c}));
    EXPECT_EQ(stack.manager.findPaperLayer(), paper);

    stack.manager.movePaperLayerToBottom(); // already there
    EXPECT_EQ(stack.manager.findLayer(paper), 1);

    StackFixture plain;
    auto* only = plain.append();
    plain.manager.movePaperLayerToBottom();
    EXPECT_EQ(plain.manager.findLayer(only), 1);
    EXPECT_EQ(plain.manager.findPaperLayer(), nullptr);
}

TEST(LayerManager, InsertReplaceDetachAndRemoveAll)
{
    StackFixture stack;
    auto* a = stack.append();
    auto* b = stack.append();

    auto* inserted = new CountingLayer();
    stack.manager.insertLayerAfterIndex(inserted, 0);
    EXPECT_EQ(stack.manager.findLayer(inserted), 1);

    auto* before = new CountingLayer();
    // The new layer takes b's index, 3, and b moves up to 4, which makes five layers with the
    // image layer.
    stack.manager.insertLayerBefore(before, b);
    EXPECT_EQ(stack.manager.findLayer(before), 3);

    CountingLayer stranger;
    CountingLayer notInserted;
    // The target is not in the stack, so the count stays at 5. Both objects are locals, which the
    // manager must not come to own.
    stack.manager.insertLayerBefore(&notInserted, &stranger);
    EXPECT_EQ(stack.manager.getNumLayers(), 5);
    EXPECT_EQ(notInserted.manager, &stack.manager) << "the manager is set even when nothing is inserted";

    auto* replacement = new CountingLayer();
    stack.manager.replaceLayer(replacement, a);
    EXPECT_EQ(stack.manager.findLayer(replacement), 2);
    EXPECT_EQ(stack.manager.getNumLayers(), 5);

    // The pointer takes ownership before the call because false leaves the replaced layer
    // undeleted. The new layer goes on top instead of into the vacated place.
    std::unique_ptr<Layer> detached(stack.manager.firstEffectLayer());
    auto* fresh = new CountingLayer();
    // Starting clean shows that the later dirty flag comes from the replacement.
    fresh->setDirty(false);
    stack.manager.replaceFirstEffectLayer(fresh, false);
    EXPECT_EQ(stack.manager.findLayer(detached.get()), stack.manager.getNumLayers());
    EXPECT_EQ(stack.manager.getLayers().getLast(), fresh);
    EXPECT_TRUE(fresh->isDirty());

    // The first argument says whether the image layer goes too, the second whether removed layers
    // are deleted. The later call with true and false therefore leaves the image layer for the
    // test to delete.
    stack.manager.removeAllLayers(false, true);
    EXPECT_EQ(stackOf(stack.manager), (juce::Array<Layer*>{stack.imageLayer}));
    EXPECT_EQ(stack.manager.firstEffectLayer(), nullptr);
    EXPECT_EQ(stack.manager.getImageLayer(), stack.imageLayer);

    stack.manager.removeAllLayers(true, false);
    EXPECT_EQ(stack.manager.getNumLayers(), 0);
    EXPECT_EQ(stack.manager.getImageLayer(), nullptr);
    delete stack.imageLayer;
}

TEST(LayerManager, VisibleLayersAboveAndBroadcasts)
{
    StackFixture stack;
    auto* a = stack.append();
    auto* b = stack.append();
    CountingLayer sub;
    sub.parentLayer = a;
    a->addSubLayer(&sub);

    EXPECT_TRUE(stack.manager.hasVisibleLayerAbove(a));
    // The sub-layer is not in the stack, so the search starts from its parent a and finds b.
    EXPECT_TRUE(stack.manager.hasVisibleLayerAbove(&sub)) << "a sub-layer looks above its parent";
    b->setVisible(false);
    EXPECT_FALSE(stack.manager.hasVisibleLayerAbove(a));
    EXPECT_FALSE(stack.manager.hasVisibleLayerAbove(b));

    markAllClean(stack.manager);
    // The helper's setDirty(false) has already cleaned the sub-layer through its parent, so
    // finding it dirty afterwards is the work of this call.
    stack.manager.markAllDirty();
    EXPECT_EQ(dirtyPattern(stack.manager), std::string("DDD"));
    EXPECT_TRUE(sub.isDirty()) << "setDirty reaches the sub-layers";
    a->removeSubLayer(&sub);
}

TEST(LayerManager, NestedSetsFromAnyPropertySetUseTheCheckedParser)
{
    // Through the framework's own set type too: its parser loops for ever on this text.
    juce::PropertySet plain;
    // The backslash keeps the two question marks and the bracket from being read as a trigraph;
    // the stored text has no backslash.
    plain.setValue("damaged", "<c><?\?>t");
    EXPECT_EQ(readNestedSetFromXml(plain, "damaged").getAllProperties().size(), 0);

    SxPropertySet inner;
    inner.setString("k", "v");
    writeNestedSetAsXml(inner, plain, "good");
    EXPECT_EQ(readNestedSetFromXml(plain, "good").getValue("k"), "v");
}

TEST(LayerManager, LayersGoWithTheirSubLayers)
{
    struct Tracked : CountingLayer
    {
        explicit Tracked(int& count) : count(count) {}
        ~Tracked() override { ++count; }
        int& count;
    };
    // Declared outside the block so the count outlives the fixture, whose destruction deletes the
    // layer still in the stack and brings the total to 3.
    int deleted = 0;
    {
        StackFixture stack;
        auto* parent = new Tracked(deleted);
        stack.manager.appendLayer(parent);
        // Allocated on the heap because the parent deletes it. It is never appended to the
        // manager, so only the parent can account for its deletion.
        auto* sub = new Tracked(deleted);
        sub->parentLayer = parent;
        parent->addSubLayer(sub);
        stack.manager.appendLayer(new Tracked(deleted));

        stack.manager.removeAndDeleteLayer(parent);
        EXPECT_EQ(deleted, 2) << "the layer and its sub-layer";
    }
    EXPECT_EQ(deleted, 3);
}
