#include "track.h"
#include "data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// A track over keys the test owns; evaluation only reads it.
struct Keys {
    std::vector<track_key> keys;
    sync_track track{};

    explicit Keys(std::vector<track_key> k) : keys(std::move(k)) {
        track.name = nullptr;
        track.keys = keys.empty() ? nullptr : keys.data();
        track.num_keys = static_cast<int32_t>(keys.size());
    }
};

const key_type kAllTypes[] = {KEY_STEP, KEY_LINEAR, KEY_SMOOTH, KEY_QUADRATIC};

} // namespace

TEST(SyncFindKey, ReturnsIndexOrComplementOfInsertionPoint) {
    Keys empty({});
    EXPECT_EQ(sync_find_key(&empty.track, 0), -1);

    Keys k({{4, 0, KEY_STEP}, {8, 0, KEY_STEP}, {12, 0, KEY_STEP}});
    const struct {
        int row;
        int expected;
    } cases[] = {{4, 0},  {8, 1},   {12, 2},         {3, -1},        {5, -2},
                 {9, -3}, {13, -4}, {INT32_MIN, -1}, {INT32_MAX, -4}};
    for (const auto& c : cases) {
        EXPECT_EQ(sync_find_key(&k.track, c.row), c.expected) << "row " << c.row;
    }
}

TEST(SyncGetVal, FourTypesBetweenTwoKeys) {
    struct Case {
        double row;
        float step, linear, smooth, quadratic;
    };
    const Case cases[] = {
        {-0.5, 0, 0, 0, 0},     {0.0, 0, 0, 0, 0},      {2.5, 0, 2.5f, 1.5625f, 0.625f},
        {10.0, 10, 10, 10, 10}, {11.0, 10, 10, 10, 10},
    };
    for (key_type type : kAllTypes) {
        Keys k({{0, 0.0f, type}, {10, 10.0f, KEY_STEP}});
        for (const Case& c : cases) {
            const float expected[] = {c.step, c.linear, c.smooth, c.quadratic};
            EXPECT_EQ(sync_get_val(&k.track, c.row), expected[type])
                << "type " << type << " row " << c.row;
        }
    }
    Keys step({{0, 0.0f, KEY_STEP}, {10, 10.0f, KEY_STEP}});
    Keys linear({{0, 0.0f, KEY_LINEAR}, {10, 10.0f, KEY_STEP}});
    EXPECT_EQ(sync_get_val(&step.track, 9.99), 0.0f);
    EXPECT_EQ(sync_get_val(&linear.track, 9.99), static_cast<float>(9.99));
}

TEST(SyncGetVal, EarlierKeysTypeCountsAndEndsClamp) {
    Keys k({{4, 2.0f, KEY_LINEAR}, {8, 6.0f, KEY_STEP}, {12, 1.0f, KEY_QUADRATIC}});
    const struct {
        double row;
        float expected;
    } cases[] = {{0, 2}, {3.9, 2}, {4, 2}, {6, 4}, {8, 6}, {9.5, 6}, {12, 1}, {100, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(sync_get_val(&k.track, c.row), c.expected) << "row " << c.row;
    }

    Keys single({{7, 3.5f, KEY_LINEAR}});
    Keys empty({});
    for (double row : {-1e9, 0.0, 7.0, 7.5, 1e9}) {
        EXPECT_EQ(sync_get_val(&single.track, row), 3.5f) << row;
        EXPECT_EQ(sync_get_val(&empty.track, row), 0.0f) << row;
    }
}

// Exact floats: each expectation differs from what one precision mistake gives
// (value difference taken in double, the sum rounded to float before adding
// v0, t computed in float, or the row's floor used in place of the row).
TEST(SyncGetVal, PrecisionOfFractionDifferenceAndSum) {
    struct Case {
        const char* what;
        key_type type;
        double row;
        float expected;
    };
    const Case cases[] = {
        {"difference in single precision", KEY_LINEAR, 1.0, 0.200000018f}, // double: 0.200000003
        {"sum rounded once", KEY_LINEAR, 1.25, 0.225000009f},              // float sum: 0.225000024
        {"smooth, difference in single", KEY_SMOOTH, 1.0, 0.200000018f},   // double: 0.200000003
        {"smooth, sum rounded once", KEY_SMOOTH, 1.25, 0.236718759f},      // float sum: 0.236718774
        {"ramp", KEY_QUADRATIC, 1.0, 0.150000006f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keys k({{0, 0.1f, c.type}, {2, 0.3f, KEY_STEP}});
        EXPECT_EQ(sync_get_val(&k.track, c.row), c.expected);
    }

    // Past 2^24 a float row has no halves left: t must come from the double row.
    Keys far({{16777216, 0.0f, KEY_LINEAR}, {16777226, 10.0f, KEY_STEP}});
    EXPECT_EQ(sync_get_val(&far.track, 16777216.5), 0.5f);
    EXPECT_EQ(sync_get_val(&far.track, 16777221.25), 5.25f);
}

TEST(SyncGetVal, RowsWithoutA32BitFloorAreDefined) {
    Keys k({{-10, 1.0f, KEY_LINEAR}, {10, 2.0f, KEY_STEP}});
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double row;
        float expected;
    } cases[] = {
        {std::nan(""), 0.0f},  {-std::nan(""), 0.0f}, {inf, 2.0f},  {1e300, 2.0f},
        {2147483648.0, 2.0f},  {2147483647.5, 2.0f},  {-inf, 1.0f}, {-1e300, 1.0f},
        {-2147483649.0, 1.0f}, {-2147483648.0, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sync_get_val(&k.track, c.row), c.expected) << "row " << c.row;
    }

    // Keys at both ends of the row range: their distance does not fit in 32 bits.
    Keys wide({{INT32_MIN, 0.0f, KEY_LINEAR}, {INT32_MAX, 1.0f, KEY_STEP}});
    EXPECT_EQ(sync_get_val(&wide.track, -0.5), 0.5f);
}

TEST(SyncDeathTest, BrokenInvariantsStopWithTheirAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sync_data d{nullptr, 0};
    ASSERT_EQ(sync_create_track(&d, "a"), 0);
    EXPECT_DEATH(sync_create_track(&d, "a"), "sync_find_track\\(d, name\\) < 0");

    Keys bad({{0, 1.0f, static_cast<key_type>(7)}, {4, 2.0f, KEY_STEP}});
    EXPECT_DEATH(sync_get_val(&bad.track, 1.0), "sync_get_val");
    sync_data_deinit(&d);
}
