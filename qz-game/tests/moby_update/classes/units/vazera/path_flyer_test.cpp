// The level-2 path flyers: their start (the start fraction, the pace length,
// a path that is missing or whose first two points coincide), their pace and
// wrap at the path's end, the looping levels, the grid byte, the trails per
// nozzle and the level-10 trail, the engine sound, the hits that break them
// up and what that counts, the pulse colour against a plain model, the
// phase's wrap, the glow points, the one effect call per group and tick,
// and the glow hook; flyers A and B on a ten-point path, run headless and
// pinned.
#include <cmath>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/path_flyer.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace path_flyer_pv = path_flyer_pvar;

constexpr uint64_t kA = 1, kB = 2, kA2 = 3;
constexpr uint16_t kRecordA = 195, kRecordB = 196;

// Ten points round a loop, the first segment (3, 4, 0): pace length 5.
const float kPath[10][3] = {{20, 20, 10}, {23, 24, 10}, {28, 26, 11}, {33, 24, 12}, {36, 20, 12},
                            {36, 15, 11}, {33, 11, 10}, {28, 9, 10},  {23, 11, 10}, {20, 15, 10}};

PathPoints ten_points() {
    PathPoints p;
    for (const auto& q : kPath) p.push_back({f(q[0]), f(q[1]), f(q[2]), f(0)});
    return p;
}

// The point at parameter u of the path as the flyer should be there: the
// segment's start plus its difference times the fraction; an open path ends
// on its last point, a loop closes on point 0.
std::array<float, 3> path_at(float u, bool loop) {
    int i = static_cast<int>(u);
    float fr = u - static_cast<float>(i);
    if (!loop && i >= 8) {
        fr = std::min(u - 8.0f, 1.0f);
        i = 8;
    }
    const auto& a = kPath[i % 10];
    const auto& b = kPath[(i + 1) % 10];
    return {a[0] + (b[0] - a[0]) * fr, a[1] + (b[1] - a[1]) * fr, a[2] + (b[2] - a[2]) * fr};
}

struct FlyerRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 8);
    uint64_t frame = 1;
    explicit FlyerRig(uint32_t current_level = 2) {
        level.game.current_level = current_level;
        level.game.path_table = {ten_points()};
        place(kA, kPathFlyerClassA, 0.0f);
        place(kB, kPathFlyerClassB, 0.5f);
        place(kA2, kPathFlyerClassA, 0.25f);
        level.game.groups.groups = {std::vector<uint16_t>{kA, kA2}, std::vector<uint16_t>{kB}};
        flyer(kB).group = 1;
        level.game.marker_buffer.assign(16, 0);
        pvar_write_u32(level.table, kB, path_flyer_pv::kMarkerB, 4);
        for (uint16_t c : {1522, 1525, 1936, 1526, 1528, 1529}) level.classes->templates[c] = MobySpawnTemplate{};
    }
    void place(uint64_t slot, uint16_t cls, float fraction) {
        MobyRecord& m = flyer(slot);
        m.class_id = cls;
        m.state = 0;
        m.group = 0;
        m.always_active = 1;
        m.scale = f(1.0f);
        m.pvars.assign(path_flyer_is_b(cls) ? path_flyer_pv::kBlockB : path_flyer_pv::kBlockA, 0);
        pvar_write_f32(level.table, slot, path_flyer_pv::kStartFraction, f(fraction));
        pvar_write_u32(level.table, slot, path_flyer_is_b(cls) ? path_flyer_pv::kMarkerB : path_flyer_pv::kMarkerA, 0);
    }
    MobyRecord& flyer(uint64_t slot) { return level.table.records[slot]; }
    float pvar(uint64_t slot, uint64_t at) { return pvar_read_word(level.table, slot, at).to_host(); }
    std::array<float, 3> at(uint64_t slot) {
        const Ps2Vec& p = flyer(slot).position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
    void update(uint64_t slot) {
        ServicesContext ctx = level.context(frame);
        vazera_path_flyer_update(ctx, slot);
    }
    // One tick of every flyer on a fresh deferred block.
    void tick() {
        level.game.deferred.calls.clear();
        for (uint64_t s : {kA, kB, kA2}) update(s);
        ++frame;
    }
    // Effect calls of this tick for the record.
    std::vector<uint64_t> calls(uint16_t record) const {
        std::vector<uint64_t> out;
        for (const DeferredCall& c : level.game.deferred.calls)
            if (c.kind == deferred_kind::kBillboards && c.value == record) out.push_back(c.argument);
        return out;
    }
    void hit(uint64_t slot, uint64_t kind, uint32_t flags, float strength) {
        DamageRecord& r = level.game.damage_table.records[5];
        r = {};
        r.source_kind = kind;
        r.target = slot;
        r.hit_kind = static_cast<int32_t>(flags);
        r.strength = f(strength);
        flyer(slot).damage_slot = 5;
    }
};

