// The fleet arc emitter: its start (animation loop, fixed or gliding, the
// step from the speed and distance), the glide's bounce at exactly 0 and 1,
// the target emitter's home, the zone, measuring (hit point or 13 units;
// once in state 1, every lit tick in state 2), the tip 12 units out, the
// width's pulse and a class without animation data, the hit and its push,
// the fifteen sparks, the view words, the request and a full queue, a block
// too short, the inert state, the quad facing the viewer (the origin before
// any words), and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/fleet/arc.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type79.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace fat_p = fleet_arc_pvar;
namespace fat_s = fleet_arc_state;

constexpr uint64_t kFatArc = 1, kFatOther = 3, kFatStander = 4;
constexpr float kFatPi = 3.1415927f;

Ps2Float fatw(float v) { return Ps2Float::from_host(v); }

struct FatSpark {
    std::array<float, 4> at;
    std::array<float, 3> v;
    uint32_t reference;
};

// A level-17 room: an arc emitter of class 99 at (100, 100, 10) along +x
// (identity rows), no zone, no target; cuboid 0 around (110, 100, 10) as a
// glide target, cuboid 1 around (100, 120, 10) as a zone, each reaching 2
// each way. The hero stands off the arc at (100, 120, 10); the real particle
// routines and pool.
struct FleetArcRig : test::UnitArena {
    ParticleSystem pool;
    FleetArcRig() : UnitArena(8) {
        ctx.seed = 0x2a8du;
        game().current_level = 17;
        run.routines.particles = default_moby_routines().particles;
        ctx.particles = &pool;
        MobyRecord& m = moby(kFatArc);
        m.class_id = kFleetArcClass;
        m.state = 0;
        place(kFatArc, 100, 100, 10);
        m.position.w = fatw(1.0f);
        axis(kFatArc, 1, 0, 0);
        m.pvars.assign(fat_p::kBlock, 0);
        set_i32(fat_p::kZone, -1);
        set_i32(fat_p::kTarget, -1);
        set_i32(fat_p::kTargetRow, -1);
        formats::LevelShapes shapes;
        shapes.cuboids.push_back(test::cuboid_at(110, 100, 10));
        shapes.cuboids.push_back(test::cuboid_at(100, 120, 10));
        SharedLevelRecord rec;
        rec.shapes = std::make_shared<const formats::LevelShapes>(shapes);
        game().shared_level_record = std::make_shared<const SharedLevelRecord>(rec);
        hero_at(100, 120, 10);
    }
    void axis(uint64_t row, float x, float y, float z) {
        MobyRecord& m = moby(row);
        m.matrix = {};
        m.matrix[0] = fatw(x);
        m.matrix[1] = fatw(y);
        m.matrix[2] = fatw(z);
        m.matrix[5] = fatw(1.0f);
        m.matrix[10] = fatw(1.0f);
        m.matrix[15] = fatw(1.0f);
    }
    void set_i32(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kFatArc, at, static_cast<uint32_t>(v)); }
    void set_f(uint64_t at, float v) { pvar_write_f32(ctx.table, kFatArc, at, fatw(v)); }
    float get_f(uint64_t at) { return pvar_read_word(ctx.table, kFatArc, at).to_host(); }
    std::array<float, 4> get_v(uint64_t at) {
        const Ps2Vec v = pvar_read_vec4(ctx.table, kFatArc, at);
        return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()};
    }
    void tick() {
        ++ctx.frame;
        fleet_arc_update(ctx, kFatArc);
    }
    float x() { return moby(kFatArc).position.x.to_host(); }
    std::vector<FatSpark> sparks() const {
        std::vector<FatSpark> out;
        for (const Particle& p : pool.particles) {
            if (p.is_free() || p.type() != 79) continue;
            const Ps2Vec a = p.vec4_at(16);
            out.push_back({{a.x.to_host(), a.y.to_host(), a.z.to_host(), a.w.to_host()},
                           {p.f32(glow79::kVelocity).to_host(), p.f32(glow79::kVelocity + 4).to_host(),
                            p.f32(glow79::kVelocity + 8).to_host()},
                           p.u32(glow79::kReference)});
        }
        return out;
    }
};

