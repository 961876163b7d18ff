#pragma once
// Colour-space conversions of single colours, and whole images to and from L*a*b*.
//
// A colour is three floats; every conversion writes its three outputs through the first three
// references and reads its three inputs after them, in the order of its name (rgbToYuv takes R,
// G, B and writes Y, U, V). R, G and B are 0..1, sRGB-encoded unless stated; hues are in degrees;
// XYZ is relative to Y = 1 for white, D65 (0.950456, 1, 1.088754). Matrix products are computed
// in double from the float inputs; the cylindrical spaces compute in float. sRGB to XYZ and XYZ to
// L*a*b* are srgbToXyz and xyzToLab of the sprite sheets (strokes/SpriteSheet.h).
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxImageRgbaFloat.h"

// Video spaces.
void rgbToYuv(float& y, float& u, float& v, float r, float g, float b);
void yuvToRgb(float& r, float& g, float& b, float y, float u, float v);
/** ITU-R BT.601 studio range: white is Y 235, Cb = Cr = 128; black Y 16. */
void rgbToYcbcr(float& y, float& cb, float& cr, float r, float g, float b);
void ycbcrToRgb(float& r, float& g, float& b, float y, float cb, float cr);
/** JFIF full range, every component 0..1 with Cb and Cr centred on 0.5. */
void rgbToYcbcrFull(float& y, float& cb, float& cr, float r, float g, float b);
void ycbcrFullToRgb(float& r, float& g, float& b, float y, float cb, float cr);
void rgbToYpbpr(float& y, float& pb, float& pr, float r, float g, float b);
void ypbprToRgb(float& r, float& g, float& b, float y, float pb, float pr);
void rgbToYdbdr(float& y, float& db, float& dr, float r, float g, float b);
void ydbdrToRgb(float& r, float& g, float& b, float y, float db, float dr);
void rgbToYiq(float& y, float& i, float& q, float r, float g, float b);
void yiqToRgb(float& r, float& g, float& b, float y, float i, float q);

// Cylindrical spaces: grey gives hue and saturation 0; hues of any value wrap into 0..360.
void rgbToHsv(float& h, float& s, float& v, float r, float g, float b);
void hsvToRgb(float& r, float& g, float& b, float h, float s, float v);
void rgbToHsl(float& h, float& s, float& l, float r, float g, float b);
void hslToRgb(float& r, float& g, float& b, float h, float s, float l);
void rgbToHsi(float& h, float& s, float& i, float r, float g, float b);
void hsiToRgb(float& r, float& g, float& b, float h, float s, float i);

// CIE spaces.
/** Linear XYZ to sRGB; a negative linear channel lifts all three by the same amount first. */
void xyzToSrgb(float& r, float& g, float& b, float x, float y, float z);
void labToXyz(float& x, float& y, float& z, float l, float a, float bStar);
void xyzToLuv(float& l, float& u, float& v, float x, float y, float z);
void luvToXyz(float& x, float& y, float& z, float l, float u, float v);
void xyzToLch(float& l, float& c, float& h, float x, float y, float z);
void lchToXyz(float& x, float& y, float& z, float l, float c, float h);
/** The CAT02 cone space of CIECAM02. */
void xyzToCat02Lms(float& l, float& m, float& s, float x, float y, float z);
void cat02LmsToXyz(float& x, float& y, float& z, float l, float m, float s);

// From and to sRGB through XYZ.
void rgbToLab(float& l, float& a, float& bStar, float r, float g, float b);
void labToRgb(float& r, float& g, float& b, float l, float a, float bStar);
void rgbToLuv(float& l, float& u, float& v, float r, float g, float b);
void luvToRgb(float& r, float& g, float& b, float l, float u, float v);
void rgbToLch(float& l, float& c, float& h, float r, float g, float b);
void lchToRgb(float& r, float& g, float& b, float l, float c, float h);
void rgbToCat02Lms(float& l, float& m, float& s, float r, float g, float b);
void cat02LmsToRgb(float& r, float& g, float& b, float l, float m, float s);

// Whole images, worked over the overlap of the two images on all cores. A Lab float image holds
// per pixel the alpha byte as a float (0..255), L, a and b; a Lab byte image holds alpha,
// L * 2.55, a + 128 and b + 128. Conversions to bytes truncate and clamp to 0..255.

/** R, G, B = byte / 255 to L*a*b*; the first float is the alpha byte. */
void rgbaImageToLabFloat(const SxImageRgbaBytes& source, SxImageRgbaFloat& destination);
/** To Lab bytes; alpha copied. */
void rgbaImageToLabBytes(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination);
/** Back to colour bytes int(v * 255); alpha = int(first float). Out-of-gamut colours clamp. */
void labFloatImageToRgba(SxImageRgbaBytes& destination, const SxImageRgbaFloat& source);
/** Lab bytes back to colour bytes; alpha copied. */
void labBytesImageToRgba(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source);
/** Mask value int(L / 100 * 255). */
void labLightnessToAlpha(const SxImageRgbaFloat& source, SxImageAlphaByte& destination);
/** L = value / 255 * 100; a, b and the first float are kept. */
void alphaToLabLightness(SxImageRgbaFloat& destination, const SxImageAlphaByte& source);
