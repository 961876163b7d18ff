// Panels built from the kit, rendered to build/test/snapshots/ for a person to look at, with their
// geometry and key pixels checked.
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SegmentController.h"
#include "widgets/SxButtons.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxLabelSegmentController.h"
#include "widgets/SxLayoutComponent.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour column(52, 52, 52); // the effect control column behind the panels
const juce::Colour teal(81, 196, 212);

// The image is filled with the column colour before painting, so a pixel the component leaves
// untouched compares equal to `column`. It has the component's size at scale 1, so image
// coordinates are component coordinates and the tests can index pixels straight from bounds.
juce::Image render(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(column);
    component.paintEntireComponent(g, true);
    return image;
}

// The row keeps the address of `value`, not a copy made here, so the variable has to outlive the
// row. The tests pass locals declared before the panel, or members of the panel itself.
SxLabelSlider* slider(const juce::String& name, const juce::String& caption, float& value)
{
    auto* row = new SxLabelSlider(name, nullptr, caption, false);
    row->setValuePointer(&value);
    row->update();
    return row;
}

// Adds one segment per title, and the width is set before the segments are built. `value` is bound
// by address, as in slider(), and picks the selected segment by zero-based index: 1 with {"Fill",
// "Detail"} selects "Detail".
SxLabelSegmentController* segmentRow(const juce::String& name, const juce::String& caption, int& value, int width,
                                     juce::StringArray titles)
{
    auto* row = new SxLabelSegmentController(name, caption, &value, false, false);
    row->setSize(width, 53);
    for (auto& title : titles)
        row->addSegments(title, 1);
    row->buildSegments();
    row->update();
    return row;
}
} // namespace

TEST(WidgetKitSnapshot, ThreeRowPanel)
{
    float strokeLength = 0.35f, paperGrain = 0.7f;
    int style = 1;
    SxLayoutComponent panel(false, true);
    panel.setSize(256, 190);
    panel.refreshSize(); // the column takes the panel's width

    const int width = panel.getController()->getWidth();
    // 256 - 8 - 13 leaves 235 for the rows. This is an ASSERT because the third row and the
    // expected bounds below are built from the width, so a wrong value would only produce
    // follow-on failures.
    ASSERT_EQ(width, 256 - 8 - 13);
    auto* first = slider("strokeLengthSlider", "Stroke Length", strokeLength);
    auto* second = slider("paperGrainSlider", "Paper Grain", paperGrain);
    auto* third = segmentRow("drawTypeSegmentController", "Style", style, width, {"Fill", "Detail"});
    panel.addSizedRow(first, false);
    panel.addSizedRow(second, false);
    panel.addSizedRow(third, false);
    panel.relayout();

    // The rows start 10 down and are 10 apart: 10 + 44 = 54, so the second starts at 64; 64 + 44 =
    // 108, so the third starts at 118. It ends at 118 + 53 = 171, which is the content height, and
    // the inside is 5 taller at 176.
    EXPECT_EQ(first->getBounds(), juce::Rectangle<int>(0, 10, width, 44));
    EXPECT_EQ(second->getBounds(), juce::Rectangle<int>(0, 64, width, 44));
    EXPECT_EQ(third->getBounds(), juce::Rectangle<int>(0, 118, width, 53));
    EXPECT_EQ(panel.getController()->mContentHeight, 171);
    EXPECT_EQ(panel.getInside()->getHeight(), 176);

    const auto image = render(panel);
    // The selected "Detail" segment is filled teal; the first shows only its outline.
    const auto segments = third->getSegmentController()->getBounds() + third->getPosition() + juce::Point<int>(5, 0);
    // The bounds are carried into panel coordinates by adding the row's position and 5 across. The
    // samples at a quarter and three quarters of the width are the middles of the two segments,
    // and 6 down takes them off the centre line where the titles run.
    const int segmentMiddleY = segments.getCentreY() + 6;
    EXPECT_EQ(image.getPixelAt(segments.getX() + segments.getWidth() * 3 / 4, segmentMiddleY), teal);
    EXPECT_EQ(image.getPixelAt(segments.getX() + segments.getWidth() / 4, segmentMiddleY), column);
    // The first slider's track is teal left of the thumb and grey right of it.
    const auto track = first->getSlider()->getBounds() + first->getPosition() + juce::Point<int>(5, 0);
    // Ten pixels in from either end keeps the samples clear of the thumb, which a value of 0.35
    // leaves between them. The track's teal is (79, 195, 212), slightly off the (81, 196, 212) of
    // `teal`, so the two constants cannot be swapped in these exact comparisons.
    const int trackY = track.getCentreY() - 1;
    EXPECT_EQ(image.getPixelAt(track.getX() + 10, trackY), juce::Colour(0xff4fc3d4));
    EXPECT_EQ(image.getPixelAt(track.getRight() - 10, trackY), juce::Colour(0xffa8adb0));

    // The picture is written before the golden comparison, so it is there to look at even when
    // that comparison fails.
    ASSERT_TRUE(test_support::writeSnapshot(image, "widgets_three_row_panel.png"));
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/three_row_panel", test_support::golden::textRendering));
}

