/*
 * Frames and their settings go in at the initial filters, while targets and read-back go to the
 * terminal filter, so callers can treat a chain of filters as one. The initial list and the
 * terminal filter are raw pointers, and only the member list owns anything. They therefore have to
 * be filled before use and cleared whenever the members are deleted.
 */
#include "gpu/GfxFilterGroup.h"

void GfxFilterGroup::renderFrame()
{
    // The ignored filter misses only this call; it still receives textures, sizes, rotations and
    // endProcessing.
    for (auto* filter : initialFilters)
        if (filter != inputFilterToIgnoreForUpdates)
            filter->renderFrame();
}

void GfxFilterGroup::setInputTexture(GLuint texture, int index)
{
    for (auto* filter : initialFilters)
        filter->setInputTexture(texture, index);
}

int GfxFilterGroup::getNextTextureIndex()
{
    // The first initial filter answers for all of them, since one index is then handed to each; an
    // empty group answers 0.
    return initialFilters.empty() ? 0 : initialFilters.front()->getNextTextureIndex();
}

void GfxFilterGroup::setInputSize(GfxSize size, int index)
{
    for (auto* filter : initialFilters)
        filter->setInputSize(size, index);
}

void GfxFilterGroup::setInputRotation(int rotation, int index)
{
    for (auto* filter : initialFilters)
        filter->setInputRotation(rotation, index);
}

void GfxFilterGroup::endProcessing()
{
    for (auto* filter : initialFilters)
        filter->endProcessing();
}

void GfxFilterGroup::releaseResources()
{
    removeAllMembers();
    terminalFilter = nullptr;
    inputFilterToIgnoreForUpdates = nullptr;
    members.clear();
    initialFilters.clear();
    GfxOutput::removeAllTargets();
    deleteOutputTexture();
}

void GfxFilterGroup::addTargetAtIndex(GfxInput* target, int index)
{
    // A group is always given its terminal filter before anything is attached to it.
    jassert(terminalFilter != nullptr);
    if (terminalFilter != nullptr)
        terminalFilter->addTargetAtIndex(target, index);
}

void GfxFilterGroup::addTarget(GfxInput* target)
{
    if (terminalFilter != nullptr)
        terminalFilter->addTarget(target);
}

void GfxFilterGroup::removeTarget(GfxInput* target)
{
    if (terminalFilter != nullptr)
        terminalFilter->removeTarget(target);
}

void GfxFilterGroup::removeAllTargets()
{
    if (terminalFilter != nullptr)
        terminalFilter->removeAllTargets();
}

void GfxFilterGroup::forceProcessingAtSize(GfxSize size)
{
    // Unlike the other output calls, this one reaches every member, so intermediate stages take
    // the size too.
    for (auto& member : members)
        member->forceProcessingAtSize(size);
}

uint8_t* GfxFilterGroup::readPixels(unsigned int& rowBytes)
{
    if (terminalFilter == nullptr)
    {
        rowBytes = 0;
        return nullptr;
    }
    return terminalFilter->readPixels(rowBytes);
}

void GfxFilterGroup::freeReadPixels()
{
    if (terminalFilter != nullptr)
        terminalFilter->freeReadPixels();
}

bool GfxFilterGroup::readPixelsIntoImage(SxImageRgbaBytes& image)
{
    return terminalFilter != nullptr && terminalFilter->readPixelsIntoImage(image);
}

void GfxFilterGroup::removeAllMembers()
{
    // All links are cut before the first release, so no member still targets one that is already
    // gone.
    for (auto& member : members)
    {
        member->removeAllTargets();
        member->deleteOutputTexture();
    }
    // The qualified call clears the group's own list; the override would forward to the terminal
    // filter.
    GfxOutput::removeAllTargets();
    deleteOutputTexture();
    for (auto& member : members)
        member->releaseResources();
    members.clear();
    initialFilters.clear();
    // The deleted members must not stay reachable through the group.
    terminalFilter = nullptr;
    inputFilterToIgnoreForUpdates = nullptr;
}

void GfxFilterGroup::setTargetToIgnoreForUpdates(GfxInput* target)
{
    // Without a terminal filter the request is dropped, not remembered for later.
    if (terminalFilter != nullptr)
        terminalFilter->setTargetToIgnore(target);
}
