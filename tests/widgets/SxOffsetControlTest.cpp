// The direction pad driven by real mouse events: the bound angle and distance it writes, when it
// tells its owner, and the degrees its bubble shows.
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxOffsetControl.h"

#include <gtest/gtest.h>

#include <cmath>

using widgets_test::pump;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Copies the bound angle and distance at the moment it is told, so a test can prove that both were
// written before the callback and not after it.
class OffsetOwner : public SxControlChangedCallback
{
public:
    // Holds references, not copies, so both variables must outlive the owner.
    explicit OffsetOwner(const float& angleField, const float& distanceField)
        : angle(angleField), distance(distanceField)
    {
    }
    void controlChanged(juce::Component* control) override
    {
        told.add(control);
        seenAngle = angle;
        seenDistance = distance;
    }
    const float& angle;
    const float& distance;
    juce::Array<juce::Component*> told;
    // Starting values that neither an angle in radians nor a distance from 0 to 1 reaches, so they
    // show that no callback came.
    float seenAngle = -100.0f, seenDistance = -100.0f;
};

// A 54 x 54 pad (the conte panel's) at (100, 100) in a window.
struct PadScene
{
    explicit PadScene(bool lockToRim) : host(window.root), owner(angle, distance)
    {
        window.root.addAndMakeVisible(pad);
        pad.setBounds(100, 100, 54, 54);
        pad.mLockToRim = lockToRim;
        pad.setAngleValue(&angle);
        pad.setDistanceValue(&distance);
        pad.setControlChangedCallback(&owner);
    }
    // Turns pad coordinates into window coordinates. The pad's centre (27, 27) is (127, 127) in
    // the window.
    juce::Point<float> at(float x, float y) const { return {100.0f + x, 100.0f + y}; }

    TestWindow window;
    TestAppHost host;
    SxOffsetControl pad{"directionSlider"};
    float angle = 0.3f;
    float distance = 0.3f;
    // Declared after angle and distance, which its constructor binds by reference.
    OffsetOwner owner;
};
} // namespace

TEST(SxOffsetControl, GeometryOfTheDefaultHandle)
{
    PadScene scene(false);
    EXPECT_FLOAT_EQ(scene.pad.getHandleSize(), 19.0f);
    // The handle must stay wholly inside the pad, so its centre can travel (54 - 19) / 2 = 17.5
    // pixels from the middle. Distances below are fractions of this radius.
    EXPECT_FLOAT_EQ(scene.pad.getFreeRadius(), 17.5f);
}

TEST(SxOffsetControl, RimLockedPressRightOfCentreWritesAngleZeroAndDistanceOne)
{
    PadScene scene(true);
    // Only 8 pixels right of the centre, yet the lock puts the handle on the rim: distance 1,
    // handle centre at x = 27 + 17.5 = 44.5.
    scene.window.press(scene.at(35, 27));
    EXPECT_NEAR(scene.angle, 0.0f, 1e-5f);
    EXPECT_NEAR(scene.distance, 1.0f, 1e-5f);
    const auto centre = scene.pad.getHandleCentre();
    EXPECT_NEAR(centre.x, 27.0f + 17.5f, 1e-4f);
    EXPECT_NEAR(centre.y, 27.0f, 1e-4f);
    scene.window.release(scene.at(35, 27));
}

TEST(SxOffsetControl, FreePressStaysInsideTheCircleAndIsPulledOntoTheRimOutsideIt)
{
    PadScene scene(false);
    // 5 pixels from the centre is within the free radius, so the handle goes exactly where pressed
    // and the distance is 5 / 17.5, about 0.286.
    scene.window.press(scene.at(32, 27));
    EXPECT_NEAR(scene.pad.getHandleCentre().x, 32.0f, 1e-4f);
    EXPECT_NEAR(scene.distance, 5.0f / 17.5f, 1e-5f);
    scene.window.release(scene.at(32, 27));

    // 26 pixels below the centre exceeds 17.5, so the distance stops at 1. Since y grows
    // downwards, straight down is +pi / 2.
    scene.window.press(scene.at(27, 53));
    EXPECT_NEAR(scene.distance, 1.0f, 1e-5f);
    EXPECT_NEAR(scene.angle, pi / 2, 1e-5f);
    scene.window.release(scene.at(27, 53));
}

TEST(SxOffsetControl, DraggingUpAndLeftWritesTheAngleAndTheBubbleShowsCompassDegrees)
{
    PadScene scene(true);
    // Both the flag and the parent are set before the press, since the press is what creates the
    // bubble.
    scene.pad.mShowPopup = true;
    scene.pad.setPopupParent(&scene.window.root);

    scene.window.press(scene.at(40, 27));
    ASSERT_NE(scene.pad.getPopup(), nullptr);
    EXPECT_EQ(scene.pad.getPopup()->getParentComponent(), &scene.window.root);
    // The bubble counts clockwise from straight up, while the bound angle counts from the right:
    // angle 0 reads 90.
    EXPECT_EQ(scene.pad.getPopup()->getText(), "90");

    scene.window.drag(scene.at(27, 2));
    EXPECT_NEAR(scene.angle, -pi / 2, 1e-5f);
    EXPECT_EQ(scene.pad.getPopup()->getText(), "0");
    scene.window.drag(scene.at(1, 27));
    // Due left is both pi and -pi, so only the magnitude is compared. The bubble must read 270.
    EXPECT_NEAR(std::abs(scene.angle), pi, 1e-5f);
    EXPECT_EQ(scene.pad.getPopup()->getText(), "270");
    scene.window.drag(scene.at(27, 50));
    EXPECT_EQ(scene.pad.getPopup()->getText(), "180");

    scene.window.release(scene.at(27, 50));
    EXPECT_EQ(scene.pad.getPopup(), nullptr) << "the bubble lives only while the mouse is held";
}

