/*
 * Keeps an output texture and the list of nodes that read it. Adding a target hands it the texture
 * at once; removing one first blanks its input, then frees and deletes it. targets and
 * targetTextureIndices are parallel: the same position in both describes one connection, so they
 * must grow, shrink and be cleared together.
 */
#include "gpu/GfxOutput.h"

#include "gpu/GfxOpenGLESContext.h"

#include <algorithm>

GLuint gfxCreateLinearClampedTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter needs mipmaps, and without them the texture would be
    // incomplete. ES 2.0 also requires clamping for sizes that are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

bool GfxOutput::initialise()
{
    if (outputTexture == 0)
        createOutputTexture();
    return true;
}

void GfxOutput::releaseResources()
{
    removeAllTargets();
    deleteOutputTexture();
}

void GfxOutput::createOutputTexture()
{
    const GfxContextScope contextScope;
    // The helper binds on the active unit and leaves 0 bound there, so unit 0 is chosen to leave
    // the other units' bindings alone.
    glActiveTexture(GL_TEXTURE0);
    outputTexture = gfxCreateLinearClampedTexture();
}

void GfxOutput::passOutputTextureToTarget(GfxInput* target, int index)
{
    target->setInputTexture(outputTexture, index);
}

int GfxOutput::indexOfTarget(const GfxInput* target) const
{
    auto it = std::find(targets.begin(), targets.end(), target);
    return it == targets.end() ? -1 : int(it - targets.begin());
}

void GfxOutput::addTargetAtIndex(GfxInput* target, int index)
{
    if (target == nullptr || indexOfTarget(target) >= 0)
        return;
    passOutputTextureToTarget(target, index);
    targets.push_back(target);
    targetTextureIndices.push_back(index);
}

void GfxOutput::addTarget(GfxInput* target)
{
    if (target == nullptr)
        return;
    const int index = target->getNextTextureIndex();
    addTargetAtIndex(target, index);
    if (target->ignoresUpdates())
        targetToIgnoreForUpdates = target;
}

void GfxOutput::removeTarget(GfxInput* target)
{
    const int position = indexOfTarget(target);
    if (position < 0)
        return;
    if (targetToIgnoreForUpdates == target)
        targetToIgnoreForUpdates = nullptr;

    // Read before the erase below, which shifts the later entries down.
    const int index = targetTextureIndices[size_t(position)];
    target->setInputSize({0.0f, 0.0f}, index);
    target->setInputTexture(0, index);
    targets.erase(targets.begin() + position);
    targetTextureIndices.erase(targetTextureIndices.begin() + position);

    // GL objects are released before the delete because the destructor frees only memory. The node
    // is already off both lists by then.
    if (auto* output = dynamic_cast<GfxOutput*>(target))
        output->releaseResources();
    delete target;
}

void GfxOutput::removeAllTargets()
{
    targets.clear();
    targetTextureIndices.clear();
}

void GfxOutput::deleteOutputTexture()
{
    const GfxContextScope contextScope;
    if (outputTexture != 0)
    {
        glDeleteTextures(1, &outputTexture);
        outputTexture = 0;
    }
}

uint8_t* GfxOutput::readPixels(unsigned int& rowBytes)
{
    rowBytes = 0;
    return nullptr;
}
