// The boss ship's missiles over the zidedi arena: the block, the hits that
// shoot one down, the smoke's draws, the lock and its loss, the lead on the
// player's ship, the throttle, the guidance fading with the fuel, the box,
// contact (and what it flies through), the cull off screen; a headless run.
// The boss ship's mines over the zidedi arena: the block, the eased scale
// and the spin sequence, the pull toward the player's ship, the drag late
// in life, the box, contact (the level, a crate, the mobys it flies
// through, near the boss), the damage taken, the life; a headless run.
// The boss ship's pieces over the zidedi arena: held and sized and lit like
// the boss, removed with it, flying (the plain model of the move, the drag
// and the spin), bouncing off the level or a foreign moby and exploding the
// next tick, flying through the boss's own parts, the box and the life.
// The boss ship's shield over the zidedi arena: fading in and growing to
// four times its class scale, held while the boss is present, shrinking and
// fading out once it is gone (after finishing its fade-in), then removed;
// the alpha of the fades, the texture scroll, the block grown, no class
// data; a headless run, pinned.
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_attacks.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_parts.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

namespace vmsp = vizod_missile_pvar;
namespace vmp = vizod_mine_pvar;
namespace vpp = vizod_piece_pvar;
namespace vps = vizod_piece_state;
namespace vsp = vizod_shield_pvar;
namespace vss = vizod_shield_state;
using formats::Ps2Float;

// In each of the four rigs the unit under test is row 3 and its boss row 2. The tests write links
// as row plus one, so a link to the boss reads 3. The other rows are free for a target, a crate or
// a hit's source.
constexpr uint64_t kShieldBossRow = 2, kShieldRow = 3;
constexpr uint64_t kPieceBossRow = 2, kPieceRow = 3, kPieceOtherRow = 5;
constexpr uint64_t kMineBossRow = 2, kMineRow = 3, kMineOtherRow = 5;
constexpr uint64_t kMissileBossRow = 2, kMissileRow = 3, kMissileTargetRow = 5, kMissileOtherRow = 6;

// The boss in row 2 (its launcher), a missile in row 3 at (500, 500, 300)
// heading along +x at 0.5 (top speed 1.0, 400 ticks of fuel), seen, locked
// on the moby of row 5 (class 500) 40 ahead.
struct MissileRig : test::ZidediArena {
    // Builds a missile that can fly a tick without losing its lock. A test changes one condition
    // of this state and then calls tick, which updates the missile's row alone, so the target and
    // the boss stay where the test puts them.
    MissileRig() {
        MobyRecord& b = moby(kMissileBossRow);
        b.class_id = kVizodShipClass;
        b.state = 3;
        place(kMissileBossRow, 600, 600, 400);
        MobyRecord& m = moby(kMissileRow);
        m.class_id = kVizodShipMissileClass;
        m.state = 0;
        m.always_active = 1;
        m.scale = Ps2Float::from_host(1.0f);
        // The block is filled with zeros first, so the fields not set below, such as the yaw turn,
        // start at 0. The assign has to precede the writes, because it would wipe them.
        m.pvars.assign(vmsp::kBlock, 0);
        // Elements 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix, so the missile starts
        // unrotated with its first row along +x, in line with the velocity written below.
        for (const uint64_t i : {0u, 5u, 10u, 15u}) m.matrix[i] = Ps2Float::from_host(1.0f);
        place(kMissileRow, 500, 500, 300);
        set_f(vmsp::kSpeed, 0.5f);
        set_f(vmsp::kTopSpeed, 1.0f);
        pvar_write_vec4(ctx.table, kMissileRow, vmsp::kVelocity, vec(0.5f, 0, 0));
        pvar_write_u32(ctx.table, kMissileRow, vmsp::kFuel, 400);
        pvar_write_u32(ctx.table, kMissileRow, vmsp::kLauncher, uint32_t{kMissileBossRow + 1});
        MobyRecord& o = moby(kMissileTargetRow);
        o.class_id = 500;
        o.state = 1;
        target_at(540, 500, 300);
        // The seen point is copied from the target after the target is placed. If the two were 3.0
        // or more apart, the first tick would take it for a jump and clear the lock.
        pvar_write_vec4(ctx.table, kMissileRow, vmsp::kSeen, moby(kMissileTargetRow).position);
        pvar_write_u32(ctx.table, kMissileRow, vmsp::kTarget, uint32_t{kMissileTargetRow + 1});
    }
    // The w lane stays 0 here, which suits directions and velocities.
    static Ps2Vec vec(float x, float y, float z) {
        return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), {}};
    }
    MobyRecord& missile() { return moby(kMissileRow); }
    void tick() { vizod_ship_parts_update(ctx, kMissileRow); }
    void target_at(float x, float y, float z) { place(kMissileTargetRow, x, y, z); }
    void set_f(uint64_t at, float v) { pvar_write_f32(ctx.table, kMissileRow, at, Ps2Float::from_host(v)); }
    // Reads the raw word at the byte offset as a float. Vector fields are read a lane at a time by
    // adding 4 or 8 to the offset, as the fuel test does for the velocity.
    float f(uint64_t at) const { return pvar_read_word(ctx.table, kMissileRow, at).to_host(); }
    // The word is stored unsigned and read as signed. The value is the target's row plus one, so 6
    // stands for row 5 and 0 for no lock.
    int32_t target() const { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kMissileRow, vmsp::kTarget)); }
    float heading() { return missile().rotation.z.to_host(); }
    // A removed record stays in the table with state 253, so its position, block and damage slot
    // can still be read after the tick that removed it.
    bool removed() { return missile().state == 253; }
    // The sound of the missile's blast: 0 on contact, 1 shot down; -1 none.
    int32_t blast_sound() const {
        // Scans the whole event list and keeps the last sound posted by the missile's row. The
        // start value of -1 survives when it posted nothing, which sets "no blast" apart from
        // sound 0, the contact.
        int32_t sound = -1;
        for (const MobyEvent& e : ctx.game.moby_events)
            if (e.slot == kMissileRow) sound = e.sound;
        return sound;
    }
    // Files a hit through the damage table. It changes nothing until the next tick, when the
    // missile looks at its damage slot. The source is a plain row here, not a row plus one, and
    // the class of the moby in that row helps decide whether the hit counts.
    void hit(int32_t kind, uint64_t source_kind, uint64_t source, uint8_t flag = 0) {
        HitTemplate h;
        h.source_kind = source_kind;
        h.source = source;
        h.hit_kind = kind;
        h.strength = Ps2Float::from_host(1.0f);
        h.byte_a = flag;
        damage_submit(ctx.table, game().damage_table, kMissileRow, h);
    }
    // Puts a solid moby in row 6. The class decides whether the missile flies through it, so the
    // contact cases differ in that alone.
    void solid_other(uint16_t class_id, float x, float y, float z) {
        MobyRecord& o = moby(kMissileOtherRow);
        o.class_id = class_id;
        o.state = 1;
        place(kMissileOtherRow, x, y, z);
        solid(kMissileOtherRow, 1.0f);
        follow(kMissileOtherRow);
    }
};

TEST(VizodShipMissile, AShortBlockRemovesItAtOnce) {
    MissileRig r;
    // One byte short is enough. The unchanged seed shows that the size is checked before the smoke
    // makes its random draws, so a missile with a bad block does not shift the random sequence of
    // the others.
    r.missile().pvars.resize(vmsp::kBlock - 1);
    const uint32_t seed = r.ctx.seed;
    r.tick();
    EXPECT_TRUE(r.removed());
    EXPECT_EQ(r.ctx.seed, seed);
}

