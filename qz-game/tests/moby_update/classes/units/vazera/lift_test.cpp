// The level-2 lift: where it starts, what sends it off (a rider, the
// ride-force byte, a call from the end it would go to), its braked trip at
// most 0.1 a tick onto the end, its halt over a hero caught beneath it, its
// running sound and glow requests, and the glow column it draws (colours,
// rings, the ring limit on huge or far matrices) against a plain model; a
// headless run, pinned.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/units.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace vazera_lift_pv = vazera_lift_pvar;

constexpr uint64_t kLift = 1;
constexpr float kLiftX = 40.0f, kLiftY = 50.0f;
// The column's matrix: c = 4 (third row z), t = 10 (translation z), so end
// A is 14.5, end B 6.5 and the glow runs from 6 to 14; radius 1.5 round the
// axis, half height 4 along it.
constexpr float kColumnC = 4.0f, kColumnT = 10.0f;

formats::ShapeRecord lift_column(float c, float t) {
    formats::ShapeRecord r{};
    auto put = [&](size_t at, float v) { test::put_shape_float(r, at, v); };
    put(0, 1.5f);
    put(20, 1.5f);
    put(40, c);
    put(48, kLiftX);
    put(52, kLiftY);
    put(56, t);
    put(64, 1.0f / 1.5f);
    put(84, 1.0f / 1.5f);
    put(104, c == 0.0f ? 0.0f : 1.0f / c);
    return r;
}

struct LiftRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    uint64_t frame = 1;
    explicit LiftRig(int32_t start_mode = 0, float c = kColumnC, float t = kColumnT) {
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cylinders = {test::cuboid_at(0, 0, 0), lift_column(c, t)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        MobyRecord& m = level.table.records[kLift];
        m.class_id = kVazeraLiftClass;
        m.state = 0;
        m.position = {f(kLiftX), f(kLiftY), f(0), f(1)};
        m.pvars.assign(vazera_lift_pv::kBlock, 0);
        pvar_write_u32(level.table, kLift, vazera_lift_pv::kMatrix, 1);
        pvar_write_u32(level.table, kLift, vazera_lift_pv::kStartMode, static_cast<uint32_t>(start_mode));
        hero_at(0, 0, 0);
    }
    MobyRecord& lift() { return level.table.records[kLift]; }
    float z() { return lift().position.z.to_host(); }
    float pvar(uint64_t at) { return pvar_read_word(level.table, kLift, at).to_host(); }
    int32_t voice() { return static_cast<int32_t>(pvar_read_u32(level.table, kLift, vazera_lift_pv::kVoice)); }
    void hero_at(float x, float y, float z) {
        level.hero.position = {f(x), f(y), f(z), f(1)};
        level.hero.ground_point = level.hero.position;
    }
    void stand_on(bool on) {
        level.hero.ground_hit_kind = on ? 1 : 0;
        level.hero.ground_hit_moby = on ? kLift : 0;
        if (on) hero_at(kLiftX, kLiftY, z());
    }
    size_t requests = 0;  // glow requests of all ticks so far
    // One tick on a fresh deferred block (as each moby run drains it); a
    // rider is carried along.
    void update() {
        level.game.deferred.calls.clear();
        ServicesContext ctx = level.context(frame++);
        vazera_lift_update(ctx, kLift);
        if (level.hero.ground_hit_kind == 1 && level.hero.ground_hit_moby == kLift) hero_at(kLiftX, kLiftY, z());
        for (const DeferredCall& c : level.game.deferred.calls)
            if (c == DeferredCall{deferred_kind::kBatches, 0, 223, 0, kLift}) ++requests;
    }
    size_t glow_requests() const { return requests; }
};

