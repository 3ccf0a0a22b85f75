#pragma once
// RGBA colour of four floats. A plain value: no clamping, no validation;
// components outside 0..1 stay so and spill into neighbouring fields when packed.
#include <cstdint>

namespace tzm {

class cColor {
  public:
    float r, g, b, a;

    cColor() : r(0.0f), g(0.0f), b(0.0f), a(1.0f) {}
    cColor(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    // Each component times 255, truncated toward zero, shifted and ORed; nothing masked.
    uint32_t ToARGB() const;
    uint32_t ToRGBA() const;

    // Compares the packed RGBA values, so differences under one 1/255 step may vanish.
    bool operator!=(const cColor& other) const;

    // Unpacks the layout of ToRGBA.
    cColor& operator=(const int& rgba);
    cColor& operator=(const cColor& other) = default;
    cColor(const cColor& other) = default;

    cColor operator+(const cColor& c) const;
    cColor& operator+=(const cColor& c);
    cColor operator-(const cColor& c) const;
    cColor& operator-=(const cColor& c);
    cColor operator*(float s) const;
    cColor& operator*=(float s);
    cColor operator/(float s) const;
    cColor& operator/=(float s);
};

} // namespace tzm