// A hit counts when its kind has one of bits 16, 17, 21 or 23, its source is a row of the table
// that is not class 82, and its source kind is 1, or 0 with bit 0 of the flag. A refused hit of
// the wrong kind is taken out of the slot, while one refused for its source stays in it.
TEST(VizodShipMissile, TheHitsThatShootItDown) {
    struct Case {
        const char* what;
        int32_t kind;
        uint64_t source_kind;
        int source;  // -1: past the table; otherwise the row, or the class of row 6
        uint8_t flag;
        bool shot, slot_kept;
    };
    const Case cases[] = {
        {"a crate's hit, bit 16", 0x10000, 1, 500, 0, true, true},
        {"bit 17", 0x20000, 1, 500, 0, true, true},
        {"bit 21", 0x200000, 1, 500, 0, true, true},
        {"bit 23", 0x800000, 1, 500, 0, true, true},
        {"bits 0 and 20: not its kind", 0x100001, 1, 500, 0, false, false},
        {"another missile's", 0x10000, 1, 82, 0, false, true},
        {"a source past the table", 0x10000, 1, -1, 0, false, true},
        {"source kind 2", 0x10000, 2, 500, 0, false, true},
        {"source kind 0 with flag bit 0", 0x10000, 0, 500, 1, true, true},
        {"source kind 0 without it", 0x10000, 0, 500, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MissileRig r;
        // The class is given to row 6 before the hit names that row as its source. In the case
        // past the table the row keeps class 0, since the hit names row 100000 instead.
        r.moby(kMissileOtherRow).class_id = c.source < 0 ? 0 : uint16_t(c.source);
        r.hit(c.kind, c.source_kind, c.source < 0 ? 100000 : kMissileOtherRow, c.flag);
        r.tick();
        EXPECT_EQ(r.removed(), c.shot);
        EXPECT_EQ(r.blast_sound(), c.shot ? 1 : -1);
        // The slot is compared for refused hits alone, as a missile that was shot down is already
        // gone. 255 marks an empty slot.
        if (!c.shot) {
            EXPECT_EQ(r.missile().damage_slot != 255, c.slot_kept);
            // The missile started at x 500 heading along +x, so a larger x proves that a refused
            // hit did not cut the tick short before the move.
            EXPECT_GT(r.missile().position.x.to_host(), 500.0f) << "flew on";
        }
    }
}

// The count is 3 + 1 + 1 + 1 = 6 draws for the exhaust and 4 for each of three trail steps, 6 + 12
// = 18. No particle system is attached, so the draws do not depend on one. If they did, the random
// sequence would differ between a run with particles and one without.
TEST(VizodShipMissile, EighteenDrawsOfSmokeATickWithoutParticles) {
    MissileRig r;
    const uint32_t before = r.ctx.seed;
    r.tick();
    // The push (3), its length, the back blast, the puff's step; then three
    // times the trail point, the puff's step, the spark's angle and its step.
    EXPECT_EQ(test::steps_between(before, r.ctx.seed), 18);
    // One exhaust puff and three trail puffs, all of type 44. The game's per type counts go up
    // even though there is no system to hold the particles.
    EXPECT_EQ(r.game().particle_types.counts.at(44), 4u);
}

TEST(VizodShipMissile, TheTrailPuffsTakeTheRocketSmokeModeInAParticleSystem) {
    MissileRig r;
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    // The context keeps a bare pointer to this local system, so it has to outlive the tick that
    // emits into it.
    r.ctx.particles = &ps;
    r.tick();
    std::vector<uint8_t> modes;
    uint64_t sparks = 0;
    for (const Particle& p : ps.particles) {
        // The list can contain unused entries, whose type and mode mean nothing, so they are
        // skipped before anything is read.
        if (p.is_free()) continue;
        if (p.type() == 44) modes.push_back(p.blend());
        sparks += p.type() == 21;
    }
    ASSERT_EQ(modes.size(), 4u);
    EXPECT_NE(modes[0], 68) << "the exhaust puff keeps its type's mode";
    // Blend mode 68 is expected of the three trail puffs, which follow the exhaust puff in the
    // list. The test relies on the emission order to tell them apart, since all four share type
    // 44.
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(modes[i], 68) << i;
    EXPECT_EQ(sparks, 3u);
}

// Its blasts by the hit they deal a crate beside it: a contact's (radius 5,
// 10) reaches it, the shot-down blast deals none.
TEST(VizodShipMissile, TheContactBlastHurtsWhatIsNearTheShotDownOneNothing) {
    for (const bool shot : {false, true}) {
        SCOPED_TRACE(shot);
        MissileRig r;
        constexpr uint64_t kNear = 7;
        MobyRecord& n = r.moby(kNear);
        n.class_id = 500;
        n.state = 1;
        // The bystander stands 0.4 to the side of the missile's path and is small, so that the
        // blast is what reaches it and not a contact of its own.
        r.place(kNear, 500.9f, 500.4f, 300);
        r.solid(kNear, 0.2f);
        r.follow(kNear);
        if (shot)
            r.hit(0x10000, 1, kMissileOtherRow);
        else
            r.solid_other(500, 501.5f, 500, 300);
        // Both branches need a foreign class in row 6. For the contact it is the crate being
        // struck. For the shot it is the hit's source, which would be refused if it were class 82.
        // It is set after the hit is filed but before the tick reads it.
        r.moby(kMissileOtherRow).class_id = 500;
        r.tick();
        ASSERT_TRUE(r.removed());
        const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kNear);
        EXPECT_EQ(e.has_value(), !shot);
        if (e) {
            // The entry is looked up by the bystander's own row, so the 10 is what the blast dealt
            // to it and not to the crate that was struck.
            EXPECT_EQ(r.game().damage_table.records[*e].strength.to_host(), 10.0f);
        }
    }
}

// The default matrix would let a mistake in the axes pass, because its rows lie along the world
// axes. A missile both yawed and pitched makes the test depend on the real first row.
TEST(VizodShipMissile, ItsSparksLeaveSquareToItsFirstRow) {
    MissileRig r;
    const float yaw = 0.5f, pitch = 0.3f;
    const float cy = host::cos_f32(yaw), sy = host::sin_f32(yaw), cp = host::cos_f32(pitch), sp = host::sin_f32(pitch);
    // The three rows are unit vectors square to each other: the nose turned by the yaw and the
    // pitch, the side turned by the yaw alone, and the up axis completing them. Each has 0 in its
    // fourth lane.
    const float rows[12] = {cy * cp, sy * cp, -sp, 0, -sy, cy, 0, 0, cy * sp, sy * sp, cp, 0};
    // The first twelve elements are replaced and the last row keeps what the rig gave it.
    for (size_t i = 0; i < 12; ++i) r.missile().matrix[i] = Ps2Float::from_host(rows[i]);
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    r.ctx.particles = &ps;
    r.tick();
    int sparks = 0;
    for (const Particle& p : ps.particles) {
        if (p.is_free() || p.type() != 21) continue;
        const Ps2Vec v = p.vec4_at(32);
        const float x = v.x.to_host(), y = v.y.to_host(), z = v.z.to_host();
        // The dot product with the first row is 0 when the spark leaves at a right angle to the
        // nose. The spark's angle is drawn at random, so the direction within that plane is not
        // checked, only that it lies in it and that the speed is 0.02.
        EXPECT_NEAR(x * rows[0] + y * rows[1] + z * rows[2], 0.0f, 1e-6f);
        EXPECT_NEAR(host::sqrt_f32(x * x + y * y + z * z), 0.02f, 1e-6f);
        ++sparks;
    }
    EXPECT_EQ(sparks, 3);
}

TEST(VizodShipMissile, LockedItSpeedsUpAndTurnsAtMostItsRate) {
    MissileRig r;
    r.tick();
    // The speed closes a twentieth of its gap to the top speed: 0.5 + 0.5 * 0.05 = 0.525. The
    // target is straight ahead, so the heading stays at exactly 0.
    EXPECT_EQ(r.f(vmsp::kSpeed), 0.5f + (1.0f - 0.5f) * 0.05f) << "the target ahead";
    EXPECT_EQ(r.heading(), 0.0f);
    EXPECT_EQ(r.target(), int32_t(kMissileTargetRow + 1));
    // Across its path (90 degrees off): no throttle, turning by its rate.
    MissileRig q;
    q.target_at(500, 501, 300);
    // The target was moved after the rig was built, so the seen point is written again to keep the
    // lock through the first tick.
    pvar_write_vec4(q.ctx.table, kMissileRow, vmsp::kSeen, q.moby(kMissileTargetRow).position);
    float last = 0.0f;
    for (int k = 0; k < 5; ++k) {
        q.tick();
        EXPECT_EQ(q.f(vmsp::kSpeed), 0.5f) << k;
        EXPECT_GT(q.heading(), last) << k;
        // The bound grows with k because the turn itself builds up, by at most 0.0034906589
        // radians (0.2 degrees) a tick. The first tick may turn 0.2 degrees and the fifth 1.0
        // degree. The 1e-6 allows for float rounding.
        EXPECT_LE(q.heading() - last, 0.0034906589f * float(k + 1) + 1e-6f) << k;
        last = q.heading();
        const Ps2Vec seen = pvar_read_vec4(q.ctx.table, kMissileRow, vmsp::kSeen);
        // Keeps the target beside the missile, so that it stays off the nose and the throttle
        // stays shut. A step is about 0.5 in x and 1.0 in y, roughly 1.1 in all, which is well
        // under the 3.0 that would break the lock.
        q.target_at(q.missile().position.x.to_host(), seen.y.to_host() + 1.0f, 300);
    }
    EXPECT_EQ(q.target(), int32_t(kMissileTargetRow + 1));
}

