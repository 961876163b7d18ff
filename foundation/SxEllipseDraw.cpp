// Rendering the feathered ellipse into masks and colour images, and its outline and handles.
#include "foundation/SxEllipse.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxSystemRandom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t opaqueWhite = 0xffffffffu;
// The alpha sits in the low byte, so this is black at full alpha.
constexpr uint32_t opaqueBlack = 0x000000ffu;

// Calls line(from, to) between the outline's points at angles 0, step, 2 step, ... below a full
// turn, starting from the point one step before 0 so the outline closes.
template <typename Line> void walkOutline(const SxEllipse& ellipse, double step, Line&& line)
{
    const double fullTurn = 2.0 * M_PI;
    // The loop's last angle is at most one step short of a full turn, so this first line reaches
    // back at least that far and leaves no gap. With step 0.5 the loop ends at 6.0 and the first
    // line starts at about 5.78. The step must be positive or the loop never ends.
    SxPoint previous = ellipse.pointAtAngle(fullTurn - step);
    for (double t = 0.0; t < fullTurn; t += step)
    {
        const SxPoint p = ellipse.pointAtAngle(t);
        line(previous, p);
        previous = p;
    }
}
} // namespace

void SxEllipse::renderMask(SxImageAlphaByte& mask, bool insideOpaque, bool boxOnly)
{
    updateTrigCache();
    if (mask.data == nullptr)
        return;

    int x0 = 0, y0 = 0, x1 = mask.width - 1, y1 = mask.height - 1;
    if (boxOnly)
    {
        // The corners are mapped with the cached trigonometry, so the refresh above has to come
        // first.
        SxRect box = getBoundingBox();
        box.clipTo(0.0f, 0.0f, float(mask.width - 1), float(mask.height - 1));
        x0 = int(box.left);
        y0 = int(box.top);
        x1 = std::min(int(std::floor(box.right)), mask.width - 1);
        y1 = std::min(int(std::floor(box.bottom)), mask.height - 1);
    }

    // One random value per pixel, in row order: the dither is one sequence of the shared generator.
    for (int y = y0; y <= y1; ++y)
    {
        uint8_t* row = mask.data + size_t(y) * size_t(mask.width);
        for (int x = x0; x <= x1; ++x)
        {
            const float s = featherRamp(float(x), float(y));
            const float strength = insideOpaque ? 1.0f - s : s;
            const float r = nextSystemRandomFloat();
            // The dither can leave the byte range: strength 1 with r 0.9 gives 256, which would
            // wrap to 0 without the clamp below.
            const int v = int(255.0f * strength + (r - 0.5f) * 3.0f);
            row[x] = uint8_t(std::clamp(v, 0, 255));
        }
    }
}

void SxEllipse::paintOver(SxImageRgbaBytes& image, uint32_t colour, bool insideOpaque)
{
    updateTrigCache();
    if (image.data == nullptr)
        return;

    const uint32_t alpha = colour & 0xffu;
    for (int y = 0; y < image.height; ++y)
    {
        auto* row = reinterpret_cast<SxPixel*>(image.getLinePointer(y));
        for (int x = 0; x < image.width; ++x)
        {
            const float s = featherRamp(float(x), float(y));
            const float strength = insideOpaque ? 1.0f - s : s;
            // Only the alpha is scaled, and truncated: alpha 200 at strength 0.5 blends with 100.
            const uint32_t scaled = uint32_t(int(float(alpha) * strength));
            row[x].blendOver((colour & 0xffffff00u) | scaled);
        }
    }
}

void SxEllipse::drawOutlineMask(SxImageAlphaByte& mask, bool erase)
{
    updateTrigCache();
    // The root is at least the longer radius, so no segment passes 30 pixels: radii 300 and 400
    // give step 0.06. The cap keeps tiny ellipses at 13 segments and replaces the infinite step of
    // zero radii.
    const double step = std::min(30.0 / std::sqrt(double(radiusX) * radiusX + double(radiusY) * radiusY), 0.5);
    const uint8_t value = erase ? 0 : 255;
    walkOutline(*this, step, [&](SxPoint a, SxPoint b) { mask.drawLine(a.x, a.y, b.x, b.y, value); });
}

void SxEllipse::drawOutline(SxImageRgbaBytes& image, bool erase)
{
    updateTrigCache();
    // Finer than in drawOutlineMask, with segments of at most 5 pixels. Zero radii make the step
    // infinite, and with no cap here the test below has to catch it.
    const double step = 5.0 / std::sqrt(double(radiusX) * radiusX + double(radiusY) * radiusY);
    if (!std::isfinite(step))
        return; // no radius to walk around
    const uint32_t colour = erase ? 0u : opaqueWhite;
    walkOutline(*this, step, [&](SxPoint a, SxPoint b) { image.drawLine(a.x, a.y, b.x, b.y, colour); });
}

void SxEllipse::drawHandles(SxImageRgbaBytes& image, bool erase, float radius, float crossSize, bool drawCentre)
{
    const uint32_t colour = erase ? 0u : opaqueWhite;
    if (crossSize > 0.0f)
    {
        image.drawLine(centreX, centreY - crossSize, centreX, centreY + crossSize, colour);
        image.drawLine(centreX - crossSize, centreY, centreX + crossSize, centreY, colour);
    }
    if (drawCentre)
    {
        // Drawn first and one pixel wider, so a dark rim remains around the white disc.
        image.fillCircle(centreX, centreY, radius + 1.0f, erase ? 0u : opaqueBlack);
        image.fillCircle(centreX, centreY, radius, colour);
    }
    for (int i = 0; i < 4; ++i)
    {
        // Handle positions use the cached rotation, which this method does not refresh, so it must
        // be current before the call.
        const SxPoint h = getHandlePosition(i);
        image.fillCircle(h.x, h.y, radius, colour);
    }
}
