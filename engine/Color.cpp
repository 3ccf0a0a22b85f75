/*
 * Converts cColor to and from packed 32-bit integers and provides componentwise arithmetic.
 * Channel scales a component by 255 and truncates it, sending NaN to 0 and clamping at the int32
 * limits. The pack functions and operator!= build on Channel, and operator= from int reverses
 * ToRGBA's byte order.
 */
#include "Color.h"

namespace tzm {

namespace {

// Truncation toward zero, done in 32-bit signed arithmetic; the cast to
// unsigned before shifting keeps out-of-range components well defined.
uint32_t Channel(float c) {
    float scaled = c * 255.0f;
    int32_t v;
    // NaN is the only value unequal to itself, so it gets 0 instead of reaching an undefined cast.
    if (!(scaled == scaled)) {
        v = 0;
    } else if (scaled >= 2147483647.0f) {
        v = 2147483647;
    } else if (scaled <= -2147483648.0f) {
        v = -2147483647 - 1;
    } else {
        // For example, 0.5 gives 127.5, which truncates to 127.
        v = static_cast<int32_t>(scaled);
    }
    // A component of -1.0 gives -255, and its unsigned form 0xFFFFFF01 can set bits in the other
    // channels once ORed.
    return static_cast<uint32_t>(v);
}

} // namespace

uint32_t cColor::ToARGB() const {
    return (Channel(a) << 24) | (Channel(r) << 16) | (Channel(g) << 8) | Channel(b);
}

uint32_t cColor::ToRGBA() const {
    return (Channel(r) << 24) | (Channel(g) << 16) | (Channel(b) << 8) | Channel(a);
}

bool cColor::operator!=(const cColor& other) const {
    return ToRGBA() != other.ToRGBA();
}

cColor& cColor::operator=(const int& rgba) {
    // Converting to uint32_t first makes the shifts logical, so a negative int still gives r
    // between 0 and 1.
    const uint32_t v = static_cast<uint32_t>(rgba);
    r = static_cast<float>((v >> 24) & 0xFF) / 255.0f;
    g = static_cast<float>((v >> 16) & 0xFF) / 255.0f;
    b = static_cast<float>((v >> 8) & 0xFF) / 255.0f;
    a = static_cast<float>(v & 0xFF) / 255.0f;
    return *this;
}

cColor cColor::operator+(const cColor& c) const {
    return cColor(r + c.r, g + c.g, b + c.b, a + c.a);
}
cColor& cColor::operator+=(const cColor& c) {
    return *this = *this + c;
}
cColor cColor::operator-(const cColor& c) const {
    return cColor(r - c.r, g - c.g, b - c.b, a - c.a);
}
cColor& cColor::operator-=(const cColor& c) {
    return *this = *this - c;
}
cColor cColor::operator*(float s) const {
    return cColor(r * s, g * s, b * s, a * s);
}
cColor& cColor::operator*=(float s) {
    return *this = *this * s;
}
cColor cColor::operator/(float s) const {
    return cColor(r / s, g / s, b / s, a / s);
}
cColor& cColor::operator/=(float s) {
    return *this = *this / s;
}

} // namespace tzm
