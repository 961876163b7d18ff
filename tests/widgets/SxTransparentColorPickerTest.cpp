// The alpha-aware colour picker and the checker-board swatch: how they draw, what they report, the
// dialog over the whole application, and deletion while open.
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxColorComponents.h"
#include "widgets/SxTransparentColorPicker.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// Builds the expected reports with alpha in the lowest byte, then red, green and blue upwards:
// packed(1, 2, 3) is 0x030201ff. Nothing is masked, so each part must be within 0 to 255.
constexpr std::uint32_t packed(int r, int g, int b, int a = 255)
{
    return (std::uint32_t)a | ((std::uint32_t)r << 8) | ((std::uint32_t)g << 16) | ((std::uint32_t)b << 24);
}

class TransparentPickerOwner : public SxColorPickerCallback
{
public:
    void colourPicked(SxColorPicker*, std::uint32_t colour) override
    {
        // Stored before the picker is deleted. After the reset, the picker that made this call no
        // longer exists, so it must not touch its own members once the callback returns.
        reported.add(colour);
        if (deleteOnReport)
            deleteOnReport.reset();
    }
    juce::Array<std::uint32_t> reported;
    // Empty except in the test where the owner deletes the picker; the other tests only collect
    // colours.
    std::unique_ptr<SxColorPicker> deleteOnReport;
};

// Renders at scale 1, so image coordinates equal component coordinates, and works on a component
// that is in no window.
juce::Image paint(juce::Component& c)
{
    return c.createComponentSnapshot(c.getLocalBounds(), false, 1.0f);
}

struct Scene
{
    // The window is declared before the host because the host is built from its root. The
    // background fills that root and serves as the pickers' parent, so a picker is never a direct
    // child of the root.
    explicit Scene(int width = 500, int height = 420) : window(width, height), host(window.root)
    {
        background.mColour = juce::Colour(52, 52, 52);
        window.root.addAndMakeVisible(background);
        background.setBounds(window.root.getLocalBounds());
    }
    TestWindow window;
    TestAppHost host;
    ColorComponent background;
};
} // namespace