TEST(VazeraLift, StartsAtEndAWithItsEndByteOnBAndWaitsOrParksByItsMode) {
    struct Case {
        int32_t mode;
        bool matrix;
        uint8_t state;
        float z, target;
    };
    const Case cases[] = {{0, true, 1, 14.5f, 14.0f}, {7, true, 2, 14.5f, 14.0f}, {-1, true, 2, 14.5f, 14.0f},
                          {0, false, 1, 0.5f, 0.0f}};
    for (const Case& c : cases) {
        LiftRig rig(c.mode);
        if (!c.matrix) pvar_write_u32(rig.level.table, kLift, vazera_lift_pv::kMatrix, 2);
        pvar_write_u32(rig.level.table, kLift, vazera_lift_pv::kVoice, 3);
        rig.update();
        EXPECT_EQ(rig.lift().state, c.state) << c.mode;
        EXPECT_EQ(rig.z(), c.z) << c.mode;
        EXPECT_EQ(rig.pvar(vazera_lift_pv::kTarget), c.target) << "without the 0.5";
        EXPECT_EQ(rig.lift().scene_state, 1) << "end B next";
        EXPECT_EQ(rig.voice(), -1);
    }
    LiftRig short_block;
    short_block.lift().pvars.resize(vazera_lift_pv::kBlock - 1);
    short_block.update();
    EXPECT_EQ(short_block.lift().state, 0) << "a block of 187 bytes: nothing";
    EXPECT_EQ(short_block.z(), 0.0f);
}

TEST(VazeraLift, LeavesForARiderTheForceByteOrACallFromTheEndItGoesTo) {
    struct Case {
        const char* what;
        int32_t mode;
        uint8_t ground_kind;
        uint64_t ground_moby;
        uint16_t hold;
        uint8_t force;
        std::array<float, 3> hero;
        bool leaves;
    };
    const std::array<float, 3> away{0, 0, 0};
    const Case cases[] = {
        {"rider", 0, 1, kLift, 0, 0, away, true},
        {"rider, any ground kind", 0, 2, kLift, 0, 0, away, true},
        {"held rider", 0, 1, kLift, 1, 0, away, false},
        {"on another moby", 0, 1, 2, 0, 0, away, false},
        {"force byte", 0, 0, 0, 0, 1, away, true},
        {"no one", 0, 0, 0, 0, 0, away, false},
        {"parked: rider", 1, 1, kLift, 0, 0, away, true},
        {"parked: force byte does not call", 1, 0, 0, 0, 1, away, false},
        {"parked: call at end B", 1, 0, 0, 0, 0, {kLiftX + 19.9f, kLiftY, 6.5f}, true},
        {"parked: call 1.0 over end B", 1, 0, 0, 0, 0, {kLiftX, kLiftY - 12.0f, 7.5f}, true},
        {"parked: 1.25 over end B", 1, 0, 0, 0, 0, {kLiftX, kLiftY, 7.75f}, false},
        {"parked: 20.0 away", 1, 0, 0, 0, 0, {kLiftX + 12.0f, kLiftY + 16.0f, 6.5f}, false},
        {"parked: at end A itself", 1, 0, 0, 0, 0, {kLiftX, kLiftY, 14.5f}, false},
    };
    for (const Case& c : cases) {
        LiftRig rig(c.mode);
        rig.update();
        rig.hero_at(c.hero[0], c.hero[1], c.hero[2]);
        rig.level.hero.ground_hit_kind = c.ground_kind;
        rig.level.hero.ground_hit_moby = c.ground_moby;
        rig.level.hero.ground_hold = c.hold;
        rig.level.hero.ride_force = c.force;
        const uint8_t waiting = rig.lift().state;
        rig.update();
        EXPECT_EQ(rig.lift().state, c.leaves ? 3 : waiting) << c.what;
        EXPECT_EQ(rig.lift().scene_state, c.leaves ? 0 : 1) << c.what;
        if (c.leaves) {
            EXPECT_EQ(rig.pvar(vazera_lift_pv::kTarget), 6.5f) << c.what;
            EXPECT_EQ(rig.z(), 14.5f) << "it moves from the next tick on";
        }
    }
}

