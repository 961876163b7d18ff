/*
 * Checks that shader programs link as expected and that filters share linked programs through a
 * cache keyed by class name. The first tests drive a program directly: attributes are added, the
 * program is linked, and GL is asked what it holds. The later ones go through filters or the cache
 * itself and compare program pointers to tell a shared program from a fresh one. The cache is one
 * shared instance and some entries stay in it after their test, so each test works with keys that
 * no other test here uses.
 */
#include "gpu/GLProgram.h"

#include "GpuTestSupport.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxTwoPassFilter.h"
#include "gpu/ProgramCache.h"

#include <gtest/gtest.h>

namespace
{
// Two filter classes with fixed names, so the cache keys are known.
class CachedPassThrough : public GfxFilter
{
public:
    const char* getClassName() const override { return "CachedPassThrough"; }
};

class NamedWithPrefix : public GfxFilter
{
public:
    // Class names from typeid carry this "class " prefix with Microsoft's compiler; the key test
    // below expects it to be cut off.
    const char* getClassName() const override { return "class NamedWithPrefix"; }
};

// The tint is written into the source itself, so two tints give two different fragment texts:
// 0.25f becomes "c.r = 0.250;" and 0.75f "c.r = 0.750;". Tints that agree to three decimals give
// the same text and would count as unchanged to the cache.
juce::String fragmentWithTint(float red)
{
    // The prefix has to come first: main() calls swizzleIn and swizzleOut, and GLSL wants
    // functions declared before they are used.
    return juce::String(gfxSwizzlePrefix) +
           "varying vec2 textureCoordinate;\nuniform sampler2D inputImageTexture;\n"
           "void main() { vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate)); c.r = " +
           juce::String(red, 3) + "; gl_FragColor = swizzleOut(c); }\n";
}
} // namespace

using GLProgramTest = GpuTest;

TEST_F(GLProgramTest, AttributesTakeTheirListPositionAndAreListedOnce)
{
    GLProgram program(gfxDefaultVertexShader, gfxPassThroughFragmentShader);
    program.addAttribute("position");
    program.addAttribute("inputTextureCoordinate");
    // The repeated name must neither move "position" from 0 nor push "inputTextureCoordinate" from
    // 1.
    program.addAttribute("position");
    EXPECT_EQ(program.getAttributeIndex("position"), 0);
    EXPECT_EQ(program.getAttributeIndex("inputTextureCoordinate"), 1);
    EXPECT_EQ(program.getAttributeIndex("neverAdded"), -1);
    // GL applies bound attribute locations only at the next link, so all attributes are added
    // before this call.
    ASSERT_TRUE(program.link());

    // The bound locations are what GL reports after the link.
    EXPECT_EQ(glGetAttribLocation(program.getProgramId(), "position"), 0);
    EXPECT_EQ(glGetAttribLocation(program.getProgramId(), "inputTextureCoordinate"), 1);
    EXPECT_GE(program.getUniformLocation("inputImageTexture"), 0);
    // GL itself answers -1 for an unknown uniform, and setting a uniform at location -1 is
    // silently ignored.
    EXPECT_EQ(program.getUniformLocation("noSuchUniform"), -1);
}

TEST_F(GLProgramTest, LinkDropsTheShadersOnlyOnSuccess)
{
    GLProgram good(gfxDefaultVertexShader, gfxPassThroughFragmentShader);
    EXPECT_NE(good.getVertexShaderId(), 0u);
    ASSERT_TRUE(good.link());
    EXPECT_TRUE(good.isLinked());
    // An id of 0 is GL's "no shader", so this shows that the linked program no longer refers to
    // its shaders.
    EXPECT_EQ(good.getVertexShaderId(), 0u);
    EXPECT_EQ(good.getFragmentShaderId(), 0u);

    GLProgram broken(gfxDefaultVertexShader, brokenFragment);
    EXPECT_FALSE(broken.link());
    EXPECT_FALSE(broken.isLinked());
    EXPECT_NE(broken.getVertexShaderId(), 0u);
    EXPECT_NE(broken.getFragmentShaderId(), 0u);
    EXPECT_TRUE(broken.fragmentShaderLog().contains("undeclaredThing")) << broken.fragmentShaderLog();
    // Only the fragment source is broken, so the empty vertex log shows that the two logs are kept
    // apart.
    EXPECT_TRUE(broken.vertexShaderLog().isEmpty());
}

