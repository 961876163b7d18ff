// The stack rendered as a chain: caching of clean layers, hidden layers, low memory, taking the
// result, finishing passes, the pending context, and marks and setting changes made during a render.
#include "LayerTestSupport.h"

#include "widgets/SxSettingsGate.h"
#include "widgets/SxSlider.h"

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace
{
/** Hands its input on as its result while keeping an output of its own. */
class PassThroughLayer : public CountingLayer
{
public:
    // The own output is made and kept, but the returned image belongs to the layer below. The
    // manager may therefore not take a returned image for the property of the layer that returned
    // it.
    SxImageRgbaBytes* renderIfNeeded(RenderContext* context) override
    {
        CountingLayer::renderIfNeeded(context);
        return context->inputImage;
    }
};

int rendersOf(const juce::Array<CountingLayer*>& layers)
{
    int total = 0;
    for (auto* layer : layers)
        total += layer->renders;
    return total;
}
} // namespace

// Follows three effects through a first render, a render with nothing to do, and one after a
// change in the middle.
TEST(LayerStackRender, RendersAChainAndNothingTheSecondTime)
{
    StackFixture stack;
    // Differs from the 1.0 used without a listener, so the check further down proves that the
    // listener was asked.
    stack.listener.scale = 2.5f;
    // Elements of a braced list are evaluated from left to right, so the array runs from the
    // bottom effect to the top one.
    juce::Array<CountingLayer*> effects{stack.append(), stack.append(), stack.append()};

    SxImageRgbaBytes* result = stack.manager.renderStack(nullptr, false, false);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result, effects.getLast()->outputImage) << "without take the top layer keeps the result";
    // The picture starts with red 10 and each counting layer adds 1, so three layers in a chain
    // give 13. A layer that read the original picture instead of its neighbour's output would
    // lower the sum.
    EXPECT_EQ(redAt(*result, 3, 2), 10 + 3) << "each layer drew from the one below";
    EXPECT_EQ(rendersOf(effects), 3);

    // The middle layer is the telling one: its input is the output of the layer below, while its
    // base is still the original picture.
    const RenderContext& seen = effects[1]->lastContext;
    EXPECT_FLOAT_EQ(seen.renderScale, 2.5f);
    EXPECT_EQ(seen.inputImage, effects[0]->outputImage);
    EXPECT_EQ(seen.baseImage, stack.picture.get());
    EXPECT_EQ(seen.updateRect, SxRect(0, 0, 7, 5)) << "the whole picture";
    EXPECT_EQ(seen.imageLayerMask, stack.imageLayer->mask);
    EXPECT_FALSE(seen.regionRequestFlag);

    // The same pointer comes back, not merely an equal picture: clean layers hand out the output
    // they already have.
    EXPECT_EQ(stack.manager.renderStack(nullptr, false, false), result);
    EXPECT_EQ(rendersOf(effects), 3) << "nothing changed, nothing rendered";

    // Marks this layer and those above it. The lowest one stays at one render and serves as the
    // input of the second.
    stack.manager.invalidateFrom(effects[1], false);
    stack.manager.renderStack(nullptr, false, false);
    EXPECT_EQ(effects[0]->renders, 1);
    EXPECT_EQ(effects[1]->renders, 2);
    EXPECT_EQ(effects[2]->renders, 2);
}

TEST(LayerStackRender, ARegionAndItsFlagReachEveryLayer)
{
    StackFixture stack;
    auto* effect = stack.append();
    // The four numbers are edges: left, top, right and bottom. In a picture of 7 by 5 the left
    // edge moves from -4 to 0 and the bottom from 40 to 5, which gives (0, 2, 3, 5).
    const SxRect region(-4, 2, 3, 40);
    stack.manager.renderStack(&region, true, false);
    EXPECT_TRUE(effect->lastContext.regionRequestFlag);
    EXPECT_EQ(effect->lastContext.updateRect, SxRect(0, 2, 3, 5)) << "clipped to the picture by the image layer";
    // The context stored in the layer has to carry the clipped rectangle too, not just the one
    // passed to its render.
    EXPECT_EQ(effect->getRenderContext()->updateRect, SxRect(0, 2, 3, 5));
}

