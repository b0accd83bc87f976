// The doom-bot dispenser: held in the hand (growing, trailing, dropped when
// the hero lets go), aimed through the landing prediction, thrown onto a
// floor where it rests and releases four bots at quarter turns, onto a
// platform that carries it, onto a splashing surface where it vanishes; the
// eight-bot limit, the bounds, the fade; a headless throw pinned to its
// digests.
#include "qz-game/src/moby_update/classes/bot_dispenser.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"
#include "qz-game/src/moby_update/classes/enemy_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/enemy_routine_fakes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace bd_p = bot_dispenser_pvar;
namespace bd_s = bot_dispenser_state;
namespace bdh = creature_host;
using BdV3 = std::array<float, 3>;

// These are rows of the moby table. The rig always puts the dispenser in row 1; row 2 holds the
// platform, or the ball in the primitive test.
constexpr uint64_t kBd = 1, kBdPlatform = 2;
constexpr uint16_t kBdPlatformClass = 61;
// The two kinds differ in the particles they cause: type 5 is expected on the splash kind and must
// stay at 0 on the plain one.
constexpr uint8_t kBdPlainSurface = 2, kBdSplashSurface = 3;

// The floor at z 8 over x, y 80..160 of a surface kind that does not splash,
// but for the cells x, y 144..160 of one that does.
formats::LevelCollision bd_floor() {
    // A cell is 4 units wide, so cells 20 to 39 span 80 to 160. A dispenser at 150 is in cell 37
    // (150 / 4 = 37.5) and meets the splash kind; one at 100 is in cell 25 and meets the plain
    // one.
    test::LevelBuilder b;
    for (int16_t y = 20; y <= 39; ++y)
        for (int16_t x = 20; x <= 39; ++x)
            b.floor(x, x, y, y, 8, (x >= 36 && y >= 36) ? kBdSplashSurface : kBdPlainSurface);
    return b.build();
}

