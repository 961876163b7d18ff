#pragma once
// The application as the canvas tests see it (region renders recorded, tool activation through the
// view, touch platform on demand) and synthetic mouse events addressed to the document view.
#include "canvas/GenericAppDocument.h"
#include "canvas/SxTool.h"
#include "tests/support/ImageRefs.h"
#include "tests/support/WidgetTestWindow.h"

#include <vector>

namespace canvas_test
{
using widgets_test::pump;
using widgets_test::pumpUntil;

class CanvasHost : public widgets_test::TestAppHost
{
public:
    explicit CanvasHost(juce::Component& app) : TestAppHost(app) {}

    void renderRegionNow(const SxRect& region, bool regionRequestFlag) override
    {
        renders.push_back(region);
        flags.push_back(regionRequestFlag);
    }
    bool isHostType(int type) const override { return touchPlatform ? type == 7 || type == 0 : type == 0; }
    void setActiveTool(SxKitTool* tool) override
    {
        ++activations;
        if (view != nullptr)
            view->activateTool(dynamic_cast<SxTool*>(tool));
    }
    void paintOverDocument(juce::Graphics&, juce::Component&, const SxRect& picture, const SxRect& bounds) override
    {
        lastPicture = picture;
        lastViewBounds = bounds;
        ++layerPaints;
    }

    GenericAppDocument* view = nullptr;
    bool touchPlatform = false;
    std::vector<SxRect> renders;
    std::vector<bool> flags;
    int activations = 0;
    int layerPaints = 0;
    SxRect lastPicture, lastViewBounds;
};

/** Whether clicks on the component itself reach it. */
inline bool takesClicks(const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks(self, children);
    return self;
}

/** A picture of w x h whose pixels are a colour ramp (opaque). */
inline ImageRef makePicture(int w, int h)
{
    ImageRef image(new SxImageRgbaBytes(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = image->data + ((size_t)y * (size_t)w + (size_t)x) * 4;
            p[0] = 255;
            p[1] = (uint8_t)(x * 255 / std::max(1, w - 1));
            p[2] = (uint8_t)(y * 255 / std::max(1, h - 1));
            p[3] = 128;
        }
    return image;
}

/** Mouse events for a view, from the main mouse source (index 0), with a running clock. */
class Mouse
{
public:
    explicit Mouse(juce::Component& target) : view(target) {}

    juce::MouseEvent event(juce::Point<float> at, bool buttonDown, int clicks = 1, bool dragged = false)
    {
        time += 20;
        const auto mods = juce::ModifierKeys(keys | (buttonDown ? juce::ModifierKeys::leftButtonModifier : 0));
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view,
                                juce::Time(time), downAt, juce::Time(time), clicks, dragged);
    }

    void down(juce::Point<float> at, int clicks = 1)
    {
        downAt = at;
        view.mouseDown(event(at, true, clicks));
    }
    void drag(juce::Point<float> at) { view.mouseDrag(event(at, true, 1, true)); }
    void up(juce::Point<float> at, int clicks = 1) { view.mouseUp(event(at, false, clicks, at != downAt)); }
    void move(juce::Point<float> at) { view.mouseMove(event(at, false)); }

    /** Keyboard modifiers held during the following events (shift, command). */
    int keys = 0;

private:
    juce::Component& view;
    juce::Point<float> downAt;
    juce::int64 time = 1000000;
};

/** A window holding an application component with one document view filling it, a host that
    publishes itself, and a picture shown at zoom 1 with offsets (0, 0). */
struct ViewFixture
{
    explicit ViewFixture(int viewW = 400, int viewH = 300) : window(viewW, viewH), host(window.root)
    {
        view = std::make_unique<GenericAppDocument>();
        host.view = view.get();
        window.root.addAndMakeVisible(view.get());
        view->setBounds(0, 0, viewW, viewH);
    }
    ~ViewFixture()
    {
        view->activateTool(nullptr);
        view.reset();
    }

    void show(SxImageRgbaBytes* picture)
    {
        view->setDisplayImage(picture);
        view->zoom = 1.0f;
        view->offsetX = view->offsetY = 0.0f;
    }

    widgets_test::TestWindow window;
    CanvasHost host;
    std::unique_ptr<GenericAppDocument> view;
};
} // namespace canvas_test
