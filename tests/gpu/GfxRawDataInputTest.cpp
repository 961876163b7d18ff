/*
 * Feeds raw bytes into filter chains and checks what arrives at the far end, in which order the
 * filters ran and who deletes them. Pass-through shaders make the expected output equal to the
 * input, so a byte comparison is enough. Order and lifetime are recorded in a journal of strings
 * that the filters of a test share. Groups are tested as a stand-alone filter from outside: frames
 * enter at the initial filters, while targets and read-back belong to the terminal filter.
 */
#include "gpu/GfxRawDataInput.h"

#include "GpuTestSupport.h"
#include "gpu/GfxFilterGroup.h"
#include "gpu/GfxShaderSources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A pass-through filter that notes its renders and its deletion in a shared journal.
class JournalFilter : public GfxFilter
{
public:
    // Keeps a reference, so the journal must outlive the filter, whose destructor still writes to
    // it. The tests therefore declare the journal before any filter or group.
    JournalFilter(std::vector<std::string>& journal, std::string name) : journal(journal), name(std::move(name))
    {
        initWithFragmentShader(gfxPassThroughFragmentShader);
    }
    ~JournalFilter() override { journal.push_back(name + " deleted"); }

    void renderFrame() override
    {
        // Noted before the base class renders, so the entry precedes whatever that call sets off
        // in filters further down.
        journal.push_back(name + " render");
        GfxFilter::renderFrame();
    }

private:
    std::vector<std::string>& journal;
    std::string name;
};

// A group of two chained pass-through filters, built the way group subclasses build theirs.
class PairGroup : public GfxFilterGroup
{
public:
    explicit PairGroup(std::vector<std::string>& journal)
    {
        // addMember takes ownership and hands back a plain pointer, which serves only for the
        // wiring below.
        auto* head = addMember(std::make_unique<JournalFilter>(journal, "head"));
        auto* tail = addMember(std::make_unique<JournalFilter>(journal, "tail"));
        head->addTarget(tail);
        // The two ends are set separately: frames come in through initialFilters, and
        // terminalFilter gives the output. Linking head to tail does not set either of them.
        initialFilters.push_back(head);
        terminalFilter = tail;
    }
};
} // namespace

using GfxRawDataInputTest = GpuTest;

TEST_F(GfxRawDataInputTest, UploadingTwiceKeepsTheTextureAndTakesTheNewSize)
{
    const ImagePtr small = makeNoiseImage(6, 4, 1);
    const ImagePtr large = makeNoiseImage(33, 21, 2);
    GfxRawDataInput source;
    GfxFilter filter;
    filter.initWithFragmentShader(gfxPassThroughFragmentShader);
    source.uploadBytes(small->data, 6.0f, 4.0f);
    const GLuint texture = source.getOutputTexture();
    ASSERT_NE(texture, 0u);
    source.uploadBytes(large->data, 33.0f, 21.0f);
    // The texture name must survive a change from 6x4 to 33x21, since a target attached earlier
    // would otherwise still refer to the old one.
    EXPECT_EQ(source.getOutputTexture(), texture);
    EXPECT_EQ(source.getImageSize(), (GfxSize{33.0f, 21.0f}));

    source.addTarget(&filter);
    source.processData();
    // The buffer has the size of the second upload; reading back the first size would not cover
    // the new content.
    ImagePtr result(new SxImageRgbaBytes(33, 21));
    filter.readPixelsIntoImage(*result);
    EXPECT_TRUE(result->equals(*large));
    source.releaseResources();
    filter.releaseResources();
}

TEST_F(GfxRawDataInputTest, ProcessDataRendersEveryTargetChainInAttachOrder)
{
    std::vector<std::string> journal;
    const ImagePtr image = makeNoiseImage(5, 5, 3);
    GfxRawDataInput source;
    source.uploadBytes(image->data, 5.0f, 5.0f);
    // These are created with new and belong to the test, because addTarget takes plain pointers.
    // The loop at the end releases and deletes them.
    auto* a = new JournalFilter(journal, "a");
    auto* aChild = new JournalFilter(journal, "a child");
    auto* b = new JournalFilter(journal, "b");
    a->addTarget(aChild);
    source.addTarget(a);
    source.addTarget(b);
    source.processData();
    // The order is depth first: the chain behind a is finished before b starts. Going level by
    // level would give a, b, a child.
    EXPECT_EQ(journal, (std::vector<std::string>{"a render", "a child render", "b render"}));

    ImagePtr result(new SxImageRgbaBytes(5, 5));
    // b runs last, so its pixels show that the chain before it left the source texture unchanged.
    b->readPixelsIntoImage(*result);
    EXPECT_TRUE(result->equals(*image));

    for (GfxFilter* f : {a, aChild, b})
    {
        f->releaseResources();
        delete f;
    }
    source.releaseResources();
}

TEST_F(GfxRawDataInputTest, AGroupTakesFramesAtItsHeadAndHandsTargetsToItsTail)
{
    std::vector<std::string> journal;
    const ImagePtr image = makeNoiseImage(14, 9, 4);
    auto* group = new PairGroup(journal);
    GfxFilter after;
    after.initWithFragmentShader(gfxPassThroughFragmentShader);
    group->addTarget(&after);
    // The group passes the target on to its tail and keeps no entry itself; with an entry in both
    // places, the target would be served twice.
    ASSERT_EQ(group->terminalFilter->getTargets().size(), 1u);
    EXPECT_EQ(group->terminalFilter->getTargets()[0], &after);
    EXPECT_TRUE(group->getTargets().empty());

    const ImagePtr fromGroup = renderWhole(*image, group, group); // read-back goes to the tail
    EXPECT_TRUE(fromGroup->equals(*image));
    // The filter behind the group is a plain GfxFilter and so leaves no entry here.
    EXPECT_EQ(journal, (std::vector<std::string>{"head render", "tail render"}));
    ImagePtr fromAfter(new SxImageRgbaBytes(14, 9));
    after.readPixelsIntoImage(*fromAfter);
    EXPECT_TRUE(fromAfter->equals(*image));

    // Releasing deletes each member once; deleting the group afterwards deletes none again.
    journal.clear();
    group->releaseResources();
    EXPECT_EQ(journal, (std::vector<std::string>{"head deleted", "tail deleted"}));
    EXPECT_EQ(group->terminalFilter, nullptr);
    EXPECT_EQ(group->getNumMembers(), 0);
    delete group;
    // Still the two entries from releaseResources, so the destructor found no members left to
    // delete.
    EXPECT_EQ(journal.size(), 2u);
    after.releaseResources();
}

TEST_F(GfxRawDataInputTest, AGroupSkipsItsIgnoredInitialFilterAndForgetsRemovedMembers)
{
    std::vector<std::string> journal;
    PairGroup group(journal);
    auto* extra = group.addMember(std::make_unique<JournalFilter>(journal, "extra"));
    group.initialFilters.push_back(extra);
    // extra is listed among the initial filters and also named as the one to skip, so the journal
    // must show head and tail without it.
    group.inputFilterToIgnoreForUpdates = extra;

    const ImagePtr image = makeNoiseImage(4, 4, 5);
    renderWhole(*image, &group, &group);
    EXPECT_EQ(journal, (std::vector<std::string>{"head render", "tail render"}));

    group.removeAllMembers();
    EXPECT_EQ(group.terminalFilter, nullptr);
    GfxFilter stray;
    group.addTarget(&stray); // no terminal filter any more: ignored, not a call into a deleted member
    // Removing has to cope with the missing terminal filter just as adding does.
    group.removeTarget(&stray);
}
