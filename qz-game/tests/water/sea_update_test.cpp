/*
 * Runs the per-tick update of the water mobys through sea_tick, then checks which draw call was
 * queued, how the row's SeaSlot changed and what reached the hero or the particles. SeaLevel
 * supplies the level and a ServicesContext that the tests adjust. Most rows need two ticks: the
 * first takes the moby from state 0 to 1 and fills the slot, the next one draws. Row 4, the lava,
 * acts on its first tick, and LavaRig gives it a recording particle pool and a fixed seed. Floats
 * are mostly compared exactly, so the order of operations in the expected values matters.
 */
#include "qz-game/src/water/sea/sea_update.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/water_fx.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/sea_world.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using test::sea_moby_slot;

struct Queued {
    bool first = false, third = false;
};

// Where the moby's draw call of the row went this tick.
Queued queued(const GameState& g, uint64_t row) {
    // The call is rebuilt from the row's code and slot and compared whole, so a call with the
    // right code for another moby does not count.
    const DeferredCall want = deferred_call_of(sea_draw_call_code(row), sea_moby_slot(row));
    Queued q;
    for (const DeferredCall& c : g.deferred.calls) q.first |= c == want;
    for (const DeferredCall& c : g.deferred.third) q.third |= c == want;
    return q;
}

// The deferred block is replaced before the update, so queued() sees the calls of this tick alone.
// A test that wants calls to pile up has to call sea_update itself.
void sea_tick(ServicesContext& ctx, uint64_t row) {
    ctx.game.deferred = deferred_block_new();
    sea_update(ctx, sea_moby_slot(row), static_cast<uint8_t>(row));
}

TEST(SeaUpdate, EveryRowStartsThenQueuesItsDrawCall) {
    enum Q { First, Third };
    struct Case {
        uint64_t row;
        Q queue;
        bool runs_every_tick;  // row 4: draws on the first tick and keeps its state
    };
    const Case cases[] = {
        {0, First, false},  {1, Third, false}, {2, Third, false},  {3, Third, false},  {4, First, true},
        {5, First, false},  {6, First, false}, {7, Third, false},  {8, Third, false},  {9, Third, false},
        {10, Third, false}, {11, First, false}, {12, First, false}, {13, First, false}, {14, First, false},
        {15, First, false}, {16, First, false}, {17, First, false}, {18, First, false}, {19, First, false},
        {20, First, false}, {21, First, false}, {22, First, false}, {23, First, false}, {24, First, false},
        {25, First, false}, {26, First, false},
    };
    // A fresh level for each row keeps state, slots and queues of one row from reaching the next.
    for (const Case& c : cases) {
        test::SeaLevel l;
        ServicesContext ctx = l.ctx();
        MobyRecord& m = l.level.moby(sea_moby_slot(c.row));
        sea_tick(ctx, c.row);
        const Queued first_tick = queued(ctx.game, c.row);
        // A row that starts by its state byte spends the first tick on the set-up and queues
        // nothing; row 4 queues at once and its state stays 0.
        EXPECT_EQ(first_tick.first || first_tick.third, c.runs_every_tick) << c.row;
        EXPECT_EQ(m.state, c.runs_every_tick ? 0 : 1) << c.row;
        sea_tick(ctx, c.row);
        const Queued q = queued(ctx.game, c.row);
        EXPECT_EQ(q.first, c.queue == First) << c.row;
        EXPECT_EQ(q.third, c.queue == Third) << c.row;
        // Exactly one call over both queues: this catches a row that draws twice or also queues
        // for some other moby.
        EXPECT_EQ(ctx.game.deferred.calls.size() + ctx.game.deferred.third.size(), 1u) << c.row;
    }
}

// Each case takes away one thing the update needs. The moby table, both queues and the slots must
// then come out as they went in.
TEST(SeaUpdate, NothingWithoutTheKindsRecordOrWorldOrARowPast26) {
    struct Case {
        const char* what;
        bool world;
        bool record;
        uint8_t row;
    };
    const Case cases[] = {
        {"no water world", false, true, 5},
        {"the kind's routine is not on the level", true, false, 5},
        {"row 27", true, true, 27},
    };
    for (const Case& c : cases) {
        test::SeaLevel l;
        ServicesContext ctx = l.ctx();
        if (!c.world) ctx.game.water_state.water_world.reset();
        // This world has records for rows 0 to 4 and 6, so row 5 is the one without.
        if (!c.record) ctx.game.water_state.water_world = test::sea_test_world({0, 1, 2, 3, 4, 6});
        const MobyArray before = l.level.table();
        // Three updates with no reset between them: a start on the first and a draw on a later one
        // would both still show in the checks below. The slot is that of row 5 in each case, also
        // when the row passed is 27.
        for (int tick = 0; tick < 3; ++tick) sea_update(ctx, sea_moby_slot(5), c.row);
        EXPECT_EQ(l.level.table(), before) << c.what;
        EXPECT_TRUE(ctx.game.deferred.calls.empty() && ctx.game.deferred.third.empty()) << c.what;
        EXPECT_EQ(ctx.game.water_state.sea_slots, (std::array<SeaSlot, kSeaSlotCount>{})) << c.what;
    }
}

