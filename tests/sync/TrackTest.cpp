#include "track.h"
#include "data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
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
// (value difference taken in float, the sum rounded to float before adding
// v0, t computed in float, or the row's floor used in place of the row).
TEST(SyncGetVal, PrecisionOfFractionDifferenceAndSum) {
    struct Case {
        const char* what;
        key_type type;
        double row;
        float expected;
    };
    const Case cases[] = {
        {"difference in double", KEY_LINEAR, 1.0, 0.200000003f},         // float: 0.200000018
        {"sum rounded once", KEY_LINEAR, 1.25, 0.225000009f},            // float sum: 0.224999994
        {"smooth, difference in double", KEY_SMOOTH, 1.0, 0.200000003f}, // float: 0.200000018
        {"smooth, sum rounded once", KEY_SMOOTH, 1.25, 0.236718759f},    // float sum: 0.236718744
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

// Finite keys whose difference overflows a float: every type gives finite
// values between the keys, and each key's own row gives its value exactly.
TEST(SyncGetVal, ExtremeFiniteKeysStayFiniteAndBetweenTheKeys) {
    const float max = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const struct {
        float a, b;
    } pairs[] = {
        {3.4e38f, -3.4e38f}, {-3.4e38f, 3.4e38f}, {max, -max},  {-max, max},
        {max, max},          {-max, 0.0f},        {tiny, -max}, {1e-45f, 1e38f},
    };
    const double rows[] = {0.0, 0.001, 0.5, 1.0, 5.0, 9.999, 10.0, 10.5};
    for (key_type type : kAllTypes) {
        for (const auto& p : pairs) {
            SCOPED_TRACE(testing::Message() << "type " << type << " keys " << p.a << " " << p.b);
            Keys k({{0, p.a, type}, {10, p.b, type}, {20, p.a, KEY_STEP}});
            EXPECT_EQ(sync_get_val(&k.track, 0.0), p.a);
            EXPECT_EQ(sync_get_val(&k.track, 10.0), p.b);
            EXPECT_EQ(sync_get_val(&k.track, 20.0), p.a);
            const float lo = std::min(p.a, p.b);
            const float hi = std::max(p.a, p.b);
            for (double row : rows) {
                for (double offset : {0.0, 10.0}) {
                    const float v = sync_get_val(&k.track, row + offset);
                    EXPECT_TRUE(std::isfinite(v)) << "row " << row + offset << ": " << v;
                    EXPECT_GE(v, lo) << "row " << row + offset;
                    EXPECT_LE(v, hi) << "row " << row + offset;
                }
            }
        }
    }
    // Halfway between opposite extremes is 0 for a straight line, not -inf.
    Keys line({{0, max, KEY_LINEAR}, {10, -max, KEY_STEP}});
    EXPECT_EQ(sync_get_val(&line.track, 5.0), 0.0f);
}

// The name index through growth and drops: every name is found at its index,
// a dropped one is gone, and the kept tracks keep their order and pointers.
TEST(SyncData, NamesAreFoundThroughGrowthAndDrops) {
    const int kTracks = 50000;
    sync_data d{};
    std::vector<std::string> names;
    for (int i = 0; i < kTracks; ++i) {
        // Names that share long prefixes, as "wobble:x" and "wobble:y" do.
        names.push_back("group" + std::to_string(i % 7) + ":track" + std::to_string(i));
        ASSERT_EQ(sync_create_track(&d, names.back().c_str()), i);
    }
    for (int i = 0; i < kTracks; ++i) {
        ASSERT_EQ(sync_find_track(&d, names[i].c_str()), i);
    }
    EXPECT_EQ(sync_find_track(&d, "group0:track50000"), -1);
    EXPECT_EQ(sync_find_track(&d, ""), -1);

    // Keep every third track.
    std::vector<unsigned char> keep(kTracks);
    std::vector<const sync_track*> kept;
    for (int i = 0; i < kTracks; ++i) {
        keep[i] = i % 3 == 0;
        if (keep[i]) {
            kept.push_back(d.tracks[i]);
        }
    }
    ASSERT_TRUE(sync_drop_tracks(&d, keep.data()));
    ASSERT_EQ(d.num_tracks, kept.size());
    for (int i = 0; i < kTracks; ++i) {
        const int found = sync_find_track(&d, names[i].c_str());
        if (i % 3 == 0) {
            ASSERT_EQ(found, i / 3) << names[i];
            EXPECT_EQ(d.tracks[found], kept[i / 3]);
        } else {
            ASSERT_EQ(found, -1) << names[i];
        }
    }
    // A dropped name can be created again, at the end.
    EXPECT_EQ(sync_create_track(&d, names[1].c_str()), static_cast<int32_t>(kept.size()));
    EXPECT_EQ(sync_find_track(&d, names[1].c_str()), static_cast<int>(kept.size()));

    // Dropping everything leaves an empty, usable table.
    std::vector<unsigned char> none(d.num_tracks, 0);
    ASSERT_TRUE(sync_drop_tracks(&d, none.data()));
    EXPECT_EQ(d.num_tracks, 0u);
    EXPECT_EQ(sync_find_track(&d, names[0].c_str()), -1);
    EXPECT_EQ(sync_create_track(&d, names[0].c_str()), 0);
    sync_data_deinit(&d);
}

TEST(SyncDeathTest, BrokenInvariantsStopWithTheirAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sync_data d{};
    ASSERT_EQ(sync_create_track(&d, "a"), 0);
    EXPECT_DEATH(sync_create_track(&d, "a"), "sync_find_track\\(d, name\\) < 0");

    d.tracks[0]->held = 1;
    const unsigned char dropAll[] = {0};
    EXPECT_DEATH(sync_drop_tracks(&d, dropAll), "a held track cannot be dropped");

    Keys bad({{0, 1.0f, static_cast<key_type>(7)}, {4, 2.0f, KEY_STEP}});
    EXPECT_DEATH(sync_get_val(&bad.track, 1.0), "sync_get_val");
    sync_data_deinit(&d);
}