TEST(VazeraPathFlyer, BothRecordsRunTheFlyer) {
    EXPECT_EQ(kUnitRows[kRecordA].name, "U118 1212");
    EXPECT_EQ(kUnitRows[kRecordB].name, "U118 1213");
    EXPECT_EQ(unit_routines()[kRecordA], &vazera_path_flyer_update);
    EXPECT_EQ(unit_routines()[kRecordB], &vazera_path_flyer_update);
    EXPECT_EQ(unit_record_at(2, kPathFlyerAddressA), std::optional<uint16_t>(kRecordA));
    EXPECT_EQ(unit_record_at(2, kPathFlyerAddressB), std::optional<uint16_t>(kRecordB));
    EXPECT_FALSE(path_flyer_is_b(kPathFlyerClassA));
    EXPECT_TRUE(path_flyer_is_b(1213));
    EXPECT_TRUE(path_flyer_is_b(1973));
    EXPECT_FALSE(path_flyer_is_b(1214));
}

// The start: the parameter is the fraction of the point count, the pace
// length the first segment's, the phase a console angle of one draw.
TEST(VazeraPathFlyer, StartsOnPointZeroAtItsFractionOfThePath) {
    struct Case {
        float fraction, parameter;
    };
    for (const Case c : {Case{0.5f, 5.0f}, Case{0.0f, 0.0f}, Case{1.0f, 10.0f}, Case{0.25f, 2.5f}}) {
        FlyerRig rig;
        pvar_write_f32(rig.level.table, kA, path_flyer_pv::kStartFraction, f(c.fraction));
        pvar_write_u32(rig.level.table, kA, path_flyer_pv::kVoice, 7);
        rig.flyer(kA).flags = 0x0100;
        uint32_t seed = rig.level.seed;
        rig.update(kA);
        const MobyRecord& m = rig.flyer(kA);
        EXPECT_EQ(m.state, 1);
        EXPECT_EQ(rig.pvar(kA, path_flyer_pv::kParameter), c.parameter) << c.fraction;
        EXPECT_EQ(rig.pvar(kA, path_flyer_pv::kPaceLength), 5.0f);
        EXPECT_EQ(rig.at(kA), (std::array<float, 3>{20, 20, 10}));
        EXPECT_EQ(m.flags, 0x0110);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.spawn_mark, 255);
        EXPECT_EQ(m.pvars[path_flyer_pv::kStarted], 1);
        EXPECT_EQ(m.pvars[path_flyer_pv::kByte44], 40);
        EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(rig.level.table, kA, path_flyer_pv::kVoice)), -1);
        // The phase: ((s >> 16) & 0xfff) - 2048 times pi, an exponent 11 lower.
        seed = seed * 1103515245u + 12345u;
        EXPECT_EQ(rig.level.seed, seed) << "one draw";
        const int32_t r = static_cast<int32_t>((seed >> 16) & 0xfffu) - 2048;
        Ps2Float want = ps2_mul(ps2_int_to_float(r), ps2::kPi);
        want = want.exponent() < 12 ? Ps2Float::from_bits(want.bits & 0x80000000u)
                                    : Ps2Float::from_bits(want.bits - (11u << 23));
        // The start tick pulses too: the phase has taken its first step.
        EXPECT_EQ(rig.pvar(kA, path_flyer_pv::kPhase), want.to_host() + 0.104719765f);
        EXPECT_EQ(m.colour_override, path_flyer_pulse_colour(want.to_host()));
    }
    // Variant B is halved on level 10 only; a one-point path measures |point 0|.
    for (uint32_t level : {2u, 10u}) {
        FlyerRig rig(level);
        rig.update(kB);
        EXPECT_EQ(rig.flyer(kB).scale.to_host(), level == 10 ? 0.5f : 1.0f) << level;
        rig.update(kA);
        EXPECT_EQ(rig.flyer(kA).scale.to_host(), 1.0f);
    }
    FlyerRig one;
    one.level.game.path_table = {{{f(3), f(4), f(12), f(0)}}};
    one.update(kA);
    EXPECT_EQ(one.pvar(kA, path_flyer_pv::kPaceLength), 13.0f);
}

TEST(VazeraPathFlyer, WithoutAPathOrAShortBlockItDespawnsOrWaits) {
    struct Case {
        const char* what;
        int32_t path;
        bool empty_path;
    };
    for (const Case c : {Case{"no path", -1, false}, Case{"past the list", 1, false}, Case{"empty path", 0, true},
                         Case{"far negative", -7, false}}) {
        FlyerRig rig;
        if (c.empty_path) rig.level.game.path_table = {PathPoints{}};
        pvar_write_u32(rig.level.table, kA, path_flyer_pv::kPath, static_cast<uint32_t>(c.path));
        rig.update(kA);
        EXPECT_EQ(rig.flyer(kA).state, moby_state::kRemovedStatic) << c.what;
        EXPECT_EQ(rig.flyer(kA).activation_distance, 255) << c.what;
    }
    struct Short {
        uint64_t slot;
        size_t bytes;
    };
    for (const Short s : {Short{kA, path_flyer_pv::kBlockA - 1}, Short{kB, path_flyer_pv::kBlockB - 1}, Short{kB, path_flyer_pv::kBlockA}}) {
        FlyerRig rig;
        rig.flyer(s.slot).pvars.resize(s.bytes);
        const uint32_t seed = rig.level.seed;
        rig.update(s.slot);
        EXPECT_EQ(rig.flyer(s.slot).state, 0) << s.bytes;
        EXPECT_EQ(rig.level.seed, seed);
    }
}