TEST(SeaUpdate, TheSixtyFifthCallOnAQueueIsDropped) {
    test::SeaLevel l;
    ServicesContext ctx = l.ctx();
    // State 1 skips the set-up tick, so the first of the 70 updates already asks for a draw.
    l.level.moby(sea_moby_slot(14)).state = 1;
    // sea_update is called directly because sea_tick would empty the queue each time. Calls 65 to
    // 70 find 64 entries and are dropped, and they do not spill into the third queue.
    for (int i = 0; i < 70; ++i) sea_update(ctx, sea_moby_slot(14), 14);
    EXPECT_EQ(ctx.game.deferred.calls.size(), 64u);
    EXPECT_TRUE(ctx.game.deferred.third.empty());
}

TEST(SeaGrid, SetUpAndTheLevelModes) {
    test::SeaLevel l;
    ServicesContext ctx = l.ctx();
    GameState& g = ctx.game;
    // Set-up from the record: height, the style byte of the row's flags.
    sea_tick(ctx, 0);
    EXPECT_EQ(g.water_state.sea_slots[0].height, test::sea_grid_height(0));
    EXPECT_EQ(g.water_state.sea_slots[0].style, 0x20);
    EXPECT_EQ(g.water_state.sea_slots[0].started, 1);
    EXPECT_EQ(l.level.moby(sea_moby_slot(0)).activation_distance, 255);
    // Mode 1 (row 1): the wave, raised by 2 while the hero's phase word is 22.
    sea_tick(ctx, 1);
    // Frames 0 and 360 must give the same wave, as the angle comes from frame % 360; 359 is the
    // last step before the wrap and 1000 falls on 280.
    for (const uint64_t frame : {0ull, 45ull, 359ull, 360ull, 1000ull}) {
        for (const uint32_t phase : {0u, 22u}) {
            ctx.frame = frame;
            // The phase word is the state kind; the sub-state holds the
            // other value, so that reading it would flip the height.
            ctx.hero.state_kind = phase;
            ctx.hero.state_phase = 22 - phase;
            sea_tick(ctx, 1);
            // The factor turns 0 to 359 into an angle from -3.14 up to about 3.12, and the wave
            // stays within 0.25 of its base. At frame 0 it is about -0.0004, so the height is just
            // under 59.5, or just under 61.5 with phase 22.
            const float wave = host::sin_f32(float(frame % 360) * 0.017444445f - 3.14f) * 0.25f;
            EXPECT_EQ(g.water_state.sea_slots[1].height, wave + (phase == 22 ? 61.5f : 59.5f)) << frame;
            EXPECT_TRUE(queued(g, 1).third);
        }
    }
    // Mode 2 (row 3): nothing is drawn while the hero stands in the moby's cuboid.
    auto record = std::make_shared<SharedLevelRecord>();
    auto shapes = std::make_shared<formats::LevelShapes>();
    // The order matters to the cases below: index 1 is the cuboid the hero stands in, index 0 one
    // away from him.
    shapes->cuboids = {test::cuboid_at(0, 0, 0), test::cuboid_at(100, 100, 200)};
    record->shapes = shapes;
    g.shared_level_record = record;
    // The set-up tick of row 3, so that the ticks in the loop can draw.
    sea_tick(ctx, 3);
    struct Case {
        int32_t cuboid;
        bool drawn;
    };
    // An index of -1 and one past the list both count as no cuboid here and leave the draw on. Row
    // 9 treats an index past its list the other way, see the strips test.
    for (const Case c : {Case{1, false}, Case{0, true}, Case{-1, true}, Case{9, true}}) {
        std::vector<uint8_t>& pv = l.level.moby(sea_moby_slot(3)).pvars;
        // The index is a little-endian word in the first four bytes of the block: 1 becomes 01 00
        // 00 00 and -1 becomes four bytes of ff.
        for (size_t i = 0; i < 4; ++i) pv[i] = uint8_t(uint32_t(c.cuboid) >> (8 * i));
        sea_tick(ctx, 3);
        EXPECT_EQ(queued(g, 3).third, c.drawn) << c.cuboid;
    }
    // The state record's height is taken once: the slot keeps what it holds.
    g.water_state.sea_slots[0].height = 7.0f;
    // State 0 makes the set-up run again on a slot that is already marked as started, which must
    // not bring the record's height back over the 7.
    l.level.moby(sea_moby_slot(0)).state = 0;
    sea_tick(ctx, 0);
    EXPECT_EQ(g.water_state.sea_slots[0].height, 7.0f);
    // Other states do nothing.
    l.level.moby(sea_moby_slot(5)).state = 3;
    sea_tick(ctx, 5);
    EXPECT_FALSE(queued(g, 5).first);
}