// A ridden trip from end A to end B and back: at most 0.1 a tick, braked
// onto the end exactly, parked there with its end byte turned; each tick's
// move is its ride record's.
TEST(VazeraLift, CarriesItsRiderFromEndToEndAtMostATenthATick) {
    LiftRig rig;
    rig.update();
    rig.stand_on(true);
    for (float end : {6.5f, 14.5f}) {
        rig.update();
        ASSERT_EQ(rig.lift().state, 3);
        float speed = 0.0f;
        int ticks = 0;
        for (; rig.lift().state == 3 && ticks < 400; ++ticks) {
            const float before = rig.z();
            rig.update();
            const float dz = rig.z() - before;
            EXPECT_LE(std::fabs(dz), 0.10000001f + 2e-6f) << ticks << ": the top speed, rounded at the height";
            EXPECT_EQ(pvar_read_word(rig.level.table, kLift, vazera_lift_pv::kRide + 24), f(dz)) << "the ride record's z";
            if (ticks == 0) {
                EXPECT_EQ(std::fabs(rig.pvar(vazera_lift_pv::kSpeed)), 0.0033333339f) << "the first step is one acceleration";
            }
            speed = std::max(speed, std::fabs(rig.pvar(vazera_lift_pv::kSpeed)));
            if (rig.z() == end) rig.stand_on(false);
        }
        EXPECT_EQ(rig.lift().state, 2) << end;
        EXPECT_EQ(rig.z(), end);
        EXPECT_LT(std::fabs(rig.pvar(vazera_lift_pv::kSpeed)), 1e-6f) << "what the last braked step left";
        EXPECT_EQ(speed, 0.10000001f) << "it reaches its top speed on 8 units";
        EXPECT_GT(ticks, 80);
        EXPECT_LT(ticks, 140);
        for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(pvar_read_u32(rig.level.table, kLift, vazera_lift_pv::kRideWords + 4 * i), 0u);
        rig.stand_on(true);
    }
}

// The running sound starts on the first tick that moves the lift and stops
// on the first that does not; while it has speed the lift asks for its glow.
TEST(VazeraLift, SoundsWhileItMovesAndAsksForItsGlowWhileItHasSpeed) {
    LiftRig rig;
    rig.update();
    rig.level.hero.ride_force = 1;
    rig.update();
    rig.level.hero.ride_force = 0;
    EXPECT_EQ(rig.level.rig->log.count("sound.play_event"), 0u) << "departure itself is silent";
    rig.update();
    EXPECT_EQ(rig.level.rig->log.count("sound.play_event"), 1u);
    ASSERT_FALSE(rig.level.game.moby_events.empty());
    EXPECT_EQ(rig.level.game.moby_events.back().sound, 0);
    EXPECT_EQ(rig.level.game.moby_events.back().kind, 4u);
    EXPECT_NE(rig.voice(), -1);
    EXPECT_EQ(rig.glow_requests(), 1u);
    for (int i = 0; i < 300 && rig.lift().state == 3; ++i) rig.update();
    EXPECT_EQ(rig.level.rig->log.count("sound.play_event"), 1u) << "one voice for the whole trip";
    EXPECT_EQ(rig.level.rig->log.count("sound.release"), 0u) << "it arrives on a moving tick";
    rig.update();
    EXPECT_EQ(rig.level.rig->log.count("sound.release"), 1u) << "parked, it finishes the sound";
    EXPECT_EQ(rig.voice(), -1);
    EXPECT_EQ(unit_record_at(2, 0x2dc2c8), std::optional<uint16_t>(223));
    EXPECT_GT(rig.glow_requests(), 80u);
    const size_t requests = rig.glow_requests();
    rig.update();
    EXPECT_EQ(rig.glow_requests(), requests) << "none while parked";
    // Without a sound provider a voice other than -1 counts as playing: the
    // lift sends no event while it keeps one and forgets it at the first
    // tick without motion; with -1 (no voice came back) it sends its event
    // on every moving tick.
    for (uint32_t kept : {0xFFFFFFFFu, 5u}) {
        LiftRig bare;
        bare.level.with_providers = false;
        bare.update();
        bare.level.hero.ride_force = 1;
        bare.update();
        pvar_write_u32(bare.level.table, kLift, vazera_lift_pv::kVoice, kept);
        for (int i = 0; i < 10; ++i) bare.update();
        EXPECT_EQ(bare.level.game.moby_events.size(), kept == 5u ? 0u : 10u) << kept;
        EXPECT_EQ(static_cast<uint32_t>(bare.voice()), kept);
        for (int i = 0; i < 300 && bare.lift().state == 3; ++i) bare.update();
        bare.update();
        EXPECT_EQ(bare.voice(), -1) << kept;
    }
    // Parked with a voice that is not playing: without a sound provider it is
    // forgotten all the same.
    LiftRig silent(1);
    silent.level.with_providers = false;
    silent.update();
    pvar_write_u32(silent.level.table, kLift, vazera_lift_pv::kVoice, 9);
    silent.update();
    EXPECT_EQ(silent.voice(), -1);
}

