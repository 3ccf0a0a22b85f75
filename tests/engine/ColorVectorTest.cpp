/*
 * Checks the value types against worked numbers. cColor packs each channel by scaling by 255 and
 * truncating, compares colours by those packed values, and unpacks an assigned int in RGBA order.
 * cVector2 and cVector3 normalise, cross, dot and scale component by component. Each test builds
 * its own values, so no state is shared between tests.
 */
#include "Color.h"
#include "Vector2.h"
#include "Vector3.h"

#include <gtest/gtest.h>

using tzm::cColor;
using tzm::cVector2;
using tzm::cVector3;

TEST(Color, PacksByTruncationWithoutClampingOrMasking) {
    struct Case {
        const char* what;
        cColor colour;
        uint32_t argb;
        uint32_t rgba;
    };
    // Worked: 0.5 * 255 = 127.5 truncates to 0x7F, and 0.999 * 255 = 254.7 truncates to 0xFE. In
    // both ARGB and RGBA, the 0x1FE from 2.0 puts its top bit into the green byte.
    const Case cases[] = {
        {"halves truncate", cColor(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF7F00u, 0xFF7F00FFu},
        {"0.999 gives 254", cColor(0.999f, 0.0f, 0.0f, 0.0f), 0x00FE0000u, 0xFE000000u},
        // 2.0 packs as 510, which spills one bit into the next field up.
        {"out of range spills", cColor(0.0f, 0.0f, 2.0f, 0.0f), 0x000001FEu, 0x0001FE00u},
        {"opaque black", cColor(0.0f, 0.0f, 0.0f, 1.0f), 0xFF000000u, 0x000000FFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.colour.ToARGB(), c.argb);
        EXPECT_EQ(c.colour.ToRGBA(), c.rgba);
    }
}

TEST(Color, UnpacksTopByteAsUnsigned) {
    cColor colour;
    // As an int, 0x80FF0040 is negative. r = 128/255 shows that the top byte is read as 0x80
    // without sign extension, and the ToRGBA round trip shows the int is taken in RGBA order.
    const int packed = static_cast<int>(0x80FF0040u);
    colour = packed;
    EXPECT_FLOAT_EQ(colour.r, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour.g, 1.0f);
    EXPECT_FLOAT_EQ(colour.b, 0.0f);
    EXPECT_FLOAT_EQ(colour.a, 64.0f / 255.0f);
    EXPECT_EQ(colour.ToRGBA(), 0x80FF0040u);
}

TEST(Color, ComparesPackedValuesAndScalesAlpha) {
    cColor a(0.5f, 0.0f, 0.0f, 1.0f);
    cColor b(0.501f, 0.0f, 0.0f, 1.0f);
    // 0.5 and 0.501 both scale to 127.x and truncate to 127, so their packed values match; 0.6
    // scales to 153.
    EXPECT_FALSE(a != b) << "differences under one 1/255 step vanish";
    EXPECT_TRUE(a != cColor(0.6f, 0.0f, 0.0f, 1.0f));

    // Scaling and dividing act on alpha too. The sum runs r 0.1 + 0.1 - 0.2 = 0 and a 0.4 + 0.1 -
    // 0 = 0.5.
    const cColor half = cColor(1.0f, 0.5f, 0.25f, 1.0f) * 0.5f;
    EXPECT_FLOAT_EQ(half.a, 0.5f);
    const cColor third = cColor(0.3f, 0.6f, 0.9f, 0.9f) / 3.0f;
    EXPECT_FLOAT_EQ(third.a, 0.3f);
    cColor sum(0.1f, 0.2f, 0.3f, 0.4f);
    sum += cColor(0.1f, 0.1f, 0.1f, 0.1f);
    sum -= cColor(0.2f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(sum.r, 0.0f);
    EXPECT_FLOAT_EQ(sum.a, 0.5f);
}

TEST(Vector, NormaliseLeavesZeroAloneAndScalesOthers) {
    // A zero vector stays exactly zero. (3, 4, 0) has length 5, so it becomes (0.6, 0.8, 0).
    cVector3 zero3(0.0f, 0.0f, 0.0f);
    zero3.Normalise();
    EXPECT_EQ(zero3.x, 0.0f);
    EXPECT_EQ(zero3.y, 0.0f);
    EXPECT_EQ(zero3.z, 0.0f);

    cVector3 v(3.0f, 4.0f, 0.0f);
    v.Normalise();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    EXPECT_FLOAT_EQ(v.z, 0.0f);

    cVector2 zero2;
    EXPECT_EQ(&zero2.Normalise(), &zero2);
    EXPECT_EQ(zero2.x, 0.0f);
    cVector2 w(3.0f, 4.0f);
    w.Normalise();
    EXPECT_FLOAT_EQ(w.x, 0.6f);
    EXPECT_FLOAT_EQ(w.y, 0.8f);
}

TEST(Vector, CrossIsRightHandedAndComponentWiseOpsWork) {
    const cVector3 x(1, 0, 0), y(0, 1, 0);
    const cVector3 z = x.Cross(y);
    EXPECT_EQ(z.z, 1.0f);
    EXPECT_EQ(y.Cross(x).z, -1.0f);
    EXPECT_FLOAT_EQ(cVector3(1, 2, 2).Magnitude(), 3.0f);
    EXPECT_FLOAT_EQ(cVector3(1, 2, 3).Dot(cVector3(4, 5, 6)), 32.0f);

    cVector2 p(6.0f, 8.0f);
    p *= cVector2(0.5f, 2.0f);
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.y, 16.0f);
    p /= cVector2(3.0f, 4.0f);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 4.0f);
}