TEST(FleetArc, IsTheRoutineOfItsUnit) {
    int found = 0;
    for (size_t i = 0; i < kUnitRows.size(); ++i) {
        if (kUnitRows[i].name != "U541 99") continue;
        ++found;
        EXPECT_EQ(i, 124u);
        EXPECT_EQ(unit_routines()[i], &fleet_arc_update);
    }
    EXPECT_EQ(found, 1);
}

TEST(FleetArc, StartsFixedOrGliding) {
    struct Case {
        const char* what;
        int32_t target;
        int32_t target_row;
        float speed;
        uint8_t state;
        float step;
    };
    const Case cases[] = {
        {"no target", -1, -1, 60, fat_s::kFixed, 0.0f},
        {"target matrix 10 away", 0, -1, 60, fat_s::kGliding, 0.1f},
        {"target matrix, speed 150", 0, -1, 150, fat_s::kGliding, 0.25f},
        {"missing target matrix", 5, -1, 60, fat_s::kGliding, 0.0f},
        {"target emitter 5 away", -1, int32_t(kFatOther), 60, fat_s::kGliding, 0.2f},
        {"target row past the table", -1, 4000, 60, fat_s::kGliding, 0.0f},
        {"target at home", -1, int32_t(kFatArc), 60, fat_s::kGliding, 0.0f},
    };
    for (const Case& c : cases) {
        FleetArcRig r;
        r.place(kFatOther, 100, 95, 10);
        r.set_i32(fat_p::kTarget, c.target);
        r.set_i32(fat_p::kTargetRow, c.target_row);
        r.set_f(fat_p::kSpeed, c.speed);
        r.set_f(fat_p::kCleared, 7.0f);
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(r.moby(kFatArc).state, c.state) << c.what;
        EXPECT_NEAR(r.get_f(fat_p::kStep), c.step, 1e-6f) << c.what;
        EXPECT_EQ(r.get_f(fat_p::kCleared), 0.0f) << c.what;
        EXPECT_EQ(r.get_f(fat_p::kWidth), 0.1f) << c.what;
        const auto home = r.get_v(fat_p::kHome);
        EXPECT_EQ(home[0], c.state == fat_s::kGliding ? 100.0f : 0.0f) << c.what;
        EXPECT_EQ(r.get_v(fat_p::kArc), (std::array<float, 4>{13, 0, 0, 0})) << c.what << ": measured";
        EXPECT_EQ(r.get_v(fat_p::kTip), (std::array<float, 4>{112, 100, 10, 1})) << c.what;
        EXPECT_EQ(r.ctx.seed, seed) << c.what << ": the arc is off on the start tick";
        EXPECT_TRUE(r.game().deferred.calls.empty()) << c.what;
    }
}

// Sequence 0's first frame time and its length over 2 pi, in frames.
TEST(FleetArc, TakesTheAnimationLoopAtStart) {
    struct Case {
        int frames;  // 0: no class data
        float first, loop;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {4, 0, 3.0f / 6.2831855f}, {9, 0, 8.0f / 6.2831855f}};
    for (const Case& c : cases) {
        FleetArcRig r;
        if (c.frames > 0) r.animated(kFleetArcClass, 2, c.frames);
        r.tick();
        EXPECT_EQ(r.get_f(fat_p::kFirstFrame), c.first) << c.frames;
        EXPECT_NEAR(r.get_f(fat_p::kLoop), c.loop, 1e-6f) << c.frames;
    }
}