// A ready arena with the hero at (100, 100, 8) and a new dispenser beside him. The routines and
// the context hold plain pointers to lobs and to the particle system, both owned here, so the rig
// must stay at one address and outlive each update.
struct BdRig : test::UnitArena {
    test::RecordingEnemyRoutines lobs;
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    explicit BdRig(int statics = 10) : UnitArena(statics) {
        level.world->level = bd_floor();
        // The landing prediction is a recorder with a fixed answer. Tests compare the two points
        // with what the dispenser stores and read the recorded arguments; no real trajectory is
        // computed.
        lobs.answer = {true, {1, 2, 3}, {4, 5, 6}};
        run.routines.enemy = &lobs;
        ctx.particles = particles.get();
        hero_at(100, 100, 8);
        // The template scales set the numbers expected later: with 1.0 the held dispenser grows
        // until it passes 0.25, and with 2.0 a released bot starts at 0.2, a tenth.
        MobySpawnTemplate own;
        own.scale = Ps2Float::from_host(1.0f);
        level.level.classes->templates[kBotDispenserClass] = own;
        MobySpawnTemplate bot;
        bot.scale = Ps2Float::from_host(2.0f);
        level.level.classes->templates[kDoomBotClass] = bot;
        // Unusual values, so that finding them on a released bot shows they came from the hero and
        // not from a default.
        moby(ctx.hero_slot).colour = {10, 20, 30, 40};
        moby(ctx.hero_slot).render_word = 0x1234;
        dispenser(100.2f, 100.1f, 9.3f);
    }
    // Puts row 1 back to a known start. It clears the pvars, so a test that calls it must write
    // its own pvars and throw velocity afterwards.
    void dispenser(float x, float y, float z, uint8_t state = bd_s::kNew) {
        MobyRecord& m = moby(kBd);
        m.class_id = kBotDispenserClass;
        m.state = state;
        m.pvars.assign(52, 0);  // short of the 64 the update grows it to
        m.scale = Ps2Float::from_host(0.01f);
        m.alpha = 0x80;
        place(kBd, x, y, z);
        // Has to follow the assign above, which would wipe it. The release test expects the same
        // 0x5A at offset 96 of each bot.
        pvar_write_u32(ctx.table, kBd, bd_p::kBotFlags, 0x5A);
    }
    // The hero holds the dispenser's glove item.
    void holding(bool hold = true, uint16_t held_class = kBotDispenserHeldClass) {
        // Both parts matter: the hold flag and the class of the held item. Clearing the flag or
        // passing another class is how a test makes the hero let go.
        ctx.hero.equipment.gloves.hold = hold ? 1 : 0;
        ctx.hero.held_item = HeldItem{};
        ctx.hero.held_item->held_item_class = held_class;
    }
    // Sets only the state and the velocity. The dispenser flies from wherever it was last placed,
    // and the countdowns keep their values.
    void throw_it(const BdV3& v) {
        moby(kBd).state = bd_s::kFlying;
        bdh::set_pvar_vec(ctx.table, kBd, bd_p::kThrowVelocity, {v[0], v[1], v[2], 0.0f});
    }
    // A flat 4 x 4 platform at the point with a trigger record that shifts
    // by `shift` a tick.
    void platform(float x, float y, float z, const BdV3& shift) {
        MobyRecord& m = moby(kBdPlatform);
        m.class_id = kBdPlatformClass;
        m.state = 1;
        place(kBdPlatform, x, y, z);
        // 2048 raw units stand for 2 world units, so the two triangles form a square reaching 2
        // units each way from the position.
        test::ClassCollisionSpec spec;
        spec.vertices = {{-2048, -2048, 0}, {-2048, 2048, 0}, {2048, -2048, 0}, {2048, 2048, 0}};
        spec.faces = {{0, 1, 2, 6}, {1, 3, 2, 6}};
        // The map is shared and const, so it is copied, given the new class and swapped in whole.
        ClassCollisionMap map = *game().class_collisions;
        map[kBdPlatformClass] = test::read_class_collision(spec);
        game().class_collisions = std::make_shared<const ClassCollisionMap>(map);
        m.bounds = scale_to_query_units(m.position);
        // The corners lie about 2.83 units from the centre (2 times the root of 2), so a radius of
        // 3 encloses the square.
        m.bounds.w = scale_to_query_units(Ps2Float::from_host(3.0f));
        m.scale = formats::ps2::kOne;
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
        m.kept_in_grid = 1;
        // The grid is entered with the finished bounds, and the rectangle kept on the record comes
        // from the same bounds. If they differed, the record would name cells other than those it
        // was entered in.
        test::grid_enter(game().spatial_grid->cells, static_cast<uint16_t>(kBdPlatform), m.bounds);
        m.grid_rect = grid_cell_rect(m.bounds);
        m.flags = static_cast<uint16_t>(m.flags | moby_flag::kTarget);
        m.pvars.assign(128, 0);
        // The word at offset 8 holds 32, the offset of the trigger record within the pvars. The
        // shift sits 16 bytes into that record, so its three floats land at 48, 52 and 56.
        pvar_write_u32(ctx.table, kBdPlatform, 8, 32);
        for (size_t i = 0; i < 3; ++i) bdh::set_pvar_f32(ctx.table, kBdPlatform, 32 + 16 + 4 * i, shift[i]);
    }
    void update() { bot_dispenser_update(ctx, kBd); }
    uint8_t state() { return moby(kBd).state; }
    BdV3 at(uint64_t row = kBd) {
        const Ps2Vec& p = moby(row).position;
        return {bdh::f(p.x), bdh::f(p.y), bdh::f(p.z)};
    }
    float scale() { return bdh::f(moby(kBd).scale); }
    int32_t iv(uint64_t offset) { return bdh::pvar_i32(ctx.table, kBd, offset); }
    int16_t phase() { return static_cast<int16_t>(pvar_read_u16(ctx.table, kBd, bd_p::kPhaseCount)); }
    uint64_t count(uint8_t type) {
        // A type that never appeared has no entry, and at() would throw for it, so it is reported
        // as 0.
        const auto& c = game().particle_types.counts;
        return c.contains(type) ? c.at(type) : 0;
    }
    // Collects live bots in row order. The quarter-turn test pairs the index with the release
    // angle, so it also needs the releases to fill rows in ascending order.
    std::vector<uint64_t> bots() {
        std::vector<uint64_t> out;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (ctx.table[s].class_id == kDoomBotClass && ctx.table[s].state < 240) out.push_back(s);
        return out;
    }
    // Removal leaves the record in the table with a high state, so it can still be read after the
    // dispenser is gone.
    bool gone() { return moby(kBd).state >= moby_state::kRemovedStatic; }
};

// ---- In the hand -------------------------------------------------------------------

TEST(BotDispenser, TheFirstUpdateArmsIt) {
    BdRig r;
    pvar_extend(r.ctx.table, kBd, 64);
    // Stale values on purpose: with zeros here, the checks for 0 below would pass even if arming
    // cleared nothing.
    pvar_write_u32(r.ctx.table, kBd, bd_p::kBotsReleased, 3);
    pvar_write_u16(r.ctx.table, kBd, bd_p::kPhaseCount, 9);
    r.update();
    EXPECT_EQ(r.state(), bd_s::kHeld);
    EXPECT_EQ(r.moby(kBd).pvars.size(), 64u);
    EXPECT_EQ(r.iv(bd_p::kTrailTimer), 4);
    EXPECT_EQ(r.iv(bd_p::kBotsReleased), 0);
    EXPECT_EQ(r.phase(), 0);
    // Any unknown state starts over.
    r.moby(kBd).state = 9;
    // The unknown state only leads back to the new state; it takes one more update to arm the
    // dispenser again.
    r.update();
    EXPECT_EQ(r.state(), bd_s::kNew);
}

