#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/vector_sanitize.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_level.hpp"

namespace qz::game {
namespace {

using test::CreatureLevel;

float fb(uint32_t b) { return std::bit_cast<float>(b); }
uint32_t bf(float f) { return std::bit_cast<uint32_t>(f); }
Ps2Float pf(float f) { return Ps2Float::from_host(f); }

// ---- Accessors ---------------------------------------------------------------

TEST(CreatureAccessors, GrowingReadingAndGathering) {
    CreatureLevel l(1);
    ServicesContext ctx = l.ctx();
    MobyRecord& m = l.moby(1);
    m.pvars.resize(100);
    pvar_write_u32(l.table(), 1, 96, 0xDEADBEEF);
    EXPECT_EQ(pvar_read_i32_or_zero(ctx, 1, 96), static_cast<int32_t>(0xDEADBEEF));
    EXPECT_EQ(pvar_read_i32_or_zero(ctx, 1, 97), 0);
    EXPECT_EQ(pvar_read_i32_or_zero(ctx, 1, ~uint64_t{0}), 0);

    // The manipulator switch off: 1.0 at base + 112, the block grown to base + 128.
    pvar_ensure_write_f32(ctx, pf(2.5f), 1, 0);
    EXPECT_EQ(m.pvars.size(), 128u);
    EXPECT_EQ(pvar_read_word(l.table(), 1, 112), pf(1.0f));
    for (uint64_t b = 100; b < 128; ++b)
        if (b < 112 || b >= 116) {
            EXPECT_EQ(m.pvars[b], 0) << "grown with zero bytes: " << b;
        }
    l.game().manipulators_enabled = 1;
    pvar_ensure_write_f32(ctx, pf(2.5f), 1, 64);
    EXPECT_EQ(m.pvars.size(), 192u);
    EXPECT_EQ(pvar_read_word(l.table(), 1, 176), pf(2.5f));
    EXPECT_EQ(pvar_read_u32(l.table(), 1, 96), 0xDEADBEEFu);  // kept

    pvar_ensure_len(ctx, 1, 150);
    EXPECT_EQ(m.pvars.size(), 192u);  // a longer block stays
    pvar_ensure_write_u32(ctx, 1, 300, 7);
    EXPECT_EQ(m.pvars.size(), 304u);
    EXPECT_EQ(pvar_read_u32(l.table(), 1, 300), 7u);

    for (uint32_t i = 0; i < 8; ++i) pvar_write_u32(l.table(), 1, 16 + 4 * i, 100 + i);
    EXPECT_EQ(pvar_gather4(ctx, 1, 16, {3, 0, 7, 3}), (std::array<uint32_t, 4>{103, 100, 107, 103}));
}

TEST(CreatureAccessors, TargetBlockClearAndLinks) {
    CreatureLevel l(3);
    MobyRecord& m = l.moby(1);
    EXPECT_EQ(moby_target_block_offset(m), std::nullopt);  // no flag 0x20
    pvar_write_u32(l.table(), 1, 0, 108);
    EXPECT_EQ(moby_target_block_offset(m), std::nullopt);  // an offset that fits, but no flag 0x20
    pvar_write_u32(l.table(), 1, 0, 0);
    m.flags |= moby_flag::kTarget;
    EXPECT_EQ(moby_target_block_offset(m), std::nullopt);  // an offset of 0
    pvar_write_u32(l.table(), 1, 0, 108);
    EXPECT_EQ(moby_target_block_offset(m), 108u);         // 108 + 20 = 128 fits
    pvar_write_u32(l.table(), 1, 0, 109);
    EXPECT_EQ(moby_target_block_offset(m), std::nullopt);

    l.moby(2).always_active = 1;
    l.moby(2).kept_in_grid = 1;
    moby_clear_active(l.table(), 2);
    EXPECT_EQ(l.moby(2).always_active, 0);
    EXPECT_EQ(l.moby(2).kept_in_grid, 0);
    EXPECT_EQ(l.moby(2).flags & 1, 1);

    // Linked through private word 352 (index + 1): zero for 0 and past the table.
    l.moby(1).pvars.resize(356);
    l.moby(3).position = {pf(1), pf(2), pf(3), pf(4)};
    EXPECT_EQ(linked_moby_position(l.table(), 1), Ps2Vec{});
    pvar_write_u32(l.table(), 1, 352, 4);
    EXPECT_EQ(linked_moby_position(l.table(), 1), (Ps2Vec{pf(1), pf(2), pf(3), pf(4)}));
    l.moby(0).position = {pf(5), pf(6), pf(7), pf(8)};
    pvar_write_u32(l.table(), 1, 352, 1);  // row 0 is a moby like any other
    EXPECT_EQ(linked_moby_position(l.table(), 1), (Ps2Vec{pf(5), pf(6), pf(7), pf(8)}));
    pvar_write_u32(l.table(), 1, 352, 5);
    EXPECT_EQ(linked_moby_position(l.table(), 1), Ps2Vec{});
    pvar_write_u32(l.table(), 1, 352, 0x80000000u);  // minus 1 wraps to a huge index
    EXPECT_EQ(linked_moby_position(l.table(), 1), Ps2Vec{});

    // Word 12: d > 0 and d - 1 a row; the width at 144 when the block holds it.
    EXPECT_EQ(moby_link_target(l.table(), 9), std::nullopt);
    EXPECT_EQ(moby_link_target(l.table(), 1), std::nullopt);
    pvar_write_u32(l.table(), 1, 12, 3);
    pvar_write_f32(l.table(), 1, 144, pf(1.5f));
    l.moby(1).state = 2;
    EXPECT_EQ(moby_link_target(l.table(), 1), (MobyLink{2, pf(1.5f), 1}));
    l.moby(1).state = 3;
    EXPECT_EQ(moby_link_target(l.table(), 1), (MobyLink{2, pf(1.5f), 0}));
    // The width needs the whole word at 144: a 148-byte block has it, a 147-byte one not.
    struct WidthCase {
        uint64_t block;
        MobyLink link;
    };
    for (const WidthCase& c : {WidthCase{140, {0, {}, 0}}, WidthCase{147, {0, {}, 0}},
                               WidthCase{148, {0, pf(0.75f), 1}}}) {
        l.moby(2).pvars.assign(c.block, 0);
        pvar_write_u32(l.table(), 2, 12, 1);
        if (c.block >= 148) pvar_write_f32(l.table(), 2, 144, pf(0.75f));
        l.moby(2).state = 1;
        EXPECT_EQ(moby_link_target(l.table(), 2), c.link) << c.block;
    }
}

TEST(CreatureAccessors, CountdownsOfAMobyAndOfItsGroup) {
    CreatureLevel l(4);
    l.game().frame_time_factor = formats::ps2::kOne;
    ServicesContext ctx = l.ctx();
    l.game().console_globals[0x161ABC] = 9;
    moby_set_countdown(ctx, 1, -1);
    EXPECT_EQ(l.game().console_globals[0x161ABC], 0u);
    EXPECT_EQ(pvar_read_u32(l.table(), 1, 8), 0u);
    EXPECT_EQ(pvar_read_u32(l.table(), 1, 24), 0u);
    moby_set_countdown(ctx, 1, 30);
    EXPECT_EQ(pvar_read_u32(l.table(), 1, 8), 1u);
    EXPECT_EQ(pvar_read_u32(l.table(), 1, 24), 30u);

    // A group of rows 2, 3 (class 408) and 4 (class 408, flagged entry).
    l.game().groups.groups = {std::nullopt, std::vector<uint16_t>{2, 3, 0x8004, 99}};
    l.moby(3).class_id = 408;
    l.moby(4).class_id = 408;
    l.moby(2).group = 1;
    moby_set_countdown(ctx, 2, 12);
    EXPECT_EQ(pvar_read_u32(l.table(), 2, 24), 0u);  // not of class 408
    EXPECT_EQ(pvar_read_u32(l.table(), 2, 8), 0u);
    for (uint64_t member : {3u, 4u}) {
        EXPECT_EQ(pvar_read_u32(l.table(), member, 8), 1u) << member;
        EXPECT_EQ(pvar_read_u32(l.table(), member, 24), 12u) << member;
    }
    for (uint8_t group : {0, 2, 3}) {  // an empty group, and groups past the table's end: nothing
        l.moby(2).group = group;
        moby_set_countdown(ctx, 2, 5);
        EXPECT_EQ(pvar_read_u32(l.table(), 3, 24), 12u) << int(group);
        EXPECT_EQ(pvar_read_u32(l.table(), 2, 24), 0u) << int(group);
    }

    // Groups of class-270 members in state 6.
    l.moby(3).class_id = 270;
    l.moby(3).state = 6;
    EXPECT_EQ(group_has_class270_state6(l.table(), l.game(), 1), 3u);
    EXPECT_EQ(group_has_class270_state6(l.table(), l.game(), 0), std::nullopt);
    EXPECT_EQ(group_has_class270_state6(l.table(), l.game(), -1), std::nullopt);
    EXPECT_EQ(group_has_class270_state6(l.table(), l.game(), 2), std::nullopt);
    // Group 0 is a group like any other; an entry just past the table is skipped.
    l.game().groups.groups[0] = std::vector<uint16_t>{static_cast<uint16_t>(l.table().size()), 4, 3};
    EXPECT_EQ(group_has_class270_state6(l.table(), l.game(), 0), 3u);
    l.game().groups.groups[0] = std::nullopt;

    // One step of the generator, written at private 12.
    const uint32_t before = ctx.seed;
    const int32_t n = random_countdown_180_360(ctx, 1);
    EXPECT_EQ(ctx.seed, rand_step(before));
    EXPECT_EQ(n, static_cast<int32_t>(rand_field15(rand_step(before)) % 181) + 180);
    EXPECT_EQ(pvar_read_u32(l.table(), 1, 12), static_cast<uint32_t>(n));
}

TEST(CreatureAccessors, AnimationFlagAndPaths) {
    CreatureLevel l(1);
    l.moby(1).anim.advance_flags = 0x2;
    EXPECT_EQ(moby_anim_flag1(l.table(), 1), 1);
    l.moby(1).anim.advance_flags = 0x1;
    EXPECT_EQ(moby_anim_flag1(l.table(), 1), 0);
    l.game().path_table = {{Ps2Vec{pf(1), pf(2), pf(3), pf(0)}}};
    EXPECT_EQ(path_points_clone(l.game(), 0).size(), 1u);
    EXPECT_TRUE(path_points_clone(l.game(), 1).empty());
    EXPECT_TRUE(path_points_clone(l.game(), -1).empty());
}

TEST(CreatureAccessorsDeathTest, PastTheBlockOrTheTableStops) {
    CreatureLevel l(1);
    ServicesContext ctx = l.ctx();
    EXPECT_DEATH(pvar_read_u32(l.table(), 1, 125), "index out of bounds: the len is 128 but the index is 128");
    EXPECT_DEATH(pvar_gather4(ctx, 1, 0, {0, 1, 32, 2}), "index out of bounds");
    EXPECT_DEATH(pvar_read_u32(l.table(), 7, 0), "index out of bounds");
    // The moby forms check the speed word before changing the heading.
    l.moby(1).rotation.z = pf(0.5f);
    EXPECT_DEATH(moby_turn_damped(ctx, 1, 1.0f, 0.1f, 0.0f, 0.0f, 126), "index out of bounds");
    EXPECT_DEATH(linked_moby_position(l.table(), 1), "index out of bounds");
    // A word that starts past the block names its first byte.
    EXPECT_DEATH(pvar_smooth_approach(ctx, 1, pf(1.0f), pf(0.1f), pf(0.2f), pf(0.3f), 128, 40),
                 "index out of bounds: the len is 128 but the index is 128");
    EXPECT_DEATH(pvar_smooth_approach(ctx, 1, pf(1.0f), pf(0.1f), pf(0.2f), pf(0.3f), 40, 126),
                 "index out of bounds: the len is 128 but the index is 128");
}

// ---- Sanitising, reflection, the gate -------------------------------------------

TEST(VectorSanitize, Tables) {
    const HostVec3 s = vec3_sanitize({fb(0x7FC00000u), -INFINITY, 1.5f});
    EXPECT_EQ(bf(s[0]), 0x7F7FFFFFu);
    EXPECT_EQ(bf(s[1]), 0xFF7FFFFFu);
    EXPECT_EQ(s[2], 1.5f);
    EXPECT_EQ(bf(sanitize_lane(fb(0xFFC00001u))), 0xFF7FFFFFu);
    EXPECT_EQ(bf(sanitize_lane(fb(0x7F7FFFFFu))), 0x7F7FFFFFu);
    ViewTransformRecord r;
    r.first = {INFINITY, INFINITY, INFINITY, INFINITY};
    r.rows = {{{1, NAN, 0}, {0, 1, -INFINITY}, {0, 0, 1}}};
    r.second = {INFINITY, INFINITY, INFINITY, INFINITY};
    const HostRows3 rows = sanitize_transform_at32(r);
    EXPECT_EQ(bf(rows[0][1]), 0x7F7FFFFFu);
    EXPECT_EQ(bf(rows[1][2]), 0xFF7FFFFFu);
    EXPECT_EQ(rows[2][2], 1.0f);
    // Each row of the record stays its own row; the leading vectors are not rows.
    r.rows = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    EXPECT_EQ(sanitize_transform_at32(r), (HostRows3{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}));

    EXPECT_EQ(reflect_in_plane({1, 2, 3, 1}, {0, 0, 2, 4}), (HostVec4{1, 2, -3, -11}));
    EXPECT_EQ(reflect_in_plane({1, 2, 3, 1}, {0, 0, 0, 4}), (HostVec4{1, 2, 3, 1}));
    // Tilted planes against a plain double model: every lane of the normal
    // and of the point takes part.
    struct Mirror {
        HostVec4 p, plane;
    };
    const Mirror mirrors[] = {
        {{1, 2, 3, 1}, {1, 2, 2, 3}},       {{-4, 0.5f, 7, 2}, {0, 3, 4, -5}},
        {{2, -3, 1, 0}, {-2, 1, 0, 1}},     {{0.25f, 5, -6, 1}, {1, 1, 1, 0.5f}},
        {{3, 1, -2, -1}, {0.5f, -4, 2, 10}}, {{1e-3f, 2e3f, 5, 1}, {7, 0, -1, 0}},
    };
    for (const Mirror& m : mirrors) {
        const double l = std::sqrt(double(m.plane[0]) * m.plane[0] + double(m.plane[1]) * m.plane[1] +
                                   double(m.plane[2]) * m.plane[2]);
        const double u[3] = {m.plane[0] / l, m.plane[1] / l, m.plane[2] / l};
        const double k = 2 * (u[0] * m.p[0] + u[1] * m.p[1] + u[2] * m.p[2]);
        const double want[4] = {m.p[0] - k * u[0], m.p[1] - k * u[1], m.p[2] - k * u[2], m.p[3] - k * m.plane[3] / l};
        const HostVec4 got = reflect_in_plane(m.p, m.plane);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5 * (1 + std::abs(want[i]))) << m.plane[0] << " " << m.plane[1] << " lane " << i;
    }