// Exactly 3.0 between the target and the seen point already counts as a jump. States 253 and 254
// lose the lock too, but a slot in state 255 keeps it, so presence is not the same as being in
// use.
TEST(VizodShipMissile, ATargetThatJumpsOrGoesIsLostForGood) {
    struct Case {
        const char* what;
        float jump;
        uint8_t state;
        bool lost;
    };
    const Case cases[] = {{"2.9 away", 2.9f, 1, false}, {"3.0 away", 3.0f, 1, true}, {"dying", 0, 254, true},
                          {"dead", 0, 253, true},       {"a free slot", 0, 255, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MissileRig r;
        // Starts with a turn under way. Without it the yaw turn would be 0 and the braking after
        // the loss could not be seen.
        r.set_f(vmsp::kYawTurn, 0.002f);
        r.moby(kMissileTargetRow).state = c.state;
        r.target_at(540, 500 + c.jump, 300);
        r.tick();
        EXPECT_EQ(r.target(), c.lost ? 0 : int32_t(kMissileTargetRow + 1));
        if (!c.lost) continue;
        EXPECT_EQ(r.f(vmsp::kSpeed), 0.5f) << "no throttle";
        EXPECT_LT(std::fabs(r.f(vmsp::kYawTurn)), 0.002f) << "braking";
        // The target comes back alive on its old point, within reach of the seen point again. The
        // link was cleared to 0, so the missile has nothing to find it by and does not lock on
        // again.
        r.moby(kMissileTargetRow).state = 1;
        r.target_at(540, 500, 300);
        r.tick();
        EXPECT_EQ(r.target(), 0);
    }
}

// The lead needs the moby to be the controlled ship with a block of at least 320 bytes; 319 is
// refused. Launcher state 5 turns the lead off, while having no launcher at all leaves it on.
TEST(VizodShipMissile, ItLeadsThePlayersShipUnlessTheBossIsBeaming) {
    struct Case {
        const char* what;
        int launcher;  // -1 none, else the launcher's state
        bool controlled, full_block;
        bool leads;
    };
    const Case cases[] = {{"launcher flying", 3, true, true, true},   {"launcher beaming", 5, true, true, false},
                          {"no launcher", -1, true, true, true},      {"not controlled", 3, false, true, false},
                          {"a short ship block", 3, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MissileRig r;
        // The ship, the target, 40 ahead, flying along +y at 1.0 (its smoothing 0).
        r.moby(test::kShipRow).pvars.resize(c.full_block ? 320 : 319);
        pvar_write_u32(r.ctx.table, kMissileRow, vmsp::kTarget, uint32_t{test::kShipRow + 1});
        r.place(test::kShipRow, 540, 500, 300);
        // A yaw of half pi points the ship along +y, across the missile's path, so that leading it
        // means turning to the positive side.
        r.moby(test::kShipRow).rotation = {Ps2Float::from_host(0), Ps2Float::from_host(0),
                                           Ps2Float::from_host(1.5707964f), {}};
        // The word at byte 100 of the ship's block is the speed that the lead is worked out from.
        // In the short block case it stays unset, and the size alone has to stop the lead.
        if (c.full_block) pvar_write_f32(r.ctx.table, test::kShipRow, 100, Ps2Float::from_host(1.0f));
        pvar_write_vec4(r.ctx.table, kMissileRow, vmsp::kSeen, r.moby(test::kShipRow).position);
        r.game().controlled.flag = c.controlled ? 1 : 0;
        r.game().controlled.row = test::kShipRow;
        if (c.launcher < 0)
            pvar_write_u32(r.ctx.table, kMissileRow, vmsp::kLauncher, 0);
        else
            r.moby(kMissileBossRow).state = uint8_t(c.launcher);
        r.tick();
        // The ship itself is dead ahead, so aiming at its position leaves the heading at 0. A
        // heading above 0 can come only from aiming at a point further along the ship's own
        // course.
        EXPECT_EQ(r.heading() > 0.0f, c.leads) << r.heading();
        EXPECT_EQ(r.target(), int32_t(test::kShipRow + 1));
    }
}

// The guidance share q is the fuel over 120, held between 0 and 1, and it is squared before use.
// The new velocity is q squared of the guided one plus the rest of the old. With 60 ticks left q
// is 0.5, so a quarter is guided, and the old 0.2 in y becomes 0.2 * 0.75 = 0.15.
TEST(VizodShipMissile, TheGuidanceFadesOverTheLastOfItsFuel) {
    struct Case {
        int32_t fuel;
        float q;
    };
    const Case cases[] = {{121, 1.0f}, {120, 1.0f}, {60, 0.5f}, {0, 0.0f}, {-5, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fuel);
        MissileRig r;
        pvar_write_u32(r.ctx.table, kMissileRow, vmsp::kFuel, std::bit_cast<uint32_t>(c.fuel));
        // The old velocity is set square to the heading, with nothing in x. What remains in y and
        // z is then the unguided share, and what appears in x is the guided one.
        pvar_write_vec4(r.ctx.table, kMissileRow, vmsp::kVelocity, MissileRig::vec(0, 0.2f, 0.1f));
        r.tick();
        const float s = r.f(vmsp::kSpeed), q2 = c.q * c.q;
        EXPECT_EQ(r.f(vmsp::kVelocity), s * q2 + 0.0f * (1.0f - q2));
        EXPECT_EQ(r.f(vmsp::kVelocity + 4), 0.2f * (1.0f - q2));
        // The guided part of z is a negative zero times the speed, kept in the formula so that the
        // expected value goes through the same operations as the exact comparison needs.
        EXPECT_EQ(r.f(vmsp::kVelocity + 8), -0.0f * s * q2 + 0.1f * (1.0f - q2));
        // The fuel goes down by one first and the missile goes when none is left, so a tick that
        // starts at 1 or less is its last. The position checked below shows that this last tick
        // still moves it.
        EXPECT_EQ(r.removed(), c.fuel <= 1) << "out of fuel after the move";
        EXPECT_EQ(r.missile().position.y.to_host(), 500.0f + 0.2f * (1.0f - q2));
    }
}

// Contact explodes the missile unless the moby struck is its own launcher or of a class it passes
// through. Class 392 is passed and 397 is struck. A missile that flies through must neither be
// removed nor post a sound.
TEST(VizodShipMissile, ContactAndWhatItFliesThrough) {
    struct Case {
        const char* what;
        int other;  // -1 the wall, -2 the launcher (a crate)
        bool explodes;
    };
    const Case cases[] = {{"a crate", 500, true},     {"the wall", -1, true},     {"its launcher", -2, false},
                          {"a missile", 82, false},   {"a mine", 83, false},      {"the boss", 388, false},
                          {"a piece", 392, false},    {"class 1284", 1284, false}, {"class 1338", 1338, false},
                          {"class 397", 397, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MissileRig r;
        if (c.other == -1) {
            r.place(kMissileRow, 120, 158.2f, 12);
            r.set_f(vmsp::kSpeed, 0.5f);
            // With 400 ticks of fuel the guidance share is 1, so the velocity follows the heading
            // and turning the yaw to +y is enough to send it at the wall, although the stored
            // velocity still points along +x.
            r.missile().rotation.z = Ps2Float::from_host(1.5707964f);
            // The lock is dropped so that no steering bends the path before it meets the wall.
            pvar_write_u32(r.ctx.table, kMissileRow, vmsp::kTarget, 0);
        } else {
            r.solid_other(c.other == -2 ? 500 : uint16_t(c.other), 501.5f, 500, 300);
            // This crate has the same class as the one in the first case, which is struck. The
            // link to its row is the single thing that lets the missile pass, which shows that the
            // launcher is known by row and not by class.
            if (c.other == -2)
                pvar_write_u32(r.ctx.table, kMissileRow, vmsp::kLauncher, uint32_t{kMissileOtherRow + 1});
        }
        r.tick();
        EXPECT_EQ(r.removed(), c.explodes);
        EXPECT_EQ(r.blast_sound(), c.explodes ? 0 : -1);
    }
}

TEST(VizodShipMissile, TheBoxAndTheCullOffScreen) {
    {
        MissileRig r;
        // One tick at about 0.525 carries it from 1020.8 to about 1021.3, across the edge of the
        // box. It goes quietly, so a missile leaving the arena neither sounds nor hurts anything.
        r.place(kMissileRow, 1020.8f, 500, 300);
        r.tick();
        EXPECT_TRUE(r.removed());
        EXPECT_EQ(r.blast_sound(), -1);
    }
    struct Case {
        bool seen, launcher_seen, launcher, last_row;
        bool culled;
    };
    // The missile is culled when it is off screen while its linked launcher is on screen. If the
    // launcher is unseen too, or there is none, it flies on.
    const Case cases[] = {{false, true, true, false, true},
                          {true, true, true, false, false},
                          {false, false, true, false, false},
                          {false, true, false, false, false},
                          {false, true, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seen << c.launcher_seen << c.launcher << c.last_row);
        MissileRig r;
        r.missile().always_active = c.seen ? 1 : 0;
        // The last row gives a link equal to the table's size. That is still a valid row plus one,
        // so a bound check that is off by one would treat the launcher as missing and fail this
        // case.
        const uint64_t launcher = c.last_row ? r.ctx.table.size() - 1 : kMissileBossRow;
        r.moby(launcher).state = 3;
        r.moby(launcher).always_active = c.launcher_seen ? 1 : 0;
        pvar_write_u32(r.ctx.table, kMissileRow, vmsp::kLauncher, uint32_t(launcher + 1));
        if (!c.launcher) pvar_write_u32(r.ctx.table, kMissileRow, vmsp::kLauncher, 0);
        r.tick();
        EXPECT_EQ(r.removed(), c.culled);
        // The fuel drops from 400 to 399 in every case, the culled one included, so the fuel is
        // counted before the cull.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kMissileRow, vmsp::kFuel), 399u);
    }
}

// The boss in row 2 far off, a mine (class scale 0.25, animated) in row 3
// linked to it, seen, 20 health, 300 ticks of life, drifting along +x.
struct MineRig : test::ZidediArena {
    // Builds a mine that drifts freely: no controlled ship is set, so nothing pulls it, and the
    // boss is over 170 away, so contact and damage are active. Each test adds the one thing it is
    // about.
    MineRig() {
        MobyRecord& b = moby(kMineBossRow);
        b.class_id = kVizodShipClass;
        b.state = 3;
        place(kMineBossRow, 600, 600, 400);
        MobyRecord& m = moby(kMineRow);
        m.class_id = kVizodShipMineClass;
        m.state = 0;
        m.always_active = 1;
        m.scale = Ps2Float::from_host(0.1f);
        m.pvars.assign(vmp::kBlock, 0);
        place(kMineRow, 500, 500, 300);
        set_f(vmp::kHealth, 20.0f);
        velocity(0.1f, 0, 0);
        // 400 ticks keep the mine above 350, where the drag sets in, so one tick from this state
        // moves it without slowing it.
        pvar_write_u32(ctx.table, kMineRow, vmp::kLife, 400);
        pvar_write_u32(ctx.table, kMineRow, vmp::kBoss, uint32_t{kMineBossRow + 1});
        MobySpawnTemplate c;
        // The class scale is what the growth aims at, twice 0.25 = 0.5. The record starts at 0.1,
        // below it, so that the easing shows.
        c.scale = Ps2Float::from_host(0.25f);
        level.level.classes->templates[kVizodShipMineClass] = c;
        animated(kVizodShipMineClass);
    }
    MobyRecord& mine() { return moby(kMineRow); }
    static Ps2Vec point(float x, float y, float z) {
        return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), {}};
    }
    void tick() { vizod_ship_mine_update(ctx, kMineRow); }
    void set_f(uint64_t at, float v) { pvar_write_f32(ctx.table, kMineRow, at, Ps2Float::from_host(v)); }
    void velocity(float x, float y, float z) {
        pvar_write_vec4(ctx.table, kMineRow, vmp::kVelocity,
                        {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), {}});
    }
    float v(uint64_t lane) const { return pvar_read_word(ctx.table, kMineRow, vmp::kVelocity + 4 * lane).to_host(); }
    float health() const { return pvar_read_word(ctx.table, kMineRow, vmp::kHealth).to_host(); }
    // The life is read as signed, so that a count at or below zero compares as such and not as a
    // huge number.
    int32_t life() const { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kMineRow, vmp::kLife)); }
    bool removed() { return mine().state == 253; }
    // The player's ship controlled, at the point.
    void controlled_at(float x, float y, float z) {
        game().controlled.flag = 1;
        game().controlled.row = test::kShipRow;
        place(test::kShipRow, x, y, z);
    }
    // A solid moby of the class touching the mine.
    void touching(uint16_t class_id) {
        MobyRecord& o = moby(kMineOtherRow);
        o.class_id = class_id;
        o.state = 1;
        place(kMineOtherRow, 501.5f, 500, 300.75f);
        solid(kMineOtherRow, 1.0f);
        follow(kMineOtherRow);
    }
    // A hit on the mine of the strength, kind word and source kind.
    void hit(float strength, int32_t kind = 0x10000, uint64_t source_kind = 1) {
        HitTemplate h;
        h.source_kind = source_kind;
        // The hit comes from the row of the player's ship. The strength, kind and source kind are
        // what the cases vary.
        h.source = test::kShipRow;
        h.hit_kind = kind;
        h.strength = Ps2Float::from_host(strength);
        damage_submit(ctx.table, game().damage_table, kMineRow, h);
    }
    // The sound of the mine's blast: 0 on contact, 3 shot down; -1 for none.
    int32_t blast_sound() const {
        // Same scheme as for the missile, with the last event of this row winning. The sounds
        // differ, though: a mine shot down gives 3 where a missile gives 1.
        int32_t sound = -1;
        for (const MobyEvent& e : ctx.game.moby_events)
            if (e.slot == kMineRow) sound = e.sound;
        return sound;
    }
};

