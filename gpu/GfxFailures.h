#pragma once
// GPU failures as values: a failed link, a framebuffer the driver cannot make or a failed upload is
// reported here, written to the log in every build, and turned by the operation that met it into
// a failed juce::Result, so that no caller copies back whatever a framebuffer happens to hold.
#include <juce_core/juce_core.h>

#include <cstdint>

/** Writes the failure to the log (release builds too) and counts it. Any thread. */
void gfxReportFailure(const juce::String& message);

/** Failures reported since the process started, and the latest one's text. */
uint64_t gfxFailureCount();
juce::String gfxLastFailure();

/** Notes the failure count when made; an operation asks it at the end whether anything failed
    meanwhile. GPU work runs under gpuRenderLock, so no other thread's failure lands in between. */
class GfxFailureWatch
{
public:
    GfxFailureWatch() : countAtStart(gfxFailureCount()) {}

    bool anyFailed() const { return gfxFailureCount() != countAtStart; }

    /** Ok, or a failure "<operation>: <latest failure>". */
    juce::Result result(const juce::String& operation) const;

private:
    const uint64_t countAtStart;
};

/** glCheckFramebufferStatus on the bound framebuffer; an incomplete one is reported under the
    owner's name and gives false. */
bool gfxCheckBoundFramebuffer(const juce::String& owner);

/** Drops stale GL errors, so that a check after the next call sees only that call's error. */
void gfxClearErrors();

/** glGetError after a call: an error is reported as "<owner>: <what> failed (GL error 0x...)". */
bool gfxCheckNoError(const juce::String& owner, const char* what);

/** What a test can make fail. */
enum class GfxForcedFailure
{
    shaderLink, ///< every program links as a broken shader would, and linked ones count as broken
    framebuffer ///< every framebuffer is incomplete, as one the driver cannot make
};

/** For tests of the failure paths: while it lives, the given failure happens everywhere. One at a
    time; make it under gpuRenderLock. */
class GfxForcedFailureScope
{
public:
    explicit GfxForcedFailureScope(GfxForcedFailure failure);
    ~GfxForcedFailureScope();
    GfxForcedFailureScope(const GfxForcedFailureScope&) = delete;
    GfxForcedFailureScope& operator=(const GfxForcedFailureScope&) = delete;
};

bool gfxFailureForced(GfxForcedFailure failure);