TEST_F(GLProgramTest, FiltersOfOneClassShareOneCachedProgram)
{
    CachedPassThrough a, b;
    // The flag is set before the init call, because that is where the filter takes its program
    // from the cache or builds one.
    a.useProgramCache = b.useProgramCache = true;
    a.initWithFragmentShader(gfxPassThroughFragmentShader);
    b.initWithFragmentShader(gfxPassThroughFragmentShader);
    EXPECT_EQ(a.cacheKey, "CachedPassThrough");
    ASSERT_NE(a.getProgram(), nullptr);
    EXPECT_EQ(a.getProgram(), b.getProgram());
    EXPECT_EQ(ProgramCache::getInstance().find("CachedPassThrough").get(), a.getProgram());

    // Releasing a cached filter lets go of its share; the cache keeps the program.
    a.releaseResources();
    b.releaseResources();
    EXPECT_EQ(b.getProgram(), nullptr);
    // Both filters have let go by now, so only the cache's own share can keep this program alive
    // and linked.
    EXPECT_TRUE(ProgramCache::getInstance().find("CachedPassThrough")->isLinked());

    // A filter without the cache has a program of its own.
    CachedPassThrough own;
    own.initWithFragmentShader(gfxPassThroughFragmentShader);
    EXPECT_NE(own.getProgram(), ProgramCache::getInstance().find("CachedPassThrough").get());
    own.releaseResources();
    EXPECT_EQ(own.getProgram(), nullptr);
}

TEST_F(GLProgramTest, CacheKeysComeFromTheStatedClassNameWithoutItsClassPrefix)
{
    NamedWithPrefix filter;
    filter.initWithFragmentShader(gfxPassThroughFragmentShader);
    // The key is filled in although this filter never asked for the cache.
    EXPECT_EQ(filter.cacheKey, "NamedWithPrefix");
    filter.releaseResources();

    GfxTwoPassFilter twoPass;
    twoPass.useProgramCache = true;
    twoPass.initWithShaders(gfxPassThroughFragmentShader, gfxPassThroughFragmentShader);
    EXPECT_EQ(twoPass.cacheKey, "GfxTwoPassFilter");
    EXPECT_EQ(ProgramCache::getInstance().find("GfxTwoPassFilter").get(), twoPass.getProgram());
    // The second program's key is the first key with "secondProgram" joined on directly, without a
    // separator.
    EXPECT_EQ(ProgramCache::getInstance().find("GfxTwoPassFiltersecondProgram").get(), twoPass.getSecondProgram());
    twoPass.releaseResources();
}

TEST_F(GLProgramTest, ReplacingACachedProgramHappensOnlyWhenTheFragmentTextChanges)
{
    auto& cache = ProgramCache::getInstance();
    const juce::String key = "ReplaceProbe";

    const auto first = ProgramCache::obtainProgram(key, true, true, gfxDefaultVertexShader, fragmentWithTint(0.25f));
    const auto same = ProgramCache::obtainProgram(key, true, true, gfxDefaultVertexShader, fragmentWithTint(0.25f));
    EXPECT_EQ(first, same);

    // Without the replace flag, a different text still gets the cached program.
    const auto kept = ProgramCache::obtainProgram(key, true, false, gfxDefaultVertexShader, fragmentWithTint(0.75f));
    EXPECT_EQ(kept, first);

    // A second entry behind the probe's key makes the order check below mean something: without it
    // the probe could already be last, and a replacement in place would pass too.
    cache.insert(first, "AnotherKeyAfterIt", "");
    const auto replaced = ProgramCache::obtainProgram(key, true, true, gfxDefaultVertexShader, fragmentWithTint(0.75f));
    EXPECT_NE(replaced, nullptr);
    // The local pointer still holds the first program, so the new one cannot reuse its address and
    // the comparison is reliable.
    EXPECT_NE(replaced, first);
    EXPECT_EQ(cache.find(key), replaced);
    EXPECT_EQ(cache.fragmentFor(key), fragmentWithTint(0.75f));
    EXPECT_EQ(cache.getKey(cache.getNumEntries() - 1), key) << "the new entry goes to the end";
    cache.erase("AnotherKeyAfterIt");
}

