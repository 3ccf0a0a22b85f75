/*
 * Arithmetic for the two-float vector: length, squared length, dot product, in-place normalisation
 * and operators. Most compound assignments build the result with the matching binary operator and
 * assign it back, while the component-wise product and quotient by another vector update x and y
 * directly.
 */
#include "Vector2.h"

#include <cmath>

namespace tzm {

float cVector2::Magnitude() const {
    return std::sqrt(x * x + y * y);
}
// Skips the square root, which is enough when only comparing lengths.
float cVector2::SquareMagnitude() const {
    return x * x + y * y;
}
float cVector2::Dot(const cVector2& v) const {
    return x * v.x + y * v.y;
}

cVector2& cVector2::Normalise() {
    const float length = Magnitude();
    // One reciprocal serves both components, saving a second division; e.g. (3, 4) has length 5
    // and becomes (0.6, 0.8).
    if (length > 0.0f) {
        const float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
    }
    return *this;
}

cVector2 cVector2::operator+(const cVector2& v) const {
    return cVector2(x + v.x, y + v.y);
}
cVector2& cVector2::operator+=(const cVector2& v) {
    return *this = *this + v;
}
cVector2 cVector2::operator-(const cVector2& v) const {
    return cVector2(x - v.x, y - v.y);
}
cVector2& cVector2::operator-=(const cVector2& v) {
    return *this = *this - v;
}
cVector2 cVector2::operator*(float s) const {
    return cVector2(x * s, y * s);
}
cVector2& cVector2::operator*=(float s) {
    return *this = *this * s;
}

cVector2& cVector2::operator*=(const cVector2& v) {
    x *= v.x;
    y *= v.y;
    return *this;
}

cVector2& cVector2::operator/=(const cVector2& v) {
    x /= v.x;
    y /= v.y;
    return *this;
}

cVector2 cVector2::operator/(float s) const {
    return cVector2(x / s, y / s);
}
cVector2& cVector2::operator/=(float s) {
    return *this = *this / s;
}

} // namespace tzm