// A hero standing in the column about 2.0 under the descending lift halts
// it where it is; it stays in state 3, and goes on to its end once he has
// left.
TEST(VazeraLift, HaltsOverAHeroCaughtBeneathItUntilHeLeaves) {
    struct Case {
        const char* what;
        float dx, under;
        bool halts;
    };
    const Case cases[] = {{"under it", 0.0f, 2.0f, true},       {"2.9 under", 0.0f, 2.9f, true},
                          {"1.5 under", 0.0f, 1.5f, true},      {"0.5 above", 0.0f, -0.5f, false},
                          {"1.4 off the axis", 1.4f, 2.0f, true}, {"1.6 off the axis", 1.6f, 2.0f, false},
                          {"on the column's rim", 1.5f, 2.0f, true}};
    for (const Case& c : cases) {
        LiftRig rig;
        rig.update();
        rig.level.hero.ride_force = 1;
        rig.update();
        rig.level.hero.ride_force = 0;
        for (int i = 0; i < 30; ++i) rig.update();
        rig.hero_at(kLiftX + c.dx, kLiftY, rig.z() - c.under);
        float last = rig.z();
        for (int i = 0; i < 60; ++i) {
            last = rig.z();
            rig.update();
        }
        EXPECT_EQ(rig.lift().state, 3) << c.what;
        if (c.halts) {
            EXPECT_EQ(rig.z(), last) << c.what << ": stopped";
            EXPECT_EQ(rig.pvar(vazera_lift_pv::kTarget), 6.5f) << "its end is kept";
            EXPECT_EQ(rig.voice(), -1) << "standing still, it is silent";
        } else {
            EXPECT_LT(rig.z(), last) << c.what << ": still descending";
        }
        rig.hero_at(0, 0, 0);
        for (int i = 0; i < 200 && rig.lift().state == 3; ++i) rig.update();
        EXPECT_EQ(rig.lift().state, 2) << c.what;
        EXPECT_EQ(rig.z(), 6.5f) << c.what;
    }
    // A lift without its matrix does not test for the hero: it goes on.
    LiftRig bare;
    pvar_write_u32(bare.level.table, kLift, vazera_lift_pv::kMatrix, 0xFFFFFFFFu);
    bare.update();
    bare.lift().position.z = f(20.0f);
    bare.level.hero.ride_force = 1;
    bare.update();
    EXPECT_EQ(bare.pvar(vazera_lift_pv::kTarget), 0.5f) << "both ends at 0.5";
    bare.hero_at(kLiftX, kLiftY, 18.0f);
    for (int i = 0; i < 400 && bare.lift().state == 3; ++i) bare.update();
    EXPECT_EQ(bare.z(), 0.5f);
}

// ---- The glow ---------------------------------------------------------------