// The recording pool of the lava sparks: spawns draw as the particle
// routine does (one step, then a float from 0 to 256).
struct LavaParticles final : WaterFxParticles {
    bool full = false;
    std::vector<Ps2Float> rates;
    std::vector<Ps2Vec> positions;
    bool particle_type35_spawn(ParticleSystem&, uint32_t& seed, const Ps2Vec&, const Ps2Vec&, uint32_t,
                               int32_t) override {
        if (full) return false;
        // The drawn values are thrown away. What counts is how far each call moves the seed, since
        // the tests compare seeds and count steps.
        ps2_rand_float(seed, f(10500.0f), f(16800.0f));
        ps2_rand_float(seed, f(0.0f), f(1.0f));
        return true;
    }
    std::pair<bool, uint32_t> particle_type46_spawn(ParticleSystem&, uint32_t& seed, Ps2Float, Ps2Float rate,
                                                    const Ps2Vec& position, const Ps2Vec&, Ps2Float) override {
        // Recorded before the check for a full pool, so refused spawns are in the lists too.
        rates.push_back(rate);
        positions.push_back(position);
        if (full) return {false, 0};
        rand_next(seed);
        ps2_rand_float(seed, f(0.0f), f(256.0f));
        // The index handed back for the first spark is 1 + 10 = 11, for the next 12. The life
        // check reads particles[i + 11] and depends on this offset.
        return {true, static_cast<uint32_t>(rates.size() + 10)};
    }
};

// ctx is made from l and then holds pointers to routines, fx and particles of this same object, so
// l must be declared before ctx, and a copied rig would still point into the first one.
struct LavaRig {
    test::SeaLevel l;
    LavaParticles fx;
    ParticleSystem particles;
    MobyRoutines routines = default_moby_routines();
    ServicesContext ctx = l.ctx();
    explicit LavaRig(bool with_particles) {
        routines.water_fx = &fx;
        ctx.routines = &routines;
        ctx.particles = with_particles ? &particles : nullptr;
        // Level 8 is the one where the burst happens; the level case of the first lava test
        // overrides it.
        ctx.game.current_level = 8;
        ctx.seed = 4242;
    }
    // The hero at z moving by dz this tick, over lava at 44 (row 4's record).
    void falling(float z, float dz) {
        // z is the height after the move, so the height before the tick is z - dz. The fourth
        // component, 0.5, is a value the sparks must carry over.
        ctx.hero.position = {f(30), f(40), f(z), f(0.5f)};
        ctx.hero.frame_displacement = {f(0), f(0), f(dz), f(0)};
    }
    bool marked() const {
        return ctx.game.hero_snapshot_cache && ctx.game.hero_snapshot_cache->second.lava_contact == 1;
    }
};

TEST(SeaLava, TheHeroGoingThroughTheSurfaceOnLevelEight) {
    struct Case {
        const char* what;
        uint32_t level;
        float z, dz;
        bool burst;
    };
    // The lava is at 44: the hero was above it before the tick when z - dz >= 44.
    const Case cases[] = {
        {"through the surface", 8, 43.5f, -1.0f, true},
        {"from exactly the surface", 8, 43.0f, -1.0f, true},
        {"still above", 8, 44.5f, -1.0f, false},
        {"already under", 8, 42.0f, -1.0f, false},
        {"rising out", 8, 43.5f, 1.0f, false},
        {"another level", 7, 43.5f, -1.0f, false},
    };
    for (const Case& c : cases) {
        LavaRig rig(true);
        rig.ctx.game.current_level = c.level;
        // With no sound provider a held voice is enough for the snapshot mark, so marked() follows
        // the burst here.
        rig.ctx.hero.held_voice = 3;
        rig.falling(c.z, c.dz);
        const uint32_t start = rig.ctx.seed;
        sea_tick(rig.ctx, 4);
        EXPECT_TRUE(queued(rig.ctx.game, 4).first) << c.what;
        EXPECT_EQ(rig.marked(), c.burst) << c.what;
        EXPECT_EQ(rig.fx.rates.size(), c.burst ? 16u : 0u) << c.what;
        // Without a burst the seed must not move at all, or the random values drawn later in the
        // tick would change.
        EXPECT_EQ(rig.ctx.seed != start, c.burst) << c.what;
    }
}

