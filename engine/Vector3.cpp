/*
 * Arithmetic for the three-float vector: length, dot and cross products, normalisation and
 * operators. Magnitude, SquareMagnitude and Dot sum as (x + y) + z. Compound assignments assign
 * back the matching binary operator's result, and operator* by a vector is component-wise, not a
 * dot product.
 */
#include "Vector3.h"

#include <cmath>

namespace tzm {

float cVector3::Magnitude() const {
    return std::sqrt((x * x + y * y) + z * z);
}
float cVector3::SquareMagnitude() const {
    return (x * x + y * y) + z * z;
}
float cVector3::Dot(const cVector3& v) const {
    return (x * v.x + y * v.y) + z * v.z;
}

void cVector3::Normalise() {
    const float length = Magnitude();
    if (length > 0.0f) {
        // Each component is widened, scaled and rounded back to float once; e.g. (0, 3, 4) has
        // length 5 and becomes (0, 0.6, 0.8).
        const double inverse = 1.0 / static_cast<double>(length);
        x = static_cast<float>(static_cast<double>(x) * inverse);
        y = static_cast<float>(static_cast<double>(y) * inverse);
        z = static_cast<float>(static_cast<double>(z) * inverse);
    }
}

cVector3 cVector3::Cross(const cVector3& v) const {
    // Standard cross product; e.g. (1, 0, 0) crossed with (0, 1, 0) gives (0, 0, 1).
    return cVector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
}

cVector3 cVector3::operator+(const cVector3& v) const {
    return cVector3(x + v.x, y + v.y, z + v.z);
}
cVector3& cVector3::operator+=(const cVector3& v) {
    return *this = *this + v;
}
cVector3 cVector3::operator-(const cVector3& v) const {
    return cVector3(x - v.x, y - v.y, z - v.z);
}
cVector3& cVector3::operator-=(const cVector3& v) {
    return *this = *this - v;
}
cVector3 cVector3::operator*(const cVector3& v) const {
    return cVector3(x * v.x, y * v.y, z * v.z);
}
cVector3& cVector3::operator*=(const cVector3& v) {
    return *this = *this * v;
}
cVector3 cVector3::operator*(float s) const {
    return cVector3(x * s, y * s, z * s);
}
cVector3& cVector3::operator*=(float s) {
    return *this = *this * s;
}
cVector3 cVector3::operator/(float s) const {
    return cVector3(x / s, y / s, z / s);
}
cVector3& cVector3::operator/=(float s) {
    return *this = *this / s;
}

} // namespace tzm