// A mine as the boss lays it: the unit reads the block the boss filled.
TEST(VizodShipMine, AsTheBossLaysIt) {
    MineRig r;
    // The old size doubles as the "not found" mark. The new mine may take a free row or a new one,
    // so the loop searches the whole table and leaves out the rig's own mine in row 3.
    const uint64_t before = r.ctx.table.size();
    ASSERT_TRUE(vizod_ship_spawn_mine(r.ctx, kMineBossRow, MineRig::point(400, 400, 300),
                                      MineRig::point(0.2f, 0.1f, 0)));
    uint64_t m = before;
    for (uint64_t i = 0; i < r.ctx.table.size(); ++i)
        if (i != kMineRow && r.ctx.table[i].class_id == kVizodShipMineClass && r.ctx.table[i].state == 0) m = i;
    ASSERT_LT(m, r.ctx.table.size());
    // Five ticks at (0.2, 0.1) carry it from (400, 400) to (401, 400.5). The life starts at 360
    // and ends at 355, still above the drag, so the path is a plain sum.
    for (int k = 0; k < 5; ++k) vizod_ship_mine_update(r.ctx, m);
    const MobyRecord& mine = r.ctx.table[m];
    EXPECT_EQ(mine.state, 0);
    EXPECT_NEAR(mine.position.x.to_host(), 401.0f, 1e-3f);
    EXPECT_NEAR(mine.position.y.to_host(), 400.5f, 1e-3f);
    EXPECT_EQ(pvar_read_word(r.ctx.table, m, vmp::kHealth).to_host(), 20.0f);
    EXPECT_EQ(std::bit_cast<int32_t>(pvar_read_u32(r.ctx.table, m, vmp::kLife)), 360 - 5);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, m, vmp::kBoss), uint32_t{kMineBossRow + 1});
}

TEST(VizodShipMine, AShortBlockRemovesItAtOnce) {
    MineRig r;
    r.mine().pvars.resize(vmp::kBlock - 1);
    r.tick();
    EXPECT_TRUE(r.removed());
    // The position has not changed, so the size is checked before the move.
    EXPECT_EQ(r.mine().position.x.to_host(), 500.0f);
}

TEST(VizodShipMine, ScaleAndTheSpinSequence) {
    MineRig r;
    r.tick();
    // A tenth of the gap to twice the class scale is closed: 0.1 + (0.5 - 0.1) * 0.1 = 0.14.
    EXPECT_EQ(r.mine().scale.to_host(), 0.1f + (0.5f - 0.1f) * 0.1f) << "toward twice the class scale";
    struct Case {
        bool ended;
        uint8_t current, next;
        bool starts;
    };
    // Sequence 2 is requested when the current sequence has ended and both the current and the
    // next one are 1. One differing value is enough to leave the request out.
    const Case cases[] = {{true, 1, 1, true}, {false, 1, 1, false}, {true, 2, 1, false}, {true, 1, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ended << int(c.current) << int(c.next));
        MineRig m;
        m.mine().anim.advance_flags = c.ended ? 2 : 1;
        m.mine().anim.current_sequence = c.current;
        m.mine().anim.target_sequence = c.next;
        m.tick();
        // A target of 2 that was there before the tick does not count as a start, which is why the
        // case's own next value is tested as well.
        EXPECT_EQ(m.mine().anim.target_sequence == 2 && c.next != 2, c.starts);
    }
}

