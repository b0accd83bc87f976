/*
 * Checks the hero record as created, the table of hero states, and the steering that turns stick
 * and camera into a wanted direction, yaw and speed. steer writes its results into the hero, and
 * stick_points_away then compares the target yaw it left with the current yaw. Exact comparison is
 * used for stored constants and copied values, and a tolerance where sines, cosines or stick
 * arithmetic come in.
 */
#include "qz-game2/src/hero/hero_record.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "qz-game/src/core/digest.hpp"

namespace qz::game2 {
namespace {

// Needed because 0.0f == -0.0f is true: an ordinary comparison could not tell a negative zero from
// a positive one.
uint32_t bits_of(float f) { return std::bit_cast<uint32_t>(f); }

TEST(Kep2HeroRecord, NewHeroStandsFacingItsYaw) {
    for (float yaw : {0.0f, 1.5707964f, -2.5f}) {
        const Kep2Vec3 at = {1.5f, -2.0f, 7.25f};
        const Kep2Hero h = kep2_hero_new(at, yaw);
        const float c = std::cos(yaw), s = std::sin(yaw);
        // Row 0 points forward, row 1 is forward turned a quarter to the left, and row 2 is up. At
        // a yaw of 1.5707964 forward is about (0, 1) and the side about (-1, 0).
        EXPECT_FLOAT_EQ(h.rows[0][0], c);
        EXPECT_FLOAT_EQ(h.rows[0][1], s);
        EXPECT_EQ(bits_of(h.rows[0][2]), 0x80000000u) << "forward z is a negative zero";
        EXPECT_FLOAT_EQ(h.rows[1][0], -s);
        EXPECT_FLOAT_EQ(h.rows[1][1], c);
        EXPECT_EQ(h.rows[2], (Kep2Vec3{0, 0, 1}));
        EXPECT_EQ(h.position, at);
        // The whole history holds the start position although only one entry is counted, so no
        // slot can be read as a place the hero never was.
        for (const Kep2Vec3& p : h.position_history) EXPECT_EQ(p, at);
        EXPECT_EQ(h.position_count, 1u);
        EXPECT_EQ(h.position_next, 0u);
        EXPECT_EQ(h.yaw_count, 0u);
        EXPECT_EQ(h.yaw, yaw);
        EXPECT_EQ(h.target_yaw, yaw);
        EXPECT_EQ(h.roll, 0.0f);
        EXPECT_EQ(h.pitch, 0.0f);
        // The same for all three yaws: the wanted direction, like saved_forward_x and saved_yaw
        // further down, does not follow the starting yaw.
        EXPECT_EQ(h.wanted_direction, (Kep2Vec3{1, 0, 0}));
        EXPECT_EQ(h.state, 0u);
        EXPECT_EQ(h.group, 0);
        EXPECT_EQ(h.spare_jumps, 8);
        EXPECT_EQ(h.anim_speed, 1.0f);
        EXPECT_EQ(h.fall_gravity, 0.0061111115f);
        EXPECT_EQ(h.air_drag, 0.0019444445f);
        EXPECT_EQ(h.capsule_height, 0.8f);
        EXPECT_EQ(h.capsule_lift, 0.7f);
        EXPECT_EQ(h.capsule_radius, 0.45f);
        EXPECT_EQ(h.capsule_target_height, 0.8f);
        EXPECT_EQ(h.capsule_target_lift, 0.7f);
        EXPECT_EQ(h.capsule_target_radius, 0.45f);
        EXPECT_EQ(h.height_above_ground, 32.0f);
        EXPECT_EQ(h.ground_normal, (Kep2Vec3{0, 0, 1}));
        EXPECT_EQ(h.ground_material, -1);
        EXPECT_EQ(h.saved_forward_x, 1.0f);
        EXPECT_EQ(h.saved_yaw, 0.0f);
        EXPECT_EQ(h.air_turn_limit, 0.2500114f);
        EXPECT_EQ(h.fall_limit, 0.8333333f);
        EXPECT_TRUE(h.reported_states.empty());
        EXPECT_EQ(h.jump_clock, 0);
    }
    // The digest covers the record: a moved hero differs, the same hero does not.
    const Kep2Hero a = kep2_hero_new({0, 0, 0}, 0.5f);
    Kep2Hero b = a;
    EXPECT_EQ(game::digest_of(a), game::digest_of(b));
    b.jump_clock = 80;
    EXPECT_NE(game::digest_of(a), game::digest_of(b));
}

TEST(Kep2HeroRecord, StateTable) {
    EXPECT_EQ(kKep2StateTable.size(), 109u);
    // Strictly rising codes rule out duplicates as well as a row put in the wrong place.
    for (size_t i = 1; i < kKep2StateTable.size(); ++i)
        EXPECT_LT(kKep2StateTable[i - 1].code, kKep2StateTable[i].code) << i;
    struct Case {
        uint32_t code;
        bool listed;
        int32_t group;
        Kep2StateKind kind;
        bool ported;
    };
    using K = Kep2StateKind;
    // Cases that name only a code and false leave the other members zero, and the loop skips them
    // before those are read. The group of a NotHandled case is not compared either, so its 0 says
    // nothing about the table.
    const Case cases[] = {
        {0x00, true, 0, K::Stand, true},   {0x02, true, 1, K::Run, true},   {0x03, true, 1, K::Stand, true},
        {0x04, true, 12, K::Stand, true},  {0x06, true, 2, K::Fall, true},  {0x07, true, 4, K::Jump, true},
        {0x09, true, 4, K::Jump, true},    {0x0b, true, 4, K::Jump, true},  {0x0e, true, 4, K::Jump, true},
        {0x01, true, 0, K::NotHandled, false}, {0x08, true, 0, K::NotHandled, false},
        {0x93, true, 0, K::NotHandled, false}, {0x61, true, 0, K::NotHandled, false},
        // Gaps in the codes, and past the last.
        {0x05, false}, {0x20, false}, {0x2d, false}, {0x3c, false}, {0x4c, false}, {0x5c, false},
        {0x7e, false}, {0x84, false}, {0x91, false}, {0x94, false}, {0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        const auto row = kep2_state_row(c.code);
        ASSERT_EQ(row.has_value(), c.listed) << std::hex << c.code;
        if (!c.listed) continue;
        EXPECT_EQ(row->kind, c.kind) << std::hex << c.code;
        EXPECT_EQ(row->ported != 0, c.ported) << std::hex << c.code;
        if (c.ported) {
            EXPECT_EQ(row->group, c.group) << std::hex << c.code;
        }
    }
    size_t ported = 0;
    for (const Kep2StateRow& r : kKep2StateTable) {
        // Adds the flag itself, so the total is a count only while ported is 0 or 1. The nine
        // match the nine ported codes listed above.
        ported += r.ported;
        EXPECT_EQ(r.ported != 0, r.kind != Kep2StateKind::NotHandled) << std::hex << r.code;
    }
    EXPECT_EQ(ported, 9u);
}

TEST(Kep2HeroRecord, SteerTurnsTheStickThroughTheCamera) {
    const game::CollisionWorld world;
    const game::PadState pad;
    // A camera looking along +y: forward (0, 1, 0), side (-1, 0, 0).
    const Kep2Rows camera = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    // The yaw that fits the rows above, but steer takes the two separately: the direction comes
    // from the rows, the target yaw from this angle. The "wrapped" case relies on that by passing
    // 3.0 with the same rows.
    const float camera_yaw = 1.5707964f;
    struct Case {
        const char* what;
        float x, y;
        uint8_t flag;
        float scale;
        float camera_yaw;
        Kep2Vec3 direction;
        float target_yaw;
        float speed;
    };
    const float pi = kKep2Pi;
    // With flag 0 the direction is forward × -y plus side × -x, so "half" gives (0, 0.5, 0). Flag
    // 1 turns the side part round but leaves the target yaw as it was. The scale acts on the speed
    // alone: "scaled" has speed 0.5 × 0.5 = 0.25 and a direction still 0.5 long. In "wrapped", 3 +
    // 1.5708 = 4.5708 less 2 pi gives about -1.7124.
    const Case cases[] = {
        // Stick up (y -1): along the camera's forward, at the camera's yaw.
        {"up", 0.0f, -1.0f, 0, 1.0f, camera_yaw, {0, 1, 0}, camera_yaw, 1.0f},
        // Stick right: the camera's side negated, a quarter turn clockwise.
        {"right", 1.0f, 0.0f, 0, 1.0f, camera_yaw, {1, 0, 0}, 0.0f, 1.0f},
        {"right not negated", 1.0f, 0.0f, 1, 1.0f, camera_yaw, {-1, 0, 0}, 0.0f, 1.0f},
        // A stick longer than 1 is cut to 1; a half stick is half speed.
        {"long", 0.0f, 3.0f, 0, 1.0f, camera_yaw, {0, -1, 0}, camera_yaw - pi, 1.0f},
        {"half", 0.0f, -0.5f, 0, 1.0f, camera_yaw, {0, 0.5f, 0}, camera_yaw, 0.5f},
        {"scaled", 0.0f, -0.5f, 0, 0.5f, camera_yaw, {0, 0.5f, 0}, camera_yaw, 0.25f},
        // Stick left with the camera at yaw 3: a quarter turn more than 3 wraps below -pi/2.
        {"wrapped", -1.0f, 0.0f, 0, 1.0f, 3.0f, {-1, 0, 0}, 1.5707964f + 3.0f - pi - pi, 1.0f},
    };
    for (const Case& c : cases) {
        Kep2Hero h = kep2_hero_new({0, 0, 0}, 0.25f);
        h.stick_x = c.x;
        h.stick_y = c.y;
        const Kep2StepInput in{world, pad, c.camera_yaw, camera, c.flag};
        steer(h, in, c.scale);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(h.wanted_direction[k], c.direction[k], 1e-6f) << c.what << k;
        EXPECT_NEAR(h.target_yaw, c.target_yaw, 1e-6f) << c.what;
        // The range takes in -pi and leaves out pi, so each heading has a single value.
        EXPECT_GE(h.target_yaw, -pi) << c.what;
        EXPECT_LT(h.target_yaw, pi) << c.what;
        EXPECT_FLOAT_EQ(h.wanted_speed, c.speed) << c.what;
    }
    // No stick: the facing, the current yaw, no speed, whatever the camera.
    Kep2Hero still = kep2_hero_new({0, 0, 0}, 0.25f);
    // Deliberately not a unit vector and not what yaw 0.25 would give, so the check can tell a
    // copy of the facing row from a direction worked out from the yaw. The speed of 3 shows that
    // steer clears an old value.
    still.rows[0] = {0.5f, 0.25f, -0.125f};
    still.wanted_speed = 3.0f;
    steer(still, Kep2StepInput{world, pad, camera_yaw, camera, 0});
    EXPECT_EQ(still.wanted_direction, (Kep2Vec3{0.5f, 0.25f, -0.125f}));
    EXPECT_EQ(still.target_yaw, 0.25f);
    EXPECT_EQ(still.wanted_speed, 0.0f);
}

TEST(Kep2HeroRecord, WrapAndFacingTest) {
    const float pi = kKep2Pi;
    // The expected values take off or add pi twice, as one step of 2 pi could round differently
    // and these comparisons are exact. Pi itself wraps to -pi, while -pi stays.
    EXPECT_EQ(kep2_wrap_angle(pi), pi - pi - pi);
    EXPECT_EQ(kep2_wrap_angle(-pi), -pi);
    EXPECT_EQ(kep2_wrap_angle(-4.0f), -4.0f + pi + pi);
    EXPECT_EQ(kep2_wrap_angle(1.0f), 1.0f);
    struct Case {
        float yaw, target;
        bool away;
    };
    // Away means more than pi / 4, about 0.7854, off the current yaw to either side, and straight
    // behind counts too. So 0.78 is ahead and 0.8 is away. From 3 to -3 the difference is -6,
    // which wraps to about 0.283.
    const Case cases[] = {
        {0.0f, 0.0f, false},   {0.0f, 0.5f, false},  {0.0f, -0.78f, false},  // ahead
        {0.0f, 0.8f, true},    {0.0f, 1.5707964f, true}, {0.0f, -1.5707964f, true},  // sideways
        {0.0f, pi, true},      {3.0f, -3.0f, false},     // 6 apart wraps to a small turn
        {1.0f, 1.0f - pi, true},
        // Exactly a quarter turn off sideways is not "below" it.
        {0.0f, 0.785398163f, false},
    };
    for (const Case& c : cases) {
        Kep2Hero h = kep2_hero_new({0, 0, 0}, c.yaw);
        // Set after creation, because a new hero's target yaw equals its yaw and would never point
        // away.
        h.target_yaw = c.target;
        EXPECT_EQ(stick_points_away(h), c.away) << c.yaw << " -> " << c.target;
    }
}

}  // namespace
}  // namespace qz::game2