TEST(SeaLava, SparksAndDrawsWithAndWithoutParticles) {
    uint32_t seeds[2] = {};
    for (const bool with_particles : {true, false}) {
        LavaRig rig(with_particles);
        rig.ctx.hero.held_voice = 3;
        rig.falling(43.5f, -1.0f);
        const uint32_t start = rig.ctx.seed;
        sea_tick(rig.ctx, 4);
        uint64_t steps = 0;
        // Walks the generator from the old seed until it meets the new one, which counts the draws
        // made. The expected total is 112 + 112 = 224.
        for (uint32_t s = start; s != rig.ctx.seed; s = rand_step(s)) ++steps;
        // The splash's 16 droplets (7 draws each) and 16 sparks of 7.
        EXPECT_EQ(steps, 112u + 16u * 7u) << with_particles;
        // The count of type 46 goes up by 16 with and without a particle system.
        EXPECT_EQ(rig.ctx.game.particle_types.counts[46], 16u);
        seeds[with_particles ? 0 : 1] = rig.ctx.seed;
        if (!with_particles) continue;
        ASSERT_EQ(rig.fx.rates.size(), 16u);
        // The first spark differs from the other fifteen by the sign of its rate.
        EXPECT_EQ(rig.fx.rates[0], f(2.0f));
        for (size_t i = 1; i < 16; ++i) EXPECT_EQ(rig.fx.rates[i], f(-2.0f));
        for (size_t i = 0; i < 16; ++i) {
            // The sparks start 0.05 above the lava at 44, not at the hero's own height of 43.5.
            EXPECT_EQ(rig.fx.positions[i].z, f(44.0f + 0.05f));
            EXPECT_EQ(rig.fx.positions[i].w, f(0.5f));
            const float dx = rig.fx.positions[i].x.to_host() - 30.0f, dy = rig.fx.positions[i].y.to_host() - 40.0f;
            // Sparks lie within one unit of the hero's (30, 40) in the plane; the extra 0.0001
            // allows for rounding.
            EXPECT_LE(dx * dx + dy * dy, 1.0001f);
            // The life: 30 to 60 ticks at a frame-time factor of 1.
            const uint16_t life = rig.particles.particles[i + 11].frames_u16();
            EXPECT_GE(life, 30);
            EXPECT_LT(life, 60);
        }
    }
    EXPECT_EQ(seeds[0], seeds[1]);  // the same draws with and without a particle system
    // A full pool: each refused spark is a failure and makes no life draw.
    LavaRig full(true);
    full.fx.full = true;
    full.ctx.hero.held_voice = 3;
    full.falling(43.5f, -1.0f);
    sea_tick(full.ctx, 4);
    // 16 refused droplets and 16 refused sparks: a refusal does not end either loop early.
    EXPECT_EQ(full.ctx.game.particle_types.failed, 16u + 16u);  // droplets and sparks
}

TEST(SeaLava, TheVoiceDecidesTheSnapshotMark) {
    struct Case {
        const char* what;
        bool provider;
        bool owned;
        int32_t voice;
        bool marked;
        bool released;
    };
    // With a provider, the voice must really be playing for the hero. Without one, a held voice
    // number is taken as enough, and -1 means that none is held.
    const Case cases[] = {
        {"the voice plays for the hero: stopped and marked", true, true, 3, true, true},
        {"the voice plays for someone else", true, false, 3, false, false},
        {"no provider, a voice", false, false, 3, true, false},
        {"no provider, no voice", false, false, -1, false, false},
    };
    for (const Case& c : cases) {
        LavaRig rig(false);
        test::RecordingSound sound;
        if (c.owned) sound.voices[3] = {true, uint32_t(rig.ctx.hero_slot), 0};  // playing for the hero
        if (c.provider) rig.ctx.sound = &sound;
        rig.ctx.hero.held_voice = c.voice;
        rig.falling(43.5f, -1.0f);
        sea_tick(rig.ctx, 4);
        EXPECT_EQ(rig.marked(), c.marked) << c.what;
        EXPECT_EQ(!sound.releases.empty(), c.released) << c.what;
        if (c.released) {
            // The release names both the voice and the owner it is released for.
            EXPECT_EQ(sound.releases[0], (std::pair<uint32_t, uint32_t>{3, uint32_t(rig.ctx.hero_slot)}));
        }
        if (c.marked) {
            // The snapshot is stored with the frame it was made in, which must be the current one.
            EXPECT_EQ(rig.ctx.game.hero_snapshot_cache->first, rig.ctx.frame) << c.what;
        }
    }
}

