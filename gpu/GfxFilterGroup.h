#pragma once
// Several filters that look like one.
#include "gpu/GfxOutput.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** A composite filter: frames sent to the group go to its initial filters, and targets attached to
    the group are attached to its terminal filter (the group's own texture and target list play no
    part in rendering). The group owns its members: removeAllMembers and releaseResources release
    and delete them. Subclasses build their chain: addMember for each filter, then initialFilters and
    terminalFilter, before anything is attached to the group. */
class GfxFilterGroup : public GfxOutput
{
public:
    GfxFilterGroup() = default;
    ~GfxFilterGroup() override = default;
    const char* getClassName() const override { return "GfxFilterGroup"; }

    // Frames: to every initial filter.
    void renderFrame() override;
    void setInputTexture(GLuint texture, int index) override;
    int getNextTextureIndex() override;
    void setInputSize(GfxSize size, int index) override;
    void setInputRotation(int rotation, int index) override;
    GfxSize getMaximumOutputSize() override { return {}; }
    void endProcessing() override;

    /** Deletes every member, then frees the group's own texture. */
    void releaseResources() override;

    // Targets and read-back: to the terminal filter.
    void addTargetAtIndex(GfxInput* target, int index) override;
    void addTarget(GfxInput* target) override;
    void removeTarget(GfxInput* target) override;
    void removeAllTargets() override;
    void forceProcessingAtSize(GfxSize size) override;
    uint8_t* readPixels(unsigned int& rowBytes) override;
    void freeReadPixels() override;
    bool readPixelsIntoImage(SxImageRgbaBytes& image) override;

    /** Detaches, releases and deletes every member; empties the member and initial lists. */
    virtual void removeAllMembers();

    /** The terminal filter skips this target when it notifies its targets. */
    virtual void setTargetToIgnoreForUpdates(GfxInput* target);

    /** Appends a filter, which the group owns from now on; returns it. */
    template <typename Filter> Filter* addMember(std::unique_ptr<Filter> filter)
    {
        Filter* added = filter.get();
        members.push_back(std::move(filter));
        return added;
    }
    GfxOutput* getMember(int index) const { return members[size_t(index)].get(); }
    int getNumMembers() const noexcept { return int(members.size()); }

    std::vector<GfxInput*> initialFilters;
    GfxOutput* terminalFilter = nullptr;
    GfxInput* inputFilterToIgnoreForUpdates = nullptr;
    juce::String cacheKeyPrefix;

protected:
    std::vector<std::unique_ptr<GfxOutput>> members;
};
