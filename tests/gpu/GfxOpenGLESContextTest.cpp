/*
 * Checks how a shared EGL context is bound and unbound through a nesting count: makeCurrent raises
 * the count and binds, release lowers it and unbinds at zero or below, and releaseAll ends a whole
 * batch in one step. Context and count survive from one test to the next, so the tests that share
 * the process begin with startFromIdle. EGL bindings belong to a thread, so boundHere answers for
 * the calling thread alone. First use of the context is tried in a separate process, and the
 * hand-over between batches with real threads.
 */
#include "gpu/GfxOpenGLESContext.h"

#include "GpuTestSupport.h"
#include "gpu/GfxShaderSources.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
bool boundHere()
{
    // The first half is needed because two EGL_NO_CONTEXT values compare equal: with no context
    // created and none bound, the comparison alone would report a binding.
    return eglGetCurrentContext() != EGL_NO_CONTEXT && eglGetCurrentContext() == GfxOpenGLESContext::getContext();
}

// Count 0 and the context unbound from this thread, whatever earlier tests in this process did.
void startFromIdle()
{
    // Clears a count left by an earlier test, so that the makeCurrent below opens a batch at depth
    // 1.
    GfxOpenGLESContext::releaseAll();
    GfxOpenGLESContext::makeCurrent();
    // releaseAll leaves the binding alone at a count of 0, so it takes the makeCurrent before it
    // to make this call really unbind.
    GfxOpenGLESContext::releaseAll();
    ASSERT_EQ(GfxOpenGLESContext::getNestingCount(), 0);
    ASSERT_FALSE(boundHere());
}
} // namespace

TEST(GfxOpenGLESContext, ContextIsAnOpenGLES2ContextWithExactlyEightBitsPerChannel)
{
    startFromIdle();
    GfxOpenGLESContext::makeCurrent();
    ASSERT_TRUE(boundHere());
    // glGetString needs a current context, hence the ASSERT on the binding first.
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // rfind with start position 0 can match only at the front, which makes it a prefix test.
    // OpenGL ES puts this prefix before the version number; desktop OpenGL does not.
    EXPECT_EQ(std::string(version).rfind("OpenGL ES", 0), 0u) << version;

    EGLint configId = 0;
    eglQueryContext(GfxOpenGLESContext::getDisplay(), GfxOpenGLESContext::getContext(), EGL_CONFIG_ID, &configId);
    // A config ID in the attribute list selects exactly that config, so the sizes below are read
    // from the one the context was made with.
    const EGLint wanted[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    ASSERT_TRUE(eglChooseConfig(GfxOpenGLESContext::getDisplay(), wanted, &config, 1, &count));
    ASSERT_EQ(count, 1);
    for (EGLint attribute : {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE, EGL_ALPHA_SIZE})
    {
        EGLint size = 0;
        eglGetConfigAttrib(GfxOpenGLESContext::getDisplay(), config, attribute, &size);
        // EGL treats colour sizes in a config request as minimums, so a 10-bit config can satisfy
        // a request for 8. Only reading the chosen config back proves the exact depth.
        EXPECT_EQ(size, 8) << "attribute 0x" << std::hex << attribute;
    }
    GfxOpenGLESContext::releaseAll();
}

TEST(GfxOpenGLESContext, NestingUnbindsOnlyWhenTheCountDropsToZeroOrBelow)
{
    startFromIdle();

    GfxOpenGLESContext::makeCurrent();
    GfxOpenGLESContext::makeCurrent();
    EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), 2);
    // The count goes from 2 to 1 here and the context stays; the second release reaches 0 and
    // unbinds.
    GfxOpenGLESContext::release();
    EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), 1);
    EXPECT_TRUE(boundHere()) << "a nested release keeps the context bound";
    GfxOpenGLESContext::release();
    EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), 0);
    EXPECT_FALSE(boundHere());

    // An unmatched release drives the count negative; the next makeCurrent binds again at 0, and
    // a release from there unbinds at once.
    GfxOpenGLESContext::makeCurrent();
    GfxOpenGLESContext::release();
    GfxOpenGLESContext::release();
    EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), -1);
    EXPECT_FALSE(boundHere());
    GfxOpenGLESContext::makeCurrent();
    EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), 0);
    EXPECT_TRUE(boundHere()) << "makeCurrent binds on every call";
    // The count was 0 although the context was bound, so this release goes to -1 and unbinds
    // without an intermediate level.
    GfxOpenGLESContext::release();
    EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), -1);
    EXPECT_FALSE(boundHere());
}