// A third of the pace length a tick (a twelfth for B on level 10), wrapping
// once the parameter passes the point count; on the open level the flyer
// rests on the last point until it wraps.
TEST(VazeraPathFlyer, AdvancesAtItsPaceAndWrapsPastTheLastPoint) {
    struct Case {
        uint32_t level;
        uint64_t slot;
        float start, next;
        bool loop;
    };
    const float a = 0.33333334f / 5.0f, slow = 0.083333336f / 5.0f;
    const Case cases[] = {
        {2, kA, 0.0f, a + 0.0f, false},
        {2, kA, 4.25f, a + 4.25f, false},
        {2, kA, 9.97f, a + 9.97f - 10.0f, false},
        {2, kA, 10.0f - a, 10.0f, false},  // not past: it stays at 10
        {2, kB, 3.0f, a + 3.0f, false},
        {10, kB, 3.0f, slow + 3.0f, true},
        {10, kA, 3.0f, a + 3.0f, false},
        {9, kA, 9.2f, a + 9.2f, true},
        {9, kB, 9.2f, a + 9.2f, true},
        {10, kB, 9.5f, slow + 9.5f, true},
        {2, kB, 9.0f, a + 9.0f, false},
    };
    for (const Case& c : cases) {
        FlyerRig rig(c.level);
        rig.update(c.slot);
        pvar_write_f32(rig.level.table, c.slot, path_flyer_pv::kParameter, f(c.start));
        rig.update(c.slot);
        const float u = rig.pvar(c.slot, path_flyer_pv::kParameter);
        EXPECT_EQ(u, c.next) << c.level << " " << c.start;
        const std::array<float, 3> want = path_at(u, c.loop);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(rig.at(c.slot)[k], want[k], 1e-4f) << c.level << " " << c.start;
    }
    // The heading turns from the first segment's (3, 4) towards the
    // second's (5, 2) by the fraction of the way.
    FlyerRig rig;
    rig.update(kA);
    rig.update(kA);
    const float h0 = std::atan2(4.0f, 3.0f), h1 = std::atan2(2.0f, 5.0f);
    EXPECT_NEAR(rig.flyer(kA).rotation.z.to_host(), h0 + (h1 - h0) * a, 1e-5f);
}

// Two coincident first points would give a zero pace length and a NaN
// parameter: the flyer stays where it is instead.
TEST(VazeraPathFlyer, AZeroPaceLengthLeavesTheParameterWhereItIs) {
    FlyerRig rig;
    PathPoints p = ten_points();
    p[1] = p[0];
    rig.level.game.path_table = {p};
    rig.update(kA);
    EXPECT_EQ(rig.pvar(kA, path_flyer_pv::kPaceLength), 0.0f);
    for (int i = 0; i < 5; ++i) rig.update(kA);
    EXPECT_EQ(rig.pvar(kA, path_flyer_pv::kParameter), 0.0f);
    EXPECT_EQ(rig.at(kA), (std::array<float, 3>{20, 20, 10}));
    FlyerRig mid;
    mid.level.game.path_table = {p};
    mid.update(kA2);
    mid.update(kA2);
    EXPECT_EQ(mid.pvar(kA2, path_flyer_pv::kParameter), 2.5f) << "placed further on, it stays there";
    EXPECT_FALSE(std::isnan(mid.at(kA2)[0]));
}

TEST(VazeraPathFlyer, KeepsItsGridByteOnlyInsideEightAndEight) {
    struct Case {
        float dx, dy;  // subtracted from the path's x and y
        bool with_template;
        uint8_t grid;
    };
    // After its first step the flyer is 0.2 east and 0.27 north of point 0.
    for (const Case c : {Case{0, 0, true, 1}, Case{11.5f, 0, true, 1}, Case{12.5f, 0, true, 0}, Case{0, 11.5f, true, 1},
                         Case{0, 12.5f, true, 0}, Case{0, 0, false, 0}}) {
        FlyerRig rig;
        PathPoints p = ten_points();
        for (Ps2Vec& q : p) {
            q.x = f(q.x.to_host() - c.dx);
            q.y = f(q.y.to_host() - c.dy);
        }
        rig.level.game.path_table = {p};
        if (c.with_template) {
            MobySpawnTemplate tpl;
            tpl.kept_in_grid = 1;
            rig.level.classes->templates[kPathFlyerClassA] = tpl;
        }
        rig.flyer(kA).kept_in_grid = 7;
        rig.update(kA);
        rig.update(kA);
        EXPECT_EQ(rig.flyer(kA).kept_in_grid, c.grid) << c.dx << " " << c.dy;
    }
}