TEST(BotDispenser, HeldItGrowsAndTrailsAndGoesWhenTheHeroLetsGo) {
    struct Case {
        const char* what;
        bool hold;
        uint16_t held_class;
        uint8_t body;
        bool kept;
    };
    const Case cases[] = {
        {"held", true, kBotDispenserHeldClass, 0, true},
        {"another body", true, kBotDispenserHeldClass, 1, false},
        {"no moby in the hand", false, kBotDispenserHeldClass, 0, false},
        {"another item's model", true, 228, 0, false},
    };
    for (const Case& c : cases) {
        BdRig r;
        r.holding(c.hold, c.held_class);
        // The body changes only after this update, so that case is decided by an update in the
        // held state and not by the arming one.
        r.update();  // to state 1
        r.ctx.hero.active_body = c.body;
        r.update();
        EXPECT_EQ(!r.gone(), c.kept) << c.what;
        if (c.kept) {
            // One held tick adds 0.05 to the starting 0.01.
            EXPECT_FLOAT_EQ(r.scale(), 0.01f + 0.05f) << c.what;
        }
        // The particle system's maps follow it while it lives.
        EXPECT_EQ(r.particles->moby_positions.contains(kBd), c.kept) << c.what;
        EXPECT_EQ(r.particles->moby_scales.contains(kBd), c.kept) << c.what;
    }
    // Held for 40 ticks: it grows to a quarter of its template scale and
    // trails one particle every 4 ticks, none while the items are hidden.
    BdRig r;
    r.holding();
    r.update();
    // Growth stops once the scale is no longer under 0.25, so it overshoots a little: 0.01 plus
    // five steps of 0.05 is 0.26. The 40 ticks at one particle per 4 give the 10 expected.
    for (int i = 0; i < 40; ++i) r.update();
    EXPECT_NEAR(r.scale(), 0.26f, 1e-6f);
    EXPECT_EQ(r.count(32), 10u);
    EXPECT_EQ(r.moby(kBd).flags & 0x41, 0);
    r.ctx.hero.held_item_hidden = 1;
    // Eight visible ticks would have added two particles. While the item is hidden the count stays
    // at 10 and both bits of 0x41 are set on the dispenser.
    for (int i = 0; i < 8; ++i) r.update();
    EXPECT_EQ(r.count(32), 10u);
    EXPECT_EQ(r.moby(kBd).flags & 0x41, 0x41);
    EXPECT_EQ(r.iv(bd_p::kTrailTimer), 4);
}

