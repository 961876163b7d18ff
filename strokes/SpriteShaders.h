#pragma once
// GLSL ES 1.00 texts of the sprite renderers and the image copy functions. Each fragment text is
// put together at compile time from the shared pieces (swizzle prefix first, then the function
// pieces, then the body).
//
// Colour conventions:
// - Images in memory are A, R, G, B bytes. Uploaded as GL_RGBA, a texel's r, g, b, a hold A, R, G,
//   B: swizzleIn turns such a texel into true (r, g, b, a), swizzleOut turns true colour back.
// - Brush atlases and paper textures are converted to R, G, B, A bytes before upload, so the sprite
//   texts read them unswizzled; the source photo and the images of the copy functions are
//   uploaded as they are and swizzled here.
// - The framebuffer of a sprite pass holds true R, G, B, A with premultiplied colour. Sprite texts
//   output straight colour; the blend (source alpha, one minus source alpha for colour; one minus
//   destination alpha, one for alpha) premultiplies it on the way in.
// - "u_do_use_grey_scale" set (the colour mode every effect uses): the stamp takes the sprite's
//   colour and the brush alpha is its coverage. Clear (grey mode): the brush's red channel is the
//   grey level, premultiplied by the brush alpha, with alpha = brush alpha x opacity.
//
// Paper and photo positions are canvas positions: gl_FragCoord plus "u_tileOrigin", the canvas
// position of the tile being drawn (0, 0 outside tiled renders), so that a tiled render samples
// paper and photo exactly where a one-piece render does and no seam shows at tile edges.

/** Precision (highp where the fragment stage has it), swizzleIn(c) = (c.g, c.b, c.a, c.r) and
    swizzleOut(c) = (c.a, c.r, c.g, c.b). */
extern const char* const swizzlePrefix;

/** contrastPixel, brightnessPixel (vec4, scaled by alpha afterwards), contrast(v, c) =
    (v - 0.5) max(c + 1, 0) + 0.5 and brightness(v, b) = v + b on floats. */
extern const char* const contrastFunctions;

/** blendPixel, sepiaPixel, sepiaPixelSmooth and sepiaBlendPixel. */
extern const char* const sepiaFunctions;

// Vertex texts of the batch renderers: per-vertex "a_position", "a_pivot", "a_translation",
// "a_orientation", "a_options", "a_texcoord", "a_color", "a_opacity" (and "a_TextureStrength" in
// the canvas texts); gl_Position = u_projection_mat T(translation) T(pivot) R(orientation)
// T(-pivot) a_position.
extern const char* const spriteBatchVertexShader;
/** Adds "a_TextureStrength" and the varying "u_pos" = canvas position of the sprite's translation. */
extern const char* const spriteBatchCanvasVertexShader;
/** spriteBatchCanvasVertexShader without "u_pos". */
extern const char* const charcoalVertexShader;
extern const char* const colorBrushVertexShader;
extern const char* const colorBrushCanvasVertexShader;

extern const char* const spriteBatchFragmentShader;
/** The paper, looked up at the fragment's canvas position plus the sprite's, modulates alpha in
    proportion to the texture strength (full effect from 0.35). */
extern const char* const spriteBatchCanvasFragmentShader;
/** Paper at the canvas position plus "canvasOffset"; alpha x min(paper (0.1 + 0.9 strength) / 0.35,
    1) x (1 - min(|k2 - k1| 1.65 u_spill, 1)), k1 the photo's brightness
    sqrt(0.241 r^2 + 0.691 g^2 + 0.068 b^2) under the fragment and k2 the sprite's first option.
    The photo covers the canvas: it is sampled at (canvas position x "u_photoScale" -
    "u_photoOrigin") / "u_origImageTextureResolution", so a crop of the photo can stand in for it. */
extern const char* const charcoalFragmentShader;
extern const char* const colorBrushFragmentShader;
extern const char* const colorBrushCanvasFragmentShader;
/** The batch canvas stamp lit as a relief: the brush alpha is a height field whose normal (z =
    "normalizedHeight") is compared with "lightNormal"; the side facing the light gains "lightColor"
    x "lightAdjuster", the other loses it x "shadowAdjuster". Alpha is not changed. */
extern const char* const depthFragmentShader;
/** depthFragmentShader's relief, then the charcoal text's spill fade against the photo at the
    fragment's canvas position ("u_origImage", "u_photoScale", "u_photoOrigin", "u_spill"). */
extern const char* const spillFragmentShader;

// Texts of the per-sprite paths: "a_position", "a_tex_coords"; "u_projection_mat", "u_model_mat".
extern const char* const spriteVertexShader;
extern const char* const spriteFragmentShader;
extern const char* const spriteTexturedFragmentShader;
extern const char* const spriteSourceCopyFragmentShader;

// Copy texts; they run with the filter engine's pass-through vertex text (gfxDefaultVertexShader)
// and sample "inputImageTexture".
/** Texel to true colour, premultiplied. */
extern const char* const premultiplyFragmentShader;
/** Premultiplied true colour back to straight A, R, G, B bytes; alpha 0 gives 0 in every byte. */
extern const char* const unpremultiplyFragmentShader;
/** True colour to A, R, G, B bytes as it is. */
extern const char* const copyFragmentShader;

// Filter texts.
/** Five taps along ("texelWidthOffset", "texelHeightOffset") at 0, +-1.5 and +-3.5 steps of "blurSize". */
extern const char* const fivePointBlurVertexShader;
/** Mean of the five taps. */
extern const char* const fivePointBlurFragmentShader;
/** ((rgb - 0.5) "contrast" + 0.5, a). */
extern const char* const contrastFragmentShader;