// Speed 150 over 10 units: steps of 0.25 that stop at exactly 1 and 0 and
// turn there in the same tick; the emitter rides home + p (target - home).
TEST(FleetArc, GlidesAndBouncesAtExactlyZeroAndOne) {
    FleetArcRig r;
    r.set_i32(fat_p::kTarget, 0);
    r.set_f(fat_p::kSpeed, 150.0f);
    r.tick();
    struct Step {
        float p, step;
    };
    const Step want[] = {{0.25f, 0.25f}, {0.5f, 0.25f}, {0.75f, 0.25f}, {1.0f, 0.25f}, {1.0f, -0.25f},
                         {0.75f, -0.25f}, {0.5f, -0.25f}, {0.25f, -0.25f}, {0.0f, -0.25f}, {0.0f, 0.25f},
                         {0.25f, 0.25f}};
    int k = 0;
    for (const Step& s : want) {
        r.tick();
        EXPECT_EQ(r.get_f(fat_p::kProgress), s.p) << k;
        EXPECT_EQ(r.get_f(fat_p::kStep), s.step) << k;
        EXPECT_EQ(r.x(), 100.0f + 10.0f * s.p) << k;
        EXPECT_EQ(r.moby(kFatArc).position.w.to_host(), 1.0f - s.p) << k << ": all four lanes (the matrix's w is 0)";
        EXPECT_EQ(r.get_v(fat_p::kTip)[0], r.x() + 12.0f) << k;
        ++k;
    }
}

// Without a matrix the glide follows another emitter's home; that emitter's
// block must hold it, else the emitter stays.
TEST(FleetArc, GlidesTowardAnotherEmittersHome) {
    struct Case {
        size_t block;
        float x_after;
    };
    const Case cases[] = {{16, 102.0f}, {15, 100.0f}, {0, 100.0f}};
    // A target row past the table: the start finds no target, nor does the
    // glide.
    {
        FleetArcRig r;
        r.set_i32(fat_p::kTargetRow, static_cast<int32_t>(r.ctx.table.size()));
        r.tick();
        EXPECT_EQ(r.moby(kFatArc).state, fat_s::kGliding);
        r.set_f(fat_p::kStep, 0.25f);
        r.tick();
        EXPECT_EQ(r.get_f(fat_p::kProgress), 0.25f);
        EXPECT_EQ(r.x(), 100.0f);
    }
    for (const Case& c : cases) {
        FleetArcRig r;
        r.place(kFatOther, 110, 100, 10);
        r.moby(kFatOther).pvars.assign(c.block, 0);
        if (c.block >= 16)
            pvar_write_vec4(r.ctx.table, kFatOther, fat_p::kHome, {fatw(120), fatw(100), fatw(10), fatw(1)});
        r.set_i32(fat_p::kTargetRow, int32_t(kFatOther));
        r.set_f(fat_p::kSpeed, 6.0f);  // 0.01 of the 10 to its position a tick
        r.tick();
        EXPECT_NEAR(r.get_f(fat_p::kStep), 0.01f, 1e-7f);
        r.tick();
        r.tick();
        // p = 0.02 of the way to the home at 120.
        EXPECT_NEAR(r.x(), c.block >= 16 ? 100.4f : c.x_after, 1e-4f) << c.block;
    }
}

// The zone switches the arc: lit, it throws 15 sparks (62 draws: two for
// each spark's ranges and two in each spawn, four more for the free one) and
// queues its drawing; a missing zone keeps it dark.
TEST(FleetArc, LightsOnlyInsideItsZone) {
    struct Case {
        const char* what;
        int32_t zone;
        float hero_y;
        bool lit;
    };
    const Case cases[] = {
        {"no zone", -1, 140, true},     {"inside the zone", 1, 121, true}, {"outside the zone", 1, 123, false},
        {"missing zone", 6, 120, false}, {"other negative", -3, 120, false},
    };
    for (const Case& c : cases) {
        FleetArcRig r;
        r.set_i32(fat_p::kZone, c.zone);
        r.hero_at(100, c.hero_y, 10);
        r.tick();
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), c.lit ? 62u : 0u) << c.what;
        EXPECT_EQ(r.sparks().size(), c.lit ? 15u : 0u) << c.what;
        ASSERT_EQ(r.game().deferred.calls.size(), c.lit ? 1u : 0u) << c.what;
        if (!c.lit) continue;
        const DeferredCall& call = r.game().deferred.calls[0];
        EXPECT_EQ(call.kind, deferred_kind::kBatches);
        EXPECT_EQ(call.value, 124u);
        EXPECT_EQ(call.argument, kFatArc);
    }
}

