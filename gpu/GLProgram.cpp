/*
 * Takes a GL program from shader texts to use. The constructor compiles and attaches, addAttribute
 * numbers the attributes, link puts that numbering into effect and lets the shaders go, and use
 * makes the program current. A shader id is nonzero only while the object still holds that shader,
 * which the destructor and the log methods rely on.
 */
#include "gpu/GLProgram.h"

#include "foundation/SxCheckedInput.h"
#include "gpu/GfxFailures.h"

#include <vector>

GLProgram::GLProgram(const juce::String& vertexShaderText, const juce::String& fragmentShaderText)
{
    program = glCreateProgram();
    compileShader(vertexShader, GL_VERTEX_SHADER, vertexShaderText);
    compileShader(fragmentShader, GL_FRAGMENT_SHADER, fragmentShaderText);
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
}

GLProgram::~GLProgram()
{
    if (vertexShader != 0)
        glDeleteShader(vertexShader);
    if (fragmentShader != 0)
        glDeleteShader(fragmentShader);
    // GL only marks a program for deletion while it is current, so it is unbound first. This
    // unbinds whichever program is current.
    glUseProgram(0);
    if (program != 0)
        glDeleteProgram(program);
}

bool GLProgram::compileShader(GLuint& shader, GLenum type, const juce::String& text)
{
    const std::string utf8 = text.toStdString();
    const GLchar* source = utf8.c_str();
    shader = glCreateShader(type);
    // A null length array makes GL read up to the terminating zero. GL copies the source, so the
    // local string may go afterwards.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);

    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // A failed compile shows at link; the log stays readable through the shader until then.
    return status == GL_TRUE;
}

void GLProgram::addAttribute(const juce::String& name)
{
    // A repeated name keeps its first location; a second entry would shift the locations of names
    // added later.
    if (getAttributeIndex(name) >= 0)
        return;
    attributes.push_back(name);
    glBindAttribLocation(program, GLuint(attributes.size() - 1), name.toRawUTF8());
}

int GLProgram::getAttributeIndex(const juce::String& name) const
{
    for (size_t i = 0; i < attributes.size(); ++i)
        if (attributes[i] == name)
            return int(i);
    return -1;
}

int GLProgram::getUniformLocation(const juce::String& name) const
{
    return glGetUniformLocation(program, name.toRawUTF8());
}

bool GLProgram::link()
{
    if (gfxFailureForced(GfxForcedFailure::shaderLink))
    {
        gfxReportFailure("shader link failed (forced)");
        return false;
    }
    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_FALSE)
    {
        // The shader logs can be read here because the ids are cleared only on success.
        gfxReportFailure("shader link failed: " + programLog() + fragmentShaderLog() + vertexShaderLog());
        return false;
    }

    if (vertexShader != 0)
        glDeleteShader(vertexShader);
    if (fragmentShader != 0)
        glDeleteShader(fragmentShader);
    // Zero ids keep the destructor from deleting the shaders a second time.
    vertexShader = 0;
    fragmentShader = 0;
    linked = true;
    return true;
}

bool GLProgram::isLinked() const noexcept
{
    return linked && !gfxFailureForced(GfxForcedFailure::shaderLink);
}

void GLProgram::use()
{
    glUseProgram(program);
}

namespace
{
// Serves programs and shaders alike; the two functions passed must match the kind of object.
template <typename GetLength, typename GetLog> juce::String readLog(GLuint object, GetLength getLength, GetLog getLog)
{
    if (object == 0)
        return {};
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return {};
    std::vector<GLchar> buffer(size_t(length) + 1, 0);
    GLsizei written = 0;
    getLog(object, length, &written, buffer.data());
    // The driver's text: shown whatever it holds.
    return stringFromUtf8Replacing(buffer.data(), (size_t)juce::jmax(0, int(written)));
}
} // namespace

juce::String GLProgram::programLog() const
{
    return readLog(program, glGetProgramiv, glGetProgramInfoLog);
}

juce::String GLProgram::vertexShaderLog() const
{
    return readLog(vertexShader, glGetShaderiv, glGetShaderInfoLog);
}

juce::String GLProgram::fragmentShaderLog() const
{
    return readLog(fragmentShader, glGetShaderiv, glGetShaderInfoLog);
}