// The chain closes over a hidden layer: the one above reads the output of the one below, and two
// visible layers bring red to 10 + 2.
TEST(LayerStackRender, AHiddenLayerIsSkippedButGetsTheContext)
{
    StackFixture stack;
    auto* lower = stack.append();
    auto* hidden = stack.append();
    auto* upper = stack.append();
    hidden->setVisible(false);

    SxImageRgbaBytes* result = stack.manager.renderStack(nullptr, false, false);
    EXPECT_EQ(hidden->renders, 0);
    EXPECT_EQ(upper->lastContext.inputImage, lower->outputImage);
    EXPECT_EQ(redAt(*result, 0, 0), 10 + 2);
    EXPECT_EQ(hidden->getRenderContext()->inputImage, lower->outputImage) << "the stored copy still arrives";
    // It has not drawn anything, so it must stay marked and render once it is shown again.
    EXPECT_TRUE(hidden->isDirty());
}

// Nothing marks the effect here. It must notice by itself that its output, made for 7 by 5, no
// longer fits an input of 12 by 9.
TEST(LayerStackRender, ACleanLayerRendersAgainWhenItsInputChangesSize)
{
    StackFixture stack;
    auto* effect = stack.append();
    stack.manager.renderStack(nullptr, false, false);

    ImageRef larger = makePicture(12, 9);
    // The image layer gets a bare pointer, while `larger` keeps the picture alive during the
    // render.
    stack.imageLayer->picture = larger.get();
    SxImageRgbaBytes* result = stack.manager.renderStack(nullptr, false, false);
    EXPECT_EQ(effect->renders, 2);
    EXPECT_EQ(result->width, 12);
    EXPECT_EQ(stack.imageLayer->mask->width, 12) << "the mask follows the picture";
}

// An intermediate output is needed only until the layer above has drawn from it, so low memory can
// drop it. The price is that a change at the top makes the lower layers render again.
TEST(LayerStackRender, LowMemoryKeepsOnlyTheImageAndTopOutputs)
{
    StackFixture stack;
    stack.manager.lowMemory = true;
    juce::Array<CountingLayer*> effects{stack.append(), stack.append(), stack.append()};

    SxImageRgbaBytes* result = stack.manager.renderStack(nullptr, false, false);
    EXPECT_EQ(redAt(*result, 1, 1), 10 + 3);
    EXPECT_TRUE(effects[2]->lastContext.lowMemory);
    EXPECT_EQ(effects[0]->outputImage, nullptr);
    EXPECT_EQ(effects[1]->outputImage, nullptr);
    EXPECT_NE(effects[2]->outputImage, nullptr);
    // The picture belongs to the fixture, not to the stack. A count of 1 shows that the render
    // neither kept nor dropped a reference.
    EXPECT_EQ(stack.picture->getReferenceCount(), 1) << "the picture is never freed";

    // The freed layers render again next time, since their outputs are gone.
    stack.manager.invalidateFrom(effects[2], false);
    // Only the top layer was marked, yet the lowest one goes to a second render.
    stack.manager.renderStack(nullptr, false, false);
    EXPECT_EQ(effects[0]->renders, 2);
}

// The finishing pass comes after the effects above have rendered, so the paper's own output has to
// survive until then. The ordinary layer between paper and top is freed as usual.
TEST(LayerStackRender, LowMemoryKeepsOutputsOfLayersWithAFinishingPass)
{
    StackFixture stack;
    stack.manager.lowMemory = true;
    auto* paper = stack.append<PaperTestLayer>();
    auto* above = stack.append();
    auto* top = stack.append();

    stack.manager.renderStack(nullptr, false, false);
    EXPECT_NE(paper->outputImage, nullptr);
    EXPECT_EQ(above->outputImage, nullptr);
    EXPECT_NE(top->outputImage, nullptr);
}