TEST(BotDispenser, AimingAsksForTheLandingWhileTheThrowIsOpen) {
    // The last three fields are expectations: whether a landing is asked for, the held argument
    // passed, and the aim-done mark afterwards. The lock ends the aiming only out of the hand, and
    // even then one last request is made.
    struct Case {
        const char* what;
        uint8_t state;
        BdV3 velocity;
        uint32_t hero_state, aim_block, aim_lock;
        bool asked;
        int32_t held;
        uint16_t done_after;
    };
    const BdV3 v{0.1f, 0.0f, 0.05f};
    const Case cases[] = {
        {"in the hand: 300 frames", bd_s::kHeld, v, 0, 0, 0, true, 1, 0},
        {"out of the hand: the rest count", bd_s::kReleasing, v, 0, 0, 0, true, 0, 0},
        {"the aim locked: the last aim", bd_s::kReleasing, v, 0, 0, 1, true, 0, 1},
        {"the aim locked in the hand: aimed on", bd_s::kHeld, v, 0, 0, 1, true, 1, 0},
        {"no velocity", bd_s::kHeld, {0, 0, 0}, 0, 0, 0, false, 0, 0},
        {"the hero's throw state", bd_s::kHeld, v, 114, 0, 0, false, 0, 0},
        {"the game blocks aiming", bd_s::kHeld, v, 0, 1, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        BdRig r;
        r.holding();
        r.moby(kBd).state = c.state;
        pvar_extend(r.ctx.table, kBd, 64);
        bdh::set_pvar_vec(r.ctx.table, kBd, bd_p::kThrowVelocity, {c.velocity[0], c.velocity[1], c.velocity[2], 0});
        // The 7 is what the request must carry as its frame count once the dispenser is out of the
        // hand. In the hand the count is 300 whatever is stored here.
        pvar_write_u16(r.ctx.table, kBd, bd_p::kPhaseCount, 7);
        pvar_write_u32(r.ctx.table, kBd, bd_p::kTrailTimer, 50);
        r.ctx.hero.state = c.hero_state;
        r.game().aim_block = c.aim_block;
        r.ctx.hero.aim_lock = c.aim_lock;
        r.update();
        // This must be an assert: the lines below read the first request, which does not exist if
        // none was made.
        ASSERT_EQ(r.lobs.lobs.size(), c.asked ? 1u : 0u) << c.what;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kBd, bd_p::kAimDone), c.done_after) << c.what;
        if (!c.asked) continue;
        EXPECT_EQ(r.lobs.lobs[0].held, c.held) << c.what;
        EXPECT_EQ(r.lobs.lobs[0].frames, c.held ? 300 : 7) << c.what;
        EXPECT_EQ(r.lobs.lobs[0].velocity, c.velocity) << c.what;
        EXPECT_EQ(bdh::pvar_vec(r.ctx.table, kBd, bd_p::kLobPoint), (bdh::Vec4{1, 2, 3, 0})) << c.what;
        EXPECT_EQ(bdh::pvar_vec(r.ctx.table, kBd, bd_p::kLobPoint2), (bdh::Vec4{4, 5, 6, 0})) << c.what;
    }
    // Once the aim is done it asks no more; a refused landing writes nothing.
    BdRig r;
    r.holding();
    r.moby(kBd).state = bd_s::kHeld;
    pvar_extend(r.ctx.table, kBd, 64);
    bdh::set_pvar_vec(r.ctx.table, kBd, bd_p::kThrowVelocity, {0.1f, 0, 0, 0});
    // An empty answer stands for a refusal. The landing point was zeroed when the dispenser was
    // set up and must still be zero after the update.
    r.lobs.answer = {};
    r.update();
    EXPECT_EQ(r.lobs.lobs.size(), 1u);
    EXPECT_EQ(bdh::pvar_vec(r.ctx.table, kBd, bd_p::kLobPoint), (bdh::Vec4{0, 0, 0, 0}));
    pvar_write_u16(r.ctx.table, kBd, bd_p::kAimDone, 1);
    r.update();
    EXPECT_EQ(r.lobs.lobs.size(), 1u);
}

TEST(BotDispenser, OutsideTheLevelsBoundsItIsRemovedInAnyState) {
    struct Case {
        const char* what;
        BdV3 p;
        uint8_t state;
        bool removed;
    };
    // The limits themselves count as inside: 2 and 1021 are kept, while 1.99 and 1021.5 are
    // removed.
    const Case cases[] = {
        {"inside", {100, 100, 9}, bd_s::kFlying, false},
        {"x below 2", {1.99f, 100, 9}, bd_s::kFlying, true},
        {"y above 1021", {100, 1021.5f, 9}, bd_s::kReleasing, true},
        {"z below 2", {100, 100, 1.5f}, bd_s::kHeld, true},
        {"at the edges", {2, 1021, 2}, bd_s::kVanishing, false},
        {"new", {1022, 100, 9}, bd_s::kNew, true},
    };
    for (const Case& c : cases) {
        BdRig r;
        // With the item properly held, the held case can be removed only for its height and not
        // because the hero let go.
        r.holding();
        r.dispenser(c.p[0], c.p[1], c.p[2], c.state);
        // The map entries are put in by hand, so that even the new state, which has had no earlier
        // update, has something to erase.
        r.particles->moby_positions[kBd] = {};
        r.particles->moby_scales[kBd] = {};
        r.update();
        EXPECT_EQ(r.gone(), c.removed) << c.what;
        EXPECT_EQ(r.particles->moby_positions.contains(kBd), !c.removed) << c.what;
        EXPECT_EQ(r.particles->moby_scales.contains(kBd), !c.removed) << c.what;
    }
}

// ---- Thrown ----------------------------------------------------------------------

// Runs the flying dispenser until it leaves state 2 (at most `limit` ticks).
int bd_fly(BdRig& r, int limit) {
    int t = 0;
    while (r.state() == bd_s::kFlying && t < limit) {
        r.ctx.frame = static_cast<uint64_t>(t);
        r.update();
        ++t;
    }
    return t;
}

