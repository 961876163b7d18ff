#include "foundation/SxEllipse.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxSystemRandom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t opaqueWhite = 0xffffffffu;
constexpr uint32_t opaqueBlack = 0x000000ffu;
}  // namespace

SxEllipse::SxEllipse(float cx, float cy, float rx, float ry, double rotationRadians, double featherFraction) noexcept
    : centreX(cx), centreY(cy), radiusX(rx), radiusY(ry), rotation(rotationRadians), feather(featherFraction)
{
    updateTrigCache();
}

void SxEllipse::updateTrigCache() noexcept
{
    cosRotation = std::cos(rotation);
    sinRotation = std::sin(rotation);
    cosNegRotation = std::cos(-rotation);
    sinNegRotation = std::sin(-rotation);
    invRadiusX = 1.0 / double(radiusX);
    invRadiusY = 1.0 / double(radiusY);
}

void SxEllipse::unitToCanvas(SxPoint& point) const noexcept
{
    double x = double(point.x) * radiusX;
    double y = double(point.y) * radiusY;
    if (rotation != 0.0)
    {
        const double rx = x * cosNegRotation + y * sinNegRotation;
        const double ry = y * cosNegRotation - x * sinNegRotation;
        x = rx;
        y = ry;
    }
    point.x = float(x + centreX);
    point.y = float(y + centreY);
}

void SxEllipse::canvasToUnit(SxPoint& point) const noexcept
{
    double x = double(point.x - centreX);
    double y = double(point.y - centreY);
    if (rotation != 0.0)
    {
        const double rx = x * cosRotation + y * sinRotation;
        const double ry = y * cosRotation - x * sinRotation;
        x = rx;
        y = ry;
    }
    point.x = float(x * invRadiusX);
    point.y = float(y * invRadiusY);
}

double SxEllipse::normalisedDistance(const SxPoint& point) const noexcept
{
    SxPoint p = point;
    canvasToUnit(p);
    return std::sqrt(double(p.x) * p.x + double(p.y) * p.y);
}

float SxEllipse::radiusAtAngle(double t) const noexcept
{
    const double a = std::cos(t) * radiusX;
    const double b = std::sin(t) * radiusY;
    return float(std::sqrt(a * a + b * b));
}

SxPoint SxEllipse::pointAtAngle(double t) const noexcept
{
    SxPoint p(float(std::cos(t)), float(std::sin(t)));
    unitToCanvas(p);
    return p;
}

SxPoint SxEllipse::getCorner(int i) const noexcept
{
    SxPoint p((i % 2 == 1) ? 1.0f : -1.0f, i < 2 ? -1.0f : 1.0f);
    unitToCanvas(p);
    return p;
}

SxPoint SxEllipse::getHandlePosition(int i) const noexcept
{
    switch (i)
    {
        case 0: return getCorner(0).midpointWith(getCorner(1));
        case 1: return getCorner(1).midpointWith(getCorner(3));
        case 2: return getCorner(2).midpointWith(getCorner(3));
        case 3: return getCorner(0).midpointWith(getCorner(2));
        default: return {};
    }
}

SxRect SxEllipse::getBoundingBox() const noexcept
{
    int minX = 50000, minY = 50000, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i)
    {
        const SxPoint p = getCorner(i);
        if (p.x < float(minX))
            minX = int(p.x);
        if (p.x > float(maxX))
            maxX = int(p.x);
        if (p.y < float(minY))
            minY = int(p.y);
        if (p.y > float(maxY))
            maxY = int(p.y);
    }
    return {float(minX), float(minY), float(maxX - 1), float(maxY - 1)};
}

bool SxEllipse::containsPoint(float x, float y) const noexcept
{
    const double d = normalisedDistance({x, y});
    return 1.0 - std::min(1.0, std::max((d - feather) / (1.0 - feather), 0.0)) > 0.0;
}

float SxEllipse::featherRamp(float x, float y) const noexcept
{
    const double d = normalisedDistance({x, y});
    const float f = float(feather);
    const double v = std::min(1.0, std::max((d - f) / (1.0 - double(f)), 0.0));
    return float(v * v * (3.0 - 2.0 * v));
}

void SxEllipse::renderMask(SxImageAlphaByte& mask, bool insideOpaque, bool boxOnly)
{
    updateTrigCache();
    if (mask.data == nullptr)
        return;

    int x0 = 0, y0 = 0, x1 = mask.width - 1, y1 = mask.height - 1;
    if (boxOnly)
    {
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
            const uint32_t scaled = uint32_t(int(float(alpha) * strength));
            row[x].blendOver((colour & 0xffffff00u) | scaled);
        }
    }
}

void SxEllipse::drawOutlineMask(SxImageAlphaByte& mask, bool erase)
{
    updateTrigCache();
    const double step = std::min(30.0 / std::sqrt(double(radiusX) * radiusX + double(radiusY) * radiusY), 0.5);
    const uint8_t value = erase ? 0 : 255;
    const double fullTurn = 2.0 * M_PI;
    SxPoint previous = pointAtAngle(fullTurn - step);
    for (double t = 0.0; t < fullTurn; t += step)
    {
        const SxPoint p = pointAtAngle(t);
        mask.drawLine(previous.x, previous.y, p.x, p.y, value);
        previous = p;
    }
}

void SxEllipse::drawOutline(SxImageRgbaBytes& image, bool erase)
{
    updateTrigCache();
    const double step = 5.0 / std::sqrt(double(radiusX) * radiusX + double(radiusY) * radiusY);
    if (!std::isfinite(step))
        return;  // no radius to walk around
    const uint32_t colour = erase ? 0u : opaqueWhite;
    const double fullTurn = 2.0 * M_PI;
    SxPoint previous = pointAtAngle(fullTurn - step);
    for (double t = 0.0; t < fullTurn; t += step)
    {
        const SxPoint p = pointAtAngle(t);
        image.drawLine(previous.x, previous.y, p.x, p.y, colour);
        previous = p;
    }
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
        image.fillCircle(centreX, centreY, radius + 1.0f, erase ? 0u : opaqueBlack);
        image.fillCircle(centreX, centreY, radius, colour);
    }
    for (int i = 0; i < 4; ++i)
    {
        const SxPoint h = getHandlePosition(i);
        image.fillCircle(h.x, h.y, radius, colour);
    }
}