// With true as the last argument the caller gets an image of its own. Whether that is the layer's
// output itself or a copy depends on who else still needs it.
TEST(LayerStackRender, TakingTheResult)
{
    {
        SCOPED_TRACE("only the image layer: a copy, the picture stays");
        StackFixture stack;
        ImageRef taken(stack.manager.renderStack(nullptr, false, true));
        ASSERT_NE(taken, nullptr);
        EXPECT_NE(taken.get(), stack.picture.get());
        EXPECT_TRUE(taken->equals(*stack.picture));
        EXPECT_EQ(stack.picture->getReferenceCount(), 1);
    }
    {
        SCOPED_TRACE("effects: the top output changes hands and renders again next time");
        StackFixture stack;
        auto* lower = stack.append();
        auto* top = stack.append();
        ImageRef taken(stack.manager.renderStack(nullptr, false, true));
        EXPECT_EQ(top->outputImage, nullptr);
        // The taken image has no other holder, so the layer really gave it up and no copy was
        // made.
        EXPECT_EQ(taken->getReferenceCount(), 1);
        EXPECT_EQ(redAt(*taken, 0, 0), 12);
        // Only the top layer lost its output and renders a second time; the lower one is reused.
        ImageRef again(stack.manager.renderStack(nullptr, false, true));
        EXPECT_EQ(top->renders, 2);
        EXPECT_EQ(lower->renders, 1);
    }
    {
        SCOPED_TRACE("a hidden top layer: the last rendered layer hands over");
        StackFixture stack;
        auto* visible = stack.append();
        stack.append()->setVisible(false);
        // The hidden layer has no result to give, so the output of the visible layer below is
        // handed over, with red at 10 + 1.
        ImageRef taken(stack.manager.renderStack(nullptr, false, true));
        EXPECT_EQ(visible->outputImage, nullptr);
        EXPECT_EQ(redAt(*taken, 0, 0), 11);
    }
    {
        SCOPED_TRACE("a finishing pass: a copy, every layer keeps its output");
        StackFixture stack;
        auto* paper = stack.append<PaperTestLayer>();
        auto* effect = stack.append();
        ImageRef taken(stack.manager.renderStack(nullptr, false, true));
        // The finishing image stays with the paper, so the caller must not receive that very
        // object. No layer has to give up its output for this, and a later render can reuse them.
        EXPECT_NE(taken.get(), paper->finishingImage);
        EXPECT_TRUE(taken->equals(*paper->finishingImage));
        EXPECT_NE(effect->outputImage, nullptr);
        EXPECT_NE(paper->outputImage, nullptr);
    }
}

// The paper lies at the bottom of the stack, yet its finishing pass works on the result of the
// whole chain, and its image is returned instead of the top layer's output.
TEST(LayerStackRender, TheFinishingPassReplacesTheResult)
{
    StackFixture stack;
    auto* paper = stack.append<PaperTestLayer>();
    auto* effect = stack.append();
    auto* hiddenPaper = stack.append<PaperTestLayer>();
    hiddenPaper->setVisible(false);

    SxImageRgbaBytes* result = stack.manager.renderStack(nullptr, false, false);
    EXPECT_EQ(result, paper->finishingImage);
    EXPECT_EQ(paper->finishingPasses, 1);
    // Hidden layers are left out of the finishing passes as well, so one pass runs and not two.
    EXPECT_EQ(hiddenPaper->finishingPasses, 0);
    // Paper and effect each add 1 to the red of 10, and the finishing pass leaves that sum as it
    // is.
    EXPECT_EQ(redAt(*result, 2, 2), 12) << "the result of the effects composed on the paper";
    EXPECT_NE(effect->outputImage, nullptr);
}

// The pending context wins over the listener's scale (0.5 instead of 3.0) for one render, and
// after that the listener counts again.
TEST(LayerStackRender, APendingContextServesOneRender)
{
    StackFixture stack;
    auto* effect = stack.append();
    stack.listener.scale = 3.0f;

    RenderContext pending;
    pending.renderScale = 0.5f;
    pending.smallBrushes = true;
    stack.manager.setPendingRenderContext(pending);
    // Taking the image does more than drop it: the effect is left without an output and has to
    // render again below. Otherwise lastContext would still show the first render and the check
    // would prove nothing.
    stack.manager.renderStack(nullptr, false, true)->release();
    EXPECT_TRUE(effect->lastContext.smallBrushes);
    EXPECT_FLOAT_EQ(effect->lastContext.renderScale, 0.5f);
    EXPECT_EQ(effect->lastContext.updateRect, SxRect(0, 0, 7, 5)) << "its rectangle is replaced";

    stack.manager.renderStack(nullptr, false, false);
    EXPECT_FALSE(effect->lastContext.smallBrushes);
    EXPECT_FLOAT_EQ(effect->lastContext.renderScale, 3.0f);
}