// A wall at y = 160 in the arc's way: the arc vector ends on it. A fixed
// emitter keeps the vector of its start; a gliding one measures again.
TEST(FleetArc, MeasuresToTheHitPointOnceFixedAndEveryTickGliding) {
    for (bool gliding : {false, true}) {
        FleetArcRig r;
        r.place(kFatArc, 100, 150, 10);
        r.axis(kFatArc, 0, 1, 0);
        if (gliding) r.set_i32(fat_p::kTarget, 0);
        r.tick();
        EXPECT_NEAR(r.get_v(fat_p::kArc)[1], 10.0f, 1e-3f) << gliding;
        EXPECT_NEAR(r.get_v(fat_p::kArc)[0], 0.0f, 1e-4f) << gliding;
        EXPECT_EQ(r.get_v(fat_p::kTip)[1], 162.0f) << gliding << ": the tip goes on through";
        // Turned along +x, clear of the wall.
        r.axis(kFatArc, 1, 0, 0);
        r.tick();
        const auto arc = r.get_v(fat_p::kArc);
        if (gliding) {
            EXPECT_EQ(arc[0], 13.0f);
            EXPECT_EQ(arc[1], 0.0f);
        } else {
            EXPECT_NEAR(arc[1], 10.0f, 1e-3f) << "never measured again";
        }
        EXPECT_EQ(r.get_v(fat_p::kTip)[0], 112.0f) << gliding;
    }
}

// The width follows cos((S - first) / loop + pi) once per loop; a loop of
// 0 (a class without animation data) gives the quotient 0 and the width
// 0.07, never a NaN.
TEST(FleetArc, PulsesItsWidthWithTheAnimation) {
    struct Case {
        const char* what;
        float first, loop;
        float width;
    };
    const Case cases[] = {
        {"at the loop's start", 0.0f, 1.0f, 0.07f},
        {"half a loop on", -kFatPi, 1.0f, 0.11f},
        {"a quarter on", -kFatPi / 2.0f, 1.0f, 0.09f},
        {"no animation data", 0.0f, 0.0f, 0.07f},
        {"no data, first frame set", 3.0f, 0.0f, 0.07f},
    };
    for (const Case& c : cases) {
        FleetArcRig r;
        r.tick();
        r.set_f(fat_p::kFirstFrame, c.first);
        r.set_f(fat_p::kLoop, c.loop);
        r.tick();
        const float w = r.get_f(fat_p::kWidth);
        EXPECT_NEAR(w, c.width, 1e-6f) << c.what;
        const FxBatch q = fleet_arc_hook(r.ctx.table, r.game(), kFatArc);
        ASSERT_TRUE(q.has_value());
        for (const auto& corner : q->prims.at(0).corners)
            for (float v : corner) EXPECT_FALSE(std::isnan(v)) << c.what;
    }
    // With the class's animation (four frames) the start leaves the loop set
    // and the frame 0 width is the loop's start.
    FleetArcRig a;
    a.animated(kFleetArcClass, 2, 4);
    a.tick();
    a.tick();
    EXPECT_NEAR(a.get_f(fat_p::kWidth), 0.07f, 1e-6f);
}