TEST(GfxOpenGLESContext, ScopesNestAndTheOutermostUnbinds)
{
    startFromIdle();
    {
        // The constructor binds and the destructor releases, so the braces of these blocks decide
        // when the count changes.
        const GfxContextScope outer;
        EXPECT_TRUE(boundHere());
        {
            const GfxContextScope inner;
            EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), 2);
        }
        EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), 1);
        EXPECT_TRUE(boundHere()) << "an inner scope keeps the batch's context";
    }
    EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), 0);
    EXPECT_FALSE(boundHere()) << "the outermost scope hands the context back for other threads";
}

TEST(GfxOpenGLESContext, ReleaseAllEndsABatchAtAnyDepthAndLeavesAnIdleContextAlone)
{
    startFromIdle();
    for (int i = 0; i < 5; ++i)
        GfxOpenGLESContext::makeCurrent();
    // One call takes the count from 5 to 0, where release would be needed five times.
    GfxOpenGLESContext::releaseAll();
    EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), 0);
    EXPECT_FALSE(boundHere());

    // With a count of 0 it does not touch the binding at all.
    eglMakeCurrent(GfxOpenGLESContext::getDisplay(), GfxOpenGLESContext::getSurface(), GfxOpenGLESContext::getSurface(),
                   GfxOpenGLESContext::getContext());
    // The binding was made through EGL directly, so the nesting count is still 0 while the context
    // is current.
    ASSERT_TRUE(boundHere());
    GfxOpenGLESContext::releaseAll();
    EXPECT_TRUE(boundHere());
    // Unbinds through EGL as well, since releaseAll has just been shown to leave this binding in
    // place.
    eglMakeCurrent(GfxOpenGLESContext::getDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

TEST(GfxOpenGLESContext, AReleaseBeforeAnyMakeCurrentCreatesTheContextAndUnbindsIt)
{
    // Needs a process in which nothing has touched the context yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, which the threadsafe style starts by executing the
    // test binary again. Failed expectations in the child would not reach the parent, so the
    // conditions are folded into the exit code: 0 if they all hold, 1 otherwise.
    EXPECT_EXIT(
        {
            const bool freshBefore = GfxOpenGLESContext::getContext() == EGL_NO_CONTEXT;
            GfxOpenGLESContext::release();
            const bool created = GfxOpenGLESContext::getContext() != EGL_NO_CONTEXT;
            const bool unbound = eglGetCurrentContext() == EGL_NO_CONTEXT;
            const bool negative = GfxOpenGLESContext::getNestingCount() == -1;
            std::exit(freshBefore && created && unbound && negative ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GfxOpenGLESContext, TheContextMovesBetweenThreadsOneBatchAfterAnother)
{
    startFromIdle();
    const ImagePtr image = makeNoiseImage(37, 23, 7);

    auto batch = [&image](ImagePtr& result, bool& wasBound)
    {
        // Rendering is serialised by this lock, held until the batch has unbound the context at
        // the end.
        std::lock_guard<std::recursive_mutex> lock(gpuRenderLock);
        GfxOpenGLESContext::makeCurrent();
        // Must be asked on the worker thread; the main thread could not see this binding.
        wasBound = boundHere();
        GfxFilter filter;
        filter.initWithFragmentShader(gfxPassThroughFragmentShader);
        result = renderWhole(*image, &filter, &filter);
        // Deleting GL objects needs the context, so this comes before releaseAll.
        filter.releaseResources();
        GfxOpenGLESContext::releaseAll();
    };

    ImagePtr first, second;
    bool firstBound = false, secondBound = false;
    // Joining at once finishes the first batch before the second starts. EGL lets a context be
    // current on one thread at a time, so the second can bind it only if the first gave it up.
    // std::ref is needed because std::thread copies its arguments.
    std::thread(batch, std::ref(first), std::ref(firstBound)).join();
    std::thread(batch, std::ref(second), std::ref(secondBound)).join();

    EXPECT_TRUE(firstBound);
    EXPECT_TRUE(secondBound);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->equals(*image));
    EXPECT_TRUE(second->equals(*image));
    EXPECT_EQ(GfxOpenGLESContext::getNestingCount(), 0);
}