TEST(LayerStackRender, WithoutAListenerOrLayers)
{
    LayerManager empty;
    // Without layers there is no image to return, whether the result is to be taken or not.
    EXPECT_EQ(empty.renderStack(nullptr, false, false), nullptr);
    EXPECT_EQ(empty.renderStack(nullptr, false, true), nullptr);

    StackFixture stack;
    // The render then falls back to a scale of 1.
    stack.manager.listener = nullptr;
    auto* effect = stack.append();
    stack.manager.renderStack(nullptr, false, false);
    EXPECT_FLOAT_EQ(effect->lastContext.renderScale, 1.0f);
}

// The result of the stack is here an image that belongs to a layer further down. Low memory must
// not free it as an intermediate output, and taking it must not empty that layer.
TEST(LayerStackRender, ALayerThatHandsItsInputOnNeverLosesItNorGivesItAway)
{
    StackFixture stack;
    stack.manager.lowMemory = true;
    stack.append();
    auto* lower = stack.append();
    auto* passThrough = stack.append<PassThroughLayer>();

    SxImageRgbaBytes* result = stack.manager.renderStack(nullptr, false, false);
    ASSERT_NE(lower->outputImage, nullptr) << "still the stack's result, so not freed";
    EXPECT_EQ(result, lower->outputImage);

    ImageRef taken(stack.manager.renderStack(nullptr, false, true));
    ASSERT_NE(taken, nullptr);
    EXPECT_NE(taken.get(), lower->outputImage) << "a copy: the image is not the top layer's to give";
    EXPECT_TRUE(taken->equals(*lower->outputImage));
    // The own output of the top layer was not the result, so it stays where it is.
    EXPECT_NE(passThrough->outputImage, nullptr);
}

namespace
{
/** Asks its manager, while it renders, to cancel the render under way: as the application does
    when a slider moves during a preview. */
class CancellingLayer : public CountingLayer
{
public:
    // The cancel comes after the layer's drawing is done and counted. The flag is cleared in each
    // render, so only the first one cancels.
    void render(RenderContext* context) override
    {
        CountingLayer::render(context);
        if (cancelsNextRender)
            manager->cancelRender();
        cancelsNextRender = false;
    }
    bool cancelsNextRender = true;
};
} // namespace

// Goes through a cancel in three renders: the one it interrupts, one started while it still holds,
// and one after it was cleared.
TEST(LayerStackRender, ACancelledRenderStopsAfterTheLayerItWasInAndLeavesItDirty)
{
    StackFixture stack;
    auto* lower = stack.append();
    auto* cancelling = stack.append<CancellingLayer>();
    auto* upper = stack.append();
    stack.manager.renderStack(nullptr, false, false);
    EXPECT_EQ(lower->renders, 1);
    EXPECT_EQ(cancelling->renders, 1);
    EXPECT_EQ(upper->renders, 0) << "nothing above the layer that was rendering when the cancel came";
    // The layer did finish here, but the manager cannot know that, so a layer that was rendering
    // when the cancel came keeps its mark.
    EXPECT_TRUE(cancelling->dirty) << "it may have stopped part way";
    EXPECT_TRUE(stack.manager.isRenderCancelled());

    // The cancel holds until its owner clears it: a render started meanwhile stops at once.
    stack.manager.renderStack(nullptr, false, false);
    EXPECT_EQ(lower->renders, 1);
    EXPECT_EQ(cancelling->renders, 1) << "a cancel before the start is not forgotten";

    // Once cleared, the next render brings up to date what the cancelled one left.
    stack.manager.clearRenderCancel();
    // Only the layers left dirty render now. The lowest keeps its first output, and red reaches 13
    // as if nothing had been cancelled.
    SxImageRgbaBytes* result = stack.manager.renderStack(nullptr, false, false);
    EXPECT_FALSE(stack.manager.isRenderCancelled());
    EXPECT_EQ(lower->renders, 1) << "kept";
    EXPECT_EQ(cancelling->renders, 2);
    EXPECT_EQ(upper->renders, 1);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result, upper->outputImage);
    EXPECT_EQ(redAt(*result, 0, 0), 10 + 3);
}