TEST(SeaOcean, PhasesWaveAndTheHeightGate) {
    test::SeaLevel l;
    ServicesContext ctx = l.ctx();
    // A reference into the slot array, so the checks below see each tick's changes without
    // fetching the slot again.
    SeaSlot& s = ctx.game.water_state.sea_slots[6];
    l.hero_at(ctx, 10.0f, 20.0f, 30.0f);
    sea_tick(ctx, 6);
    // The set-up stores the base of the wobble and the hero's place. Without that place the first
    // step would be measured from the origin.
    EXPECT_EQ(s.wobble_base, 2.0f);
    EXPECT_EQ(s.last_hero_xy, (std::array<float, 2>{10.0f, 20.0f}));
    EXPECT_FALSE(queued(ctx.game, 6).first);
    // A plain model of the phases: a = 2 x 8 / 20, b = 2 x 12 / 20.
    std::array<float, 4> model{};
    // One correction by 1 is enough: the phase and the step each lie within -1 to 1, so the sum
    // lies within -2 to 2. Exactly 1 and -1 stay as they are.
    const auto wrap = [](float v) {
        if (v > 1.0f) v -= 1.0f;
        if (v < -1.0f) v += 1.0f;
        return v;
    };
    // Keeps the signed fraction of a step, so a long move cannot push a phase past one wrap: 1.2
    // gives 0.2 and -2.4 gives -0.4. A step of exactly 1 stays 1.
    const auto frac = [](float v) { return v == 1.0f ? 1.0f : v - std::trunc(v); };
    const float rates[4] = {0.3f, -0.2f, 0.5f, 0.1f};
    float hx = 10.0f, hy = 20.0f;
    // The third number is the hero's height. The move at 10 lies on the gate and must not draw,
    // the one at 12 draws again, and the last has no sideways motion, so the fixed rates alone
    // move the phases.
    const float moves[][3] = {{1.5f, -0.25f, 30}, {-3.0f, 7.0f, 30}, {0.1f, 0.0f, 10}, {2.5f, 2.5f, 12},
                              {0.0f, 0.0f, 40}};
    for (const auto& mv : moves) {
        const float nx = hx + mv[0], ny = hy + mv[1];
        l.hero_at(ctx, nx, ny, mv[2]);
        ctx.frame += 7;
        sea_tick(ctx, 6);
        // The hero's place is stored below the gate as well. The next tick then measures from the
        // last tick, and not from the last one that was drawn.
        EXPECT_EQ(s.last_hero_xy, (std::array<float, 2>{nx, ny}));
        EXPECT_EQ(s.last_hero_z, mv[2]);
        const bool above = mv[2] > 10.0f;
        EXPECT_EQ(queued(ctx.game, 6).first, above);
        if (above) {
            const float a = (2.0f * 8.0f) / 20.0f, b = (2.0f * 12.0f) / 20.0f;
            const float dx = nx - hx, dy = ny - hy;
            // First move, dx = 1.5: a x dx = 0.8 x 1.5 = 1.2, of which 0.2 is kept. The rate step
            // below adds 0.3 / 60 = 0.005, which makes 0.205.
            model[0] = wrap(model[0] + frac(a * dx));
            model[1] = wrap(model[1] + frac(a * dy));
            model[2] = wrap(model[2] + frac(b * dx));
            model[3] = wrap(model[3] + frac(b * dy));
            // The hero's step and the rate step are wrapped one after the other; adding both
            // before a single wrap can round differently.
            for (size_t i = 0; i < 4; ++i) model[i] = wrap(model[i] + rates[i] * 0.016666668f);
            const float wave = host::sin_f32(float(ctx.frame % 360) * 0.017444445f - 3.14f) * 0.25f;
            EXPECT_EQ(s.wobble, wave + 2.0f);
        }
        // Compared below the gate too, where the model stays put and the slot's phases must do the
        // same.
        EXPECT_EQ(s.phases, model);
        hx = nx, hy = ny;
    }
    // A block shorter than 48 bytes: nothing at all.
    l.level.moby(sea_moby_slot(6)).pvars.resize(47);
    // A copy of the whole slot. The hero moves before the tick, so even an update of his stored
    // place would show as a difference.
    const SeaSlot before = s;
    l.hero_at(ctx, 0, 0, 50);
    sea_tick(ctx, 6);
    EXPECT_EQ(s, before);
    EXPECT_FALSE(queued(ctx.game, 6).first);
}

