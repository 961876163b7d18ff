#pragma once
// A property set's keys and values in their stored order, so one expectation can compare a whole set.
#include "foundation/SxPropertySet.h"

#include <utility>
#include <vector>

using Pairs = std::vector<std::pair<juce::String, juce::String>>;

inline Pairs pairsOf(SxPropertySet& set)
{
    Pairs pairs;
    auto& all = set.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
        pairs.emplace_back(all.getAllKeys()[i], all.getAllValues()[i]);
    return pairs;
}