// One trail particle per nozzle while the flyer is drawn: three for A, two
// for B; B's level-10 record fades to a green of 96.
TEST(VazeraPathFlyer, TrailsFromEachNozzleWhileDrawn) {
    struct Case {
        uint32_t level;
        uint64_t slot;
        uint8_t active;
        size_t particles;
        bool green_end;
    };
    for (const Case c : {Case{2, kA, 1, 3, false}, Case{2, kB, 1, 2, false}, Case{10, kB, 1, 2, true},
                         Case{10, kA, 1, 3, false}, Case{2, kA, 0, 0, false}}) {
        FlyerRig rig(c.level);
        rig.flyer(c.slot).always_active = c.active;
        rig.update(c.slot);
        EXPECT_TRUE(rig.level.rig->particles.type02.empty()) << "not on the start tick";
        rig.update(c.slot);
        const auto& got = rig.level.rig->particles.type02;
        ASSERT_EQ(got.size(), c.particles) << c.level << " " << c.slot;
        for (const Type02Params& p : got) {
            const uint32_t green = (p.end_colour >> 8) & 0xffu;
            if (c.green_end) EXPECT_EQ(green, 96u);
            else EXPECT_LE(green, 32u);
        }
    }
    // The first emission is the trail record drawn from the tick's seed at
    // the nozzle, carried by the tick's move (the sound draws nothing here).
    {
        FlyerRig rig;
        rig.update(kA);
        const Ps2Vec before = rig.flyer(kA).position;
        uint32_t seed = rig.level.seed;
        rig.update(kA);
        const Ps2Vec& now = rig.flyer(kA).position;
        const std::array<float, 3> move = {now.x.to_host() - before.x.to_host(), now.y.to_host() - before.y.to_host(),
                                           now.z.to_host() - before.z.to_host()};
        ASSERT_GT(move[1], move[0]) << "the first segment runs (3, 4): y moves most";
        const Type02Params want = engine_trail_record(seed, rig.level.game.frame_time_factor,
                                                      path_flyer_variant(false).trail, now, move);
        ASSERT_FALSE(rig.level.rig->particles.type02.empty());
        EXPECT_EQ(rig.level.rig->particles.type02[0], want);
    }
    const PathFlyerVariant& a = path_flyer_variant(false);
    const PathFlyerVariant& b = path_flyer_variant(true);
    EXPECT_EQ(a.trail.colour1[1], 0x6020a0c0u);
    EXPECT_EQ(a.trail.life_spread, 23);
    EXPECT_EQ(a.trail.timer_b_base, 11);
    EXPECT_EQ(b.trail.colour1[1], 0x60204060u);
    EXPECT_EQ(b.trail_level10.colour2[0], 0x10306020u);
    EXPECT_EQ(b.trail_level10.carry, -0.1665f);
    EXPECT_EQ(b.trail_level10.size_divisor, 1.5f);
    EXPECT_EQ(a.trail.layer_base, 96);
    EXPECT_EQ(a.debris, (std::array<uint16_t, 3>{1522, 1525, 1936}));
    EXPECT_EQ(b.debris, (std::array<uint16_t, 3>{1526, 1528, 1529}));
}

// The three trail records, word by word: sizes, colours (bytes R, G, B,
// A), carry, drift, spread, the three timer words, jitter, layer and the
// size divisor.
TEST(VazeraPathFlyer, TrailRecordsHoldTheirWords) {
    struct Row {
        const char* what;
        const EngineTrailParams& got;
        std::array<std::array<uint32_t, 4>, 4> colours;
        std::array<float, 3> motion;
        std::array<int32_t, 3> timers;
        float divisor;
    };
    const Row rows[] = {
        {"A", path_flyer_variant(false).trail,
         {{{255, 128, 0, 96}, {192, 160, 32, 96}, {64, 32, 128, 32}, {32, 16, 96, 32}}},
         {0.666f, 0.333f, 1.5f}, {23, 11, 11}, 1.0f},
        {"B", path_flyer_variant(true).trail,
         {{{255, 128, 0, 96}, {96, 64, 32, 96}, {64, 32, 128, 32}, {32, 16, 96, 32}}},
         {0.666f, 0.333f, 1.5f}, {15, 15, 15}, 1.0f},
        {"B level 10", path_flyer_variant(true).trail_level10,
         {{{255, 128, 0, 96}, {96, 64, 32, 96}, {32, 96, 48, 16}, {80, 96, 96, 32}}},
         {-0.1665f, -0.08325f, -0.375f}, {15, 15, 15}, 1.5f},
    };
    for (const Row& r : rows) {
        const EngineTrailParams& p = r.got;
        EXPECT_EQ(p.size1[0].to_host(), 0.333f) << r.what;
        EXPECT_EQ(p.size1[1].to_host(), 0.75f) << r.what;
        EXPECT_EQ(p.size2[0].to_host(), 1.0f) << r.what;
        EXPECT_EQ(p.size2[1].to_host(), 2.0f) << r.what;
        const std::array<uint32_t, 4> words = {p.colour1[0], p.colour1[1], p.colour2[0], p.colour2[1]};
        for (size_t k = 0; k < 4; ++k) {
            const auto& c = r.colours[k];
            EXPECT_EQ(words[k], c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24) << r.what << " colour " << k;
        }
        EXPECT_EQ(p.carry, r.motion[0]) << r.what;
        EXPECT_EQ(p.drift, r.motion[1]) << r.what;
        EXPECT_EQ(p.spread, r.motion[2]) << r.what;
        EXPECT_EQ(p.life_spread, r.timers[0]) << r.what;
        EXPECT_EQ(p.timer_b_base, r.timers[1]) << r.what;
        EXPECT_EQ(p.timer_c_base, r.timers[2]) << r.what;
        EXPECT_EQ(p.jitter.to_host(), 0.5f) << r.what;
        EXPECT_EQ(p.layer_base, 96) << r.what;
        EXPECT_EQ(p.size_divisor, r.divisor) << r.what;
    }
    EXPECT_FALSE(path_flyer_variant(false).level10_trail);
    EXPECT_TRUE(path_flyer_variant(true).level10_trail);
}

