// Parts kept by their maker while containers that delete their children show them.
#include "widgets/SxOwnedParts.h"
#include "widgets/SxComponent.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
/** A container that counts its own deletion, as an SxComponent deleting what it still holds. */
class CountedContainer : public SxComponent
{
public:
    CountedContainer(const char* name, std::map<std::string, int>& deletions) : SxComponent(name), mDeletions(deletions)
    {
    }
    ~CountedContainer() override { ++mDeletions[getName().toStdString()]; }

private:
    std::map<std::string, int>& mDeletions;
};
} // namespace

TEST(SxOwnedParts, PartsInsideEachOtherAndInForeignContainersGoExactlyOnce)
{
    std::map<std::string, int> deletions;
    CountedContainer page("page", deletions);
    page.setSize(200, 200);
    {
        SxOwnedParts parts;
        // A row made before the holder it ends up in, a holder inside another part, a label
        // following a sibling by expression: every way a panel nests its parts.
        auto* row = parts.make<CountedContainer>("row", deletions);
        auto* holder = parts.make<CountedContainer>("holder", deletions);
        auto* label = parts.make<CountedContainer>("label", deletions);
        page.addAndMakeVisible(holder);
        holder->addAndMakeVisible(row);
        row->setComponentID("row");
        row->setBounds(0, 0, 50, 20);
        holder->addAndMakeVisible(label);
        sx::setBounds(*label, "row.right + 4, 0, left + 30, top + 20");
        EXPECT_EQ(parts.size(), 3u);
        EXPECT_EQ(label->getX(), 54);

        parts.clear();
        EXPECT_EQ(parts.size(), 0u);
        EXPECT_EQ(deletions, (std::map<std::string, int>{{"row", 1}, {"holder", 1}, {"label", 1}}));
        EXPECT_EQ(page.getNumChildComponents(), 0) << "the container keeps nothing it would delete again";

        // Cleared parts leave the owner empty; its end deletes nothing more.
        parts.make<CountedContainer>("late", deletions);
    }
    EXPECT_EQ(deletions["late"], 1);
    EXPECT_EQ(deletions["row"] + deletions["holder"] + deletions["label"], 3);
    EXPECT_EQ(deletions.count("page"), 0u);

    SxOwnedParts none;
    EXPECT_EQ(none.add(std::unique_ptr<juce::Component>()), nullptr);
    EXPECT_EQ(none.size(), 0u);
}