// The base 0.2 behind the position along the axis (w less 2.4 of the
// axis's w), the sparks along the measured arc and the free one at the tip.
TEST(FleetArc, ThrowsSparksAlongTheArc) {
    FleetArcRig r;
    r.tick();
    r.tick();
    EXPECT_EQ(r.get_v(fat_p::kBase), (std::array<float, 4>{99.8f, 100, 10, 1}));
    const auto s = r.sparks();
    ASSERT_EQ(s.size(), 15u);
    for (size_t k = 0; k < 15; ++k) {
        EXPECT_EQ(s[k].at[1], 100.0f) << k;
        EXPECT_EQ(s[k].at[2], 10.0f) << k;
        EXPECT_EQ(s[k].reference, k < 14 ? uint32_t(kFatArc) + 1 : 0u) << k;
        if (k < 7) {
            // From the base outward: r in [0, 0.9] of the 13, speed 1/6 to 13/20.
            EXPECT_GE(s[k].at[0], 99.8f) << k;
            EXPECT_LE(s[k].at[0], 99.8f + 0.9f * 13.0f + 1e-4f) << k;
            EXPECT_GE(s[k].v[0], 1.0f / 6.0f - 1e-6f) << k;
            EXPECT_LE(s[k].v[0], 0.65f) << k;
        } else if (k < 14) {
            // From the tip back: speeds between 1/6 and -13/20.
            EXPECT_LE(s[k].at[0], 112.0f) << k;
            EXPECT_GE(s[k].at[0], 112.0f - 0.9f * 13.0f - 1e-4f) << k;
            EXPECT_LE(s[k].v[0], 1.0f / 6.0f + 1e-6f) << k;
            EXPECT_GE(s[k].v[0], -0.65f) << k;
        } else {
            EXPECT_EQ(s[k].at[0], 112.0f);
            EXPECT_LE(s[k].v[0], -1.0f / 120.0f + 0.01f + 1e-6f);
            EXPECT_GE(s[k].v[0], -1.0f / 60.0f - 0.01f - 1e-6f);
            EXPECT_LE(std::fabs(s[k].v[1]), 0.01f);
            EXPECT_LE(std::fabs(s[k].v[2]), 0.01f);
        }
        if (k < 14) {
            EXPECT_EQ(s[k].v[1], 0.0f) << k;
            EXPECT_EQ(s[k].v[2], 0.0f) << k;
        }
    }
    bool back = false;
    for (size_t k = 7; k < 14; ++k) back = back || s[k].v[0] < 0.0f;
    EXPECT_TRUE(back) << "some tip sparks fly back toward the base";
}

// What the arc's segment to the tip touches gets the hit; its push is the
// hero's offset across the axis.
TEST(FleetArc, HitsWhatTheArcTouches) {
    struct Case {
        const char* what;
        float stander_x;
        bool hit;
    };
    const Case cases[] = {{"on the arc", 106.0f, true}, {"past the tip", 113.0f, false}, {"behind", 98.0f, false}};
    for (const Case& c : cases) {
        FleetArcRig r;
        r.hero_at(105, 103, 10);
        r.moby(kFatStander).class_id = 77;
        r.stand(kFatStander, c.stander_x, 100.0f, 10.0f);
        r.moby(kFatStander).state = 1;
        r.moby(kFatStander).damage_slot = 255;
        r.tick();
        EXPECT_FALSE(damage_current_entry(r.ctx.table, r.game().damage_table, kFatStander).has_value())
            << c.what << ": dark on the start tick";
        r.tick();
        const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kFatStander);
        ASSERT_EQ(e.has_value(), c.hit) << c.what;
        if (!e) continue;
        const DamageRecord& d = r.game().damage_table.records[*e];
        EXPECT_EQ(d.source, kFatArc);
        EXPECT_EQ(d.hit_kind, 0x10001);
        EXPECT_EQ(d.strength.to_host(), 1.0f);
        EXPECT_EQ(d.hit_value, 0);
        EXPECT_NEAR(d.direction.x.to_host(), 0.0f, 1e-5f);
        EXPECT_NEAR(d.direction.y.to_host(), 3.0f, 1e-5f);
        EXPECT_NEAR(d.direction.z.to_host(), 0.0f, 1e-5f);
        EXPECT_EQ(d.direction_present, 1u);
    }
    // Along a slanting axis (0.6, 0.8): the push is the hero's offset (5, 3)
    // less its part along the axis, 5.4 of it.
    FleetArcRig s;
    s.axis(kFatArc, 0.6f, 0.8f, 0.0f);
    s.hero_at(105, 103, 10);
    s.moby(kFatStander).class_id = 77;
    s.stand(kFatStander, 103.6f, 104.8f, 10.0f);
    s.moby(kFatStander).state = 1;
    s.moby(kFatStander).damage_slot = 255;
    s.tick();
    s.tick();
    const std::optional<uint8_t> e = damage_current_entry(s.ctx.table, s.game().damage_table, kFatStander);
    ASSERT_TRUE(e.has_value());
    const DamageRecord& d = s.game().damage_table.records[*e];
    EXPECT_NEAR(d.direction.x.to_host(), 5.0f - 5.4f * 0.6f, 1e-5f);
    EXPECT_NEAR(d.direction.y.to_host(), 3.0f - 5.4f * 0.8f, 1e-5f);
}