TEST(SxOffsetControl, ReleaseTellsTheOwnerOnceAfterBothValuesAreWritten)
{
    PadScene scene(false);
    scene.window.press(scene.at(27, 10));
    // Ends 17 pixels left of the centre. The release comes at 15 pixels, so a release that moved
    // the handle would give 15 / 17.5 instead of the 17 / 17.5 expected below.
    scene.window.drag(scene.at(10, 27));
    EXPECT_TRUE(scene.owner.told.isEmpty()) << "presses and drags write the values but tell nobody";
    scene.window.release(scene.at(12, 27));
    ASSERT_EQ(scene.owner.told.size(), 1);
    EXPECT_EQ(scene.owner.told[0], &scene.pad);
    EXPECT_FLOAT_EQ(scene.owner.seenAngle, scene.pad.getAngle());
    EXPECT_FLOAT_EQ(scene.owner.seenDistance, scene.pad.getDistance());
    EXPECT_NEAR(scene.owner.seenDistance, 17.0f / 17.5f, 1e-5f) << "the release itself does not move the handle";
}

TEST(SxOffsetControl, APressExactlyAtTheCentreWritesFiniteValues)
{
    for (bool lock : {false, true})
    {
        SCOPED_TRACE(lock);
        PadScene scene(lock);
        // Set without calling update(), and different from the scene's starting 0.3, so the
        // rim-locked check below shows that the press kept the bound direction.
        scene.angle = pi / 2; // pointing down before the press
        scene.window.press(scene.at(27, 27));
        // The offset from the centre has length zero here, and dividing by that length to get a
        // direction would yield values that are not finite.
        scene.window.drag(scene.at(27, 27));
        scene.window.release(scene.at(27, 27));
        EXPECT_TRUE(std::isfinite(scene.angle));
        EXPECT_TRUE(std::isfinite(scene.distance));
        ASSERT_EQ(scene.owner.told.size(), 1);
        if (lock)
        {
            // No direction of its own: the handle keeps the last one, on the rim.
            EXPECT_NEAR(scene.distance, 1.0f, 1e-5f);
            EXPECT_NEAR(scene.angle, pi / 2, 1e-5f);
        }
        else
            EXPECT_FLOAT_EQ(scene.distance, 0.0f);
    }
}

TEST(SxOffsetControl, UpdatePlacesTheHandleFromTheBoundValues)
{
    PadScene scene(false);
    scene.angle = 0.0f;
    scene.distance = 0.5f;
    scene.pad.update();
    // Half the free radius is 8.75 pixels, which puts the handle at x = 35.75.
    EXPECT_NEAR(scene.pad.getHandleCentre().x, 27.0f + 17.5f * 0.5f, 1e-4f);
    EXPECT_NEAR(scene.pad.getDistance(), 0.5f, 1e-5f);

    // A rim-locked pad ignores the distance; a value that is not a number counts as 0.
    scene.pad.mLockToRim = true;
    // The bound distance is still 0.5 here, so the 1 expected below comes from the lock and not
    // from the variable.
    scene.angle = std::nanf("");
    scene.pad.update();
    EXPECT_NEAR(scene.pad.getAngle(), 0.0f, 1e-5f);
    EXPECT_NEAR(scene.pad.getDistance(), 1.0f, 1e-5f);
}

TEST(SxOffsetControl, UnboundValuesAreNeverWritten)
{
    // No value is bound and no owner set, so press, drag, release and update() all run against
    // null pointers.
    TestWindow window;
    SxOffsetControl pad("pad");
    window.root.addAndMakeVisible(pad);
    pad.setBounds(10, 10, 54, 54);
    window.press({30, 30});
    window.drag({50, 30});
    window.release({50, 30});
    pad.update();
    EXPECT_TRUE(std::isfinite(pad.getAngle()));
}

TEST(SxOffsetControl, DegreesShownForAngles)
{
    const struct
    {
        float angle;
        // -pi / 2 - 0.1 is about 5.73 degrees short of straight up. 355 fits dropping the fraction
        // of -5.73 before adding 360; rounding 354.27 would give 354. The two forms of due left
        // are pinned separately, as 270 and 271.
        int degrees;
    } cases[] = {{-pi / 2, 0}, {0.0f, 90}, {pi / 2, 180}, {pi, 270}, {-pi, 271}, {-pi / 2 - 0.1f, 355}};
    for (const auto& c : cases)
        EXPECT_EQ(SxOffsetControl::degreesForAngle(c.angle), c.degrees) << c.angle;
}