TEST(SeaPhases, AdvanceAndWrap) {
    struct Case {
        std::array<float, 2> phases, rate, want;
    };
    // First case: 6 / 60 gives 0.1 and -0.1, with no wrap. Second: 0.99 + 0.02 = 1.01 comes back
    // as 0.01, and its mirror as -0.01.
    const Case cases[] = {
        {{0.0f, 0.0f}, {6.0f, -6.0f}, {6.0f * 0.016666668f, -6.0f * 0.016666668f}},
        {{0.99f, -0.99f}, {1.2f, -1.2f}, {0.99f + 1.2f * 0.016666668f - 1.0f, -0.99f + -1.2f * 0.016666668f + 1.0f}},
        {{1.0f, -1.0f}, {0.0f, 0.0f}, {1.0f, -1.0f}},  // exactly 1 stays
    };
    for (const Case& c : cases) {
        std::array<float, 2> p = c.phases;
        sea_phase_pair_advance(p, c.rate);
        EXPECT_EQ(p, c.want);
    }
}

TEST(SeaRererAndOverlays, StartsAndPhases) {
    test::SeaLevel l;
    ServicesContext ctx = l.ctx();
    const auto& slots = ctx.game.water_state.sea_slots;
    MobyRecord& rerer = l.level.moby(sea_moby_slot(7));
    sea_tick(ctx, 7);
    EXPECT_EQ(rerer.spawn_mark, 255);
    EXPECT_EQ(rerer.activation_distance, 255);
    EXPECT_EQ(slots[7].started, 1);
    // Three ticks after the set-up give three steps from 0, so the set-up tick itself does not
    // move the phases.
    for (int i = 0; i < 3; ++i) sea_tick(ctx, 7);
    // Adds step by step like the update does: three rounded additions need not equal one product
    // by 3, and the comparison is exact.
    const auto three = [](float v) {
        float p = 0.0f;
        for (int i = 0; i < 3; ++i) {
            p = p + v * 0.016666668f;
            if (p > 1.0f) p -= 1.0f;
            if (p < -1.0f) p += 1.0f;
        }
        return p;
    };
    EXPECT_EQ(slots[7].phases, (std::array<float, 4>{three(0.2f), three(0.3f), three(-0.5f), three(0.9f)}));
    EXPECT_EQ(slots[7].phase_pair_b, (std::array<float, 2>{three(0.6f), three(-0.4f)}));
    // Vazera liquids: style 128; env overlay: two slow phases.
    sea_tick(ctx, 8);
    EXPECT_EQ(slots[8].style, 128);
    ctx.game.water_state.sea_slots[11].phases = {0.5f, -0.25f, 0.75f, 0.125f};  // left from before: the start clears two
    sea_tick(ctx, 11);
    EXPECT_EQ(slots[11].phases, (std::array<float, 4>{0.0f, 0.0f, 0.75f, 0.125f}));
    sea_tick(ctx, 11);
    // The first two phases gain 0.025 / 60 in this tick; the other two are left alone by the
    // set-up and by the tick.
    EXPECT_EQ(slots[11].phases, (std::array<float, 4>{0.0004166667f, 0.0004166667f, 0.75f, 0.125f}));
    // Glass: rows 15, 16 and 18 run every tick and set the range; 14 does not.
    for (const uint64_t row : {14ull, 15ull, 16ull, 17ull, 18ull}) {
        // One tick from state 0. The five rows all mark their slot as started, but rows 14 and 17
        // leave the moby's distance and spawn mark unset.
        sea_tick(ctx, row);
        const bool start_flag = row == 15 || row == 16 || row == 18;
        EXPECT_EQ(l.level.moby(sea_moby_slot(row)).activation_distance == 255, start_flag) << row;
        EXPECT_EQ(l.level.moby(sea_moby_slot(row)).spawn_mark == 255, start_flag) << row;
        EXPECT_EQ(slots[row].started, 1);
    }
}