// The looping engine sound: started when its voice is not playing for the
// flyer; without a sound provider only a voice of -1 counts as silent.
TEST(VazeraPathFlyer, KeepsItsEngineSoundGoing) {
    FlyerRig rig;
    rig.update(kA);
    EXPECT_TRUE(rig.level.game.moby_events.empty()) << "silent at the start";
    rig.update(kA);
    ASSERT_EQ(rig.level.game.moby_events.size(), 1u);
    EXPECT_EQ(rig.level.game.moby_events[0].sound, 1);
    EXPECT_EQ(rig.level.game.moby_events[0].kind, 4u);
    const int32_t voice = static_cast<int32_t>(pvar_read_u32(rig.level.table, kA, path_flyer_pv::kVoice));
    EXPECT_GE(voice, 0);
    for (int i = 0; i < 5; ++i) rig.update(kA);
    EXPECT_EQ(rig.level.game.moby_events.size(), 1u) << "one voice while it plays";
    rig.level.rig->sound.voices[static_cast<size_t>(voice)] = {};
    rig.update(kA);
    EXPECT_EQ(rig.level.game.moby_events.size(), 2u) << "started again once it stopped";
    for (uint32_t kept : {0xffffffffu, 5u}) {
        FlyerRig bare;
        bare.level.with_providers = false;
        bare.update(kA);
        pvar_write_u32(bare.level.table, kA, path_flyer_pv::kVoice, kept);
        for (int i = 0; i < 4; ++i) bare.update(kA);
        EXPECT_EQ(bare.level.game.moby_events.size(), kept == 5u ? 0u : 4u) << kept;
    }
}

TEST(VazeraPathFlyer, BreaksUpOnAValidHitOfAnotherKindThanTwo) {
    struct Case {
        const char* what;
        uint64_t kind;
        uint32_t flags;
        float strength;
        bool breaks;
        uint8_t slot_after;
    };
    const Case cases[] = {
        {"valid hit", 1, 0x10000, 1.0f, true, 5},
        {"valid, other bits", 0, 0x330001, 0.25f, true, 5},
        {"kind 2", 2, 0x10000, 1.0f, false, 5},
        {"not valid", 1, 0x20000, 1.0f, false, 255},
        {"no strength", 1, 0x10000, 0.0f, false, 5},
        {"negative strength", 1, 0x10000, -1.0f, false, 5},
    };
    for (const Case& c : cases) {
        FlyerRig rig;
        rig.update(kA);
        rig.hit(kA, c.kind, c.flags, c.strength);
        rig.update(kA);
        EXPECT_EQ(rig.flyer(kA).state, c.breaks ? 2 : 1) << c.what;
        EXPECT_EQ(rig.flyer(kA).damage_slot, c.slot_after) << c.what;
    }
    // A record naming another moby is not this flyer's hit.
    FlyerRig other;
    other.update(kA);
    other.hit(kA, 1, 0x10000, 1.0f);
    other.level.game.damage_table.records[5].target = kB;
    other.update(kA);
    EXPECT_EQ(other.flyer(kA).state, 1);

    // The break-up: its sound, three debris of its classes thrown along its
    // first matrix row, and it is gone.
    for (const uint64_t slot : {kA, kB}) {
        FlyerRig rig;
        rig.update(slot);
        rig.flyer(slot).matrix[0] = f(2.0f);
        rig.flyer(slot).matrix[1] = f(0.5f);
        rig.flyer(slot).matrix[2] = f(-1.0f);
        rig.hit(slot, 1, 0x10000, 1.0f);
        rig.update(slot);
        const size_t events = rig.level.game.moby_events.size();
        rig.update(slot);
        EXPECT_EQ(rig.flyer(slot).state, moby_state::kRemovedStatic);
        ASSERT_EQ(rig.level.game.moby_events.size(), events + 1);
        EXPECT_EQ(rig.level.game.moby_events.back().sound, 0);
        EXPECT_EQ(rig.level.game.moby_events.back().kind, 0u);
        const PathFlyerVariant& v = path_flyer_variant(slot == kB);
        std::vector<uint16_t> spawned;
        for (uint64_t s = rig.level.table.first_dynamic; s < rig.level.table.size(); ++s) {
            const MobyRecord& d = rig.level.table.records[s];
            if (d.state != 1) continue;
            spawned.push_back(d.class_id);
            EXPECT_EQ(d.position, rig.flyer(slot).position);
            EXPECT_EQ(pvar_read_word(rig.level.table, s, 0).to_host(), 0.3f);
            EXPECT_EQ(pvar_read_word(rig.level.table, s, 4).to_host(), 0.075f);
            EXPECT_EQ(pvar_read_word(rig.level.table, s, 8).to_host(), -0.15f + 0.08f);
            EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(rig.level.table, s, 48)), 90);
        }
        EXPECT_EQ(spawned, std::vector<uint16_t>(v.debris.begin(), v.debris.end()));
    }
}

