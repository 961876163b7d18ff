#pragma once
// The GLSL ES 1.00 texts shared by the filter graph. Filters take them by reference when they
// build their programs; none is read from a file.
//
// Colour order: pixels travel to and from the GPU as the A,R,G,B bytes of SxImageRgbaBytes, so a
// sampled texel holds A in .r, R in .g, G in .b and B in .a. Every fragment shader whose result
// depends on the colour order begins with gfxSwizzlePrefix and samples through swizzleIn (texel to
// true r,g,b,a) and writes gl_FragColor through swizzleOut (true colour back to A,R,G,B order).

/** Default float precision, then swizzleIn(c) = c.gbar and swizzleOut(c) = c.argb. */
extern const char* const gfxSwizzlePrefix;

/** Attributes "position" (vec4) and "inputTextureCoordinate" (vec4); passes the position through
    and the coordinate's x, y on as "textureCoordinate". */
extern const char* const gfxDefaultVertexShader;

/** The default shader plus "inputTextureCoordinate2" passed on as "textureCoordinate2". */
extern const char* const gfxTwoInputVertexShader;

/** The centre and its eight neighbours one texel away ("texelWidth", "texelHeight"), as the
    varyings "textureCoordinate", "leftTextureCoordinate", "rightTextureCoordinate",
    "topTextureCoordinate" (0, -texelHeight), "topLeftTextureCoordinate",
    "topRightTextureCoordinate", "bottomTextureCoordinate", "bottomLeftTextureCoordinate" and
    "bottomRightTextureCoordinate". */
extern const char* const gfx3x3VertexShader;

/** The input texel through swizzleIn and swizzleOut: the image unchanged. */
extern const char* const gfxPassThroughFragmentShader;

/** Sum of the nine taps of gfx3x3VertexShader weighted by the uniform mat3 "convolutionMatrix",
    every channel alike (so no swizzle prefix). Column 0 of the matrix weights top-left, top and
    top-right; column 1 left, centre and right; column 2 the bottom row. */
extern const char* const gfx3x3ConvolutionFragmentShader;