TEST(WidgetKitSnapshot, SegmentRow)
{
    SxComponent strip("strip");
    strip.setSize(240, 66);
    // Three segments across 240 are 80 wide: 0-79, 80-159 and 160-239. The order is to set the
    // bounds, add the segments, build them and then select.
    auto* large = new SegmentController(true);
    strip.addAndMakeVisible(large);
    large->setBounds(0, 4, 240, 27);
    large->addSegments("Single", 1);
    large->addSegments("Double", 1);
    large->addSegments("Triple", 1);
    large->buildSegments();
    large->setSelectedIndex(1);

    auto* small = new SegmentController(true);
    strip.addAndMakeVisible(small);
    small->setBounds(0, 40, 240, 22);
    // The count of 4 makes four untitled segments of 60 pixels, so index 3 is the last one, from
    // 180 to 239.
    small->addSegments("", 4);
    small->buildSegments();
    small->setSelectedIndex(3);

    const auto image = render(strip);
    // The large control starts at y 4 and is 27 high, which puts its middle row at 17. For the
    // divider check at x 79, the column's blue is 52 and teal's is 212, so half coverage gives
    // about 132; the limit of 110 accepts that and rejects bare background.
    const int middle = 4 + 13;
    EXPECT_EQ(image.getPixelAt(120, middle), teal) << "the selected middle segment is filled";
    EXPECT_EQ(image.getPixelAt(40, middle), column) << "an unselected segment shows only its outline";
    EXPECT_EQ(image.getPixelAt(40, 4), teal) << "top outline";
    // The one-column divider of the art covers half a pixel at half size.
    EXPECT_GT(image.getPixelAt(79, middle).getBlue(), 110) << "divider at the right of segment 0";
    EXPECT_EQ(image.getPixelAt(0, 4), column) << "rounded outer corner";
    EXPECT_EQ(image.getPixelAt(230, 40 + 11), teal) << "the selected last small segment";
    EXPECT_EQ(image.getPixelAt(10, 40 + 11), column);

    ASSERT_TRUE(test_support::writeSnapshot(image, "widgets_segment_row.png"));
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/segment_row", test_support::golden::textRendering));
}

namespace
{
// An effect's control panel as the application shows it: a tab strip above three pages, the first
// holding sliders, a choice row, a strip of shapes and buttons.
struct EffectPanel : public SxComponent
{
    // Strip and pages are pointed at each other before any page is added. The strip takes y 8 to
    // 48 and the pages 52 to 470, which fills the panel's height.
    explicit EffectPanel(juce::Component& app) : SxComponent("effectPanel"), host(app)
    {
        setSize(256, 470);
        addAndMakeVisible(strip);
        strip.setBounds(0, 8, 256, 40);
        addAndMakeVisible(pages);
        pages.setBounds(0, 52, 256, 418);
        pages.setTabStrip(&strip);
        strip.setOwner(&pages);

        struct PageArt
        {
            const char* title;
            const char* normal;
            const char* down;
        } art[] = {{"Style", "icon_tab_brush", "icon_tab_brush-down"},
                   {"Adjust", "icon_tab_adjust", "icon_tab_adjust_active"},
                   {"Home", "icon_tab_home", "icon_tab_home_down"}};
        for (auto& a : art)
        {
            auto page = std::make_unique<SxMainTabComponent>(false, true);
            page->setTabImages(getInterfaceArt(a.normal), getInterfaceArt(a.down), getInterfaceArt(a.down));
            page->setName(a.title);
            // The page gets its size and refreshSize() here because fillFirstPage() reads the
            // controller's width to size its rows.
            page->setBounds(0, 0, 256, 418);
            page->refreshSize();
            ownedPages.push_back(std::move(page));
        }
        // The first page is filled before the controller sees any page, and the tabs are laid out
        // once the three have been added.
        fillFirstPage(*ownedPages[0]);
        for (auto& page : ownedPages)
            pages.addPage(page.get());
        pages.layoutTabs();
    }