// Every flyer destroyed on level 2 counts in its console word; the third
// raises story flag 2. On level 9 they count only while the hero is
// mounted, and the fifth raises flag 15.
TEST(VazeraPathFlyer, DestroyedFlyersCountTowardsTheLevelsStoryFlag) {
    struct Case {
        uint32_t level;
        int hero_state;
        uint32_t word;
        int raise_at;  // the destruction that raises the flag, 0 none
        uint32_t flag;
    };
    for (const Case c : {Case{2, 0, kPathFlyerCountWord2, 3, 2}, Case{9, 50, kPathFlyerCountWord9, 5, 15},
                         Case{9, 0, kPathFlyerCountWord9, 0, 15}, Case{10, 50, kPathFlyerCountWord9, 0, 15}}) {
        FlyerRig rig(c.level);
        rig.level.hero.state = c.hero_state;
        for (int n = 1; n <= 6; ++n) {
            rig.place(kA, kPathFlyerClassA, 0.0f);
            rig.update(kA);
            rig.hit(kA, 1, 0x10000, 1.0f);
            rig.update(kA);
            rig.update(kA);
            const auto it = rig.level.game.console_globals.find(c.word);
            const uint32_t count = it == rig.level.game.console_globals.end() ? 0 : it->second;
            EXPECT_EQ(count, c.raise_at == 0 ? 0u : uint32_t(n)) << c.level << " " << n;
            const auto& flags = rig.level.game.story_flags;
            const bool raised = flags.size() > c.flag && flags[c.flag] != 0;
            EXPECT_EQ(raised, c.raise_at != 0 && n >= c.raise_at) << c.level << " " << n;
        }
    }
}

// Variant B on level 10 leaves once the hero's body is 1.
TEST(VazeraPathFlyer, VariantBOnLevelTenLeavesWhenTheHeroWearsBodyOne) {
    struct Case {
        uint32_t level;
        uint64_t slot;
        uint8_t body;
        bool leaves;
    };
    for (const Case c : {Case{10, kB, 1, true}, Case{10, kB, 2, false}, Case{10, kA, 1, false}, Case{2, kB, 1, false}}) {
        FlyerRig rig(c.level);
        rig.update(c.slot);
        rig.level.hero.active_body = c.body;
        rig.update(c.slot);
        EXPECT_EQ(rig.flyer(c.slot).state, c.leaves ? moby_state::kRemovedStatic : 1) << c.level << " " << c.slot;
    }
}

// ---- The pulse and the glow -----------------------------------------------

uint32_t pulse_model(float phase) {
    float g = 4.0f * host::sin_f32(phase) - 3.0f;
    g = g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g);
    const float k = 1.0f - g;
    const auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xffu; };
    return byte(192 * g + 32 * k) | byte(48 * g + 32 * k) << 8 | byte(48 * g + 48 * k) << 16 |
           byte(128 * g + 128 * k) << 24;
}

TEST(VazeraPathFlyerGlow, PulseColourFollowsThePlainModel) {
    struct Case {
        float phase;
        uint32_t colour;
    };
    const Case cases[] = {{1.5707964f, 0x803030c0u}, {0.0f, 0x80302020u}, {-1.5707964f, 0x80302020u},
                          {0.8480621f, 0x80302020u}, {2.0f, pulse_model(2.0f)}, {1.2f, pulse_model(1.2f)}};
    for (const Case& c : cases) {
        EXPECT_EQ(path_flyer_pulse_colour(c.phase), c.colour) << c.phase;
        EXPECT_EQ(path_flyer_pulse_colour(c.phase), pulse_model(c.phase)) << c.phase;
    }
    for (float p = -3.2f; p < 3.2f; p += 0.0137f) ASSERT_EQ(path_flyer_pulse_colour(p), pulse_model(p)) << p;
    EXPECT_EQ(path_flyer_pulse_colour(std::nanf("")), 0u);
    // Red passes 128 once g reaches 0.60625: sin(phase) about 0.9016.
    const float bright = std::asin(0.9017f), dull = std::asin(0.9015f);
    EXPECT_GT(path_flyer_pulse_colour(bright) & 0xffu, 128u);
    EXPECT_LE(path_flyer_pulse_colour(dull) & 0xffu, 128u);
}

// The phase steps 6 degrees a tick and stays in [-pi, pi).
TEST(VazeraPathFlyerGlow, PhaseStepsAndWrapsByTwoSubtractionsOfPi) {
    const float pi = 3.14159274f, step = 0.104719765f;
    struct Case {
        float phase, next;
    };
    const Case cases[] = {{0.0f, step},
                          {3.1f, 3.1f + step - pi - pi},
                          {3.0f, 3.0f + step},
                          {-pi - 0.5f, -pi - 0.5f + step + pi + pi},
                          {-pi, -pi + step},
                          {-1.0f, -1.0f + step}};
    for (const Case& c : cases) {
        FlyerRig rig;
        rig.update(kA);
        pvar_write_f32(rig.level.table, kA, path_flyer_pv::kPhase, f(c.phase));
        rig.update(kA);
        EXPECT_EQ(rig.pvar(kA, path_flyer_pv::kPhase), c.next) << c.phase;
        EXPECT_EQ(rig.flyer(kA).colour_override, path_flyer_pulse_colour(c.phase));
    }
    // A step that lands on pi exactly wraps to -pi.
    float onto = pi - step;
    for (int i = 0; i < 8 && onto + step != pi; ++i) onto = std::nextafter(onto, onto + step < pi ? 4.0f : 0.0f);
    ASSERT_EQ(onto + step, pi);
    {
        FlyerRig r;
        r.update(kA);
        pvar_write_f32(r.level.table, kA, path_flyer_pv::kPhase, f(onto));
        r.update(kA);
        EXPECT_EQ(r.pvar(kA, path_flyer_pv::kPhase), -pi);
    }
    FlyerRig rig;
    rig.update(kA);
    pvar_write_f32(rig.level.table, kA, path_flyer_pv::kPhase, f(std::nanf("")));
    rig.update(kA);
    EXPECT_TRUE(std::isnan(rig.pvar(kA, path_flyer_pv::kPhase)));
    // Not drawn: no pulse.
    FlyerRig hidden;
    hidden.update(kA);
    hidden.flyer(kA).always_active = 0;
    const float before = hidden.pvar(kA, path_flyer_pv::kPhase);
    hidden.flyer(kA).colour_override = 0x11;
    hidden.update(kA);
    EXPECT_EQ(hidden.pvar(kA, path_flyer_pv::kPhase), before);
    EXPECT_EQ(hidden.flyer(kA).colour_override, 0x11u);
}