namespace
{
/** Runs `duringRender` once, from within its render: what a change on another thread would do
    meanwhile. */
class InterruptedLayer : public CountingLayer
{
public:
    // The exchange empties the member before the call, so the function runs once even if it
    // throws. That lets the test below render the same layer a second time with success.
    void render(RenderContext* context) override
    {
        CountingLayer::render(context);
        if (auto once = std::exchange(duringRender, nullptr))
            once();
    }
    std::function<void()> duringRender;
};
} // namespace

// A render takes its dirty flag before it starts. If it cleared the flag at the end, a mark made
// meanwhile would be wiped out and the change would never be drawn.
TEST(LayerStackRender, AMarkMadeWhileTheTopLayerRendersIsKeptAndRendersOnlyWhatChanged)
{
    StackFixture stack;
    auto* lower = stack.append();
    auto* changed = stack.append();
    auto* top = stack.append<InterruptedLayer>();
    // This marks the changed layer, whose render is already over, and the layers above it, among
    // them the top one that is rendering at this moment.
    top->duringRender = [&] { stack.manager.invalidateFrom(changed, false); };
    stack.manager.renderStack(nullptr, false, false);
    EXPECT_TRUE(changed->dirty);
    EXPECT_TRUE(top->dirty) << "the render took the flag before it started";

    stack.manager.renderStack(nullptr, false, false);
    EXPECT_EQ(lower->renders, 1) << "unchanged, reused";
    EXPECT_EQ(changed->renders, 2);
    EXPECT_EQ(top->renders, 2);
    EXPECT_FALSE(top->dirty);
}

// The flag is taken before the render, so it has to be put back when the render fails; otherwise
// the layer would pass for clean with an output that was never completed.
TEST(LayerStackRender, ALayerWhoseRenderThrowsStaysDirty)
{
    StackFixture stack;
    auto* failing = stack.append<InterruptedLayer>();
    failing->duringRender = [] { throw std::runtime_error("out of memory"); };
    RenderContext context;
    context.inputImage = stack.picture.get();
    EXPECT_THROW(failing->renderIfNeeded(&context), std::runtime_error);
    EXPECT_TRUE(failing->dirty);

    failing->renderIfNeeded(&context);
    EXPECT_FALSE(failing->dirty);
    // The first attempt counts as well, because the exception comes after the layer's own drawing.
    EXPECT_EQ(failing->renders, 2);
}

namespace
{
/** Reads its strength throughout its render, as a long render reads its settings, until the test
    lets it finish, with nothing ordering those reads against the test's thread: a write from there
    meanwhile is a data race. Notes the strength at the start and at the end; a change marks it and
    the layers above, as an effect's does. */
class LongReadingLayer : public CountingLayer
{
public:
    void render(RenderContext* context) override
    {
        seen.push_back(strength);
        // Set after the first reading is noted, so the test knows that the render is under way
        // with the old strength.
        started = true;
        float last = strength;
        while (!finishing.load(std::memory_order_relaxed))
            last = strength;
        seen.push_back(last);
        CountingLayer::render(context);
    }
    void applyControl(juce::Component*) override { invalidate(nullptr); }

    // Written by the rendering thread without a lock, so the test may read it only after joining
    // that thread.
    std::vector<float> seen;
    std::atomic<bool> started{false}, finishing{false};
};
} // namespace