TEST(BotDispenser, OnAPlainFloorItRestsAndReleasesFourBotsAtQuarterTurns) {
    BdRig r;
    r.dispenser(100, 100, 9.5f, bd_s::kFlying);
    r.throw_it({0.05f, 0.0f, 0.0f});
    const int flown = bd_fly(r, 600);
    ASSERT_EQ(r.state(), bd_s::kReleasing) << flown;
    EXPECT_NEAR(r.at()[2], 8.0f, 0.2f);
    EXPECT_EQ(r.count(5), 0u) << "no splash on the plain floor";
    // Taken before the first bot comes out, as the point from which the bots' positions are
    // measured.
    const BdV3 rest = r.at();
    for (int t = 0; t < 60 && r.state() == bd_s::kReleasing; ++t) r.update();
    EXPECT_EQ(r.state(), bd_s::kVanishing);
    const std::vector<uint64_t> bots = r.bots();
    ASSERT_EQ(bots.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const MobyRecord& b = r.moby(bots[i]);
        // The angles are 0, 90, 180 and 270 degrees. For index 1 the velocity is about (0, 0.05,
        // 0.02): 0.05 sideways along the angle and 0.02 up.
        const float a = static_cast<float>(i) * 6.2831855f / 4.0f;
        const bdh::Vec4 v = bdh::pvar_vec(r.ctx.table, bots[i], 16);
        EXPECT_FLOAT_EQ(v[0], std::cos(a) * 0.05f) << i;
        EXPECT_FLOAT_EQ(v[1], std::sin(a) * 0.05f) << i;
        EXPECT_FLOAT_EQ(v[2], 0.02f) << i;
        // A bot starts one velocity step away from the resting point, not on it.
        EXPECT_NEAR(r.at(bots[i])[0], rest[0] + v[0], 1e-5f) << i;
        EXPECT_NEAR(r.at(bots[i])[2], rest[2] + 0.02f, 1e-5f) << i;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, bots[i], 96), 0x5Au) << i;
        EXPECT_EQ(b.pvars.size(), 256u);
        EXPECT_EQ(b.colour, (std::array<uint8_t, 4>{10, 20, 30, 40}));
        EXPECT_EQ(b.render_word, 0x1234u);
        EXPECT_FLOAT_EQ(bdh::f(b.scale), 0.2f);
        EXPECT_EQ(b.spawn_mark, 255);
        EXPECT_EQ(b.state, 0);
    }
    // It fades by 4 a tick and shrinks, gone when the opacity runs out.
    int ticks = 0;
    while (!r.gone()) {
        r.update();
        ASSERT_LT(++ticks, 100);
    }
    // The opacity starts at 0x80, which is 128, and 128 / 4 gives 32 ticks.
    EXPECT_EQ(ticks, 32);
    EXPECT_FALSE(r.particles->moby_positions.contains(kBd));
}

TEST(BotDispenser, OnAListedSurfaceKindItSplashesAndVanishes) {
    struct Case {
        const char* what;
        float factor;
    };
    const Case cases[] = {{"every lifetime made", 1.0f}, {"some lifetimes scaled to 0", 0.02f},
                          {"none made, all drawn", 0.0f}};
    for (const Case& c : cases) {
        BdRig r;
        // Just 0.12 above the splashing cells and moving down, so the single update below is
        // enough to reach the surface.
        r.dispenser(150, 150, 8.12f, bd_s::kFlying);
        r.throw_it({0.0f, 0.0f, -0.05f});
        pvar_extend(r.ctx.table, kBd, 64);
        // With 50 on the trail timer no trail particle falls due in this one update, so the seed
        // moves only by the splash's own draws.
        pvar_write_u32(r.ctx.table, kBd, bd_p::kTrailTimer, 50);
        r.game().frame_time_factor = Ps2Float::from_host(c.factor);
        // Copied before the update, so the model starts from the same seed as the dispenser.
        uint32_t seed = r.ctx.seed;
        // The model of the draws: three offsets, the colour seed three steps
        // at once, the size and the lifetime, for each of 20.
        uint64_t made = 0;
        // Each particle costs 8 steps (3 + 3 + 2), so 20 cost 160. The steps are spent even when
        // the lifetime scales to 0 and no particle is made, which is why the final seed must match
        // in all three cases.
        for (int i = 0; i < 20; ++i) {
            seed = rand_steps(seed, 3);
            const uint32_t s3 = rand_steps(seed, 3);
            // Checks that three single steps equal one multiply and add, wrapping at 32 bits.
            ASSERT_EQ(s3, seed * 0x807DBCB5u + 0xA70427DFu);
            seed = rand_steps(s3, 2);
            // The draw gives a lifetime of 10 to 49: a masked value of 85 leaves 5 after the
            // remainder by 40, so 15. At a factor of 0.02 the range shrinks to 0.2 to 0.98 frames,
            // where some lifetimes come out as 0 and some do not.
            const int32_t life = formats::ps2_scale_frames(Ps2Float::from_host(c.factor),
                                                           static_cast<int32_t>((seed & 0x7FFFFFFFu) % 40u + 10u));
            made += life != 0;
        }
        r.update();
        EXPECT_EQ(r.state(), bd_s::kVanishing) << c.what;
        EXPECT_EQ(r.count(5), made) << c.what;
        EXPECT_EQ(r.ctx.seed, seed) << c.what;
        if (c.factor == 1.0f) {
            EXPECT_EQ(made, 20u);
        }
        if (c.factor == 0.02f) {
            EXPECT_GT(made, 0u);
            EXPECT_LT(made, 20u);
        }
    }
}

