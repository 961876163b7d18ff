/*
 * Builds one program from each row of a table of vertex and fragment shader texts, so that a text
 * that no longer fits its partner is reported under the row's name. A row also lists the
 * attributes to register before linking, and a failed link prints both shader logs and the program
 * log. Rows with the canvas attributes are then asked for the uniforms they must keep.
 */
#include "strokes/SpriteShaders.h"
#include "gpu/GLProgram.h"
#include "gpu/GfxShaderSources.h"
#include "tests/strokes/StrokesTestSupport.h"

#include <vector>

using SpriteShaders = GpuTest;

TEST_F(SpriteShaders, EveryTextCompilesAndLinksWithItsPartner)
{
    const std::vector<const char*> batch = {"a_position", "a_pivot", "a_translation", "a_orientation",
                                            "a_texcoord", "a_color", "a_opacity",     "a_options"};
    // The canvas texts take the batch attributes plus one more, 9 names against 8, and the loop
    // below recognises a canvas row by that size.
    std::vector<const char*> canvas = batch;
    canvas.push_back("a_TextureStrength");
    const std::vector<const char*> perSprite = {"a_position", "a_tex_coords"};
    const std::vector<const char*> copy = {"position", "inputTextureCoordinate"};

    const struct
    {
        const char* name;
        const char* vertex;
        const char* fragment;
        // Refers to one of the vectors above, which therefore have to outlive the table.
        const std::vector<const char*>& attributes;
    } pairs[] = {
        {"batch", spriteBatchVertexShader, spriteBatchFragmentShader, batch},
        {"batch canvas", spriteBatchCanvasVertexShader, spriteBatchCanvasFragmentShader, canvas},
        {"charcoal", charcoalVertexShader, charcoalFragmentShader, canvas},
        {"colour brush", colorBrushVertexShader, colorBrushFragmentShader, batch},
        {"colour brush canvas", colorBrushCanvasVertexShader, colorBrushCanvasFragmentShader, canvas},
        {"depth", spriteBatchCanvasVertexShader, depthFragmentShader, canvas},
        {"spill", spriteBatchCanvasVertexShader, spillFragmentShader, canvas},
        {"sprite", spriteVertexShader, spriteFragmentShader, perSprite},
        {"sprite textured", spriteVertexShader, spriteTexturedFragmentShader, perSprite},
        {"sprite source copy", spriteVertexShader, spriteSourceCopyFragmentShader, perSprite},
        {"premultiply", gfxDefaultVertexShader, premultiplyFragmentShader, copy},
        {"unpremultiply", gfxDefaultVertexShader, unpremultiplyFragmentShader, copy},
        {"copy", gfxDefaultVertexShader, copyFragmentShader, copy},
        {"contrast", gfxDefaultVertexShader, contrastFragmentShader, copy},
        {"five-point blur", fivePointBlurVertexShader, fivePointBlurFragmentShader, copy},
    };
    for (const auto& p : pairs)
    {
        SCOPED_TRACE(p.name);
        GLProgram program(p.vertex, p.fragment);
        // Registered before link(), because in OpenGL a bound attribute location takes effect only
        // at the next link.
        for (const char* attribute : p.attributes)
            program.addAttribute(attribute);
        EXPECT_TRUE(program.link()) << program.vertexShaderLog() << program.fragmentShaderLog() << program.programLog();
        // The canvas texts must expose the uniforms the renderers set.
        if (p.fragment == charcoalFragmentShader)
        {
            // The paper and photo come as one field texture per pass.
            EXPECT_NE(program.getUniformLocation("u_canvasField"), -1);
            // OpenGL gives -1 for a uniform the linked program does not use, so declaring the name
            // in the text is not enough to pass.
            EXPECT_NE(program.getUniformLocation("u_spill"), -1);
        }
        else if (p.attributes.size() == canvas.size())
        {
            EXPECT_NE(program.getUniformLocation("u_canvasTexture"), -1);
            EXPECT_NE(program.getUniformLocation("u_tileOrigin"), -1);
        }
    }
}
