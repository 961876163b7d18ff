#pragma once
// What the fun-item tests share: an application that also answers the picture being edited and
// counts undo snapshots, an owner of fun items, items that count their hooks, and the bubble art.
#include "canvas/SxBubbleItem.h"
#include "canvas/SxFunStuffPlacementTool.h"
#include "foundation/SxCatalogues.h"
#include "foundation/SxImageRgbaBytes.h"
#include "tests/canvas/CanvasTestSupport.h"

namespace funitem_test
{
using namespace canvas_test;

class FunHost : public CanvasHost
{
public:
    using CanvasHost::CanvasHost;

    SxImageRgbaBytes* getSourceImage() override { return source; }
    void recordUndoSnapshot() override { ++undoSnapshots; }
    bool hasToolStrip() const override { return toolStrip; }
    void rebuildToolStrip(bool includeLayerTools, bool showToolPanel) override
    {
        stripRebuilds.push_back(includeLayerTools && showToolPanel);
    }

    SxImageRgbaBytes* source = nullptr;
    int undoSnapshots = 0;
    bool toolStrip = false;
    std::vector<bool> stripRebuilds;
};

/** A sticker that counts the hooks the tools call. */
class CountingItem : public SxFunItem
{
public:
    std::unique_ptr<SxFunItem> createInstance() const override { return std::make_unique<CountingItem>(); }
    void itemClicked(const juce::MouseEvent&) override { ++clicks; }
    void showEditor() override { ++editorsShown; }
    void editorDidClose() override { ++editorsClosed; }

    int clicks = 0, editorsShown = 0, editorsClosed = 0;
};

/** An owner of fun items that records what the tool tells it. */
struct ItemOwner : SxFunStuffPlacementToolCallback
{
    struct Change
    {
        SxFunItem* item;
        SxPlacement before;
        SxRect region;
        bool finished;
    };

    SxFunItem* add(std::unique_ptr<SxFunItem> item, float cx, float cy, float w, float h, bool selected = false)
    {
        item->centreX = cx;
        item->centreY = cy;
        item->width = w;
        item->height = h;
        item->isSelected = selected;
        item->updateCorners();
        return items.add(item.release());
    }
    CountingItem* addCounting(float cx, float cy, float w, float h, bool selected = false)
    {
        return static_cast<CountingItem*>(add(std::make_unique<CountingItem>(), cx, cy, w, h, selected));
    }

    void itemChanged(SxFunStuffPlacementTool*, SxFunItem* item, SxPlacement before, const SxRect* region,
                     bool finished) override
    {
        changes.push_back({item, before, region != nullptr ? *region : SxRect(), finished});
    }
    SxFunItemList& getItems(SxFunStuffPlacementTool*) override { return items; }
    void deleteItem(SxFunItem* item) override
    {
        ++deletes;
        items.removeObject(item);
    }
    void selectionChanged(SxFunStuffPlacementTool*, SxFunItem* item) override { selections.push_back(item); }
    void resetItem(SxFunItem* item) override { resets.push_back(item); }
    bool shouldRenderWhileDragging() override { return renderWhileDragging; }
    void paintItemOverlay(SxFunStuffPlacementTool*, juce::Graphics&, GenericAppDocument*) override { ++overlays; }

    int finishedChanges() const
    {
        int n = 0;
        for (const auto& c : changes)
            n += c.finished;
        return n;
    }

    SxFunItemList items;
    std::vector<Change> changes;
    std::vector<SxFunItem*> selections;
    std::vector<SxFunItem*> resets;
    int deletes = 0, overlays = 0;
    bool renderWhileDragging = true;
};

/** The generated speech bubble (600 x 460), owned by the caller. */
inline SxImageRgbaBytes* speechBubblePicture()
{
    return getPlacedItemCatalogue().loadImage("bubble_speech");
}

/** The part of the speech bubble's oval where text goes. */
inline SxRect speechBubbleTextArea()
{
    return {130.0f, 70.0f, 470.0f, 290.0f};
}
} // namespace funitem_test