TEST_F(GLProgramTest, InsertUnderAPresentKeyLeavesOneEntryAtTheEnd)
{
    auto& cache = ProgramCache::getInstance();
    auto p1 = std::make_shared<GLProgram>(gfxDefaultVertexShader, gfxPassThroughFragmentShader);
    auto p2 = std::make_shared<GLProgram>(gfxDefaultVertexShader, gfxPassThroughFragmentShader);
    cache.insert(p1, "DupKey", "one");
    // This entry follows "DupKey", so the second insert has to move that key to reach the end.
    cache.insert(p1, "Later", "x");
    // Counted after two inserts: with n entries before them this is n + 2, and it must still be n
    // + 2 after the third, with "DupKey" at index n + 1.
    const int entries = cache.getNumEntries();
    cache.insert(p2, "DupKey", "two");

    EXPECT_EQ(cache.getNumEntries(), entries);
    EXPECT_EQ(cache.getKey(entries - 1), "DupKey");
    EXPECT_EQ(cache.find("DupKey"), p2);
    EXPECT_EQ(cache.fragmentFor("DupKey"), "two");
    EXPECT_EQ(cache.fragmentFor("Absent"), "");

    cache.erase("DupKey");
    cache.erase("Later");
    // Erasing a key that was never inserted must do no harm.
    cache.erase("Absent");
    EXPECT_EQ(cache.find("DupKey"), nullptr);
}

// A filter that still draws with a program keeps it when the cache replaces its entry: the old
// cache deleted it under the filter's feet.
TEST_F(GLProgramTest, AReplacedCacheEntryLivesOnInTheFiltersThatHoldIt)
{
    struct Tinted : GfxFilter
    {
        const char* getClassName() const override { return "TintedForReplacement"; }
    };
    const ImagePtr image = makeNoiseImage(4, 4, 11);
    Tinted old;
    old.useProgramCache = true;
    ASSERT_TRUE(old.initWithFragmentShader(fragmentWithTint(0.25f)));
    // A bare pointer that owns nothing; it stays valid only while the old filter or the cache
    // holds a share.
    const GLProgram* held = old.getProgram();

    Tinted fresh;
    fresh.useProgramCache = fresh.replaceCachedProgram = true;
    // Same class name but another fragment text, with replacement allowed: the cache entry now
    // changes hands while the old filter is still in use.
    ASSERT_TRUE(fresh.initWithFragmentShader(fragmentWithTint(0.75f)));
    EXPECT_NE(fresh.getProgram(), held);
    EXPECT_EQ(ProgramCache::getInstance().find("TintedForReplacement").get(), fresh.getProgram());

    // The old filter still draws with its own, intact program.
    EXPECT_EQ(old.getProgram(), held);
    EXPECT_TRUE(glIsProgram(held->getProgramId()));
    const ImagePtr drawn = renderWhole(*image, &old, &old);
    // The tint sets one channel to 0.25 everywhere, so a noise image must come out changed; an
    // equal picture would mean that the program did not draw.
    EXPECT_NE(countDifferentBytes(*drawn, *image), 0u);
    old.releaseResources();
    fresh.releaseResources();
    ProgramCache::getInstance().erase("TintedForReplacement");
}