TEST(SeaStrips, TheCuboidOfRowNine) {
    test::SeaLevel l;
    ServicesContext ctx = l.ctx();
    auto record = std::make_shared<SharedLevelRecord>();
    auto shapes = std::make_shared<formats::LevelShapes>();
    // The reverse order of the row 3 test: index 0 is the cuboid around the hero here. The sense
    // is reversed as well, since row 9 draws while the hero is inside.
    shapes->cuboids = {test::cuboid_at(100, 100, 200), test::cuboid_at(0, 0, 0)};
    record->shapes = shapes;
    ctx.game.shared_level_record = record;
    struct Case {
        const char* what;
        size_t block;
        int32_t cuboid;
        bool drawn;
    };
    // An index of -1 means no limit and draws, but an index past the list does not. The 15-byte
    // block names the hero's own cuboid and still must not draw, as the word at 12 needs 16 bytes.
    const Case cases[] = {
        {"the hero in the cuboid", 128, 0, true},
        {"the hero outside it", 128, 1, false},
        {"no cuboid", 128, -1, true},
        {"a cuboid past the list", 128, 5, false},
        {"a block too short for the word", 15, 0, false},
        {"a block just long enough", 16, 1, false},
    };
    for (const Case& c : cases) {
        MobyRecord& m = l.level.moby(sea_moby_slot(9));
        m.state = 1;
        // The block is made at least 16 bytes long so that the word at 12 to 15 can be written,
        // and is cut to the case's length afterwards.
        m.pvars.assign(std::max<size_t>(c.block, 16), 0);
        for (size_t i = 0; i < 4; ++i) m.pvars[12 + i] = uint8_t(uint32_t(c.cuboid) >> (8 * i));
        m.pvars.resize(c.block);
        sea_tick(ctx, 9);
        EXPECT_EQ(queued(ctx.game, 9).third, c.drawn) << c.what;
    }
    // Row 10 has no cuboid word: always drawn.
    l.level.moby(sea_moby_slot(10)).state = 1;
    sea_tick(ctx, 10);
    EXPECT_TRUE(queued(ctx.game, 10).third);
}

TEST(SeaPools, TheHeightWindowDistanceAndAlpha) {
    // The sphere of the test records sits at (100, 100, 190); rows 12 and 13
    // have the window 170..180 and the distances 15, 35, 20 (full alpha,
    // visible, fade) and 80, 100, 20; rows 19 and 20 no window.
    struct Case {
        const char* what;
        uint64_t row;
        std::array<float, 3> hero;
        bool drawn;
        std::optional<uint8_t> alpha;  // none: the fade was not touched
    };
    // The fade falls from 1 to 0 over the last 20 units before the visible distance: at 25 units
    // from row 12's sphere it is (35 - 25) / 20 = 0.5, which gives 127. At 35 it is 0 and still
    // written; at 40 the pool is drawn with its alpha left as it was.
    const Case cases[] = {
        {"below the window", 12, {100, 100, 160}, false, std::nullopt},
        {"inside the window, not above it", 12, {100, 100, 175}, false, std::nullopt},
        {"above the window and close", 12, {100, 100, 185}, true, uint8_t{255}},
        {"fading", 12, {125, 100, 190}, true, uint8_t(0.5f * 255.0f)},
        {"at the visible distance", 12, {135, 100, 190}, true, uint8_t{0}},
        {"past the visible distance", 12, {140, 100, 190}, true, std::nullopt},
        {"row 13's distances", 13, {190, 100, 190}, true, uint8_t((1.0f - 10.0f / 20.0f) * 255.0f)},
        {"no window: low down", 19, {100, 100, -50}, true, std::nullopt},
        {"no window: close", 20, {110, 100, 190}, true, uint8_t{255}},
    };
    for (const Case& c : cases) {
        test::SeaLevel l;
        ServicesContext ctx = l.ctx();
        sea_tick(ctx, c.row);
        SeaSlot& s = ctx.game.water_state.sea_slots[c.row];
        EXPECT_EQ(s.pool_phases, (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.4f})) << c.what;
        // 77 is the result of no case, so finding it afterwards means that the fade did not write.
        s.pool_alpha = 77;
        l.hero_at(ctx, c.hero[0], c.hero[1], c.hero[2]);
        sea_tick(ctx, c.row);
        EXPECT_EQ(queued(ctx.game, c.row).first, c.drawn) << c.what;
        EXPECT_EQ(s.pool_alpha, c.alpha.value_or(77)) << c.what;
        if (!c.drawn) {
            // A pool under its window is not animated either: the phases still hold their set-up
            // values.
            EXPECT_EQ(s.pool_phases, (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.4f})) << c.what;
            continue;
        }
        // Phases F0, F1 and pair G0 always move; pairs 1, 2, 4 only within sight.
        EXPECT_EQ(s.pool_phases, (std::array<float, 4>{0.25f * 0.016666668f, 0.5f * 0.016666668f,
                                                       -0.75f * 0.016666668f, 0.4f + 1.0f * 0.016666668f}))
            << c.what;
        EXPECT_EQ(s.pool_pair_3, (std::array<float, 2>{2.0f * 0.016666668f, -2.0f * 0.016666668f})) << c.what;
        if (c.alpha) {
            EXPECT_EQ(s.pool_pair_1, (std::array<float, 2>{1.0f * 0.016666668f, 2.0f * 0.016666668f})) << c.what;
            EXPECT_EQ(s.pool_pair_2, (std::array<float, 2>{-1.5f * 0.016666668f, 0.5f * 0.016666668f})) << c.what;
            // The steps are 0.52 / 60 and 0.62 / 60, from a start of 0.
            EXPECT_EQ(s.pool_pair_4, (std::array<float, 2>{0.008666667f, 0.010333334f})) << c.what;
            // The offset follows from the phase already moved in this tick: the sine of 0.0087 x
            // pi, times 0.06, is about 0.0016. The old phase of 0 would give 0.
            EXPECT_EQ(s.pool_offsets[0], host::sin_f32(0.008666667f * 3.1415927f) * 0.06f) << c.what;
        } else {
            EXPECT_EQ(s.pool_pair_1, (std::array<float, 2>{})) << c.what;
        }
    }
}