    for (int s2 = 0; s2 < 256; ++s2)
        EXPECT_EQ(seq_gate_0_2(static_cast<uint8_t>(s2)), s2 == 0 || s2 == 2) << s2;
}

// ---- Turning and seeking: the figures -----------------------------------------

TEST(CreatureTurning, WrapAngleIsOneCorrection) {
    const float pi = creature_pi();
    EXPECT_EQ(bf(pi), 0x40490FDBu);
    EXPECT_EQ(wrap_angle(1.0f), 1.0f);
    EXPECT_EQ(wrap_angle(pi), (pi + -pi) + -pi);
    EXPECT_EQ(wrap_angle(-pi), -pi);
    EXPECT_EQ(wrap_angle(4.0f), (4.0f + -pi) + -pi);
    EXPECT_EQ(wrap_angle(-4.0f), (-4.0f + pi) + pi);
    EXPECT_EQ(wrap_angle(10.0f), (10.0f + -pi) + -pi);  // one correction only
    EXPECT_TRUE(std::isnan(wrap_angle(NAN)));
}

TEST(CreatureTurning, AngularApproachFigures) {
    const float pi = creature_pi();
    float v = 0;
    // pi / 40 ahead, gain 0.1: k = 0.5, speed 0.05.
    const float turned = angular_approach(0.2f, 0.2f + pi / 40, 0.1f, 0, 0, v);
    EXPECT_EQ(turned, 0.2f + v);
    EXPECT_NEAR(v, 0.05f, 1e-7f);
    // 0.01 ahead with a large gain: cut to the error, landing on the target.
    v = 0;
    EXPECT_EQ(angular_approach(1.0f, 1.01f, 5.0f, 0, 0, v), 1.01f);
    EXPECT_EQ(v, 1.01f - 1.0f);
    // Across the seam: the short way, and exactly -3.1.
    v = 0;
    EXPECT_EQ(angular_approach(3.1f, -3.1f, 1.0f, 0, 0, v), -3.1f);
    EXPECT_EQ(v, wrap_angle(-3.1f - 3.1f));
    EXPECT_NEAR(v, 0.08318567f, 1e-7f);
    // The top speed limits the push; NaN limit counts as a limit.
    v = 0;
    angular_approach(0, 2.0f, 1.0f, 0, 0.25f, v);
    EXPECT_EQ(v, 0.25f);
    v = 0;
    angular_approach(0, 2.0f, 1.0f, 0, NAN, v);
    EXPECT_EQ(v, 1.0f);
}

TEST(CreatureTurning, SeekFigures) {
    // From rest, e = 1, A = G = 0.01, C = 0.1: r = sqrt(0.02), w = 0.1, V' = 0.01.
    float angle = 0.5f, speed = 0;
    EXPECT_EQ(angle_seek_accel(1.5f, 0.01f, 0.01f, 0.1f, angle, speed), 0.01f);
    EXPECT_EQ(speed, 0.01f);
    EXPECT_EQ(angle, 0.5f + 0.01f);
    // The next step passes the target: snapped, the pre-step error returned.
    float value = 9.99f, vs = 0.05f;
    EXPECT_EQ(seek_with_braking(10.0f, 0.01f, 0.5f, 1.0f, value, vs), 10.0f - 9.99f);
    EXPECT_EQ(value, 10.0f);
    // Speed pointing away: it decays by G and the value keeps moving.
    value = 0;
    vs = -0.3f;
    EXPECT_EQ(seek_with_braking(5.0f, 0.01f, 0.1f, 1.0f, value, vs), -0.3f + 0.1f);
    EXPECT_EQ(value, -0.3f + 0.1f);
    // Braking in time: the speed drops by G (far side still reachable).
    value = 0;
    vs = 0.5f;
    EXPECT_EQ(seek_with_braking(1.0f, 0.01f, 0.1f, 1.0f, value, vs), 0.5f - 0.1f);
    // The far side out of reach: a tenth harder.
    value = 0;
    vs = 0.5f;
    seek_with_braking(0.2f, 0.01f, 0.1f, 1.0f, value, vs);
    EXPECT_EQ(vs, 0.5f - 0.1f * fb(0x3F8CCCCDu));
    // |V| + a exactly s (1 + 1 = 1 / 0.25 / 2): not beyond the stop, so a tenth harder too.
    value = 0;
    vs = 1.0f;
    seek_with_braking(1.0f, 0.01f, 0.25f, 1.0f, value, vs);
    EXPECT_EQ(vs, 1.0f - 0.25f * fb(0x3F8CCCCDu));
}

TEST(CreatureTurning, ConsoleApproachFigures) {
    // Limit 0 never snaps.
    Ps2Float value = pf(1.0f), speed{};
    const Ps2Float r = smooth_approach_ps2(pf(1.0f), pf(0.5f), pf(0.1f), Ps2Float{}, value, speed);
    EXPECT_EQ(r, Ps2Float{});
    EXPECT_EQ(value, pf(1.0f));
    // rem exactly 0 and a positive limit: snapped, the speed zeroed.
    value = pf(1.0f);
    speed = pf(0.25f);
    EXPECT_EQ(smooth_approach_ps2(pf(1.0f), pf(0.0f), pf(1.0f), pf(1.0f), value, speed), Ps2Float{});
    EXPECT_EQ(speed, Ps2Float{});
    EXPECT_EQ(value, pf(1.0f));
    // A limit whose hundredth has the smallest normal exponent (1.5e-38) still
    // snaps when nothing remains: the speed is zeroed.
    value = Ps2Float{};
    speed = Ps2Float{};
    EXPECT_EQ(smooth_approach_ps2(pf(1e-37f), pf(1.0f), Ps2Float{}, pf(1.5e-36f), value, speed), Ps2Float{});
    EXPECT_EQ(value, pf(1e-37f));
    EXPECT_EQ(speed, Ps2Float{});

    // The private-variable form: a stored denormal reads as a signed zero, and
    // an exponent-255 result is stored as the largest finite float.
    CreatureLevel l(1);
    ServicesContext ctx = l.ctx();
    pvar_write_u32(l.table(), 1, 40, 0x80000001u);
    pvar_write_u32(l.table(), 1, 44, 0);
    Ps2Float a{0x80000000u}, s{};
    const Ps2Float expect = formats::ps2_turn_toward(pf(1.0f), pf(0.1f), pf(0.5f), pf(0.2f), a, s, 0);
    EXPECT_EQ(pvar_turn_toward(ctx, 1, pf(1.0f), pf(0.1f), pf(0.5f), pf(0.2f), 40, 44), expect);
    EXPECT_EQ(pvar_read_word(l.table(), 1, 40), a);
    EXPECT_EQ(pvar_read_word(l.table(), 1, 44), s);
    pvar_write_u32(l.table(), 1, 40, 0x7F800000u);
    pvar_write_u32(l.table(), 1, 44, 0);
    pvar_smooth_approach(ctx, 1, pf(1.0f), Ps2Float{}, Ps2Float{}, Ps2Float{}, 40, 44);
    EXPECT_EQ(pvar_read_u32(l.table(), 1, 40), 0x7F7FFFFFu);
    // The block's last word (124 of 128) is inside it, as value or as speed.
    for (const auto& [at_value, at_speed] : {std::pair{120u, 124u}, std::pair{124u, 120u}}) {
        pvar_write_f32(l.table(), 1, at_value, pf(0.5f));
        pvar_write_f32(l.table(), 1, at_speed, Ps2Float{});
        Ps2Float v = pf(0.5f), sp{};
        const Ps2Float want = smooth_approach_ps2(pf(1.0f), pf(0.1f), pf(0.2f), pf(0.3f), v, sp);
        EXPECT_EQ(pvar_smooth_approach(ctx, 1, pf(1.0f), pf(0.1f), pf(0.2f), pf(0.3f), at_value, at_speed), want);
        EXPECT_EQ(pvar_read_word(l.table(), 1, at_value), v);
        EXPECT_EQ(pvar_read_word(l.table(), 1, at_speed), sp);
    }
}

TEST(CreatureTurning, MobyFormsReadTheHeadingAndThePrivateSpeed) {
    CreatureLevel l(1);
    ServicesContext ctx = l.ctx();
    l.moby(1).rotation.z = pf(0.5f);
    pvar_write_f32(l.table(), 1, 20, pf(0.0f));
    float v = 0;
    const float expected = angular_approach(0.5f, 1.0f, 0.1f, 0.2f, 0.0f, v);
    EXPECT_EQ(moby_turn_damped(ctx, 1, 1.0f, 0.1f, 0.2f, 0.0f, 20), expected);
    EXPECT_EQ(l.moby(1).rotation.z, pf(expected));
    EXPECT_EQ(pvar_read_word(l.table(), 1, 20), pf(v));

    float angle = expected, speed = v;
    const float seek = angle_seek_accel(-2.0f, 0.02f, 0.03f, 0.4f, angle, speed);
    EXPECT_EQ(moby_seek_angle(ctx, 1, -2.0f, 0.02f, 0.03f, 0.4f, 20), seek);
    EXPECT_EQ(l.moby(1).rotation.z, pf(angle));

    pvar_write_f32(l.table(), 1, 60, pf(3.0f));
    pvar_write_f32(l.table(), 1, 64, pf(0.0f));
    float value = 3.0f, vs = 0;
    const float sv = seek_with_braking(4.0f, fb(0x3B5A7410u), fb(0x3B5A7410u), fb(0x3F088889u), value, vs);
    EXPECT_EQ(pvar_seek_value(ctx, 1, 4.0f, 60, 64), sv);
    EXPECT_EQ(pvar_read_word(l.table(), 1, 60), pf(value));
    EXPECT_EQ(pvar_read_word(l.table(), 1, 64), pf(vs));
}

// ---- Turning and seeking against a second, plainly written model ---------------

namespace plain {

const float PI = fb(0x40490FDBu);
float wrap(float x) {
    if (x >= PI || std::isnan(x)) {
        x = x + (-PI);
        x = x + (-PI);
    } else if (x < -PI) {
        x = x + PI;
        x = x + PI;
    }
    return x;
}
float clampL(float x, float L) { return x < -L ? -L : (x > L ? L : x); }
float absf(float x) { return std::fabs(x); }

float approach(float c, float t, float g, float d, float L, float& v) {
    float e = wrap(t - c);
    float k = e / fb(0x3E20D97Cu);
    k = (k < -1.0f) ? -1.0f : k;
    k = (k > 1.0f) ? 1.0f : k;
    v = (g * k - d * v) + v;
    if (L != 0.0f || std::isnan(L)) {
        if (v > L) v = L;
        else if (-L > v) v = -L;
    }
    float a = absf(e);
    if (v > a) v = a;
    else if (-a > v) v = -a;
    return wrap(c + v);
}

float seek(bool wrapped, float T, float A, float G, float C, float& P, float& V) {
    auto W = [&](float x) { return wrapped ? wrap(x) : x; };
    float e = W(T - P);
    if (e == 0.0f || e * V < 0.0f) {
        V = W(V + clampL(W(0.0f - V), G));
        P = W(P + V);
        return V;
    }
    float s = ((V * V) / G) * 0.5f;
    float a = absf(e);
    if (s > a) {
        float B = (absf(V) + a > s) ? G : G * fb(0x3F8CCCCDu);
        if (wrapped) V = (B >= absf(0.0f - V)) ? 0.0f : (V < 0.0f ? B + V : V - B);
        else V = V + clampL(0.0f - V, B);
    } else {
        float r = std::sqrt(absf((G + G) * e));
        float w = (C < r) ? C : r;
        float D = e < 0.0f ? -w : w;
        V = W(V + clampL(W(D - V), A));
    }
    if (absf(V) >= a) {
        P = T;
        return e;
    }
    P = W(P + V);
    return V;
}

}  // namespace plain

float random_value(std::mt19937& rng) {
    const int mode = std::uniform_int_distribution<int>(0, 19)(rng);
    if (mode == 0) return fb(static_cast<uint32_t>(rng()));  // any pattern: NaN, infinities, denormals
    if (mode == 1) return 0.0f;
    if (mode == 2) return -0.0f;
    return std::uniform_real_distribution<float>(-4.0f, 4.0f)(rng);
}
float random_rate(std::mt19937& rng) { return std::uniform_real_distribution<float>(0.0f, 0.6f)(rng); }

TEST(CreatureTurning, AgreesWithAPlainModel) {
    std::mt19937 rng(77);
    const auto same = [](float a, float b) { return bf(a) == bf(b) || (std::isnan(a) && std::isnan(b)); };
    for (int i = 0; i < 200000; ++i) {
        const float c = random_value(rng), t = random_value(rng), g = random_rate(rng), d = random_rate(rng);
        const float L = std::uniform_int_distribution<int>(0, 4)(rng) == 0 ? 0.0f : random_rate(rng);
        float v1 = random_value(rng), v2 = v1;
        ASSERT_TRUE(same(angular_approach(c, t, g, d, L, v1), plain::approach(c, t, g, d, L, v2))) << i;
        ASSERT_TRUE(same(v1, v2)) << i;

        const float A = random_rate(rng), G = random_rate(rng) + 0.001f, C = random_rate(rng);
        for (bool wrapped : {true, false}) {
            float p1 = random_value(rng), s1 = random_value(rng) * 0.2f;
            float p2 = p1, s2 = s1;
            const float r1 = wrapped ? angle_seek_accel(t, A, G, C, p1, s1) : seek_with_braking(t, A, G, C, p1, s1);
            const float r2 = plain::seek(wrapped, t, A, G, C, p2, s2);
            ASSERT_TRUE(same(r1, r2) && same(p1, p2) && same(s1, s2)) << i << " wrapped " << wrapped;
        }

        // The console-exact rule against its own statement over the console operations.
        const Ps2Float T = pf(random_value(rng)), gg = pf(g), dd = pf(d), LL = pf(L);
        Ps2Float P1 = pf(random_value(rng)), V1 = pf(random_value(rng) * 0.1f);
        Ps2Float P2 = P1, V2 = V1;
        const Ps2Float r1 = smooth_approach_ps2(T, gg, dd, LL, P1, V1);
        formats::ps2_damped_step(formats::ps2_sub(T, P2), gg, dd, LL, V2);
        P2 = formats::ps2_add(P2, V2);
        Ps2Float r2 = formats::ps2_sub(T, P2);
        const Ps2Float h = formats::ps2_mul(LL, Ps2Float{0x3C23D70Au});
        if (!(r2.exponent() == 0 && h.exponent() == 0) &&
            formats::ps2_order_value(h) > int64_t{r2.bits & 0x7FFFFFFFu}) {
            P2 = T;
            V2 = Ps2Float{};
            r2 = Ps2Float{};
        }
        ASSERT_EQ(r1, r2) << i;
        ASSERT_EQ(P1, P2) << i;
        ASSERT_EQ(V1, V2) << i;
    }
}

}  // namespace
}  // namespace qz::game