TEST(VizodShipMine, DrawnTowardTheShipWhenNearAndSeen) {
    struct Case {
        const char* what;
        float ship_x;
        bool controlled, seen;
        float pull;  // along +x
    };
    // Given by its bits because the results are compared exactly. It is one float step above the
    // nearest float to 0.025, and the decimal would round to its neighbour.
    const float k = std::bit_cast<float>(0x3CCCCCCEu);
    // The pull fades linearly to nothing at 60. At 30 away it is about 0.025 * 0.5 = 0.0125, at 6
    // away about 0.0225. It also needs the mine to be seen and the ship to be controlled.
    const Case cases[] = {{"30 away", 530, true, true, k * (1.0f - 30.0f / 60.0f)},
                          {"6 away", 506, true, true, k * (1.0f - 6.0f / 60.0f)},
                          {"60 away", 560, true, true, 0},
                          {"unseen", 530, true, false, 0},
                          {"not controlled", 530, false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MineRig r;
        r.controlled_at(c.ship_x, 500, 300);
        // The helper above has just set the flag, so the case that wants it off must clear it
        // afterwards.
        r.game().controlled.flag = c.controlled ? 1 : 0;
        r.mine().always_active = c.seen ? 1 : 0;
        r.tick();
        EXPECT_EQ(r.v(0), 0.1f + c.pull);
        // The position includes this tick's pull, so the velocity is changed before the move and
        // not after it.
        EXPECT_EQ(r.mine().position.x.to_host(), 500.0f + (0.1f + c.pull));
    }
    MineRig r;
    // With both on one point there is no direction to pull in, and dividing by the distance would
    // give no usable number. The velocity has to come through untouched.
    r.controlled_at(500, 500, 300);
    r.tick();
    EXPECT_EQ(r.v(0), 0.1f) << "on the same point: no pull";
    EXPECT_EQ(r.v(1), 0.0f);
}

TEST(VizodShipMine, SlowedOnlyLateInItsLife) {
    for (const int32_t life : {351, 350, 300}) {
        SCOPED_TRACE(life);
        MineRig r;
        pvar_write_u32(r.ctx.table, kMineRow, vmp::kLife, uint32_t(life));
        r.tick();
        EXPECT_EQ(r.mine().position.x.to_host(), 500.1f) << "moved before the drag";
        // A tick that starts at 351 leaves the speed alone, and one that starts at 350 multiplies
        // it by 0.945, giving 0.0945. The position is 500.1 in all three cases, as the slower
        // speed is used from the next tick on.
        EXPECT_EQ(r.v(0), life < 351 ? 0.1f * 0.945f : 0.1f);
        EXPECT_EQ(r.life(), life - 1);
    }
}

TEST(VizodShipMine, LeavingTheBoxRemovesItWithoutABlast) {
    MineRig r;
    // The drift of 0.1 takes it from 1020.95 to 1021.05, just over the edge.
    r.place(kMineRow, 1020.95f, 500, 300);
    r.tick();
    EXPECT_TRUE(r.removed());
    EXPECT_EQ(r.blast_sound(), -1);
}

TEST(VizodShipMine, ContactExplodesItAwayFromTheBoss) {
    struct Case {
        const char* what;
        int other;  // -1 the floor, 0 nothing
        bool explodes;
    };
    // The cases sit close to the limits of what a mine passes through: 396 is passed and 397
    // struck, 1335 is passed and 1339 struck. Changing the limits by mistake should fail one of
    // them.
    const Case cases[] = {{"the floor", -1, true},   {"a crate", 500, true},        {"nothing", 0, false},
                          {"a missile", 82, false},  {"a mine", 83, false},         {"the boss", 388, false},
                          {"a piece", 396, false},   {"class 397", 397, true},      {"the weak point", 401, false},
                          {"class 1284", 1284, false}, {"class 1335", 1335, false}, {"class 1339", 1339, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MineRig r;
        if (c.other < 0) r.place(kMineRow, 120, 100, 8.5f);
        if (c.other > 0) r.touching(uint16_t(c.other));
        r.tick();
        EXPECT_EQ(r.removed(), c.explodes);
        EXPECT_EQ(r.blast_sound(), c.explodes ? 0 : -1);
    }
    // Unseen, it goes without the blast (whose own hit would replace the
    // mine's): the crate holds the mine's hit.
    MineRig r;
    r.mine().always_active = 0;
    r.touching(500);
    // Three different components make the hit's direction recognisable as the mine's own velocity.
    // The drift along +x alone could be confused with the direction toward the crate.
    r.velocity(0.1f, 0.2f, -0.3f);
    r.tick();
    EXPECT_TRUE(r.removed());
    EXPECT_EQ(r.blast_sound(), -1);
    const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kMineOtherRow);
    ASSERT_TRUE(e.has_value()) << "the crate hurt";
    const DamageRecord& rec = r.game().damage_table.records[*e];
    // The source is the mine's row and the kind has bits 16 and 17 set. With the blast left out,
    // this is the hit that the contact itself deals, at strength 16.
    EXPECT_EQ(rec.source, kMineRow);
    EXPECT_EQ(rec.source_kind, 1u);
    EXPECT_EQ(rec.hit_kind, 0x30000);
    EXPECT_EQ(rec.strength.to_host(), 16.0f);
    EXPECT_EQ(rec.direction.y.to_host(), 0.2f) << "the mine's velocity";
    EXPECT_EQ(rec.direction_present, 1u);
}

TEST(VizodShipMine, NearTheBossOrWithoutItNoContactAndNoDamage) {
    for (const bool near : {true, false}) {
        SCOPED_TRACE(near);
        MineRig r;
        // Either the boss is present but only 7 away, or it is far off but dying. In both cases
        // the mine ignores the crate it touches and the hit of 50, which would otherwise take its
        // 20 health more than twice over.
        if (near)
            r.place(kMineBossRow, 507, 500, 300);
        else
            r.moby(kMineBossRow).state = 254;
        r.touching(500);
        r.hit(50.0f);
        r.tick();
        EXPECT_FALSE(r.removed());
        EXPECT_EQ(r.health(), 20.0f);
        // The crate must not be hurt either, so the contact is skipped as a whole and not just the
        // mine's explosion.
        EXPECT_FALSE(damage_current_entry(r.ctx.table, r.game().damage_table, kMineOtherRow).has_value());
    }
}

TEST(VizodShipMine, DamageTakenAndShotDown) {
    struct Case {
        const char* what;
        float strength;
        int32_t kind;
        uint64_t source_kind;
        bool seen;
        float health;
        bool removed, blast;
    };
    // The health may reach 0 or go below it. Exactly 0 already destroys the mine, and 20 - 25 is
    // kept as -5 without being held at 0. An unseen mine goes without the blast.
    const Case cases[] = {{"a scratch", 5.0f, 0x10000, 1, true, 15.0f, false, false},
                          {"shot down", 20.0f, 0x10000, 1, true, 0.0f, true, true},
                          {"shot down unseen", 25.0f, 0x10000, 1, false, -5.0f, true, false},
                          {"kind word 0", 25.0f, 0, 1, true, 20.0f, false, false},
                          {"source kind 2", 25.0f, 0x10000, 2, true, 20.0f, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MineRig r;
        r.mine().always_active = c.seen ? 1 : 0;
        r.hit(c.strength, c.kind, c.source_kind);
        r.tick();
        EXPECT_EQ(r.health(), c.health);
        EXPECT_EQ(r.removed(), c.removed);
        EXPECT_EQ(r.blast_sound(), c.blast ? 3 : -1);
        // Two refusals that look alike from the health differ in the slot: a hit with an empty
        // kind word is discarded, while one with the wrong source kind is left where it is.
        if (c.kind == 0) {
            EXPECT_EQ(r.mine().damage_slot, 255) << "emptied";
        }
        if (c.source_kind == 2) {
            EXPECT_NE(r.mine().damage_slot, 255) << "left in the slot";
        }
    }
}

TEST(VizodShipMine, AtTheEndOfItsLifeItLingersWhileSeen) {
    MineRig r;
    // A life of 2 covers both sides of the limit. After the first tick 1 is left, after the second
    // 0, and from then on being off screen decides when the mine goes. It then leaves without a
    // blast.
    pvar_write_u32(r.ctx.table, kMineRow, vmp::kLife, 2);
    r.tick();
    EXPECT_EQ(r.life(), 1);
    r.tick();
    EXPECT_EQ(r.life(), 0);
    EXPECT_FALSE(r.removed());
    for (int k = 0; k < 5; ++k) r.tick();
    EXPECT_FALSE(r.removed());
    r.mine().always_active = 0;
    r.tick();
    EXPECT_TRUE(r.removed());
    EXPECT_EQ(r.blast_sound(), -1);
}

// The boss in row 2 (scale 6, class scale 3, its flags 0x3, its lighting),
// a piece of class 395 (class scale 0.5) in row 3 linked to it, new, far
// above the floor.
struct PieceRig : test::ZidediArena {
    // Builds a piece still attached to its boss. The scales are chosen so that the quotient is
    // easy to follow: the boss at 6 over a class scale of 3 is twice its normal size, so the piece
    // should be twice its own 0.5.
    PieceRig() {
        MobyRecord& b = moby(kPieceBossRow);
        b.class_id = kVizodShipClass;
        b.state = 3;
        b.scale = Ps2Float::from_host(6.0f);
        b.flags = 0x3;
        b.render_word = 0x1234;
        b.colour = {10, 20, 30, 40};
        place(kPieceBossRow, 600, 600, 400);
        MobyRecord& p = moby(kPieceRow);
        p.class_id = 395;
        p.state = vps::kNew;
        // A flag bit of the piece's own, outside the two it takes from the boss, so that a test
        // can tell merging the flags from overwriting them.
        p.flags = 0x100;
        // Filled with a byte other than zero, so that the part of the block a new piece clears
        // shows up against the part it must leave alone. The link is written afterwards, over the
        // fill.
        p.pvars.assign(vpp::kBlock, 0xEE);
        pvar_write_u32(ctx.table, kPieceRow, vpp::kBoss, uint32_t{kPieceBossRow + 1});
        place(kPieceRow, 500, 500, 300);
        MobySpawnTemplate boss, piece;
        boss.scale = Ps2Float::from_host(3.0f);
        piece.scale = Ps2Float::from_host(0.5f);
        level.level.classes->templates[kVizodShipClass] = boss;
        level.level.classes->templates[uint16_t{395}] = piece;
    }
    MobyRecord& piece() { return moby(kPieceRow); }
    void tick() { vizod_ship_pieces_update(ctx, kPieceRow); }
    // Thrown: flying with the velocity and the spins, this many ticks to live.
    void fly(float vx, float vy, float vz, uint32_t life = 600) {
        // Puts the piece straight into flight without the boss. All of velocity, spins and life
        // are written, because the block still holds the fill pattern. The spins are 0.05, 0.10
        // and 0.15, different on each axis so that a mix-up of axes shows.
        piece().state = vps::kFlying;
        pvar_write_vec4(ctx.table, kPieceRow, vpp::kVelocity,
                        {Ps2Float::from_host(vx), Ps2Float::from_host(vy), Ps2Float::from_host(vz), {}});
        for (uint64_t i = 0; i < 3; ++i)
            pvar_write_f32(ctx.table, kPieceRow, vpp::kSpin + 4 * i, Ps2Float::from_host(0.05f * float(i + 1)));
        pvar_write_u32(ctx.table, kPieceRow, vpp::kLife, life);
    }
    float velocity(uint64_t lane) const {
        return pvar_read_word(ctx.table, kPieceRow, vpp::kVelocity + 4 * lane).to_host();
    }
    bool removed() { return piece().state == 253; }
    // The blast's shells and debris in play.
    uint64_t blasts() const {
        // Counts records in use by class. State 255 is a free slot, whose old class may remain and
        // must not be counted.
        uint64_t n = 0;
        for (uint64_t i = 0; i < ctx.table.size(); ++i) {
            const MobyRecord& m = ctx.table[i];
            n += m.state != 255 && (m.class_id == kBlastShellClass || m.class_id == kExplosionDebrisClass);
        }
        return n;
    }
};

TEST(VizodShipPieces, HeldSizedAndLitLikeTheBossWithItsFlagBits) {
    PieceRig r;
    r.tick();
    EXPECT_EQ(r.piece().state, vps::kHeld);
    // The piece's 0x100 joined with the boss's 0x3. The sixteen cleared bytes and the untouched
    // byte after them mark both ends of what the first tick resets.
    EXPECT_EQ(r.piece().flags, 0x103);
    for (uint64_t k = 0; k < 16; ++k) EXPECT_EQ(r.piece().pvars[vpp::kCleared + k], 0) << k;
    EXPECT_EQ(r.piece().pvars[vpp::kCleared + 16], 0xEE);
    r.tick();
    // The size is set from the second tick on, once the piece is held: 0.5 * 6 / 3 = 1.0.
    EXPECT_EQ(r.piece().scale.to_host(), 0.5f * 6.0f / 3.0f);
    EXPECT_EQ(r.piece().render_word, 0x1234u);
    EXPECT_EQ(r.piece().colour, (std::array<uint8_t, 4>{10, 20, 30, 40}));
    // The boss drops bit 0, and the piece must drop it too. If the bits were merely added each
    // tick, the piece would stay at 0x103.
    r.moby(kPieceBossRow).flags = 0x2;
    r.moby(kPieceBossRow).scale = Ps2Float::from_host(3.0f);
    r.tick();
    EXPECT_EQ(r.piece().flags, 0x102);
    EXPECT_EQ(r.piece().scale.to_host(), 0.5f);
    EXPECT_EQ(r.piece().state, vps::kHeld) << "until the boss throws it";
    // Without class data the quotient is no number: no size.
    r.level.level.classes->templates.erase(kVizodShipClass);
    r.level.level.classes->templates.erase(uint16_t{395});
    r.tick();
    EXPECT_EQ(r.piece().scale.to_host(), 0.0f);
}

TEST(VizodShipPieces, RemovedWithoutAPresentBossAndTheBlockGrows) {
    struct Case {
        const char* what;
        int32_t link;
        uint8_t boss_state;
        uint16_t boss_class;
    };
    // The link must lead to a row inside the table that holds a moby of the boss's class whose
    // state is neither 253 nor 254. The one surviving case is state 255, which passes the test for
    // presence.
    const Case cases[] = {{"no link", 0, 3, kVizodShipClass},         {"negative", -4, 3, kVizodShipClass},
                          {"past the table", 999, 3, kVizodShipClass}, {"dying", 3, 254, kVizodShipClass},
                          {"dead", 3, 253, kVizodShipClass},           {"another class", 3, 3, 389},
                          {"a free slot", 3, 255, kVizodShipClass}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PieceRig r;
        r.piece().state = vps::kIdle;
        r.moby(kPieceBossRow).state = c.boss_state;
        r.moby(kPieceBossRow).class_id = c.boss_class;
        pvar_write_u32(r.ctx.table, kPieceRow, vpp::kBoss, std::bit_cast<uint32_t>(c.link));
        r.tick();
        EXPECT_EQ(r.removed(), c.boss_state != 255) << "a slot in state 255 counts as present";
    }
    PieceRig r;
    // Eight bytes are too short for the block. It is filled up with zeros to its full size, which
    // makes the link 0, so the piece is removed for having no boss. Unlike the missile and the
    // mine, a short block is not itself the reason.
    r.piece().pvars.assign(8, 0);
    r.piece().state = vps::kIdle;
    r.tick();
    EXPECT_TRUE(r.removed()) << "grown with zeros: no link";
    EXPECT_EQ(r.piece().pvars.size(), vpp::kBlock);
}

TEST(VizodShipPieces, FlyingSlowsAndSpinsAsThePlainModel) {
    PieceRig r;
    r.fly(0.5f, -0.25f, 0.125f);
    // Close to pi, so that the first spin step of 0.15 gives 3.25, which has to fold to about
    // -3.03.
    r.piece().rotation.z = Ps2Float::from_host(3.1f);
    float x = 500, y = 500, z = 300, vx = 0.5f, vy = -0.25f, vz = 0.125f;
    float a[3] = {0, 0, 3.1f}, s[3] = {0.05f, 0.1f, 0.15f};
    const float pi = 3.1415927f;
    for (int k = 0; k < 40; ++k) {
        r.tick();
        // The move uses the velocity from before the drag, and the turn uses the spin from before
        // its own. Swapping either pair would break the exact comparisons on the first tick.
        x += vx, y += vy, z += vz;
        vx *= 0.995f, vy *= 0.995f, vz *= 0.995f;
        for (int i = 0; i < 3; ++i) {
            a[i] += s[i];
            // Pi is taken off twice instead of two pi once, because the two can round differently
            // and the angles are compared for equality.
            if (a[i] >= pi) a[i] = (a[i] - pi) - pi;
            s[i] *= 0.999f;
        }
        ASSERT_EQ(r.piece().state, vps::kFlying) << k;
        ASSERT_EQ(r.piece().position.x.to_host(), x) << k;
        ASSERT_EQ(r.piece().position.y.to_host(), y) << k;
        ASSERT_EQ(r.piece().position.z.to_host(), z) << k;
        ASSERT_EQ(r.velocity(2), vz) << k;
        ASSERT_EQ(r.piece().rotation.x.to_host(), a[0]) << k;
        ASSERT_EQ(r.piece().rotation.y.to_host(), a[1]) << k;
        ASSERT_EQ(r.piece().rotation.z.to_host(), a[2]) << k;
        ASSERT_EQ(pvar_read_word(r.ctx.table, kPieceRow, vpp::kSpin + 8).to_host(), s[2]) << k;
        if (k == 0) {
            EXPECT_LT(a[2], 0.0f) << "folded past pi";
        }
    }
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kPieceRow, vpp::kLife), 560u);
}