// A view that does not see the arc's middle (105.9, 100, 10), radius 1,
// within 32: no hit and no sparks, but the view words and the drawing
// request all the same.
TEST(FleetArc, SkipsHitAndSparksOutOfView) {
    struct Case {
        float camera_x;
        bool forward;
        bool facing;
    };
    const Case cases[] = {{90, true, true}, {90, false, false}, {76, true, true}, {73.4f, true, true}, {70, true, false}};
    for (const Case& c : cases) {
        const bool facing = c.facing;
        FleetArcRig r;
        const float fx = c.forward ? 1.0f : -1.0f;
        const ViewRecord view =
            view_frustum_record({c.camera_x, 100, 10}, {fx, 0, 0}, {0, fx, 0}, {0, 0, 1}, 0.5f, 0.4f);
        r.ctx.view = &view;
        r.tick();
        r.ctx.view_position = {fatw(1.5f), fatw(-2.5f), fatw(3.5f), fatw(1)};
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(r.sparks().size(), facing ? 15u : 0u) << c.camera_x << " " << c.forward;
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), facing ? 62u : 0u) << c.camera_x << " " << c.forward;
        EXPECT_EQ(r.game().deferred.calls.size(), 1u) << c.camera_x;
        EXPECT_EQ(r.game().console_globals[kFleetArcViewX], fatw(1.5f).bits);
        EXPECT_EQ(r.game().console_globals[kFleetArcViewY], fatw(-2.5f).bits);
        EXPECT_EQ(r.game().console_globals[kFleetArcViewZ], fatw(3.5f).bits);
    }
}

TEST(FleetArc, FullQueueShortBlockAndInertState) {
    FleetArcRig full;
    full.tick();
    full.game().deferred.calls.assign(64, deferred_call_of(0, 0));
    full.tick();
    EXPECT_EQ(full.game().deferred.calls.size(), 64u);
    EXPECT_EQ(full.sparks().size(), 15u) << "lit all the same";

    FleetArcRig shorter;
    shorter.moby(kFatArc).pvars.resize(107);
    for (int i = 0; i < 3; ++i) shorter.tick();
    EXPECT_EQ(shorter.moby(kFatArc).state, 0);
    EXPECT_TRUE(shorter.game().deferred.calls.empty());
    EXPECT_FALSE(fleet_arc_hook(shorter.ctx.table, shorter.game(), kFatArc).has_value());
    EXPECT_FALSE(fleet_arc_hook(shorter.ctx.table, shorter.game(), shorter.ctx.table.size()).has_value());

    // State 3 does nothing at all; a state past them only places the tip.
    for (uint8_t st : {uint8_t{3}, uint8_t{4}, uint8_t{200}}) {
        FleetArcRig r;
        r.moby(kFatArc).state = st;
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(r.moby(kFatArc).state, st);
        EXPECT_EQ(r.get_v(fat_p::kTip)[0], st == 3 ? 0.0f : 112.0f) << int(st);
        EXPECT_EQ(r.ctx.seed, seed) << int(st);
        EXPECT_TRUE(r.game().deferred.calls.empty()) << int(st);
    }
}

