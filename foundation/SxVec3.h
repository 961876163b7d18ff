#pragma once
// Three-float vectors (light directions, surface normals).

struct SxVec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    SxVec3() noexcept = default;
    SxVec3(float vx, float vy, float vz) noexcept : x(vx), y(vy), z(vz) {}

    /** Scales the vector to length 1. The zero vector is not guarded: it becomes NaNs. */
    void normalise() noexcept;
};
