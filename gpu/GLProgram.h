#pragma once
// One OpenGL ES 2 shader program built from a vertex and a fragment shader text.
#include <GLES2/gl2.h>
#include <juce_core/juce_core.h>

#include <vector>

/** Compiles a vertex and a fragment shader, binds attribute locations by name, links, looks up
    uniforms and makes the program current.

    Attributes get the location equal to their position in the order they were added, so they must
    be added before link. A compile error is not reported by the constructor; it shows as a false
    link, after which the three logs can be read and the failure has been reported. All calls issue GL calls: call them
   on the thread on which GfxOpenGLESContext is current. */
class GLProgram
{
public:
    /** Creates the program and compiles and attaches both shaders. */
    GLProgram(const juce::String& vertexShaderText, const juce::String& fragmentShaderText);

    /** Deletes the shaders still held, unbinds the current program and deletes this one. */
    virtual ~GLProgram();

    GLProgram(const GLProgram&) = delete;
    GLProgram& operator=(const GLProgram&) = delete;

    /** Appends the name and binds it to its index, unless it is already listed (then nothing). */
    void addAttribute(const juce::String& name);

    /** The bound location of a listed attribute; -1 when it was never added. No GL call. */
    int getAttributeIndex(const juce::String& name) const;

    /** glGetUniformLocation, asked again on every call; -1 when the program has no such uniform. */
    int getUniformLocation(const juce::String& name) const;

    /** Links. On success the shaders are deleted (their ids become 0) and the program is marked
        linked; on failure they stay attached so the logs can still be read, and the failure with
        the logs is reported (gfxReportFailure, logged in every build). */
    bool link();

    /** glUseProgram. */
    void use();

    /** True after a successful link (false while a test forces link failures). */
    bool isLinked() const noexcept;
    GLuint getProgramId() const noexcept { return program; }
    GLuint getVertexShaderId() const noexcept { return vertexShader; }
    GLuint getFragmentShaderId() const noexcept { return fragmentShader; }

    /** The info logs; empty when there is none (the shader logs are empty after a successful link,
        since the shaders are gone then). */
    juce::String programLog() const;
    juce::String vertexShaderLog() const;
    juce::String fragmentShaderLog() const;

private:
    bool compileShader(GLuint& shader, GLenum type, const juce::String& text);

    std::vector<juce::String> attributes; // cached programs live to the end of the process
    GLuint program = 0;
    GLuint vertexShader = 0;
    GLuint fragmentShader = 0;
    bool linked = false;
};