TEST(VazeraPathFlyerGlow, KeepsItsGlowPointsAndColourWhileInAGroup) {
    for (uint8_t group : {uint8_t{0}, uint8_t{255}}) {
        FlyerRig rig;
        rig.flyer(kB).group = group;
        rig.update(kB);
        pvar_write_f32(rig.level.table, kB, path_flyer_pv::kPhase, f(1.5707964f));
        rig.update(kB);
        const uint32_t colour = pvar_read_u32(rig.level.table, kB, path_flyer_pv::kGlowColourB);
        EXPECT_EQ(colour, group == 255 ? 0u : 0x303030c0u) << int(group);
        for (uint64_t k = 0; k < 6; ++k) {
            const float x = rig.pvar(kB, path_flyer_pv::kGlowPoints + 16 * k);
            EXPECT_EQ(x, group == 255 ? 0.0f : rig.at(kB)[0]) << "the joint without class data: the position";
        }
    }
}

// Two members sharing one marker word queue one effect call a tick; a
// negative offset, or one without four bytes behind it, queues each time;
// frame 0 queues nothing.
TEST(VazeraPathFlyerGlow, QueuesItsEffectCallOncePerGroupAndTick) {
    FlyerRig rig;
    rig.tick();
    EXPECT_EQ(rig.calls(kRecordA), (std::vector<uint64_t>{kA}));
    EXPECT_EQ(rig.calls(kRecordB), (std::vector<uint64_t>{kB}));
    EXPECT_EQ(rig.level.game.marker_buffer[0], 1) << "the frame's low byte";
    rig.tick();
    EXPECT_EQ(rig.calls(kRecordA), (std::vector<uint64_t>{kA}));
    EXPECT_EQ(rig.level.game.marker_buffer[0], 2);
    EXPECT_EQ(rig.level.game.marker_buffer[4], 2) << "B's own word";
    struct Case {
        int32_t offset;
        size_t buffer;
        size_t calls;
    };
    for (const Case c : {Case{-1, 16, 2}, Case{12, 16, 1}, Case{13, 16, 2}, Case{0, 3, 2}, Case{0, 0, 2}}) {
        FlyerRig r;
        r.level.game.marker_buffer.assign(c.buffer, 0);
        for (uint64_t s : {kA, kA2}) pvar_write_u32(r.level.table, s, path_flyer_pv::kMarkerA, static_cast<uint32_t>(c.offset));
        r.tick();
        EXPECT_EQ(r.calls(kRecordA).size(), c.calls) << c.offset << " " << c.buffer;
    }
    // Every byte of the frame's word counts: a wide stamp is still met once.
    FlyerRig wide;
    wide.frame = 0x12345678u;
    wide.tick();
    EXPECT_EQ(wide.calls(kRecordA), (std::vector<uint64_t>{kA}));
    EXPECT_EQ(wide.level.game.marker_buffer[0], 0x78);
    EXPECT_EQ(wide.level.game.marker_buffer[1], 0x56);
    EXPECT_EQ(wide.level.game.marker_buffer[2], 0x34);
    EXPECT_EQ(wide.level.game.marker_buffer[3], 0x12);
    FlyerRig zero;
    zero.frame = 0x100000000ull;
    zero.tick();
    EXPECT_TRUE(zero.calls(kRecordA).empty());
    EXPECT_TRUE(zero.level.game.deferred.calls.empty());
    EXPECT_EQ(zero.level.game.marker_buffer[0], 0);
}