// A plain model of the column: rings every 2.0 from the matrix's lower
// height while below its upper one; quad i of ring k spans the angles
// i and i + 1 fifteen-degree steps, turned back by the phase on even rings
// and forward on odd ones, wrapped by two steps of pi; corners 1.75 and 1.8
// from the axis, 0.2 below and above the ring, pushed along the third row.
FxPrimBatch glow_model(float x, float y, float c, float t, float offset, float speed, uint64_t frame,
                       float row_x, float row_y) {
    using namespace formats;
    FxPrimBatch out;
    out.texture = 14;
    out.flag_a = 1;
    const float k = std::fabs(speed) / 0.10000001f;
    const std::array<float, 4> channel = {32 * k + 104 * (1 - k), 112 * k + 96 * (1 - k), 16 * k + 32 * (1 - k),
                                          64 * k};
    uint32_t colour = 0;
    for (int b = 0; b < 4; ++b) colour |= uint32_t(uint8_t(int32_t(channel[b]))) << (8 * b);
    const Ps2Float phase = ps2_mul(ps2_int_to_float(int32_t(frame % 120)), f(0.026179917f));
    int ring_index = 0;
    for (float ring = t - c + offset; ring < c + t + offset; ring += 2.0f, ++ring_index) {
        for (int i = 0; i < 24; ++i) {
            std::array<Ps2SinCos, 2> sc;
            for (int e = 0; e < 2; ++e) {
                const Ps2Float base = ps2_mul(ps2_int_to_float(i + e), f(0.2617994f));
                Ps2Float a = ring_index % 2 == 0 ? ps2_sub(base, phase) : ps2_add(base, phase);
                if (a.to_host() >= 3.14159274f) a = ps2_sub(ps2_sub(a, ps2::kPi), ps2::kPi);
                else if (a.to_host() < -3.14159274f) a = ps2_add(ps2_add(a, ps2::kPi), ps2::kPi);
                sc[e] = ps2_sincos(a);
            }
            FxPrim q;
            q.uv = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
            for (int n = 0; n < 4; ++n) {
                const Ps2SinCos& s = sc[n / 2];
                const float r = n % 2 == 0 ? 1.75f : 1.8f, push = n % 2 == 0 ? -1.0f : 1.0f;
                q.corners[n] = {x + r * s.cos.to_host() + push * (0.2f * row_x),
                                y + r * s.sin.to_host() + push * (0.2f * row_y), ring + 0.2f * push};
            }
            q.colours = {colour, colour, colour, colour};
            out.prims.push_back(q);
        }
    }
    return out;
}

struct GlowCase {
    float c, t, offset, speed;
    uint64_t frame;
    float row_x, row_y;
};

FxPrimBatch glow_of(LiftRig& rig, const GlowCase& g) {
    rig.lift().position = {f(kLiftX), f(kLiftY), f(12), f(1)};
    rig.lift().matrix[8] = f(g.row_x);
    rig.lift().matrix[9] = f(g.row_y);
    pvar_write_f32(rig.level.table, kLift, vazera_lift_pv::kSpeed, f(g.speed));
    pvar_write_f32(rig.level.table, kLift, vazera_lift_pv::kGlowOffset, f(g.offset));
    rig.level.game.run_frame = g.frame;
    const std::optional<FxPrimBatch> b = vazera_lift_glow_draw(rig.level.table, rig.level.game, kLift);
    return b ? *b : FxPrimBatch{};
}

TEST(VazeraLiftGlow, MatchesThePlainModelBitForBit) {
    const GlowCase cases[] = {{4, 10, 0, 0, 0, 0, 0},           {4, 10, 0, 0.1f, 1, 0.5f, -0.25f},
                              {4, 10, 0.75f, -0.05f, 119, 0, 1}, {4, 10, -3, 0.02f, 120, 1, 0},
                              {5, -2, 0, 0.1f, 61, 0.3f, 0.4f},  {0.5f, 7, 0, 0.07f, 7777, -1, -1},
                              {9, 3, 1.5f, 0.13f, 45, 0.2f, 0}};
    for (const GlowCase& g : cases) {
        LiftRig rig(0, g.c, g.t);
        const FxPrimBatch got = glow_of(rig, g);
        const FxPrimBatch want = glow_model(kLiftX, kLiftY, g.c, g.t, g.offset, g.speed, g.frame, g.row_x, g.row_y);
        ASSERT_EQ(got.prims.size(), want.prims.size()) << g.c << " " << g.t;
        EXPECT_EQ(got.texture, 14u);
        EXPECT_EQ(got.flag_a, 1);
        for (size_t i = 0; i < got.prims.size(); ++i) ASSERT_EQ(got.prims[i], want.prims[i]) << g.frame << " quad " << i;
    }
}

