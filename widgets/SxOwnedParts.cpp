// Parts taken out of their containers before any of them goes.
#include "widgets/SxOwnedParts.h"

#include "widgets/SxComponent.h"

void SxOwnedParts::clear()
{
    // Placements go first: one that follows a sibling would re-place itself as that one leaves.
    for (const auto& part : mParts)
        sx::setPositioner(*part, nullptr);
    for (const auto& part : mParts)
        if (auto* parent = part->getParentComponent())
            parent->removeChildComponent(part.get());
    while (!mParts.empty())
        mParts.pop_back();
}