// A rising axis with a fourth lane: the tip and the measured end follow
// it in all four lanes, the base takes 2.4 of the fourth off.
TEST(FleetArc, CarriesTheAxissFourthLane) {
    FleetArcRig r;
    r.axis(kFatArc, 0.0f, 0.6f, 0.8f);
    r.moby(kFatArc).matrix[3] = fatw(0.5f);
    r.tick();
    EXPECT_EQ(r.get_v(fat_p::kTip), (std::array<float, 4>{100.0f, 100.0f + 12 * 0.6f, 10.0f + 12 * 0.8f, 7.0f}));
    EXPECT_NEAR(r.get_v(fat_p::kArc)[1], 13 * 0.6f, 1e-5f);
    EXPECT_NEAR(r.get_v(fat_p::kArc)[2], 13 * 0.8f, 1e-5f);
    EXPECT_EQ(r.get_v(fat_p::kArc)[3], 6.5f);
    r.tick();
    EXPECT_NEAR(r.get_v(fat_p::kBase)[3], -0.2f, 1e-6f);
    // The sparks fly along the arc: y and z in the axis's ratio.
    const auto sparks = r.sparks();
    ASSERT_EQ(sparks.size(), 15u);
    for (size_t k = 0; k < 14; ++k) {
        EXPECT_EQ(sparks[k].v[0], 0.0f) << k;
        EXPECT_NEAR(sparks[k].v[1] * 0.8f, sparks[k].v[2] * 0.6f, 1e-6f) << k;
        EXPECT_NE(sparks[k].v[2], 0.0f) << k;
    }
}

// A zero arc vector (the end on the emitter): the sparks along it stand
// still, the free one only drifts.
TEST(FleetArc, AZeroArcGivesStillSparks) {
    FleetArcRig r;
    r.tick();
    pvar_write_vec4(r.ctx.table, kFatArc, fat_p::kArc, {});
    r.tick();
    const auto sparks = r.sparks();
    ASSERT_EQ(sparks.size(), 15u);
    for (size_t k = 0; k < 14; ++k) EXPECT_EQ(sparks[k].v, (std::array<float, 3>{0, 0, 0})) << k;
    for (float v : sparks[14].v) EXPECT_LE(std::fabs(v), 0.01f);
}

// ---- The drawing -------------------------------------------------------------------

TEST(FleetArcDrawing, FacesTheViewerOrTheOrigin) {
    struct Case {
        const char* what;
        std::optional<std::array<float, 3>> eye;  // none: no words stored
        std::array<float, 3> wa;                  // the width vector at the base
    };
    const Case cases[] = {
        {"no words: the origin", std::nullopt, {0, 0, -0.1f}},
        {"viewer above", std::array<float, 3>{0, 5, 10}, {0, -0.1f, 0}},
        {"viewer on the line", std::array<float, 3>{30, 5, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        FleetArcRig r;
        pvar_write_vec4(r.ctx.table, kFatArc, fat_p::kBase, {fatw(0), fatw(5), fatw(0), fatw(1)});
        pvar_write_vec4(r.ctx.table, kFatArc, fat_p::kTip, {fatw(12), fatw(5), fatw(0), fatw(1)});
        r.set_f(fat_p::kWidth, 0.1f);
        if (c.eye) {
            r.game().console_globals[kFleetArcViewX] = fatw((*c.eye)[0]).bits;
            r.game().console_globals[kFleetArcViewY] = fatw((*c.eye)[1]).bits;
            r.game().console_globals[kFleetArcViewZ] = fatw((*c.eye)[2]).bits;
        }
        const FxBatch b = fleet_arc_hook(r.ctx.table, r.game(), kFatArc);
        ASSERT_TRUE(b.has_value()) << c.what;
        EXPECT_EQ(b->texture, 14u);
        EXPECT_EQ(b->flag_a, 1);
        EXPECT_EQ(b->flag_b, 0);
        ASSERT_EQ(b->prims.size(), 1u);
        const FxPrim& q = b->prims[0];
        const std::array<float, 3> a{0, 5, 0}, t{12, 5, 0};
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(q.corners[0][k], a[k] - c.wa[k], 1e-6f) << c.what << " " << k;
            EXPECT_NEAR(q.corners[1][k], a[k] + c.wa[k], 1e-6f) << c.what << " " << k;
            // Both ends face the same way for a viewer in the arc's plane.
            EXPECT_NEAR(q.corners[2][k], t[k] - c.wa[k], 1e-6f) << c.what << " " << k;
            EXPECT_NEAR(q.corners[3][k], t[k] + c.wa[k], 1e-6f) << c.what << " " << k;
        }
        EXPECT_EQ(q.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}));
        for (uint32_t col : q.colours) EXPECT_EQ(col, 0x80243278u);
    }
}

