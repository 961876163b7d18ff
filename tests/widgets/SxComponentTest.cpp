/*
 * Checks how components are placed by text expressions, who deletes child components, which calls
 * reach an override, and in what order a tree is updated. An expression text holds left, top,
 * right and bottom, separated by commas; a table pairs such texts with the bounds expected at two
 * parent sizes, and one loop tests both placing and following a resize. The ownership and update
 * tests compare logs: small helper components append their names to a vector reached through a
 * file-level pointer. That pointer has to be set before a helper is deleted or updated, and is
 * reset to null at the end of the test.
 */
#include "widgets/SxComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The third and fourth values are edges, not sizes. With the thirds expression at a parent width
// of 500, left is 5 + 166.67 = 171.67 and right is 171.67 + 500 - 5 - 333.33 = 333.33. The edges
// are cut to 171 and 333 only at the end, which gives the width 162; rounding earlier would give
// another number.
struct ExpressionCase
{
    const char* expression;
    juce::Rectangle<int> expected;    // with the parent at 300 x 200
    juce::Rectangle<int> afterResize; // with the parent at 500 x 120
};

// Parent-relative, self-relative and sibling-relative expressions, written with the blanks and tabs
// the panels use.
const ExpressionCase expressionCases[] = {
    {"0, 0, left + parent.width, top + parent.height", {0, 0, 300, 200}, {0, 0, 500, 120}},
    {"0, 0, left + parent.width, top +parent.height", {0, 0, 300, 200}, {0, 0, 500, 120}},
    {"10, 20, left + 50, top + 30", {10, 20, 50, 30}, {10, 20, 50, 30}},
    {"(parent.width/2) + 5, 0, left + parent.width - left, top + 34", {155, 0, 145, 34}, {255, 0, 245, 34}},
    {"5 + (parent.width / 3), 10, left + parent.width - 5 - (parent.width / 3 * 2), top +\t34",
     {105, 10, 95, 34},
     {171, 10, 162, 34}},
    {"\t4 ,  parent.height - 24,parent.width - 4,   parent.height", {4, 176, 292, 24}, {4, 96, 492, 24}},
    {"anchor.right + 6, anchor.top, left + 40, anchor.bottom", {66, 10, 40, 20}, {66, 10, 40, 20}},
};

// Both children are plain members, so this parent does not delete them.
class TestParent : public juce::Component
{
public:
    TestParent()
    {
        // The expressions find the sibling by its component ID; no name is set.
        anchor.setComponentID("anchor");
        addAndMakeVisible(anchor);
        // Right edge 60 and bottom edge 30, so "anchor.right + 6" starts at 66 and a child from
        // top 10 to the anchor's bottom is 20 high.
        anchor.setBounds(20, 10, 40, 20);
        addAndMakeVisible(child);
        setSize(300, 200);
    }
    juce::Component anchor;
    juce::Component child;
};
} // namespace

TEST(LayoutExpression, PlacesByParentSelfAndSiblingTermsAndFollowsParentResizes)
{
    for (const auto& c : expressionCases)
    {
        SCOPED_TRACE(c.expression);
        TestParent parent;
        sx::setBounds(parent.child, c.expression);
        EXPECT_EQ(parent.child.getBounds(), c.expected);
        EXPECT_EQ(sx::boundsExpression(parent.child), juce::String(c.expression));

        // The expression is not applied again here; the resize alone has to move the child.
        parent.setSize(500, 120);
        EXPECT_EQ(parent.child.getBounds(), c.afterResize);
    }
}

TEST(LayoutExpression, FollowsASiblingThatMoves)
{
    TestParent parent;
    sx::setBounds(parent.child, "anchor.right + 6, anchor.top, left + 40, anchor.bottom");
    parent.anchor.setBounds(100, 50, 30, 40);
    // The new anchor ends at 130 across and 90 down: left is 130 + 6 = 136, the width stays 40,
    // and the height becomes 90 - 50 = 40.
    EXPECT_EQ(parent.child.getBounds(), juce::Rectangle<int>(136, 50, 40, 40));
}

TEST(LayoutExpression, PrintfFilledExpressionIsStoredExactlyAsGiven)
{
    SxComponent parent;
    parent.setSize(253, 400);
    // Allocated with new because an SxComponent deletes its children.
    auto* row = new SxComponent("row");
    parent.addAndMakeVisible(row);
    const auto text = juce::String::formatted("0, %d, left + parent.width, top + %d", 54, 45);
    row->setBounds(text);
    EXPECT_EQ(row->getBounds(), juce::Rectangle<int>(0, 54, 253, 45));
    EXPECT_EQ(row->getBoundsExpression(), "0, 54, left + parent.width, top + 45");
}

TEST(LayoutExpression, OtherWaysOfPlacingLeaveTheStoredTextAlone)
{
    SxComponent parent;
    parent.setSize(200, 100);
    auto* child = new SxComponent();
    parent.addAndMakeVisible(child);

    EXPECT_TRUE(child->getBoundsExpression().isEmpty());
    child->setBounds(0, 0, 10, 10);
    EXPECT_TRUE(child->getBoundsExpression().isEmpty());

    child->setBounds("0, 0, left + parent.width, top + 20");
    EXPECT_EQ(child->getBoundsExpression(), "0, 0, left + parent.width, top + 20");
    // Placing by expression works through a positioner, which the next step takes away while the
    // text stays.
    EXPECT_NE(child->getPositioner(), nullptr);

    sx::setPositioner(*child, nullptr);
    EXPECT_EQ(child->getPositioner(), nullptr);
    child->setTopLeftPosition(5, 7);
    child->setSize(30, 40);
    EXPECT_EQ(child->getBoundsExpression(), "0, 0, left + parent.width, top + 20");

    // Without its positioner the child no longer follows the parent.
    parent.setSize(400, 100);
    // The stored text would still give 400 x 20 at the origin, so these bounds show that the text
    // alone moves nothing.
    EXPECT_EQ(child->getBounds(), juce::Rectangle<int>(5, 7, 30, 40));
}

