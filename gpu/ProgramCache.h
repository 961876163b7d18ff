#pragma once
// The process-wide store of linked shader programs, keyed by text, so that filters of one class
// share one program instead of compiling their shaders again.
#include "gpu/GLProgram.h"

#include <vector>

/** Parallel lists of keys, programs and the fragment texts they were built from, in insertion
    order; lookups compare keys exactly (case-sensitive).

    The cache does not own its programs: erasing an entry deletes nothing, and the programs live
    until the process ends. Used only on the thread holding the GPU context, under gpuRenderLock. */
class ProgramCache
{
public:
    /** The single cache of the process. */
    static ProgramCache& getInstance();

    /** The program of the first entry with this key, or null. */
    GLProgram* find(const juce::String& key) const;

    /** The fragment text stored with the key; empty when the key is absent. */
    juce::String fragmentFor(const juce::String& key) const;

    /** Appends an entry; an entry already under the key is erased first (its program is not
        deleted), so each key is held once, at the end after an insert. */
    void insert(GLProgram* program, const juce::String& key, const juce::String& fragment);

    /** Removes the first entry with the key; the program is not deleted. */
    void erase(const juce::String& key);

    int getNumEntries() const noexcept { return int(keys.size()); }
    juce::String getKey(int index) const { return keys[size_t(index)]; }

    /** The program a filter draws with, for its cache key and flags:
        - with useCache and a cached program under the key: that program, made current; unless
          replaceCached is set and the fragment text differs, in which case the old program is
          erased and deleted and a new one is built;
        - otherwise a new program (inserted under the key when useCache is set), neither linked
          nor made current. A program not from the cache belongs to the caller. */
    static GLProgram* obtainProgram(const juce::String& key, bool useCache, bool replaceCached,
                                    const juce::String& vertexShaderText, const juce::String& fragmentShaderText);

    virtual ~ProgramCache() = default;

private:
    ProgramCache() = default;
    int indexOf(const juce::String& key) const;

    std::vector<juce::String> keys;
    std::vector<GLProgram*> programs;
    std::vector<juce::String> fragments;
};