// ---- Headless ----------------------------------------------------------------------

// Two emitters: the fixed one with its zone around (100, 120, 10), a
// gliding one at (100, 130, 10) going to cuboid 0 and back; the hero walks
// into the zone from tick 40 to 90, a stander sits in both arcs' reach.
struct FleetArcRun {
    FleetArcRig r;
    FleetArcRun() {
        r.animated(kFleetArcClass, 2, 6);
        r.set_i32(fat_p::kZone, 1);
        MobyRecord& g = r.moby(kFatOther);
        g = r.moby(kFatArc);
        r.place(kFatOther, 100, 130, 10);
        pvar_write_u32(r.ctx.table, kFatOther, fat_p::kZone, static_cast<uint32_t>(-1));
        pvar_write_u32(r.ctx.table, kFatOther, fat_p::kTarget, 0);
        pvar_write_f32(r.ctx.table, kFatOther, fat_p::kSpeed, fatw(45.0f));
        r.moby(kFatStander).class_id = 77;
        r.stand(kFatStander, 106, 100, 10);
        r.moby(kFatStander).state = 1;
        r.moby(kFatArc).anim.speed = fatw(1.0f);
    }
    void tick(uint64_t t) {
        r.hero_at(100, t >= 40 && t < 90 ? 121.0f : 140.0f, 10);
        r.ctx.view_position = {fatw(90.0f + float(t % 17)), fatw(110), fatw(14), fatw(1)};
        r.game().deferred.calls.clear();
        r.moby(kFatStander).damage_slot = 255;
        ++r.ctx.frame;
        for (uint64_t s : {kFatArc, kFatOther}) fleet_arc_update(r.ctx, s);
    }
};

void fleet_arc_digest(Digest& d, const std::unique_ptr<FleetArcRun>& run) {
    for (uint64_t s : {kFatArc, kFatOther}) {
        const MobyRecord& m = run->r.moby(s);
        d.add(m.state, m.position, m.pvars);
        const FxBatch b = fleet_arc_hook(run->r.ctx.table, run->r.game(), s);
        if (b)
            for (const FxPrim& q : b->prims) d.add(q.corners);
    }
    for (const FatSpark& s : run->r.sparks()) d.add(s.at, s.v, s.reference);
    d.add(run->r.ctx.seed, run->r.moby(kFatStander).damage_slot);
    d.add(static_cast<uint64_t>(run->r.game().deferred.calls.size()));
}

const test::GoldenDigests kFleetArcGoldens[] = {
    {"FleetArcs", 200, 0x544bb5f29c15e06d,
     {0x06056af848630c6c, 0xb0325973d9e2db0e, 0xb38a54b8c1f562bf, 0x59efd750101b1be3, 0x20febb5e7be1d086}},
};

TEST(FleetArcHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FleetArcRun>(); };
    const auto tick = [](std::unique_ptr<FleetArcRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, fleet_arc_digest, 200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, fleet_arc_digest, 200)));
    EXPECT_TRUE(test::matches_golden(kFleetArcGoldens, "FleetArcs", digests));
    EXPECT_GT(test::distinct_digests(digests), 150u);
}

}  // namespace
}  // namespace qz::game