TEST(SxTransparentColorPicker, DrawsCheckersForNoAlphaDimGreyWhenInactiveAndAlwaysTwoFrames)
{
    struct Case
    {
        const char* what;
        juce::Colour colour;
        bool active;
        juce::Colour frame;
        // Left at its default in the alpha 0 rows, where the loop compares two pixels with each
        // other and does not read this field.
        juce::Colour centre; // the pixel at (5, 5): a 2 x 2 check or the fill
    };
    // The last row has a black frame colour, so it also shows that the outer frame follows the
    // given colour and is not fixed to white.
    const Case cases[] = {
        {"alpha 0, active", juce::Colour(200, 10, 10).withAlpha((juce::uint8)0), true, juce::Colours::white, {}},
        {"alpha 0, inactive", juce::Colour(200, 10, 10).withAlpha((juce::uint8)0), false, juce::Colours::white, {}},
        {"opaque, active", juce::Colour(200, 10, 10), true, juce::Colours::white, juce::Colour(200, 10, 10)},
        {"opaque, inactive", juce::Colour(200, 10, 10), false, juce::Colours::black, juce::Colour(0xff696969)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SxTransparentColorPicker picker("alphaPicker", c.colour, c.frame, false, false);
        picker.setSize(23, 23);
        picker.setActive(c.active);
        const auto image = paint(picker);
        if (c.colour.getAlpha() == 0)
        {
            // 2 x 2 checks of white and black inside the frames.
            const auto a = image.getPixelAt(4, 4), b = image.getPixelAt(6, 4);
            // The two pixels are 2 apart, the width of one check, so they lie in neighbouring
            // checks and must differ. Either order is accepted, because which colour comes first
            // is not laid down here.
            EXPECT_NE(a, b);
            EXPECT_TRUE((a == juce::Colours::white && b == juce::Colours::black) ||
                        (a == juce::Colours::black && b == juce::Colours::white));
        }
        else
            EXPECT_EQ(image.getPixelAt(5, 5), c.centre);
        // Column 0 is the outer frame and column 1 the inner one; row 10 of 23 is well away from
        // the corners.
        EXPECT_EQ(image.getPixelAt(1, 10), juce::Colours::black) << "black inner frame";
        EXPECT_EQ(image.getPixelAt(0, 10), c.frame) << "outer frame in the frame colour, black too";
    }
}

TEST(SxTransparentColorPicker, TheSelectorShowsAlphaAndEveryChangeIsReportedWithItsAlpha)
{
    Scene scene;
    SxTransparentColorPicker picker("alphaPicker", juce::Colours::white, juce::Colours::white, false, true);
    scene.background.addAndMakeVisible(picker);
    picker.setBounds(40, 40, 23, 23);
    std::uint32_t bound = packed(1, 2, 3);
    // The picker is given the address of bound, so the check at the end can tell whether reporting
    // a colour also writes through that pointer.
    picker.setColourValue(&bound);
    TransparentPickerOwner owner;
    picker.setColourPickerCallback(&owner);

    auto sliders = picker.getColourSelector().getValueSliders();
    ASSERT_EQ(sliders.size(), 4);
    EXPECT_TRUE(sliders[3]->isVisible()) << "the alpha slider is always there";
    picker.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); // opens the dialog: the picker listens

    picker.getColourSelector().setCurrentColour(juce::Colour(10, 20, 30).withAlpha((juce::uint8)200),
                                                juce::sendNotificationAsync);
    // The change above is sent asynchronously; pumping delivers it before the slider moves, so the
    // slider's change starts from red 10, green 20, blue 30.
    pump(50);
    sliders[3]->setValue(64.0, juce::sendNotificationAsync); // the alpha slider dragged to 64
    // Waits for the last report, since earlier ones may carry other alphas. The result is not
    // checked here because the expectations below give a clearer failure.
    pumpUntil([&] { return !owner.reported.isEmpty() && owner.reported.getLast() == packed(10, 20, 30, 64); }, 10000);
    ASSERT_FALSE(owner.reported.isEmpty());
    EXPECT_EQ(owner.reported.getLast() & 0xffu, 64u) << "the lowest byte is the alpha";
    // Only the alpha changed from 200 to 64: the value is 0x1e140a40, with the other three parts
    // kept.
    EXPECT_EQ(owner.reported.getLast(), packed(10, 20, 30, 64));
    EXPECT_EQ(bound, packed(1, 2, 3)) << "the bound colour is never written";
}

