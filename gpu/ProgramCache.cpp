/*
 * Keeps shader programs under text keys so that requests for the same key can share one.
 * obtainProgram looks a key up through find, makes a hit current, and on a miss builds a program
 * that insert stores for the next request. An entry is spread over three parallel lists at one
 * index, so insert, erase and clear must change the three together. Lookups go through indexOf, a
 * linear search.
 */
#include "gpu/ProgramCache.h"

ProgramCache& ProgramCache::getInstance()
{
    // Never destroyed: deleting its programs at exit would issue GL calls with no context left.
    static ProgramCache* cache = new ProgramCache();
    return *cache;
}

int ProgramCache::indexOf(const juce::String& key) const
{
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key)
            return int(i);
    return -1;
}

std::shared_ptr<GLProgram> ProgramCache::find(const juce::String& key) const
{
    const int index = indexOf(key);
    return index < 0 ? nullptr : programs[size_t(index)];
}

juce::String ProgramCache::fragmentFor(const juce::String& key) const
{
    const int index = indexOf(key);
    return index < 0 ? juce::String() : fragments[size_t(index)];
}

void ProgramCache::insert(std::shared_ptr<GLProgram> program, const juce::String& key, const juce::String& fragment)
{
    erase(key);
    keys.push_back(key);
    // Only this function's share is moved away; obtainProgram passes a copy and keeps its own to
    // return.
    programs.push_back(std::move(program));
    fragments.push_back(fragment);
}

void ProgramCache::erase(const juce::String& key)
{
    const int index = indexOf(key);
    if (index < 0)
        return;
    keys.erase(keys.begin() + index);
    programs.erase(programs.begin() + index);
    fragments.erase(fragments.begin() + index);
}

void ProgramCache::clear()
{
    keys.clear();
    programs.clear();
    fragments.clear();
}

std::shared_ptr<GLProgram> ProgramCache::obtainProgram(const juce::String& key, bool useCache, bool replaceCached,
                                                       const juce::String& vertexShaderText,
                                                       const juce::String& fragmentShaderText)
{
    auto& cache = getInstance();
    if (useCache)
    {
        if (auto cached = cache.find(key))
        {
            // Without replaceCached the texts are not compared, so a hit is returned even when its
            // fragment text differs.
            if (!replaceCached || cache.fragmentFor(key) == fragmentShaderText)
            {
                cached->use();
                return cached;
            }
        }
    }

    auto program = std::make_shared<GLProgram>(vertexShaderText, fragmentShaderText);
    if (useCache)
        cache.insert(program, key, fragmentShaderText);
    return program;
}