    // `ownedPages` is declared after `pages`, so it is destroyed first. Clearing the controller
    // here keeps it from holding pointers to pages that are already gone.
    ~EffectPanel() override
    {
        pages.clearPages();
        removeAllChildren();
    }

    void fillFirstPage(SxMainTabComponent& page)
    {
        const int width = page.getController()->getWidth();
        page.addSizedRow(slider("strokeLengthSlider", "Stroke Length", strokeLength), false);
        page.addSizedRow(slider("strokeWidthSlider", "Stroke Width", strokeWidth), false);
        auto* grain = slider("paperGrainSlider", "Paper Grain", paperGrain);
        // One row is disabled so that the picture also shows that state.
        grain->setSliderEnabled(false);
        page.addSizedRow(grain, false);
        page.addSizedRow(segmentRow("drawTypeSegmentController", "Style", style, width, {"Fill", "Detail", "Both"}),
                         false);

        auto* shapes = new SxScrollingSegmentController(true);
        shapes->setSize(width, 44);
        // Four shapes of 100 pixels need 400, more than the 256-pixel page can show, so the strip
        // has to scroll. The test's arrow checks depend on this overflow. The width is set before
        // buildSegments().
        shapes->mSegmentWidth = 100;
        for (auto* title : {"Custom", "Square", "Wide", "Tall"})
            shapes->addSegment(title);
        shapes->buildSegments();
        shapes->setSelectedIndex(1);
        page.addSizedRow(shapes, false);
        page.setExtraSpaceBefore(shapes, 4);
        scrollingStrip = shapes;

        auto* edit = new SxThreeImageButton("editButton", "Edit", false);
        edit->setSize(100, 27);
        const auto pixel = [](int r, int g, int b) { return SxPixel{255, (uint8_t)r, (uint8_t)g, (uint8_t)b}; };
        auto* apply = new SxRoundRectangleButton("applyButton", "Apply to Photo", "", 0, pixel(79, 195, 212),
                                                 pixel(129, 129, 129), pixel(39, 39, 39), pixel(49, 49, 49));
        apply->setSize(100, 27);
        page.addPairRow(edit, apply, false);
        // The extra space goes on the container that holds the two buttons, which edit has as its
        // parent only after addPairRow().
        page.setExtraSpaceBefore(edit->getParentComponent(), 6);
        page.relayout();
        // JUCE calls resized() only when a size changes, and this row got its size before it had
        // any segments. The direct call lays the strip out again now that they exist.
        shapes->resized();
    }

    // Declared first, so the host is constructed before the widgets and destroyed after them.
    widgets_test::TestAppHost host;
    SxTabSegmentController strip;
    SxMainTabController pages;
    std::vector<std::unique_ptr<SxMainTabComponent>> ownedPages;
    SxScrollingSegmentController* scrollingStrip = nullptr;
    float strokeLength = 0.35f, strokeWidth = 0.8f, paperGrain = 0.6f;
    int style = 0;
};
} // namespace

TEST(WidgetKitSnapshot, EffectPanelWithTabsSlidersAndSegments)
{
    // The app component is declared before the panel because the panel's host is built from it and
    // must not outlive it.
    juce::Component app;
    app.setSize(256, 470);
    EffectPanel panel(app);
    const auto image = render(panel);

    // The first page is shown under its highlighted tab; the arrows hint at more shapes.
    EXPECT_EQ(panel.pages.mCurrentIndex, 0);
    const auto* tab = panel.strip.getSelectedTab();
    ASSERT_NE(tab, nullptr);
    // The strip sits at x 0, so the holder's and the tab's offsets add up to panel coordinates.
    // The sample is 3 pixels left of the tab and 4 below the strip's top at y 8, where the
    // highlight reaches beyond the tab itself.
    const int tabX = panel.strip.getTabHolder()->getX() + tab->getX();
    EXPECT_EQ(image.getPixelAt(tabX - 3, 8 + 4), column) << "the highlight is the column's grey";
    EXPECT_TRUE(panel.scrollingStrip->getRightArrow()->isVisible());
    EXPECT_FALSE(panel.scrollingStrip->getLeftArrow()->isVisible());

    ASSERT_TRUE(test_support::writeSnapshot(image, "widgets_effect_panel.png"));
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/effect_panel", test_support::golden::textRendering));
}