TEST(SxTransparentColorPicker, EscapeOpensTheDialogOverTheWholeApplicationAndClosesItWithAReport)
{
    Scene scene(1024, 768);
    SxTransparentColorPicker picker("alphaPicker", juce::Colours::white, juce::Colours::white, false, true);
    scene.background.addAndMakeVisible(picker);
    picker.setBounds(40, 40, 23, 23);
    TransparentPickerOwner owner;
    picker.setColourPickerCallback(&owner);

    // False means that the key was not used, so JUCE can offer it to other components.
    EXPECT_FALSE(picker.keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(picker.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey))) << "Escape on a closed picker opens it";
    auto* panel = picker.getDialogPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getParentComponent(), &scene.window.root);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 1024, 768));
    EXPECT_EQ(panel->getTitle(), "Select Color");
    // The selector leaves a band of 768 - 668 = 100 pixels at the bottom, and the OK button is
    // centred in the width, with its middle 23 pixels into that band.
    EXPECT_EQ(picker.getColourSelector().getBounds(), juce::Rectangle<int>(0, 0, 1024, 668));
    auto* ok = picker.getDoneButton();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->getBounds().getCentre(), juce::Point<int>(512, 691));
    EXPECT_EQ(ok->getWidth(), 97);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << "no modal state";
    ASSERT_EQ(ok->getNumChildComponents(), 1);
    auto* label = dynamic_cast<juce::Label*>(ok->getChildComponent(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "OK");

    // Half scale, so the written picture is 512 by 384.
    EXPECT_TRUE(test_support::writeSnapshot(scene.window.root.createComponentSnapshot({0, 0, 1024, 768}, true, 0.5f),
                                            "widgets_transparent_picker_dialog.png"));

    // Set without notification, so the single report expected below must come from closing the
    // dialog and not from this change.
    picker.getColourSelector().setCurrentColour(juce::Colour(90, 80, 70).withAlpha((juce::uint8)33),
                                                juce::dontSendNotification);
    owner.reported.clear();
    // The same key that opened the dialog closes it; the picker's state decides which of the two
    // happens.
    EXPECT_TRUE(picker.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(picker.getDialogPanel(), nullptr);
    EXPECT_EQ(picker.getDoneButton(), nullptr);
    // The selector is only taken out of the panel; it belongs to the picker and can still be asked
    // for after the dialog has gone.
    EXPECT_EQ(picker.getColourSelector().getParentComponent(), nullptr);
    EXPECT_EQ(owner.reported, juce::Array<std::uint32_t>{packed(90, 80, 70, 33)});
}

TEST(SxTransparentColorPicker, DeletedWhileItsDialogIsOpenTakesThePanelWithIt)
{
    Scene scene;
    auto picker = std::make_unique<SxTransparentColorPicker>("alphaPicker", juce::Colours::white, juce::Colours::white,
                                                             false, true);
    scene.background.addAndMakeVisible(picker.get());
    picker->setBounds(40, 40, 23, 23);
    picker->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_NE(picker->getDialogPanel(), nullptr);
    // Counted with the panel already open. The picker itself is a child of the background, so its
    // own removal does not change this number and the drop of exactly one is the panel.
    const int children = scene.window.root.getNumChildComponents();
    picker.reset();
    EXPECT_EQ(scene.window.root.getNumChildComponents(), children - 1) << "the panel left the application";
}

TEST(SxTransparentColorPicker, AnOwnerMayDeleteThePickerFromInsideItsModalPopOver)
{
    Scene scene;
    TransparentPickerOwner owner;
    owner.deleteOnReport = std::make_unique<SxTransparentColorPicker>("alphaPicker", juce::Colours::white,
                                                                      juce::Colours::white, false, false);
    // A plain pointer for the set-up below; it dangles as soon as the owner's callback has run.
    auto* picker = owner.deleteOnReport.get();
    scene.background.addAndMakeVisible(picker);
    picker->setBounds(40, 40, 23, 23);
    picker->setColourPickerCallback(&owner);

    // While the pop-over's loop runs, a change reaches the owner, which deletes the picker.
    juce::Timer::callAfterDelay(100,
                                [&owner]
                                {
                                    // The synchronous notification runs the owner's callback, and
                                    // so the deletion, inside this very call; p must not be used
                                    // after it. The null check covers a picker that has already
                                    // gone.
                                    if (auto* p = owner.deleteOnReport.get())
                                        p->getColourSelector().setCurrentColour(juce::Colours::red,
                                                                                juce::sendNotificationSync);
                                });
    // The picker is deleted while this call is still on the stack, so the code after the
    // pop-over's loop has to notice that before it uses any member.
    picker->buttonClicked(picker); // a click: returns once the pop-over's loop has ended
    // Lets messages still queued for the deleted picker or its pop-over run, so a late use of
    // either would show up within this test.
    pump(100);
    EXPECT_EQ(owner.deleteOnReport, nullptr);
    // One change gives one report: closing the pop-over must not add a second after the deletion.
    EXPECT_EQ(owner.reported.size(), 1);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST(SxTransparencyColorButton, FourChecksWhiteAtTheTopLeftAndItsFrames)
{
    SxTransparencyColorButton button("noColour");
    EXPECT_TRUE(button.getFlag());
    button.setFlag(false);
    EXPECT_FALSE(button.getFlag());
    // At 40 by 20 the samples below take one pixel from each quarter, and white and black
    // alternate along both axes.
    button.setSize(40, 20);
    const auto image = paint(button);
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colours::white);
    EXPECT_EQ(image.getPixelAt(25, 5), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(5, 15), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(25, 15), juce::Colours::white);
    EXPECT_EQ(image.getPixelAt(1, 10), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(0, 10), juce::Colours::white);
    // Column 39 is the last one, so the white outer frame is checked on the right edge as well as
    // the left.
    EXPECT_EQ(image.getPixelAt(39, 10), juce::Colours::white);
}