// A platform's mesh surface counts as ground: the dispenser rests on it at
// once and is carried with it; a moby's primitive holds it only after 240
// ticks at rest.
TEST(BotDispenser, OnAPlatformItRestsAndIsCarried) {
    BdRig r;
    // The platform is one unit above the floor at 8, so a resting height near 9 proves that the
    // platform stopped the dispenser.
    r.platform(110, 110, 9.0f, {0.01f, 0.0f, 0.0f});
    r.dispenser(110, 110, 9.6f, bd_s::kFlying);
    r.throw_it({0.0f, 0.0f, 0.0f});
    const int flown = bd_fly(r, 400);
    ASSERT_EQ(r.state(), bd_s::kReleasing);
    // Far below the 240 ticks a primitive needs, so the wait at rest cannot have been applied
    // here.
    EXPECT_LT(flown, 100);
    EXPECT_NEAR(r.at()[2], 9.0f, 0.2f);
    const BdV3 before = r.at();
    r.update();
    EXPECT_FLOAT_EQ(r.at()[0], before[0] + 0.01f) << "carried with the platform";
    EXPECT_EQ(r.at()[1], before[1]);
    // Standing on the platform, the hero's platform motion counts.
    r.ctx.hero.riding = 1;
    r.ctx.hero.ride_mover = kBdPlatform;
    r.ctx.hero.ride_carry = bdh::point(0.03f, 0.04f, 0.0f);
    const auto motion = hero_platform_motion(r.ctx.hero, r.ctx.table);
    ASSERT_TRUE(motion.has_value());
    EXPECT_EQ(*motion, (BdV3{0.03f, 0.04f, 0.0f}));
    // Released and vanishing, it still rides along.
    r.moby(kBd).state = bd_s::kVanishing;
    const BdV3 later = r.at();
    r.update();
    EXPECT_FLOAT_EQ(r.at()[0], later[0] + 0.01f);
}

// The ground probe reaches from half a unit above the dispenser down to
// height 0.01: a platform anywhere in that range carries it.
TEST(BotDispenser, TheGroundProbesReach) {
    struct Case {
        const char* what;
        float dispenser_z, platform_z;
        bool carried;
    };
    // From a height of 9.0 the probe starts at 9.5, so 9.4 is found and 9.6 is not. The low cases
    // start at 2.5 because a dispenser under 2 would be removed by the bounds check before it
    // could be carried.
    const Case cases[] = {
        {"just below", 9.1f, 9.0f, true},
        {"within the half unit above", 9.0f, 9.4f, true},
        {"beyond the half unit above", 9.0f, 9.6f, false},
        {"far below, above the probe's end", 2.5f, 0.015f, true},
        {"below the probe's end", 2.5f, 0.005f, false},
    };
    for (const Case& c : cases) {
        BdRig r;
        // The floor is taken away, which leaves the platform as the only ground the probe can
        // find.
        r.level.world->level = formats::LevelCollision{};
        r.platform(110, 110, c.platform_z, {0.01f, 0.0f, 0.0f});
        // The vanishing state needs no flight or landing first, and one tick of fading does not
        // remove the dispenser, so x shows directly whether it was carried.
        r.dispenser(110, 110, c.dispenser_z, bd_s::kVanishing);
        r.update();
        EXPECT_EQ(r.at()[0], c.carried ? 110.01f : 110.0f) << c.what;
    }
}

TEST(BotDispenser, OnAMobysPrimitiveItWaitsAtRest) {
    BdRig r;
    MobyRecord& ball = r.moby(kBdPlatform);
    ball.class_id = kBdPlatformClass;
    ball.state = 1;
    r.place(kBdPlatform, 110, 110, 9.0f);
    r.solid(kBdPlatform, 1.0f);
    r.dispenser(110, 110, 10.4f, bd_s::kFlying);
    r.throw_it({0.0f, 0.0f, 0.0f});
    // The limit leaves ample room for bouncing and for the long wait on top of it.
    const int flown = bd_fly(r, 2000);
    EXPECT_EQ(r.state(), bd_s::kReleasing);
    // It counts only the ticks it touches at rest, and it must count past 240.
    EXPECT_GT(flown, 241);
    EXPECT_EQ(r.phase(), 0);
    // The ball's centre is at 9 and the floor at 8, so a height above 9.5 rules out that it
    // slipped off and came to rest on the floor.
    EXPECT_GT(r.at()[2], 9.5f) << "on top of the ball";
}