// The settings gate holds back both the value and the dirty mark of a moved slider while a worker
// renders, and delivers them when it opens.
TEST(LayerStackRender, ASliderReleasedWhileAnotherThreadRendersReachesTheLayerOnlyAfterIt)
{
    StackFixture stack;
    auto* lower = stack.append();
    auto* layer = stack.append<LongReadingLayer>();
    layer->strength = 0.5f;
    SxSliderBase slider("strength");
    slider.setRange(0.0, 1.0, 0.01);
    // Set silently, so that the starting value does not count as a change and mark the layer.
    slider.setValue(0.5, juce::dontSendNotification);
    // From here on the slider writes straight into the field that the render reads, which is why a
    // change may not pass while the gate is closed.
    slider.setValuePointer(&layer->strength);
    slider.addListener(layer);

    // As the application does while a preview renders on its worker.
    stack.manager.controls = LayerManager::Controls::gated;
    int held = 0;
    // Kept in a unique_ptr so that the test can open the gate at a chosen moment and not only at
    // the end of the scope. The callback counts the changes that have to wait.
    auto closed = std::make_unique<SxSettingsGate::Closed>([&] { ++held; });
    std::thread worker([&] { stack.manager.renderStack(nullptr, false, false); });
    // Moving the slider before the render has begun would not test an overlap, so the test waits
    // until the layer reports its first reading.
    while (!layer->started)
        std::this_thread::yield();
    slider.setValue(0.9, juce::sendNotificationSync);
    EXPECT_GE(held, 1) << "the owner hears that a change waits";
    layer->finishing = true;
    worker.join();
    // Had the write gone through, the second value would be 0.9.
    EXPECT_EQ(layer->seen, (std::vector<float>{0.5f, 0.5f})) << "the render read one setting throughout";
    // The mark was held back along with the value, so the finished render leaves the layer clean.
    EXPECT_FALSE(layer->dirty);

    // Opening the gate delivers the waiting change on this thread, after the worker has been
    // joined.
    closed.reset();
    EXPECT_FLOAT_EQ(layer->strength, 0.9f);
    EXPECT_TRUE(layer->dirty);
    stack.manager.renderStack(nullptr, false, false);
    EXPECT_FLOAT_EQ(layer->seen.back(), 0.9f);
    EXPECT_EQ(layer->renders, 2);
    EXPECT_EQ(lower->renders, 1) << "below the change, reused";
}

// Such a stack renders without the gate, so a control on one of its layers could write settings in
// the middle of a render. Building controls and bringing them along are therefore both refused.
TEST(LayerStackRender, AStackThatRendersWithoutTheGateRefusesEveryControlOfItsLayers)
{
    StackFixture stack;
    stack.manager.controls = LayerManager::Controls::none;
    auto* layer = stack.append();
    EXPECT_THROW(layer->buildControlPanel(), std::logic_error);
    EXPECT_THROW(layer->buildToolPanel(), std::logic_error);
    EXPECT_THROW(layer->createLayerItem(), std::logic_error);
    // A refused build must not leave parts of a panel behind.
    EXPECT_FALSE(layer->hasControls());

    // Nor may a layer whose panel was built elsewhere join it.
    auto withPanel = std::make_unique<CountingLayer>();
    withPanel->buildControlPanel();
    ASSERT_TRUE(withPanel->hasControls());
    bool refused = false;
    // Written out instead of EXPECT_THROW because the outcome decides who owns the layer: refused,
    // it still belongs to the unique_ptr; accepted, it belongs to the stack and would be deleted
    // twice without the release.
    try
    {
        stack.manager.appendLayer(withPanel.get());
    }
    catch (const std::logic_error&)
    {
        refused = true;
    }
    if (!refused)
        withPanel.release(); // the stack took it
    ASSERT_TRUE(refused);
    EXPECT_EQ(stack.manager.getNumLayers(), 2);
    // The controls were the only obstacle: without them the same layer is accepted, and the count
    // goes from 2 to 3.
    withPanel->clearControls();
    stack.manager.appendLayer(withPanel.release());
    EXPECT_EQ(stack.manager.getNumLayers(), 3);
}

TEST(LayerStackRender, AGatedStackRendersOffTheMessageThreadOnlyBehindTheClosedGate)
{
    StackFixture stack;
    auto* layer = stack.append();
    // Returns the text of the error, or an empty string when the render went through. The
    // exception is caught inside the thread, since one that leaves a thread's function ends the
    // program.
    auto renderOnAnotherThread = [&]
    {
        std::string failure;
        std::thread worker(
            [&]
            {
                try
                {
                    stack.manager.renderStack(nullptr, false, false);
                }
                catch (const std::logic_error& error)
                {
                    failure = error.what();
                }
            });
        worker.join();
        return failure;
    };

    EXPECT_TRUE(renderOnAnotherThread().empty()) << "a stack of its own has no controls to wait for";
    stack.manager.controls = LayerManager::Controls::gated;
    // The render above left the layer clean. Marked again, it has work to do, and a mark that
    // remains shows that the refusal came before any rendering.
    layer->dirty = true;
    EXPECT_FALSE(renderOnAnotherThread().empty()) << "the controls could write the settings it reads";
    EXPECT_TRUE(layer->dirty) << "nothing rendered";
    {
        SxSettingsGate::Closed closed;
        EXPECT_TRUE(renderOnAnotherThread().empty());
    }
    EXPECT_FALSE(layer->dirty);
    layer->dirty = true;
    // The gate is open again here, which is allowed on this thread because controls are moved on
    // it too.
    stack.manager.renderStack(nullptr, false, false);
    EXPECT_FALSE(layer->dirty) << "on the message thread no control moves meanwhile";
}