TEST(VazeraLiftGlow, ColouredBySpeedAndRingedBetweenTheHeights) {
    struct Case {
        float speed;
        uint32_t colour;
    };
    for (const Case& c : {Case{0.0f, 0x00206068u}, Case{0.10000001f, 0x40107020u}, Case{-0.10000001f, 0x40107020u},
                          Case{-0.0f, 0x00206068u}}) {
        LiftRig rig;
        const FxPrimBatch b = glow_of(rig, {4, 10, 0, c.speed, 0, 0, 0});
        ASSERT_EQ(b.prims.size(), 4u * 24u) << "rings at 6, 8, 10, 12";
        EXPECT_EQ(b.prims[0].colours[0], c.colour) << c.speed;
        EXPECT_EQ(b.prims[95].colours[3], c.colour);
    }
    struct Rings {
        float c, t, offset;
        size_t rings;
    };
    for (const Rings& r : {Rings{4, 10, 0, 4}, Rings{4.5f, 10, 0, 5}, Rings{4, 10, 100, 4}, Rings{0.25f, 0, 0, 1},
                           Rings{0, 10, 0, 0}, Rings{-4, 10, 0, 0}}) {
        LiftRig rig(0, r.c, r.t);
        const std::optional<FxPrimBatch> b = [&] {
            glow_of(rig, {r.c, r.t, r.offset, 0.1f, 0, 0, 0});
            return vazera_lift_glow_draw(rig.level.table, rig.level.game, kLift);
        }();
        ASSERT_TRUE(b.has_value()) << "a batch, empty when the top is not above the bottom";
        EXPECT_EQ(b->prims.size(), r.rings * 24) << r.c << " " << r.t;
        if (r.rings > 0) {
            EXPECT_EQ(b->prims[0].corners[0][2], r.t - r.c + r.offset - 0.2f);
            EXPECT_EQ(b->prims[0].corners[3][2], r.t - r.c + r.offset + 0.2f);
        }
    }
}

TEST(VazeraLiftGlow, NoneWithoutItsMatrixOrBlockAndTheDispatcherServesIt) {
    LiftRig rig;
    EXPECT_TRUE(vazera_lift_glow_draw(rig.level.table, rig.level.game, kLift).has_value());
    EXPECT_EQ(unit_fx_hooks_b2(rig.level.table, rig.level.game, 223, kLift),
              vazera_lift_glow_draw(rig.level.table, rig.level.game, kLift));
    EXPECT_EQ(unit_fx_hooks_b(rig.level.table, rig.level.game, 223, kLift).size(), 1u);
    EXPECT_FALSE(vazera_lift_glow_draw(rig.level.table, rig.level.game, rig.level.table.size()));
    pvar_write_u32(rig.level.table, kLift, vazera_lift_pv::kMatrix, 2);
    EXPECT_FALSE(vazera_lift_glow_draw(rig.level.table, rig.level.game, kLift)) << "a missing matrix";
    pvar_write_u32(rig.level.table, kLift, vazera_lift_pv::kMatrix, 0xFFFFFFFFu);
    EXPECT_FALSE(vazera_lift_glow_draw(rig.level.table, rig.level.game, kLift));
    pvar_write_u32(rig.level.table, kLift, vazera_lift_pv::kMatrix, 0);
    EXPECT_TRUE(vazera_lift_glow_draw(rig.level.table, rig.level.game, kLift)) << "matrix 0 is a matrix";
    rig.level.game.shared_level_record.reset();
    EXPECT_FALSE(vazera_lift_glow_draw(rig.level.table, rig.level.game, kLift)) << "no level record";
    LiftRig short_block;
    short_block.lift().pvars.resize(vazera_lift_pv::kBlock - 1);
    EXPECT_FALSE(vazera_lift_glow_draw(short_block.level.table, short_block.level.game, kLift));
    EXPECT_TRUE(unit_fx_hooks_b(short_block.level.table, short_block.level.game, 223, kLift).empty());
}