TEST(SeaPools, ASphereOutOfViewIsNeitherDrawnNorAnimated) {
    // Row 12's sphere: centre (100, 100, 190), radius 5; the hero stands
    // above the window and close, so a pool in view is drawn at full alpha.
    struct Case {
        const char* what;
        std::optional<std::array<float, 3>> camera;  // none: no view record
        float facing;                                // +1 looks along +x, -1 along -x
        bool drawn;
    };
    const Case cases[] = {
        {"no view record", std::nullopt, 1.0f, true},
        {"looking at it", std::array<float, 3>{0, 100, 190}, 1.0f, true},
        {"looking away", std::array<float, 3>{0, 100, 190}, -1.0f, false},
        {"past the far distance", std::array<float, 3>{-2000, 100, 190}, 1.0f, false},
        {"just within it", std::array<float, 3>{-895, 100, 190}, 1.0f, true},
    };
    for (const Case& c : cases) {
        test::SeaLevel l;
        ServicesContext ctx = l.ctx();
        // Declared outside the if because ctx keeps a pointer to it that both ticks use.
        ViewRecord view;
        if (c.camera) {
            // Turning round flips the forward and the side axis together and keeps the up axis, a
            // half turn and not a mirror image. The sphere's centre is 2100 units ahead in the far
            // case and 995 in the near one.
            view = view_frustum_record(*c.camera, {c.facing, 0, 0}, {0, c.facing, 0}, {0, 0, 1}, 1.0f, 1.0f);
            ctx.view = &view;
        }
        sea_tick(ctx, 12);
        SeaSlot& s = ctx.game.water_state.sea_slots[12];
        s.pool_alpha = 77;
        l.hero_at(ctx, 100, 100, 185);
        sea_tick(ctx, 12);
        EXPECT_EQ(queued(ctx.game, 12).first, c.drawn) << c.what;
        EXPECT_EQ(s.pool_alpha, c.drawn ? 255 : 77) << c.what;
        // 0.4 is the set-up value of this phase, so an exact match means that the tick did not
        // animate the pool.
        EXPECT_EQ(s.pool_phases[3] == 0.4f, !c.drawn) << c.what;
    }
}

TEST(SeaUpdate, AStateOtherThanZeroOrOneDoesNothing) {
    // One row of each kind that starts by its state byte; row 4 runs whatever
    // its state and the ocean runs in every state but 0, so both are left out.
    for (const uint64_t row : {0ull, 7ull, 8ull, 9ull, 10ull, 11ull, 12ull, 14ull, 15ull, 21ull}) {
        // 2 is the first value past the two known states and 255 the last a byte can hold.
        for (const uint8_t state : {uint8_t{2}, uint8_t{255}}) {
            test::SeaLevel l;
            ServicesContext ctx = l.ctx();
            MobyRecord& m = l.level.moby(sea_moby_slot(row));
            m.state = state;
            // A copy taken after the state is set, to compare the fields a set-up would write.
            const MobyRecord before = m;
            sea_tick(ctx, row);
            EXPECT_TRUE(ctx.game.deferred.calls.empty() && ctx.game.deferred.third.empty()) << row;
            EXPECT_EQ(ctx.game.water_state.sea_slots[row], SeaSlot{}) << row;
            EXPECT_EQ(m.state, state) << row;
            EXPECT_EQ(m.activation_distance, before.activation_distance) << row;
            EXPECT_EQ(m.spawn_mark, before.spawn_mark) << row;
        }
    }
}

}  // namespace
}  // namespace qz::game