TEST(VizodShipPieces, TheLevelOrAForeignMobyBouncesItAndItExplodesNextTick) {
    struct Case {
        const char* what;
        int other_class;  // -1: the wall
        bool bounces;
    };
    // The piece passes through the boss and the boss's other parts, up to 401, the weak point, but
    // bounces off 397, which lies between those numbers.
    const Case cases[] = {{"the wall", -1, true}, {"a crate", 500, true},          {"another piece", 390, false},
                          {"the boss", 388, false}, {"the weak point", 401, false}, {"class 397", 397, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PieceRig r;
        if (c.other_class < 0) {
            r.place(kPieceRow, 120, 158.3f, 12);
            r.fly(0, 0.5f, 0);
        } else {
            r.fly(0.5f, 0, 0);
            MobyRecord& o = r.moby(kPieceOtherRow);
            o.class_id = uint16_t(c.other_class);
            o.state = 1;
            r.place(kPieceOtherRow, 502.0f, 500, 300);
            r.solid(kPieceOtherRow, 1.0f);
            r.follow(kPieceOtherRow);
        }
        r.tick();
        if (!c.bounces) {
            EXPECT_EQ(r.piece().state, vps::kFlying);
            // A piece that flew through has lost only the drag, 0.5 * 0.995 = 0.4975.
            EXPECT_GT(r.velocity(0), 0.49f);
            continue;
        }
        EXPECT_EQ(r.piece().state, vps::kExploding);
        if (c.other_class < 0)
            EXPECT_EQ(r.velocity(1), -0.5f * 0.995f) << "reflected off the wall";
        else
            EXPECT_LT(r.velocity(0), -0.4f) << "reflected off the crate";
        // No blast yet: the bounce only sets the exploding state, and the explosion and the
        // removal follow on the next tick.
        EXPECT_EQ(r.blasts(), 0u);
        r.tick();
        EXPECT_TRUE(r.removed());
        EXPECT_GT(r.blasts(), 0u) << "exploded";
    }
}

TEST(VizodShipPieces, TheBoxAndTheLife) {
    {
        PieceRig r;
        // A step of 0.5 takes it to 1013.3.
        r.place(kPieceRow, 1012.8f, 500, 300);
        r.fly(0.5f, 0, 0);
        r.tick();
        EXPECT_TRUE(r.removed()) << "past 1013";
    }
    for (const bool on_screen : {true, false}) {
        SCOPED_TRACE(on_screen);
        PieceRig r;
        // Slow enough to stay clear of the box and the level, so that the life alone decides. It
        // starts at 2, and the second tick uses it up.
        r.fly(0.01f, 0, 0, 2);
        r.piece().always_active = on_screen ? 1 : 0;
        r.tick();
        EXPECT_FALSE(r.removed()) << "a tick of life left";
        r.tick();
        EXPECT_EQ(r.removed(), !on_screen);
        if (!on_screen) continue;
        // A piece on screen outlives its life, so that it does not vanish in plain sight. The
        // first tick off screen removes it.
        for (int k = 0; k < 5; ++k) r.tick();
        EXPECT_FALSE(r.removed()) << "lingers while seen";
        r.piece().always_active = 0;
        r.tick();
        EXPECT_TRUE(r.removed());
    }
}

// The boss in row 2, its shield (class scale 0.5, grid byte 3) in row 3,
// linked to it, new.
struct ShieldRig : test::ZidediArena {
    // The flag leaves out the class data for the test that needs it missing. With it, the class
    // scale of 0.5 sets the size to grow to, 4 * 0.5 = 2.0.
    explicit ShieldRig(bool class_data = true) {
        moby(kShieldBossRow).class_id = kVizodShipClass;
        moby(kShieldBossRow).state = 3;
        MobyRecord& s = moby(kShieldRow);
        s.class_id = kVizodShipShieldClass;
        s.state = vss::kNew;
        s.scale = Ps2Float::from_host(0.5f);
        s.pvars.assign(vsp::kBlock, 0);
        pvar_write_u32(ctx.table, kShieldRow, vsp::kBoss, uint32_t{kShieldBossRow + 1});
        if (class_data) {
            MobySpawnTemplate c;
            c.scale = Ps2Float::from_host(0.5f);
            c.kept_in_grid = 3;
            level.level.classes->templates[kVizodShipShieldClass] = c;
        }
    }
    MobyRecord& shield() { return moby(kShieldRow); }
    void tick() { vizod_ship_shield_update(ctx, kShieldRow); }
    float fade() const { return pvar_read_word(ctx.table, kShieldRow, vsp::kFade).to_host(); }
    int32_t scroll() const { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kShieldRow, vsp::kScroll)); }
};