// The hook draws every bright member of the moby's group of its class.
TEST(VazeraPathFlyerGlow, HookDrawsTheBrightMembersOfTheGroup) {
    FlyerRig rig;
    rig.level.game.groups.groups = {std::vector<uint16_t>{kA, kB, kA2, 200}, std::vector<uint16_t>{kB}};
    const auto bright = [&](uint64_t s, uint64_t at, uint32_t colour, float x) {
        pvar_write_u32(rig.level.table, s, at, colour);
        pvar_write_f32(rig.level.table, s, path_flyer_pv::kGlowPoints, f(x));
        pvar_write_f32(rig.level.table, s, path_flyer_pv::kGlowPoints + 4, f(x + 1));
        pvar_write_f32(rig.level.table, s, path_flyer_pv::kGlowPoints + 8, f(x + 2));
    };
    bright(kA, path_flyer_pv::kGlowColourA, 0x30303081u, 5.0f);
    bright(kA2, path_flyer_pv::kGlowColourA, 0x303030c0u, 9.0f);
    bright(kB, path_flyer_pv::kGlowColourB, 0x303030c0u, 7.0f);
    FxBillboards got = vazera_path_flyer_glow_hook(rig.level.table, rig.level.game, kA);
    ASSERT_EQ(got.size(), 6u) << "two A members, three points each; B is of another class";
    EXPECT_EQ(got[0].half_size, 0.9f);
    EXPECT_EQ(got[0].camera_offset, 0.45f);
    EXPECT_EQ(got[0].position, (std::array<float, 3>{5, 6, 7}));
    EXPECT_EQ(got[0].colour, 0x30303081u);
    EXPECT_EQ(got[3].position, (std::array<float, 3>{9, 10, 11}));
    struct Case {
        const char* what;
        std::function<void(FlyerRig&)> change;
        size_t items;
    };
    const Case cases[] = {
        {"red of 128 is dull", [](FlyerRig& r) { pvar_write_u32(r.level.table, kA, path_flyer_pv::kGlowColourA, 0x30303080u); },
         3},
        {"not drawn", [](FlyerRig& r) { r.flyer(kA2).always_active = 0; }, 3},
        {"short block", [](FlyerRig& r) { r.flyer(kA2).pvars.resize(path_flyer_pv::kBlockA - 1); }, 3},
        {"group past the table", [](FlyerRig& r) { r.flyer(kA).group = 2; }, 0},
        {"group not in use", [](FlyerRig& r) { r.level.game.groups.groups[0].reset(); }, 0},
        {"no group", [](FlyerRig& r) { r.flyer(kA).group = 255; }, 0},
    };
    for (const Case& c : cases) {
        FlyerRig copy;
        copy.level.game.groups = rig.level.game.groups;
        for (uint64_t s : {kA, kB, kA2}) copy.flyer(s).pvars = rig.flyer(s).pvars;
        c.change(copy);
        EXPECT_EQ(vazera_path_flyer_glow_hook(copy.level.table, copy.level.game, kA).size(), c.items) << c.what;
    }
    EXPECT_TRUE(vazera_path_flyer_glow_hook(rig.level.table, rig.level.game, 999).empty());
    const FxBillboards b = vazera_path_flyer_glow_hook(rig.level.table, rig.level.game, kB);
    ASSERT_EQ(b.size(), 6u) << "B: six points";
    EXPECT_EQ(b[0].half_size, 1.2f);
    EXPECT_EQ(b[0].camera_offset, 0.57f);
    // The effect pass reaches it through the dispatcher for both records.
    EXPECT_EQ(unit_fx_hooks_a(rig.level.table, rig.level.game, kRecordA, kA), got);
    EXPECT_EQ(unit_fx_hooks_a(rig.level.table, rig.level.game, kRecordB, kB), b);
}

// ---- Headless -----------------------------------------------------------------

// Flyers A (two in a group) and B on the ten-point path for 900 ticks; the
// effect hook is asked each tick for what the queued calls name; B is hit at
// tick 700 and breaks up.
struct FlyerRun {
    FlyerRig rig;
    uint64_t glows = 0;
    uint64_t bright_ticks = 0;  // ticks whose hooks gave glow squares
    void tick(uint64_t t) {
        if (t == 700) rig.hit(kB, 1, 0x10000, 2.0f);
        rig.tick();
        Digest d;
        bool any = false;
        for (const DeferredCall& c : rig.level.game.deferred.calls) {
            const FxBillboards items = unit_fx_hooks_a(rig.level.table, rig.level.game, c.value, c.argument);
            any = any || !items.empty();
            d.add(items);
        }
        bright_ticks += any ? 1 : 0;
        glows = d.finish();
    }
};

void flyer_digest(Digest& d, const std::unique_ptr<FlyerRun>& r) {
    d.add(r->rig.level, r->glows, static_cast<uint64_t>(r->rig.level.rig->particles.type02.size()));
}

const test::GoldenDigests kFlyerGoldens[] = {
    {"VazeraPathFlyer", 900, 0x363f08b01fc7e393,
     {0x5d9a5d2686f40b02, 0x12f527bea80725b5, 0x7e4cb5f9213edb79, 0x377ab12bcf1abd3b, 0x9e3c8c3896f07095,
      0x368b800440ea5a05, 0x76229d7b219cbefd, 0x2451787718bb6617, 0xc68923adeeb7669d, 0xb8abb37631a294a7,
      0x7aef9306c5e83550, 0xe4d3203d86188818, 0xcde2baa0898b8178, 0x38c35dd843b2c3d6, 0x34f6ff9341bf6624,
      0xeaf0a1f3ba37525b}},
};

TEST(VazeraPathFlyerHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FlyerRun>(); };
    const auto tick = [](std::unique_ptr<FlyerRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, flyer_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, flyer_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kFlyerGoldens, "VazeraPathFlyer", digests));
    EXPECT_GT(test::distinct_digests(digests), 800u);
    // What the run went through: bright glows about a sixth of the time
    // (the pulse peaks 60 ticks apart), and B broken up into its debris.
    FlyerRun run;
    for (uint64_t t = 0; t < 900; ++t) run.tick(t);
    EXPECT_GT(run.bright_ticks, 100u);
    EXPECT_LT(run.bright_ticks, 500u);
    EXPECT_EQ(run.rig.flyer(kB).state, moby_state::kRemovedStatic);
    EXPECT_EQ(run.rig.flyer(kA).state, 1);
    EXPECT_GT(run.rig.pvar(kA, path_flyer_pv::kParameter), 0.0f);
}

}  // namespace
}  // namespace qz::game