namespace
{
std::vector<std::string>* deletionLog = nullptr;

// The destructor writes through deletionLog without a check, so the pointer must be set whenever
// one of these dies.
class LoggedChild : public juce::Component
{
public:
    explicit LoggedChild(const char* n) { setName(n); }
    ~LoggedChild() override { deletionLog->push_back(getName().toStdString()); }
};
} // namespace

TEST(SxComponentOwnership, DeletesItsChildrenLastAddedFirst)
{
    std::vector<std::string> log;
    deletionLog = &log;
    {
        SxComponent owner("owner");
        owner.addAndMakeVisible(new LoggedChild("first"));
        owner.addAndMakeVisible(new LoggedChild("second"));
        // A child placed at the back by z-order still sits at index 0 and goes last.
        owner.addAndMakeVisible(new LoggedChild("third"), 0);
    }
    // The child list is third, first, second; emptying it from the back gives this order.
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "third"}));
    deletionLog = nullptr;
}

TEST(SxComponentOwnership, NullChildIsIgnored)
{
    SxComponent owner;
    // Three ways in are tried: the member function, the free function on an SxComponent, and the
    // free function on a plain component.
    owner.addAndMakeVisible(nullptr);
    sx::addAndMakeVisible(owner, nullptr);
    juce::Component plain;
    sx::addAndMakeVisible(plain, nullptr);
    EXPECT_EQ(owner.getNumChildComponents(), 0);
    EXPECT_EQ(plain.getNumChildComponents(), 0);
}

namespace
{
// Records the calls that reach the overridable operations.
class Recording : public SxComponent
{
public:
    using SxComponent::addAndMakeVisible;
    // Each override logs first and then forwards, so a test can check both the call and its real
    // effect.
    void setSize(int w, int h) override
    {
        calls.add("setSize");
        SxComponent::setSize(w, h);
    }
    void addAndMakeVisible(juce::Component* c, int z) override
    {
        calls.add("add");
        SxComponent::addAndMakeVisible(c, z);
    }
    void setEnabled(bool e) override
    {
        calls.add("enabled");
        SxComponent::setEnabled(e);
    }
    void setPositioner(juce::Component::Positioner* p) override
    {
        calls.add("positioner");
        SxComponent::setPositioner(p);
    }
    juce::StringArray calls;
};
} // namespace

TEST(SxComponentOverrides, CallsThroughAPlainComponentReachTheOverride)
{
    Recording recording;
    // The framework's versions of these four operations are not virtual, so calling them directly
    // on this reference would bypass the overrides. The sx functions have to find the real type.
    juce::Component& plain = recording;
    juce::Component child;
    sx::setSize(plain, 20, 30);
    sx::addAndMakeVisible(plain, &child);
    sx::setEnabled(plain, false);
    sx::setPositioner(plain, nullptr);
    // The exact text also shows that no operation ran twice or set off another logged one.
    EXPECT_EQ(recording.calls.joinIntoString(","), "setSize,add,enabled,positioner");
    EXPECT_EQ(recording.getBounds(), juce::Rectangle<int>(0, 0, 20, 30));
    EXPECT_TRUE(child.isVisible());
    EXPECT_EQ(child.getParentComponent(), &recording);
    EXPECT_FALSE(recording.isEnabled());
    // The child is a local variable, while an SxComponent deletes the children it still holds, so
    // it is taken out first.
    recording.removeChildComponent(&child);

    // A plain framework component gets the framework's operations.
    juce::Component other;
    sx::setSize(other, 7, 8);
    sx::setEnabled(other, false);
    EXPECT_EQ(other.getBounds(), juce::Rectangle<int>(0, 0, 7, 8));
    EXPECT_FALSE(other.isEnabled());
}

namespace
{
std::vector<std::string>* updateLog = nullptr;

class Updated : public SxComponent
{
public:
    explicit Updated(const char* n) : SxComponent(n) {}
    // Does not pass the call on to its own children, so entries for deeper levels can only come
    // from the root's walk.
    void update() override { updateLog->push_back(getName().toStdString()); }
};
} // namespace

TEST(SxUIComponent, UpdatesChildrenLastToFirstThenTheirDescendants)
{
    std::vector<std::string> log;
    updateLog = &log;
    SxUIComponent root;
    auto* a = new Updated("a");
    auto* b = new Updated("b");
    root.addAndMakeVisible(a);
    root.addAndMakeVisible(b);
    a->addAndMakeVisible(new Updated("a1"));
    a->addAndMakeVisible(new Updated("a2"));
    b->addAndMakeVisible(new juce::Component()); // not an updatable widget
    b->addAndMakeVisible(new Updated("b1"));

    juce::Array<juce::Component*> all;
    sx::getAllDescendants(root, all);
    // a, b, a1, a2, b1 and the plain component, which is listed here but later leaves no entry in
    // the log.
    EXPECT_EQ(all.size(), 6);

    root.update();
    // First the root's children from the back, b then a; then b's child b1, then a's children from
    // the back, a2 and a1.
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "b1", "a2", "a1"}));

    log.clear();
    SxUIComponent empty;
    empty.update();
    EXPECT_TRUE(log.empty());
    updateLog = nullptr;
}
