/*
 * Provides plain float value types whose operators work component by component and return new
 * values. Affine2 builds on Vec2: its factories make single transforms, `*` chains them, and
 * `apply` or `applyLinear` runs points or directions through the result.
 */
#pragma once
// Small value types of the engine: 2-D and 3-D vectors, rectangles and a 2-D affine matrix.
#include <cmath>

namespace platform {

struct Vec2 {
    float x = 0, y = 0;
    // Exact float comparison: rounding differences count as unequal, and a NaN equals nothing.
    friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    // Product per component, not a dot product.
    constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3& operator+=(Vec3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vec2 xy() const { return {x, y}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
};

// `t` is not clamped: from 2 to 6, 0.5 gives 4 and 1.5 gives 8.
constexpr Vec2 lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
constexpr float lerp(float a, float b, float t) { return a + (b - a) * t; }

// x, y of the lower-left corner, width, height (y up). Also used for texture rectangles.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
    constexpr Vec2 min() const { return {x, y}; }
    constexpr Vec2 max() const { return {x + width, y + height}; }
    constexpr Vec2 size() const { return {width, height}; }
    constexpr Vec2 center() const { return {x + width / 2, y + height / 2}; }
    // All four edges count as inside, so a point on the border of two touching rectangles is in
    // both. A negative width or height contains nothing.
    constexpr bool contains(Vec2 p) const {
        return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
};

// p' = (a*x + c*y + tx, b*x + d*y + ty)
struct Affine2 {
    // This order is the one every braced initialiser below relies on: (a, b) is where the x axis
    // goes, (c, d) where the y axis goes.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine2 translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    static Affine2 scale(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
    // Counter-clockwise with y up: 90 degrees takes (1, 0) to about (0, 1).
    static Affine2 rotate(float degrees) {
        float r = degrees * 3.14159265358979f / 180.0f;
        float cs = std::cos(r), sn = std::sin(r);
        return {cs, sn, -sn, cs, 0, 0};
    }
    // Order matters: translate({5, 0}) * scale({2, 2}) takes (1, 1) to (7, 2), while the reverse
    // product gives (12, 2).
    Affine2 operator*(const Affine2& o) const {  // this after o
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Leaves out the translation, as directions and offsets need.
    Vec2 applyLinear(Vec2 p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
    float determinant() const { return a * d - b * c; }
    Affine2 inverse() const {
        float det = determinant();
        // A matrix that flattens the plane has no inverse; the all-zero result sends every point
        // to the origin instead of dividing by zero.
        if (det == 0) return {0, 0, 0, 0, 0, 0};
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The translation is undone after the linear part, so it goes through the inverse too:
        // scale 2 with tx 6 gives scale 0.5 with tx -3, and 1 -> 8 -> 1.
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
};

}  // namespace platform
