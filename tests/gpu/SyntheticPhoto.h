#pragma once
// A made-up photograph for the stroke-direction tests and benchmarks: a sky with soft clouds, a
// face-like head with eyes and mouth, shaded balls, a striped cloth, a wood-grain board, and sensor
// noise. Everything is drawn from formulas, so its contours are known exactly.
#include "foundation/SxImageRgbaBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace synthetic
{
/** The shapes in the picture, in pixels of a picture of the given size. */
struct Layout
{
    explicit Layout(int w, int h) : width(w), height(h)
    {
        const double s = std::min(w, h);
        headX = w * 0.34;
        headY = h * 0.52;
        headRadiusX = s * 0.2;
        headRadiusY = s * 0.27;
        ballX = w * 0.72;
        ballY = h * 0.30;
        ballRadius = s * 0.17;
        smallBallX = w * 0.88;
        smallBallY = h * 0.68;
        smallBallRadius = s * 0.09;
        clothLeft = w * 0.58;
        clothTop = h * 0.58;
        clothRight = w * 0.8;
        clothBottom = h * 0.95;
        stripeAngle = 30.0 * 3.14159265358979 / 180.0;
        stripePeriod = s * 0.035;
    }

    int width, height;
    double headX, headY, headRadiusX, headRadiusY;
    double ballX, ballY, ballRadius;
    double smallBallX, smallBallY, smallBallRadius;
    double clothLeft, clothTop, clothRight, clothBottom;
    double stripeAngle; ///< direction along the stripes, x right and y down
    double stripePeriod;

    /** > 0 inside the head ellipse, 0 on its outline. */
    double headInside(double x, double y) const
    {
        const double dx = (x - headX) / headRadiusX, dy = (y - headY) / headRadiusY;
        return 1.0 - std::sqrt(dx * dx + dy * dy);
    }
    bool inCloth(double x, double y) const
    {
        return x >= clothLeft && x <= clothRight && y >= clothTop && y <= clothBottom;
    }
};

inline double smoothStep(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

struct Colour
{
    double r, g, b;
};

inline Colour mix(Colour a, Colour b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

/** Lambert shading of a ball with the light from the upper left, 0.25 ambient. */
inline double ballShade(double x, double y, double cx, double cy, double radius)
{
    const double nx = (x - cx) / radius, ny = (y - cy) / radius;
    const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
    const double lx = -0.5, ly = -0.6, lz = 0.62;
    return 0.25 + 0.75 * std::max(0.0, nx * lx + ny * ly + nz * lz);
}

/** Draws the picture into a new image (the caller holds its reference). */
inline SxImageRgbaBytes* makePhoto(int width, int height, uint32_t seed = 7)
{
    auto* image = new SxImageRgbaBytes(width, height);
    const Layout L(width, height);
    const double s = std::min(width, height);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 2.0);

    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = image->getLinePointer(y);
        for (int x = 0; x < width; ++x)
        {
            const double fx = x + 0.5, fy = y + 0.5;
            // Sky: a vertical gradient with soft clouds; a wood-grain board along the bottom left.
            const double cloud = 0.5 + 0.25 * std::sin(fx / s * 7.0 + std::sin(fy / s * 5.0) * 2.0) +
                                 0.25 * std::sin(fy / s * 9.0 - fx / s * 3.0);
            Colour c = mix({0.55, 0.68, 0.86}, {0.93, 0.86, 0.74}, fy / height);
            c = mix(c, {0.95, 0.95, 0.97}, 0.35 * cloud * (1.0 - fy / height));
            if (fy > height * 0.82 && fx < width * 0.55)
            {
                const double gx = fx - width * 0.2, gy = (fy - height * 1.3) * 3.0;
                const double ring = 0.5 + 0.5 * std::sin(std::sqrt(gx * gx + gy * gy) / s * 90.0);
                c = mix({0.45, 0.28, 0.15}, {0.62, 0.42, 0.24}, ring);
            }

            // Striped cloth.
            if (L.inCloth(fx, fy))
            {
                const double across = -fx * std::sin(L.stripeAngle) + fy * std::cos(L.stripeAngle);
                const double stripe = 0.5 + 0.5 * std::sin(across / L.stripePeriod * 2.0 * 3.14159265358979);
                c = mix({0.15, 0.2, 0.45}, {0.9, 0.88, 0.8}, stripe);
            }

            // Shaded balls.
            const double ballDistance = std::hypot(fx - L.ballX, fy - L.ballY);
            if (ballDistance < L.ballRadius + 1.0)
            {
                const double cover = std::clamp(L.ballRadius + 0.5 - ballDistance, 0.0, 1.0);
                const double shade = ballShade(fx, fy, L.ballX, L.ballY, L.ballRadius);
                c = mix(c, {0.85 * shade, 0.2 * shade, 0.15 * shade}, cover);
            }
            const double smallDistance = std::hypot(fx - L.smallBallX, fy - L.smallBallY);
            if (smallDistance < L.smallBallRadius + 1.0)
            {
                const double cover = std::clamp(L.smallBallRadius + 0.5 - smallDistance, 0.0, 1.0);
                const double shade = ballShade(fx, fy, L.smallBallX, L.smallBallY, L.smallBallRadius);
                c = mix(c, {0.3 * shade, 0.7 * shade, 0.35 * shade}, cover);
            }

            // Head: shaded skin, hair on top, eyes, nose shadow and mouth.
            const double inside = L.headInside(fx, fy);
            if (inside > -0.02)
            {
                const double cover = smoothStep(-0.01, 0.01, inside);
                const double nx = (fx - L.headX) / L.headRadiusX, ny = (fy - L.headY) / L.headRadiusY;
                const double shade = 0.55 + 0.45 * std::clamp(1.0 - 0.8 * std::hypot(nx + 0.35, ny + 0.25), 0.0, 1.0);
                Colour skin{0.93 * shade, 0.72 * shade, 0.6 * shade};
                const double hair = smoothStep(0.5, 0.6, -ny + 0.08 * std::sin(nx * 9.0));
                skin = mix(skin, {0.22, 0.14, 0.08}, hair);
                for (double side : {-1.0, 1.0})
                {
                    const double ex = (nx - side * 0.38) / 0.16, ey = (ny + 0.12) / 0.07;
                    skin = mix(skin, {0.12, 0.1, 0.1}, 1.0 - smoothStep(0.8, 1.0, std::hypot(ex, ey)));
                }
                const double mouthCurve = 0.42 + 0.25 * nx * nx;
                const double mouth = (1.0 - smoothStep(0.0, 0.035, std::abs(ny - mouthCurve))) * (std::abs(nx) < 0.32);
                skin = mix(skin, {0.55, 0.2, 0.2}, mouth);
                const double nose = (1.0 - smoothStep(0.0, 0.05, std::abs(nx - 0.05))) * (ny > 0.0 && ny < 0.25);
                skin = mix(skin, {skin.r * 0.8, skin.g * 0.8, skin.b * 0.8}, nose);
                c = mix(c, skin, cover);
            }

            const double n = noise(random) / 255.0;
            row[x * 4 + 0] = 255;
            row[x * 4 + 1] = uint8_t(std::clamp((c.r + n) * 255.0 + 0.5, 0.0, 255.0));
            row[x * 4 + 2] = uint8_t(std::clamp((c.g + n) * 255.0 + 0.5, 0.0, 255.0));
            row[x * 4 + 3] = uint8_t(std::clamp((c.b + n) * 255.0 + 0.5, 0.0, 255.0));
        }
    }
    return image;
}
} // namespace synthetic