TEST(VizodShipShield, FadesInGrowsHoldsThenShrinksFadesOutAndGoes) {
    ShieldRig r;
    // The first tick only sets the shield up: it moves to the fading state and copies the grid
    // byte from the class. The fade itself starts on the second, so the model below begins from 0
    // and 0.5.
    r.tick();
    EXPECT_EQ(r.shield().state, vss::kFadingIn);
    EXPECT_EQ(r.shield().kept_in_grid, 3);
    // The plain model of the fade-in: +0.02 a tick, the scale a tenth of the way to 2.0.
    float fade = 0.0f, scale = 0.5f;
    int ticks = 0;
    while (r.shield().state == vss::kFadingIn) {
        r.tick();
        ++ticks;
        fade += 0.02f;
        scale += (2.0f - scale) * 0.1f;
        // 0.02 has no exact float, so after 50 additions the sum may lie just below 1. It then
        // takes one more tick and is held at 1, hence the range of 50 to 51 below.
        if (fade >= 1.0f) fade = 1.0f;
        ASSERT_EQ(r.fade(), fade) << ticks;
        ASSERT_EQ(r.shield().scale.to_host(), scale) << ticks;
        // The alpha is the fade times 60 with the fraction dropped, so a shield that is fully up
        // has 60 and not 255.
        ASSERT_EQ(r.shield().alpha, uint8_t(fade * 60.0f)) << ticks;
        // Ends the loop should the state never change, here and in the fade-out below.
        ASSERT_LT(ticks, 60);
    }
    EXPECT_GE(ticks, 50);
    EXPECT_LE(ticks, 51);
    EXPECT_EQ(r.shield().alpha, 60);
    for (int k = 0; k < 30; ++k) r.tick();
    EXPECT_EQ(r.shield().state, vss::kUp);
    EXPECT_NEAR(r.shield().scale.to_host(), 2.0f, 0.01f);
    r.moby(kShieldBossRow).state = 254;  // the boss gone
    r.tick();
    EXPECT_EQ(r.shield().state, vss::kFadingOut);
    ticks = 0;
    while (r.shield().state == vss::kFadingOut) {
        // The shrinking is checked by direction alone: every tick of the fade-out must make the
        // shield smaller than the tick before.
        const float before = r.shield().scale.to_host();
        r.tick();
        ++ticks;
        EXPECT_LT(r.shield().scale.to_host(), before);
        ASSERT_LT(ticks, 60);
    }
    EXPECT_GE(ticks, 50);
    EXPECT_LE(ticks, 51);
    EXPECT_EQ(r.shield().state, vss::kDone);
    EXPECT_EQ(r.fade(), 0.0f);
    EXPECT_EQ(r.shield().alpha, 0);
    // The done state lasts until the following tick, and that tick removes the record.
    r.tick();
    EXPECT_EQ(r.shield().state, 253) << "removed";
}

TEST(VizodShipShield, ABossGoneDuringTheFadeInLetsItFinishFirst) {
    ShieldRig r;
    r.tick();
    r.moby(kShieldBossRow).state = 253;
    // Ten ticks bring the fade to about 0.2, so the shield keeps fading in although the boss is
    // already gone. The link is not acted on before the shield is up.
    for (int k = 0; k < 10; ++k) r.tick();
    EXPECT_EQ(r.shield().state, vss::kFadingIn);
    EXPECT_GT(r.fade(), 0.15f);
    // 45 more ticks are enough, as the whole fade-in takes at most 51. The one tick after the loop
    // is the one that notices the missing boss.
    for (int k = 0; k < 45 && r.shield().state == vss::kFadingIn; ++k) r.tick();
    EXPECT_EQ(r.shield().state, vss::kUp);
    r.tick();
    EXPECT_EQ(r.shield().state, vss::kFadingOut);
}

TEST(VizodShipShield, LinksThatCountAsAbsent) {
    // No link, a negative one and one past the end of the table. Each must be refused before it is
    // used as a row, and the shield then fades out as if the boss had gone.
    for (const int32_t link : {0, -1, 1000}) {
        ShieldRig r;
        pvar_write_u32(r.ctx.table, kShieldRow, vsp::kBoss, std::bit_cast<uint32_t>(link));
        r.shield().state = vss::kUp;
        r.tick();
        EXPECT_EQ(r.shield().state, vss::kFadingOut) << link;
    }
    ShieldRig r;
    r.shield().state = vss::kUp;
    r.tick();
    EXPECT_EQ(r.shield().state, vss::kUp) << "its boss present";
}

TEST(VizodShipShield, WithoutClassDataItEasesTowardNothingAndTheBlockGrows) {
    ShieldRig r(false);
    // Three bytes cannot hold the block, so it grows to full size and the shield carries on. Its
    // link is then 0, but this does not matter while it fades in.
    r.shield().pvars.assign(3, 0);
    r.tick();
    EXPECT_EQ(r.shield().pvars.size(), vsp::kBlock);
    EXPECT_EQ(r.shield().kept_in_grid, 0);
    r.tick();
    // Without class data the size to reach is 0, so the scale shrinks by a tenth of itself: 0.5 -
    // 0.05 = 0.45.
    EXPECT_EQ(r.shield().scale.to_host(), 0.45f);
}

