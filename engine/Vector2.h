#pragma once
// Two-component float vector: positions, texture coordinates, sizes, scale factors.

namespace tzm {

class cVector2 {
  public:
    float x, y;

    cVector2() : x(0.0f), y(0.0f) {}
    cVector2(float vx, float vy) : x(vx), y(vy) {}

    float Magnitude() const;
    float SquareMagnitude() const;
    float Dot(const cVector2& v) const;
    // Leaves a zero-length vector unchanged.
    cVector2& Normalise();

    cVector2 operator+(const cVector2& v) const;
    cVector2& operator+=(const cVector2& v);
    cVector2 operator-(const cVector2& v) const;
    cVector2& operator-=(const cVector2& v);
    cVector2 operator*(float s) const;
    cVector2& operator*=(float s);
    // Component-wise product and quotient exist only in place.
    cVector2& operator*=(const cVector2& v);
    cVector2& operator/=(const cVector2& v);
    cVector2 operator/(float s) const;
    cVector2& operator/=(float s);
};

} // namespace tzm