TEST(BotDispenser, TheHerosPlatformMotion) {
    struct Case {
        const char* what;
        uint64_t riding, mover;
        bool record;
        Ps2Float x;
        bool present;
        float got_x;
    };
    // The bits 0xFF800000 read as minus infinity on the host. The motion has to come back as the
    // most negative finite float, so no infinity reaches the caller.
    const float big = std::numeric_limits<float>::max();
    const Case cases[] = {
        {"on a platform", 1, kBdPlatform, true, Ps2Float::from_host(0.5f), true, 0.5f},
        {"not riding", 0, kBdPlatform, true, Ps2Float::from_host(0.5f), false, 0},
        {"a moby without a record", 1, kBdPlatform, false, Ps2Float::from_host(0.5f), false, 0},
        {"a row past the table", 1, 100000, true, Ps2Float::from_host(0.5f), false, 0},
        {"an all-ones exponent is cut", 1, kBdPlatform, true, Ps2Float::from_bits(0xFF800000u), true, -big},
    };
    for (const Case& c : cases) {
        BdRig r;
        if (c.record) r.platform(120, 120, 9, {0, 0, 0});
        r.ctx.hero.riding = c.riding;
        r.ctx.hero.ride_mover = c.mover;
        r.ctx.hero.ride_carry = {c.x, Ps2Float::from_host(0.25f), Ps2Float{}, Ps2Float{}};
        const auto m = hero_platform_motion(r.ctx.hero, r.ctx.table);
        // The row past the table must give no value instead of reading beyond the end; so must a
        // row whose moby has no trigger record.
        ASSERT_EQ(m.has_value(), c.present) << c.what;
        if (m) {
            EXPECT_EQ((*m)[0], c.got_x) << c.what;
        }
    }
}

// ---- The eight-bot limit ------------------------------------------------------------

TEST(BotDispenser, SevenBotsAliveItReleasesOneThenWaits) {
    // The larger arena makes room for the seven bots in rows 3 to 9, clear of the dispenser's row
    // and the platform's.
    BdRig r(12);
    for (uint64_t row = 3; row <= 9; ++row) {
        r.moby(row).class_id = kDoomBotClass;
        r.moby(row).state = 1;
    }
    r.dispenser(100, 100, 8.1f, bd_s::kReleasing);
    pvar_extend(r.ctx.table, kBd, 64);
    pvar_write_u32(r.ctx.table, kBd, bd_p::kTrailTimer, 100);
    r.update();
    EXPECT_EQ(r.bots().size(), 8u);
    EXPECT_EQ(r.iv(bd_p::kBotsReleased), 1);
    // A release starts a wait of 8 ticks before the next attempt.
    EXPECT_EQ(r.phase(), 8);
    // Seven updates bring the countdown from 8 to 1. The next one reaches 0, tries to release in
    // that same tick, finds eight alive and sets 15.
    for (int i = 0; i < 7; ++i) r.update();
    // The countdown has run out: eight alive, it waits 15 ticks at a time.
    r.update();
    EXPECT_EQ(r.phase(), 15);
    EXPECT_EQ(r.bots().size(), 8u);
    for (int i = 0; i < 15; ++i) r.update();
    EXPECT_EQ(r.phase(), 15) << "still eight: another wait";
    EXPECT_EQ(r.iv(bd_p::kBotsReleased), 1);
    // One bot goes (a state of 240 or more no longer counts): the next
    // release comes when the wait runs out.
    r.moby(4).state = 240;
    // The count stood at 15, so 14 updates leave it at 1 with nothing released. A freed place does
    // not shorten the wait.
    for (int i = 0; i < 14; ++i) r.update();
    EXPECT_EQ(r.iv(bd_p::kBotsReleased), 1);
    r.update();
    EXPECT_EQ(r.iv(bd_p::kBotsReleased), 2);
    EXPECT_EQ(r.bots().size(), 8u);
}

TEST(BotDispenser, TheCountStopsAtTheFirstFreeSlot) {
    BdRig r(12);
    for (uint64_t row = 3; row <= 10; ++row) {
        r.moby(row).class_id = kDoomBotClass;
        r.moby(row).state = 1;
    }
    r.dispenser(100, 100, 8.1f, bd_s::kReleasing);
    pvar_extend(r.ctx.table, kBd, 64);
    r.update();
    EXPECT_EQ(r.iv(bd_p::kBotsReleased), 0) << "eight counted: it waits";
    EXPECT_EQ(r.phase(), 15);
    // A free slot before four of them: only four counted.
    r.moby(6).state = moby_state::kFree;
    // Clears the 15-tick wait by hand, so the very next update tries again.
    pvar_write_u16(r.ctx.table, kBd, bd_p::kPhaseCount, 0);
    r.update();
    EXPECT_EQ(r.iv(bd_p::kBotsReleased), 1);
}

// ---- Headless ---------------------------------------------------------------------

