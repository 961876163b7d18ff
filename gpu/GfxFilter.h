#pragma once
// A one-pass shader filter: draws its input texture through its program into a framebuffer of its
// own and hands the result on to its targets.
#include "gpu/GLProgram.h"
#include "gpu/GfxOutput.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** The base of every shader filter.

    Life of a filter: construct; initialise (output texture, program, attribute and uniform
    locations); attach to a source (it receives the source's output texture); receive an input
    size (its framebuffer and output storage are made at that size at once); render any number of
    times; read back; releaseResources; delete.

    Texture units: the input is on unit 2 ("inputImageTexture" = 2), a second input on unit 3,
    further images on units 4 and 5; createOutputTexture works on unit 0 and createFramebuffer on
    unit 1.

    Programs come from ProgramCache::obtainProgram under cacheKey (the bare class name unless set)
    and are shared with the cache (std::shared_ptr). Failures are values: initialisation returns
    false when the program does not link, a framebuffer that cannot be made is reported and leaves
    the filter without one (it then neither draws nor reads back: readPixels returns null), and
    both are reported through gfxReportFailure so an operation's GfxFailureWatch sees them. Every GL
    operation holds a GfxContextScope. */
class GfxFilter : public GfxOutput
{
public:
    GfxFilter() = default;
    const char* getClassName() const override { return "GfxFilter"; }

    // Overrides of the graph bases.
    void renderFrame() override;
    void setInputTexture(GLuint texture, int index) override;
    int getNextTextureIndex() override { return 0; }
    void setInputSize(GfxSize size, int index) override;
    void setInputRotation(int newRotation, int index) override;
    GfxSize getMaximumOutputSize() override { return {}; }
    void endProcessing() override;
    void releaseResources() override;
    void forceProcessingAtSize(GfxSize size) override;
    void forceMaximumSize(GfxSize size) override;

    /** Binds the output framebuffer and reads it into the process-wide read-back buffer (a buffer
        left from an earlier read is freed first); null when the filter has no program (it never
        drew) or no framebuffer. Until freeReadPixels this filter neither renders nor accepts a new
        size. */
    uint8_t* readPixels(unsigned int& rowBytes) override;

    /** Hands the read-back buffer back (its memory is kept for the next read when it is no larger
        than one tile of the tiled runner) and lets the filter render again. */
    void freeReadPixels() override;

    /** Reads the output framebuffer straight into an image of the framebuffer's size; false (the
        image unchanged) for an image of another size or when there is no framebuffer. */
    bool readPixelsIntoImage(SxImageRgbaBytes& image) override;

    /** initWithShaders(gfxDefaultVertexShader, fragment). */
    virtual bool initWithFragmentShader(const juce::String& fragment);

    /** Output texture, program (linked, with "position" at 0 and "inputTextureCoordinate" at 1),
        attribute and uniform locations; background (0, 0, 0, 0), rotation 0. False, with no
        program kept, when the program does not link. */
    virtual bool initWithShaders(const juce::String& vertex, const juce::String& fragment);

    virtual std::shared_ptr<GLProgram> getProgramForShaders(const juce::String& vertex, const juce::String& fragment);
    virtual bool ensureProgramLinked();

    /** Lets go of the program (deleted when no cache entry or other filter holds it). */
    virtual void releaseProgram();
    virtual void bindAttributes();

    /** Called when the framebuffer is made at a new size; texel-size uniforms are set here. */
    virtual void setupForSize(GfxSize size) {}

    /** The size with width and height exchanged for the rotations 1, 2 and 5. */
    virtual GfxSize getRotatedSize(GfxSize size, int index);

    /** Where a texture coordinate of the input lands under a rotation (0 to 5). */
    virtual GfxPoint rotateTextureCoordinate(GfxPoint point, int rotation);

    /** Re-makes the framebuffer and the output storage at the new input size at once. */
    virtual void inputSizeChanged();

    virtual GfxSize getFramebufferSize() { return inputSize; }
    /** False (reported, nothing left bound) when the framebuffer cannot be made. */
    virtual bool createFramebuffer(GfxSize size);
    virtual void deleteFramebuffer();

    /** Makes the framebuffer on first use (at the input size) and binds it with a matching
        viewport; false while the input size is 0 in either direction or when the framebuffer
        cannot be made (tried again only at a new size). */
    virtual bool bindFramebuffer();

    /** Binds the framebuffer that holds this filter's final result; false when there is none. */
    virtual bool bindOutputFramebuffer() { return bindFramebuffer(); }
    virtual void setExternalFramebuffer(GLuint externalFramebuffer, GLuint texture, GfxSize size);

    /** Draws the input texture through the program into the framebuffer: a triangle strip of the
        given 4 positions and 4 texture coordinates (8 floats each). Does nothing while a read-back
        is outstanding, when the filter has no program, or before it has an input size. */
    virtual void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture);

    /** For each target except targetToIgnoreForUpdates: its input size, then its render. */
    virtual void notifyTargets();
    virtual GfxSize getOutputFrameSize() { return inputSize; }
    virtual void setBackgroundColour(float red, float green, float blue, float alpha);

    /** Stage a uniform under a name (the latest value wins); staged values are applied before
        every draw. */
    virtual void setIntegerUniform(int value, const juce::String& name);
    virtual void setFloatUniform(float value, const juce::String& name);
    virtual void setPointUniform(GfxPoint value, const juce::String& name);
    virtual void applyUniforms();

    /** The strip's four corner positions: (-1, -1), (1, -1), (-1, 1), (1, 1). */
    static const float* stripPositions();

    /** The strip's texture coordinates for a rotation: 0 unchanged, 1 and 2 quarter turns, 3
        flipped vertically, 4 flipped horizontally, 5 transposed. Null outside 0 to 5. */
    static const float* textureCoordinatesForRotation(int rotation);

    // Flags and state read by subclasses, operations and tests.
    bool useProgramCache = false;
    bool replaceCachedProgram = false;
    juce::String cacheKey;

    GLProgram* getProgram() const noexcept { return program.get(); }
    GLuint getFramebuffer() const noexcept { return framebuffer; }
    GLuint getInputTexture() const noexcept { return inputTexture; }
    GfxSize getInputSize() const noexcept { return inputSize; }
    int getRotation() const noexcept { return rotation; }
    bool isRenderingBlocked() const noexcept { return renderingBlocked; }

protected:
    /** Makes cacheKey from the class name when it is empty. */
    void ensureCacheKey();

    /** Allocates (or re-allocates) the process-wide read-back buffer for a size; the earlier one
        is freed first. */
    static uint8_t* allocateReadBackBuffer(GfxSize size, unsigned int& rowBytes);

    /** Makes a framebuffer whose colour attachment is the texture, with RGBA storage of the size,
        and leaves it bound; 0 (reported under the owner's name) when it is incomplete. */
    static GLuint makeFramebufferFor(GLuint texture, GfxSize size, const char* owner);

    /** Uses the program, for setting uniforms at once (the caller holds a GfxContextScope); false
        when there is no program. */
    bool useProgramNow();

    /** Deletes the framebuffer and a second one of a subclass (nothing when both are 0), with
        framebuffer 0 bound first; both ids become 0. */
    void deleteFramebufferPair(GLuint& secondFramebuffer);

    /** The start every draw shares (under the caller's GfxContextScope): binds the framebuffer,
        uses the program and applies the staged uniforms. False (nothing done after the checks) while a
        read-back is outstanding, without a program, or before there is a framebuffer. */
    bool beginRender();

    /** Clears the bound framebuffer to the background colour. */
    void clearToBackground();

    /** Binds the texture on texture unit `unit` and points "inputImageTexture" at that unit. */
    void bindInputTexture(int unit, GLuint texture);

    /** Client-side arrays for the strip's positions and texture coordinates (any bound array
        buffer is unbound first). */
    void setStripAttributes(const float* vertices, const float* textureCoordinates);

    struct StagedUniforms
    {
        std::vector<int> integers;
        juce::StringArray integerNames;
        std::vector<float> floats;
        juce::StringArray floatNames;
        std::vector<GfxPoint> points;
        juce::StringArray pointNames;

        void stageInteger(int value, const juce::String& name);
        void stageFloat(float value, const juce::String& name);
        void stagePoint(GfxPoint value, const juce::String& name);
        void applyTo(GLProgram& target) const;
    };

    GLuint inputTexture = 0;
    GLuint framebuffer = 0;
    std::shared_ptr<GLProgram> program;
    int positionAttribute = 0;
    int textureCoordinateAttribute = 1;
    int inputImageTextureUniform = -1;
    float backgroundColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int rotation = 0;
    bool renderingBlocked = false;
    bool framebufferFailed = false;
    StagedUniforms staged;
};