// Rings climb by 2.0 while below the top: a height where + 2.0 changes
// nothing, or a column taller than the world, would never end. The rings
// stop at the first step that leaves the height as it was, and after 512.
TEST(VazeraLiftGlow, TheRingsEndOnAStuckHeightAndAfterFiveHundredTwelve) {
    struct Case {
        const char* what;
        float c, t;
        size_t rings;
    };
    const Case cases[] = {{"2^26: + 2.0 rounds back", 8.0f, 67108864.0f, 1},
                          {"up to 2^25, where + 2.0 rounds to even", 64.0f, 33554432.0f, 33},
                          {"a column of 2,000,000", 1.0e6f, 0.0f, 512},
                          {"511 rings fit", 511.0f, 0.0f, 511},
                          {"512 rings fit", 512.0f, 0.0f, 512},
                          {"513 rings would fit", 513.0f, 0.0f, 512}};
    for (const Case& c : cases) {
        LiftRig rig(0, c.c, c.t);
        const FxPrimBatch b = glow_of(rig, {c.c, c.t, 0, 0.1f, 3, 0, 0});
        EXPECT_EQ(b.prims.size(), c.rings * 24) << c.what;
    }
    EXPECT_EQ(kLiftGlowRingLimit, 512u);
}

// The column's quads at frames 0 and 60 of a moving lift, pinned.
TEST(VazeraLiftGlow, TheQuadsAtFramesZeroAndSixtyArePinned) {
    struct Pin {
        uint64_t frame;
        uint64_t digest;
    };
    for (const Pin& p : {Pin{0, 0x6434bdeb70c63ac8ull}, Pin{60, 0x36ef8164b90fdd11ull}}) {
        LiftRig rig;
        const FxPrimBatch b = glow_of(rig, {4, 10, 0.5f, 0.06f, p.frame, 0.3f, -0.2f});
        EXPECT_EQ(b.prims.size(), 96u);
        EXPECT_EQ(digest_of(b), p.digest) << std::hex << digest_of(b) << " at " << std::dec << p.frame;
    }
}

// ---- Headless ----------------------------------------------------------------

// The lift waits; at tick 20 the hero steps on and rides to end B, stepping
// off there; at 250 he calls it from end A's height; at 400 he rides it
// down, at 450 steps off to stand beneath it and at 520 walks away. Its
// glow is drawn every tick.
struct LiftRun {
    LiftRig rig;
    uint64_t glow = 0;
    void tick(uint64_t t) {
        if (t == 20 || t == 400) rig.stand_on(true);
        if (t > 20 && t < 250 && rig.z() == 6.5f) rig.stand_on(false);
        if (t == 250) rig.hero_at(kLiftX + 5.0f, kLiftY, 14.5f);
        if (t == 450) {
            rig.stand_on(false);
            rig.hero_at(kLiftX, kLiftY, rig.z() - 2.0f);
        }
        if (t == 520) rig.hero_at(0, 0, 0);
        rig.level.game.run_frame = t;
        rig.update();
        const std::optional<FxPrimBatch> b = vazera_lift_glow_draw(rig.level.table, rig.level.game, kLift);
        glow = b ? digest_of(*b) : 0;
    }
};

void lift_digest(Digest& d, const std::unique_ptr<LiftRun>& r) {
    const MobyRecord& m = r->rig.level.table.records[kLift];
    d.add(m.position, m.state, m.scene_state, m.pvars, r->glow,
          static_cast<uint64_t>(r->rig.level.game.moby_events.size()),
          static_cast<uint64_t>(r->rig.level.game.deferred.calls.size()));
}

const test::GoldenDigests kLiftGoldens[] = {
    {"VazeraLift", 600, 0x128b0d38d025e100,
     {0x19aacebf76981954, 0xc384e01960569374, 0x3d51d6b8f8619151, 0xb68c6d5295693a46, 0x2c12cc3d6af9ba60,
      0xcc2358387223774c, 0xca0446921fd5d57d, 0xb29f37b0cab06044, 0xf4e5f54d8ca8b4f4, 0x3b4965c8f28a6def,
      0x9446db7232dec464}},
};

TEST(VazeraLiftHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<LiftRun>(); };
    const auto tick = [](std::unique_ptr<LiftRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, lift_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, lift_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kLiftGoldens, "VazeraLift", digests));
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