// The dispenser is put in the hand, held for 12 ticks while the hero aims,
// thrown up and forward: it bounces on the floor, comes to rest, releases
// four bots and fades away.
std::unique_ptr<BdRig> bd_run_build() {
    // Built on the heap and handed on by pointer, so the rig's address, which the routines point
    // into, does not change during the run.
    auto r = std::make_unique<BdRig>();
    r->holding();
    // The velocity is set while the dispenser is still in the hand, because no landing is asked
    // for when it is zero.
    bdh::set_pvar_vec(r->ctx.table, kBd, bd_p::kThrowVelocity, {0.06f, 0.02f, 0.06f, 0.0f});
    r->lobs.answer = {true, {103, 101, 8}, {104, 101.5f, 8}};
    return r;
}

// One tick of the run. Only the dispenser is updated; the bots it releases stay exactly as they
// were created.
void bd_run_tick(std::unique_ptr<BdRig>& level, uint64_t t) {
    BdRig& r = *level;
    r.ctx.frame = t;
    // Ticks 0 to 11 are the 12 held updates. The throw happens before the update of tick 12, which
    // therefore already flies.
    if (t == 12) {
        r.holding(false);
        r.throw_it({0.06f, 0.02f, 0.06f});
    }
    if (r.moby(kBd).state < moby_state::kRemovedStatic) r.update();
}

// The fields and their order are part of the pinned values: adding, dropping or moving one changes
// the digests even if the behaviour is the same.
void bd_run_digest(Digest& d, const std::unique_ptr<BdRig>& level) {
    const BdRig& r = *level;
    const MobyRecord& m = r.ctx.table[kBd];
    d.add(m.position, m.rotation, m.state, m.scale, m.alpha, m.flags, m.pvars);
    d.add(r.ctx.seed);
    for (const auto& [type, n] : r.ctx.game.particle_types.counts) d.add(type, n);
    d.add(r.ctx.game.particle_types.failed);
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s) {
        const MobyRecord& b = r.ctx.table[s];
        // The row goes in with the bot, so a bot that appears in a different slot also changes the
        // digest.
        if (b.class_id == kDoomBotClass && b.state < 240) d.add(s, b.position, b.scale, b.pvars);
    }
    d.add(static_cast<uint64_t>(r.particles->moby_positions.size()));
}

// The name and the 260 ticks must agree with the lookup and the runs in the test below. Any
// intended change in behaviour needs new values here.
const test::GoldenDigests kBdGoldens[] = {
    {"BotDispenserRun.ThrowToFourBots", 260, 0xb956c9c437927d15,
     {0x535657b468b59188, 0x4f4d8a7757f6299d, 0x4c557a0168a62430, 0x1917b75b9cca0fd0, 0x6cdb7c4f46ee2d19,
      0x6cdb7c4f46ee2d19}},
};

TEST(BotDispenserRun, ThrowToFourBots) {
    // Two runs from separate builds must agree, which shows that nothing carries over from one to
    // the next, before the first is compared with the pinned values.
    const auto first = test::run_headless(bd_run_build, bd_run_tick, bd_run_digest, 260);
    const auto second = test::run_headless(bd_run_build, bd_run_tick, bd_run_digest, 260);
    EXPECT_TRUE(test::same_digests(first, second));
    EXPECT_TRUE(test::matches_golden(kBdGoldens, "BotDispenserRun.ThrowToFourBots", first));
    // Guards against a run in which nothing happens: that would repeat perfectly but give few
    // different digests.
    EXPECT_GT(test::distinct_digests(first), 60u);

    auto r = bd_run_build();
    // Here -1 means not seen yet, so each variable keeps the first tick at which its state was
    // reached.
    int64_t resting = -1, vanishing = -1, removed = -1;
    for (uint64_t t = 0; t < 260; ++t) {
        bd_run_tick(r, t);
        const uint8_t s = r->moby(kBd).state;
        if (s == bd_s::kReleasing && resting < 0) resting = static_cast<int64_t>(t);
        if (s == bd_s::kVanishing && vanishing < 0) vanishing = static_cast<int64_t>(t);
        if (r->gone() && removed < 0) removed = static_cast<int64_t>(t);
    }
    EXPECT_GT(resting, 12);
    // Four releases have three waits of 8 ticks between them, which makes 24.
    EXPECT_GT(vanishing, resting + 24);
    EXPECT_EQ(removed, vanishing + 32);
    EXPECT_EQ(r->bots().size(), 4u);
    EXPECT_EQ(r->lobs.lobs.size(), 12u) << "aimed in the hand only";
    // The 12 ticks in the hand account for at most three trail particles, so more than five means
    // it also trails after the throw.
    EXPECT_GT(r->count(32), 5u);
}

}  // namespace
}  // namespace qz::game