namespace
{
/** Counts what the stack's resets and randomising do to it. */
class DefaultsLayer : public CountingLayer
{
public:
    // One counter serves both overrides, and neither calls the base class, so any value other than
    // 0 means that the stack reached the layer.
    int defaultsChanged = 0;
    void randomizeDefaults() override { ++defaultsChanged; }
    void resetToDefaults() override { ++defaultsChanged; }
};
} // namespace

// Runs each changing call of the manager against a closed gate. A refusal must come before the
// first effect, so list, settings and marks are compared as well as the exception.
TEST(LayerStackRender, AGatedStackRefusesEveryChangeToItsLayersWhileTheGateIsClosed)
{
    struct Change
    {
        const char* name;
        // Gets the manager, a layer that is not in the stack yet and one that is; a call uses
        // those it needs.
        std::function<void(LayerManager&, Layer& added, Layer& existing)> make;
    };
    SxPropertySet emptyStack;
    const std::vector<Change> changes = {
        {"append", [](LayerManager& m, Layer& added, Layer&) { m.appendLayer(&added); }},
        {"add above the selection", [](LayerManager& m, Layer& added, Layer&) { m.addLayer(&added); }},
        {"insert after an index", [](LayerManager& m, Layer& added, Layer&) { m.insertLayerAfterIndex(&added, 0); }},
        {"insert before a layer",
         [](LayerManager& m, Layer& added, Layer& existing) { m.insertLayerBefore(&added, &existing); }},
        {"replace a layer", [](LayerManager& m, Layer& added, Layer& existing) { m.replaceLayer(&added, &existing); }},
        {"replace the first effect layer",
         [](LayerManager& m, Layer& added, Layer&) { m.replaceFirstEffectLayer(&added, true); }},
        {"remove a layer", [](LayerManager& m, Layer&, Layer& existing) { m.removeAndDeleteLayer(&existing); }},
        {"detach a layer", [](LayerManager& m, Layer&, Layer& existing) { m.detachLayer(&existing); }},
        {"remove every layer", [](LayerManager& m, Layer&, Layer&) { m.removeAllLayers(false, true); }},
        {"move the paper to the bottom", [](LayerManager& m, Layer&, Layer&) { m.movePaperLayerToBottom(); }},
        {"randomise every layer", [](LayerManager& m, Layer&, Layer&) { m.randomizeAllLayers(); }},
        {"reset every layer", [](LayerManager& m, Layer&, Layer&) { m.resetAllLayers(); }},
        {"load a stack",
         [&](LayerManager& m, Layer&, Layer&) { m.loadLayerStack(emptyStack, nullptr, LayerPersistOptions{}, false); }},
        {"load a preset", [&](LayerManager& m, Layer&, Layer&) { m.loadLayerPreset(emptyStack, nullptr); }},
    };
    for (const Change& change : changes)
    {
        StackFixture stack;
        auto* existing = stack.append<DefaultsLayer>();
        // Cleared so that a mark set before the refusal would be noticed.
        existing->dirty = false;
        stack.manager.controls = LayerManager::Controls::gated;
        // A refused call must leave ownership here. A manager that kept or deleted the layer
        // before throwing would lead to a second delete.
        auto added = std::make_unique<DefaultsLayer>();
        const auto before = stack.manager.getLayers();
        {
            // As while the application's preview renders on its worker.
            SxSettingsGate::Closed closed;
            EXPECT_THROW(change.make(stack.manager, *added, *existing), std::logic_error) << change.name;
            EXPECT_EQ(stack.manager.getLayers(), before) << change.name;
            EXPECT_EQ(existing->defaultsChanged, 0) << change.name;
            EXPECT_FALSE(existing->dirty) << change.name;
        }
        // Open again, the stack takes changes.
        stack.manager.appendLayer(added.release());
        EXPECT_EQ(stack.manager.getNumLayers(), before.size() + 1) << change.name;
    }
}
