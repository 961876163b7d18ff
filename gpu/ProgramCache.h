#pragma once
// The process-wide store of linked shader programs, keyed by text, so that filters of one class
// share one program instead of compiling their shaders again.
#include "gpu/GLProgram.h"

#include <memory>
#include <vector>

/** Parallel lists of keys, programs and the fragment texts they were built from, in insertion
    order; lookups compare keys exactly (case-sensitive).

    Programs are shared: the cache and every filter that draws with a program hold it by
    std::shared_ptr, and the program is deleted when the last holder lets it go. Erasing or
    replacing an entry therefore never deletes a program a filter still draws with. Whoever lets go
    of the last share must have the GPU context current (the filters do, under their context
    scope). Used only on the thread holding the GPU context, under gpuRenderLock; the cache itself
    lives until the process ends, so its programs are never deleted after the context is gone. */
class ProgramCache
{
public:
    /** The single cache of the process. */
    static ProgramCache& getInstance();

    /** The program of the first entry with this key, or null. */
    std::shared_ptr<GLProgram> find(const juce::String& key) const;

    /** The fragment text stored with the key; empty when the key is absent. */
    juce::String fragmentFor(const juce::String& key) const;

    /** Appends an entry; an entry already under the key is erased first, so each key is held once,
        at the end after an insert. */
    void insert(std::shared_ptr<GLProgram> program, const juce::String& key, const juce::String& fragment);

    /** Removes the first entry with the key (its program lives on while a filter holds it). */
    void erase(const juce::String& key);

    /** Removes every entry. */
    void clear();

    int getNumEntries() const noexcept { return int(keys.size()); }
    juce::String getKey(int index) const { return keys[size_t(index)]; }

    /** The program a filter draws with, for its cache key and flags:
        - with useCache and a cached program under the key: that program, made current; unless
          replaceCached is set and the fragment text differs, in which case the entry is replaced
          by a new program (filters holding the old one keep it);
        - otherwise a new program (inserted under the key when useCache is set), neither linked
          nor made current. */
    static std::shared_ptr<GLProgram> obtainProgram(const juce::String& key, bool useCache, bool replaceCached,
                                                    const juce::String& vertexShaderText,
                                                    const juce::String& fragmentShaderText);

private:
    ProgramCache() = default;
    ~ProgramCache() = default;
    int indexOf(const juce::String& key) const;

    std::vector<juce::String> keys;
    std::vector<std::shared_ptr<GLProgram>> programs;
    std::vector<juce::String> fragments;
};
