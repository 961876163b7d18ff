/*
 * Keeps a process-wide count of GPU failures with the latest message, and turns GL status and
 * error codes into such reports. An operation compares the count before and after its work, so
 * reports only ever raise it. Tests can force a failure, which the framebuffer check here honours.
 */
#include "gpu/GfxFailures.h"

#include <GLES2/gl2.h>

#include <atomic>
#include <mutex>

namespace
{
std::atomic<uint64_t> failureCount{0};
std::mutex lastFailureLock;
juce::String lastFailure;

// 0 = none, else 1 + the forced failure.
std::atomic<int> forced{0};
} // namespace

void gfxReportFailure(const juce::String& message)
{
    {
        std::lock_guard<std::mutex> lock(lastFailureLock);
        lastFailure = message;
    }
    // Raised after the text is stored, so whoever sees the new count finds a message at least that
    // recent.
    ++failureCount;
    juce::Logger::writeToLog("GPU: " + message);
}

uint64_t gfxFailureCount()
{
    return failureCount.load();
}

juce::String gfxLastFailure()
{
    std::lock_guard<std::mutex> lock(lastFailureLock);
    return lastFailure;
}

juce::Result GfxFailureWatch::result(const juce::String& operation) const
{
    if (!anyFailed())
        return juce::Result::ok();
    return juce::Result::fail(operation + ": " + gfxLastFailure());
}

bool gfxCheckBoundFramebuffer(const juce::String& owner)
{
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE && !gfxFailureForced(GfxForcedFailure::framebuffer))
        return true;
    // A failure forced on a complete framebuffer is reported with the complete status, 0x8cd5.
    gfxReportFailure(owner + ": framebuffer incomplete (status 0x" + juce::String::toHexString(int(status)) + ")");
    return false;
}

void gfxClearErrors()
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) // bounded: a lost context repeats its error
    {
    }
}

bool gfxCheckNoError(const juce::String& owner, const char* what)
{
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return true;
    // glGetError may hand out several recorded errors one by one; the rest are dropped so that a
    // later check does not blame another call.
    gfxClearErrors();
    gfxReportFailure(owner + ": " + what + " failed (GL error 0x" + juce::String::toHexString(int(error)) + ")");
    return false;
}

GfxForcedFailureScope::GfxForcedFailureScope(GfxForcedFailure failure)
{
    forced = 1 + int(failure);
}

GfxForcedFailureScope::~GfxForcedFailureScope()
{
    // Clears whatever is forced, so an inner scope ending would also lift an outer one.
    forced = 0;
}

bool gfxFailureForced(GfxForcedFailure failure)
{
    return forced.load() == 1 + int(failure);
}
