#pragma once
// Three-component float vector: mesh vertices, normals, positions.

namespace tzm {

class cVector3 {
  public:
    float x, y, z;

    cVector3() : x(0.0f), y(0.0f), z(0.0f) {}
    cVector3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

    float Magnitude() const;
    float SquareMagnitude() const;
    float Dot(const cVector3& v) const;
    // Scales by 1/length taken in double precision; a zero-length vector stays as it is.
    void Normalise();
    cVector3 Cross(const cVector3& v) const;

    cVector3 operator+(const cVector3& v) const;
    cVector3& operator+=(const cVector3& v);
    cVector3 operator-(const cVector3& v) const;
    cVector3& operator-=(const cVector3& v);
    cVector3 operator*(const cVector3& v) const;
    cVector3& operator*=(const cVector3& v);
    cVector3 operator*(float s) const;
    cVector3& operator*=(float s);
    cVector3 operator/(float s) const;
    cVector3& operator/=(float s);
};

} // namespace tzm