TEST(VizodShipShield, TheTextureScrollsBack64ATickWrapped) {
    ShieldRig r;
    r.tick();
    // The scroll runs within 0 to 4095. Going back 64 from 0 wraps to 4032, and the next tick
    // gives 3968.
    EXPECT_EQ(r.scroll(), 4096 - 64);
    r.tick();
    EXPECT_EQ(r.scroll(), 4096 - 128);
    r.shield().state = vss::kDone;
    const int32_t before = r.scroll();
    r.tick();
    EXPECT_EQ(r.scroll(), before) << "removed: no scroll";
}

// The digest covers the state, size and alpha, the whole block and the number of shared angles.
// The pinned values depend on these fields and their order, so adding or moving one means pinning
// them anew.
void shield_digest(Digest& d, const std::unique_ptr<ShieldRig>& r) {
    const MobyRecord& s = r->ctx.table[kShieldRow];
    d.add(s.state, s.scale, s.alpha, s.kept_in_grid, s.pvars, r->ctx.game.shared_angles.size());
}

void piece_digest(Digest& d, const std::unique_ptr<PieceRig>& r) {
    const MobyRecord& p = r->ctx.table[kPieceRow];
    // The seed and the number of blast mobys are included, so a change in the explosion or in the
    // count of random draws shows even if the piece itself moves the same.
    d.add(p.state, p.position, p.rotation, p.scale, p.flags, p.pvars, r->blasts(), r->ctx.seed);
}

// The entry is found by its name and belongs to a run of 120 ticks. The name and the length must
// match what the test below passes on.
const test::GoldenDigests kPieceGoldens[] = {
    {"VizodShipPieces", 120, 0x54560fbd28ebe238, {0x7f635e5c84e13be6, 0xbb3e790bac2c8416, 0x47bb7c18f9efa6dd}},
};

// Held for 20 ticks, thrown at the wall at tick 20, bounced and gone.
TEST(VizodShipPiecesHeadless, HeldThrownBouncedAndGoneRepeatablyAndAsPinned) {
    // Each call builds a new rig, so the two runs compared below share no state and a difference
    // between them can only come from the update itself.
    const auto build = [] {
        auto r = std::make_unique<PieceRig>();
        r->place(kPieceRow, 120, 130, 12);
        return r;
    };
    bool gone = false;
    const auto tick = [&gone](std::unique_ptr<PieceRig>& r, uint64_t t) {
        // The throw comes before the update of tick 20. The speed of 0.4 falls by a factor of
        // 0.995 a tick, so the 28 units to the wall take some 87 ticks, which puts the bounce near
        // tick 107 of 120.
        if (t == 20) r->fly(0.1f, 0.4f, 0.01f);
        r->tick();
        // Overwritten every tick, so it tells how the run ended: the piece removed and its blast
        // still in the table. The lambda updates only the piece, so the blast's mobys are left
        // standing.
        gone = r->removed() && r->blasts() > 0;
    };
    const auto digests = test::run_headless(build, tick, piece_digest, 120);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, piece_digest, 120)));
    EXPECT_TRUE(gone) << "bounced off the wall and exploded";
    EXPECT_TRUE(test::matches_golden(kPieceGoldens, "VizodShipPieces", digests));
}

void missile_digest(Digest& d, const std::unique_ptr<MissileRig>& r) {
    const MobyRecord& m = r->ctx.table[kMissileRow];
    // The blast's sound is added to the record's own fields, so a missile that ends by contact and
    // one that is shot down differ in the digest.
    d.add(m.state, m.position, m.rotation, m.scale, m.pvars, r->blast_sound(), r->ctx.seed);
}

const test::GoldenDigests kMissileGoldens[] = {
    {"VizodShipMissile", 300, 0x66d50ec3147cec3a,
     {0x7b301f72d967f019, 0xe6c8e5ae330315f5, 0xe057ba55a24f33d3, 0x4d4b9c1367fc54c9, 0x1767a19f7bd0280c,
      0xd9e33360583f6477}},
};

// Launched away from a target weaving across the arena, turning after it
// and hitting it.
TEST(VizodShipMissileHeadless, ChasingAndHittingRepeatablyAndAsPinned) {
    const auto build = [] {
        auto r = std::make_unique<MissileRig>();
        // Behind the missile and to one side, 20 back and 20 across, while it heads along +x. It
        // has to turn most of the way round before it can close in.
        r->target_at(480, 520, 305);
        // The rig's seen point is still the old place 40 ahead. Left there, the first tick would
        // see a jump of over 60 and the chase would end before it began.
        pvar_write_vec4(r->ctx.table, kMissileRow, vmsp::kSeen, r->moby(kMissileTargetRow).position);
        r->solid(kMissileTargetRow, 1.0f);
        r->follow(kMissileTargetRow);
        return r;
    };
    bool hit = false;
    const auto tick = [&hit](std::unique_ptr<MissileRig>& r, uint64_t t) {
        const float k = float(t);
        // The target moves about 0.3 a tick along x and at most about 0.1 across, far less than
        // the 3.0 that breaks the lock.
        r->target_at(480 + 0.3f * k, 520 + 2.0f * host::sin_f32(k * 0.05f), 305);
        r->follow(kMissileTargetRow);
        r->tick();
        // Once set it stays set, so the result does not depend on what the remaining ticks do
        // after the hit.
        hit = hit || (r->removed() && r->blast_sound() == 0);
    };
    const auto digests = test::run_headless(build, tick, missile_digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, missile_digest, 300)));
    EXPECT_TRUE(hit) << "turned round and met its target";
    EXPECT_TRUE(test::matches_golden(kMissileGoldens, "VizodShipMissile", digests));
}

void mine_digest(Digest& d, const std::unique_ptr<MineRig>& r) {
    const MobyRecord& m = r->ctx.table[kMineRow];
    // The animation's phase and next sequence are part of the digest, as is the damage slot, so
    // the spin and the handling of hits are pinned along with the movement.
    d.add(m.state, m.position, m.scale, m.anim.target_sequence, m.anim.phase, m.damage_slot, m.pvars,
          r->blast_sound(), r->ctx.seed);
}

const test::GoldenDigests kMineGoldens[] = {
    {"VizodShipMine", 200, 0x7c08efabf981fa6d,
     {0x6dbccf2be3a1acdc, 0x976245f687990cfc, 0x60b1c954a558dade, 0xce92c8cb3a9f64e5, 0x157ced4fc9a33aa0}},
};

// Laid near the player's ship, drawn toward it, slowed, and touching it.
TEST(VizodShipMineHeadless, DrawnSlowedAndExplodingRepeatablyAndAsPinned) {
    const auto build = [] {
        auto r = std::make_unique<MineRig>();
        // About 40 from the mine, inside the 60 at which the pull begins. The first pull is then
        // about 0.025 * (1 - 40.4 / 60) = 0.008 a tick, and it grows as the two come closer.
        r->controlled_at(540, 505, 302);
        r->solid(test::kShipRow, 1.0f);
        r->follow(test::kShipRow);
        // A slow drift replaces the rig's, so most of the speed that brings the mine to the ship
        // has to come from the pull. The life of 400 reaches 350 after 50 ticks, so the drag is
        // part of the run too.
        r->velocity(0.05f, -0.02f, 0);
        return r;
    };
    bool gone = false;
    const auto tick = [&gone](std::unique_ptr<MineRig>& r, uint64_t) {
        r->tick();
        // Sound 0 makes sure that the mine ended by touching the ship and not by leaving the box,
        // which also removes it.
        gone = r->removed() && r->blast_sound() == 0;
    };
    const auto digests = test::run_headless(build, tick, mine_digest, 200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, mine_digest, 200)));
    EXPECT_TRUE(gone) << "reached the ship and exploded";
    EXPECT_TRUE(test::matches_golden(kMineGoldens, "VizodShipMine", digests));
}

const test::GoldenDigests kShieldGoldens[] = {
    {"VizodShipShield", 200, 0xb7838c7f34ae8418,
     {0xe3ab6098d7c4f524, 0x6489e80508059b8c, 0x935a5377005585a0, 0x26149b895e5a5950, 0x4869ac86af23f9b7}},
};

TEST(VizodShipShieldHeadless, UpHeldAndGoneRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ShieldRig>(); };
    const auto tick = [](std::unique_ptr<ShieldRig>& r, uint64_t t) {
        // By tick 90 the shield has long been up, as the fade-in takes at most 51 ticks. The
        // fade-out takes as long again, so it is removed near tick 142 and the 200 ticks cover its
        // whole life.
        if (t == 90) r->moby(kShieldBossRow).state = 254;
        r->tick();
    };
    const auto digests = test::run_headless(build, tick, shield_digest, 200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, shield_digest, 200)));
    EXPECT_TRUE(test::matches_golden(kShieldGoldens, "VizodShipShield", digests));
}

}  // namespace
}  // namespace qz::game
