// The tests' window mouse holds its button as a real press does, also against the X server's own
// events: test programs share the display, and their windows come and go over the pointer.
#include "tests/support/InProcessApp.h"

namespace
{
/** Counts what reaches it. */
class CountingComponent : public juce::Component
{
public:
    void mouseDown(const juce::MouseEvent&) override { ++downs; }
    void mouseUp(const juce::MouseEvent&) override { ++ups; }
    void mouseDrag(const juce::MouseEvent&) override { ++drags; }
    void mouseMove(const juce::MouseEvent&) override { ++moves; }
    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(juce::Colours::grey);
    }
    int downs = 0, ups = 0, drags = 0, moves = 0, paints = 0;
};

/** A window of its own on the test display. */
struct DesktopWindow
{
    explicit DesktopWindow(juce::Rectangle<int> bounds)
    {
        test_support::ensureWindowManagerAtoms();
        area.setBounds(bounds);
        area.setOpaque(true);
        area.addToDesktop(0);
        area.setVisible(true);
    }
    ~DesktopWindow() { area.removeFromDesktop(); }
    CountingComponent area;
};
} // namespace

namespace
{
/** Puts the display's pointer back where it was: the windows of other test programs open under it. */
struct PointerPutBack
{
    ~PointerPutBack() { juce::Desktop::setMousePosition(where); }
    const juce::Point<int> where = juce::Desktop::getMousePosition();
};
} // namespace

TEST(WindowMouse, APressHoldsWhileTheServerReportsTheRealPointer)
{
    test_support::releaseKeysAndFocus();
    const PointerPutBack putBack;
    const juce::Rectangle<int> bounds(100, 100, 300, 200);
    DesktopWindow window(bounds);
    // The real pointer inside the window: the other window appears over it. Moved until the window
    // hears of it: other test programs on the display move it too.
    int step = 0;
    ASSERT_TRUE(test_support::pumpUntil(
        [&]
        {
            juce::Desktop::setMousePosition(bounds.getCentre() + juce::Point<int>(++step % 2, 0));
            return window.area.moves > 0;
        }));

    test_support::WindowMouse mouse(window.area);
    mouse.press(window.area, {150, 100});
    ASSERT_EQ(window.area.downs, 1);

    {
        // The server tells the window that the pointer left it and came back.
        DesktopWindow cover(bounds);
        ASSERT_TRUE(test_support::pumpUntil([&] { return cover.area.paints > 0; }));
    }
    // Then that the pointer moved: its events arrive after the others, as a drag while the press
    // holds. Moved again until one arrives: other test programs on the display move it too.
    ASSERT_TRUE(test_support::pumpUntil(
        [&]
        {
            juce::Desktop::setMousePosition(bounds.getCentre() + juce::Point<int>(5 + (++step % 2), 5));
            return window.area.drags > 0 || window.area.ups > 0;
        }));
    EXPECT_EQ(window.area.ups, 0) << "the press still holds";

    mouse.release(window.area, {150, 100});
    EXPECT_EQ(window.area.ups, 1);
    juce::ModifierKeys::currentModifiers = {};
}
