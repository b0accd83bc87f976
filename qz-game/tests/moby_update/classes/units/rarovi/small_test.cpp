// The level-15 bomb dropper, its bomb and the scene effect emitter: the
// dropper's first drop and period at two frame-time factors, the bomb's fall,
// its ride on a carrier and the carrier's loss, soft and hard landings on
// the level, another moby and the hero, the hits that set it off and those
// that do not, its blast, the emitter's scenes; and a headless run of bombs
// dropped onto moving carriers, pinned.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace rsm_h = creature_host;
namespace rsm_b = rarovi_bomb_pvar;
namespace rsm_d = rarovi_bomb_dropper_pvar;

constexpr uint64_t kRsmDropper = 1, kRsmBomb = 2, kRsmCarrier = 3, kRsmOther = 4;
constexpr uint16_t kRsmCarrierClass = 901, kRsmWallClass = 902;

struct BombRig : test::RaroviArena {
    BombRig() : RaroviArena(6) {
        ctx.seed = 0x51u;
        game().current_level = 15;
        hero_at(100, 100, 8);
        // 0x80 | 0x7F is 255, a removed moby. Each test thus contains only the rows it brings to
        // life itself.
        for (uint64_t r = 1; r <= 6; ++r) moby(r).state = 0x80 | 0x7F;  // free of the statics' classes
    }
    // The delay before the first drop is given in seconds, while the timer it leads to counts
    // frames.
    void dropper(float seconds, float x = 110, float y = 110, float z = 14) {
        MobyRecord& m = moby(kRsmDropper);
        m.class_id = kRaroviBombDropperClass;
        m.state = 0;
        m.pvars.assign(4, 0);  // short of the 8 the update grows it to
        place(kRsmDropper, x, y, z);
        pvar_write_u32(ctx.table, kRsmDropper, 0, 0);
        pvar_extend(ctx.table, kRsmDropper, 8);
        rsm_h::set_pvar_f32(ctx.table, kRsmDropper, rsm_d::kFirstDelay, seconds);
    }
    // Places a falling bomb with a starting velocity of three floats, 4 bytes apart. The block is
    // extended before they are written, since it starts at 20 bytes.
    void bomb(float x, float y, float z, const std::array<float, 3>& v = {0, 0, 0}, uint64_t row = kRsmBomb) {
        MobyRecord& m = moby(row);
        m.class_id = kRaroviBombClass;
        m.state = rarovi_bomb_state::kFalling;
        m.scene_state = 0;
        m.pvars.assign(20, 0);  // short of the 32 the update grows it to
        place(row, x, y, z);
        pvar_extend(ctx.table, row, rsm_b::kBlock);
        for (uint64_t k = 0; k < 3; ++k) rsm_h::set_pvar_f32(ctx.table, row, rsm_b::kVelocity + 4 * k, v[k]);
    }
    // The bomb resting on the carrier.
    void resting(uint64_t carrier_row = kRsmCarrier) {
        moby(kRsmBomb).state = rarovi_bomb_state::kCarried;
        // The carrier is stored as its row plus one, so row 3 is written as 4 and 0 means no
        // carrier.
        pvar_write_u32(ctx.table, kRsmBomb, rsm_b::kCarrier, uint32_t(carrier_row + 1));
    }
    void drop_tick() {
        ++ctx.frame;
        rarovi_bomb_dropper_update(ctx, kRsmDropper);
    }
    void bomb_tick(uint64_t row = kRsmBomb) {
        ++ctx.frame;
        rarovi_bomb_update(ctx, row);
    }
    // States from 128 up count as out of play. This covers the destroyed 253 as well as the
    // removed 255.
    bool gone(uint64_t row = kRsmBomb) const { return ctx.table[row].state >= 128; }
    float fv(uint64_t at, uint64_t row = kRsmBomb) { return rsm_h::pvar_f32(ctx.table, row, at); }
    std::array<float, 3> at(uint64_t row = kRsmBomb) {
        const Ps2Vec& p = moby(row).position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
    uint64_t bombs() const {
        uint64_t n = 0;
        // Checks the state as well as the class, because a row taken out of play may still hold
        // the bomb's class.
        for (const MobyRecord& m : ctx.table.records) n += m.class_id == kRaroviBombClass && m.state < 128;
        return n;
    }
    // Files a hit the way the game does: a record at the head of a ring of 64, with the target's
    // damage_slot pointing at it.
    void hit_on(uint64_t row, uint64_t source_kind, uint64_t source, int32_t kind) {
        DamageRecord& r = game().damage_table.records[game().damage_table.head];
        r = {};
        r.source_kind = source_kind;
        r.source = source;
        r.target = row;
        r.hit_kind = kind;
        r.strength = rsm_h::w(1.0f);
        // The slot must be taken before the head moves on, or the target would point at the next,
        // unwritten record. The head wraps from 63 to 0.
        moby(row).damage_slot = game().damage_table.head;
        game().damage_table.head = static_cast<uint8_t>((game().damage_table.head + 1) % 64);
    }
};

// ---- Dropper -------------------------------------------------------------------------------

TEST(RaroviBombDropper, FirstDropAfterItsDelayThenEvery210ScaledFrames) {
    struct Case {
        const char* what;
        float seconds;
        float factor;
        std::vector<int> drops;
    };
    // The first tick sets the dropper up, so a zero or negative delay drops on tick 2. One second
    // is 60 frames and drops on tick 61. The period is 210 frames times the factor: at 0.5 that is
    // 105 ticks, giving 2, 107, 212 and so on.
    const Case cases[] = {
        {"no delay: the tick after placing", 0.0f, 1.0f, {2, 212, 422}},
        {"a second", 1.0f, 1.0f, {61, 271}},
        {"no delay at half factor", 0.0f, 0.5f, {2, 107, 212, 317, 422}},
        {"a second at half factor", 1.0f, 0.5f, {31, 136, 241, 346}},
        {"a negative delay counts as none", -1.0f, 1.0f, {2, 212, 422}},
    };
    for (const Case& c : cases) {
        BombRig r;
        r.game().frame_time_factor = rsm_h::w(c.factor);
        r.dropper(c.seconds);
        std::vector<int> drops;
        for (int tick = 1; tick <= 450; ++tick) {
            // The bombs are not updated here and so none disappears; a higher count means a drop
            // on this very tick.
            const uint64_t before = r.bombs();
            r.drop_tick();
            if (r.bombs() > before) drops.push_back(tick);
        }
        EXPECT_EQ(drops, c.drops) << c.what;
        EXPECT_EQ(r.moby(kRsmDropper).activation_distance, 255) << c.what;
        EXPECT_EQ(r.moby(kRsmDropper).pvars.size(), 8u) << c.what;
    }
}

TEST(RaroviBombDropper, TheBombStartsFallingAtTheDroppersPlace) {
    BombRig r;
    r.dropper(0.0f, 112, 113, 15);
    // An unusual w shows that the bomb gets the dropper's whole position and not just x, y and z.
    r.moby(kRsmDropper).position.w = rsm_h::w(2.0f);
    // The set-up tick. The rows in use are noted after it, so the new row must come from the
    // second tick.
    r.drop_tick();
    const std::vector<bool> before = r.live();
    r.drop_tick();
    const uint64_t b = r.made_since(before);
    ASSERT_LT(b, r.ctx.table.size());
    const MobyRecord& m = r.moby(b);
    EXPECT_EQ(m.class_id, kRaroviBombClass);
    EXPECT_EQ(m.position, r.moby(kRsmDropper).position) << "w too";
    EXPECT_EQ(m.state, 0);
    EXPECT_EQ(m.scene_state, 0);
    EXPECT_EQ(m.spawn_mark, 127);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.always_active, 1);
    // A block of zeros means a bomb with no speed and no carrier, which is what a fall from rest
    // needs.
    EXPECT_EQ(m.pvars, std::vector<uint8_t>(32, 0));
    // The drop itself reloads the timer with the full period, 210 at factor 1.
    EXPECT_EQ(rsm_h::pvar_i32(r.ctx.table, kRsmDropper, rsm_d::kTimer), 210);
}

// ---- Bomb: falling and riding -------------------------------------------------------------

TEST(RaroviBomb, FallsOntoACarrierAndRidesIt) {
    BombRig r;
    // The carrier has a step set but stands still during the fall, since carrier_step() is first
    // called once the bomb rides.
    r.carrier(kRsmCarrier, kRsmCarrierClass, 110, 110, 10, {0.01f, 0.02f, 0.0f});
    r.bomb(110, 110, 10.3f);
    float vz = 0.0f, z = 10.3f;
    int ticks = 0;
    // The bound of 40 is ample: after n ticks the bomb has dropped 0.005555556 times n(n + 1) / 2.
    // That is 0.25 at tick 9 and about 0.306 at tick 10, the first time it is under 10.
    while (r.moby(kRsmBomb).state == 0 && ticks < 40) {
        r.bomb_tick();
        ++ticks;
        // The speed grows first and the position then uses the new speed. The other order would
        // put each height one step behind and fail the exact comparison.
        vz -= 0.005555556f;
        z += vz;
        // Skipped on the landing tick, when the bomb is put at the hit point and its fall speed
        // cleared.
        if (r.moby(kRsmBomb).state == 0) {
            EXPECT_EQ(r.fv(rsm_b::kFall), vz) << ticks;
            EXPECT_EQ(r.at()[2], z) << ticks;
        }
    }
    ASSERT_EQ(r.moby(kRsmBomb).state, 1) << "landed";
    EXPECT_LT(z, 10.0f) << "on the tick that crossed the carrier";
    EXPECT_FALSE(r.gone()) << "a carrier never sets it off";
    EXPECT_NEAR(r.at()[2], 10.0f, 1e-3f) << "at the hit point";
    EXPECT_EQ(r.fv(rsm_b::kFall), 0.0f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRsmBomb, rsm_b::kCarrier), kRsmCarrier + 1);
    for (int k = 0; k < 3; ++k) {
        const std::array<float, 3> was = r.at();
        // The carrier moves before the bomb is updated, so the bomb picks up this tick's shift and
        // does not lag one behind.
        r.carrier_step(kRsmCarrier);
        r.bomb_tick();
        ASSERT_EQ(r.moby(kRsmBomb).state, 1) << k;
        EXPECT_EQ(r.at()[0], rsm_h::w(was[0] + 0.01f).to_host()) << "carried by the shift";
        EXPECT_EQ(r.at()[1], rsm_h::w(was[1] + 0.02f).to_host());
        EXPECT_EQ(r.at()[2], was[2]);
        // The stored speed is the distance really covered after rounding near 110, which need not
        // be exactly 0.01.
        EXPECT_EQ(r.fv(rsm_b::kVelocity), r.at()[0] - was[0]) << "the speed it keeps when it falls off";
        EXPECT_EQ(r.fv(rsm_b::kVelocity + 4), r.at()[1] - was[1]);
        EXPECT_EQ(r.fv(rsm_b::kVelocity + 8), 0.0f);
        EXPECT_EQ(r.fv(rsm_b::kVelocity + 12), 0.0f);
    }
}

TEST(RaroviBomb, LosingItsCarrier) {
    struct Case {
        const char* what;
        uint32_t carrier_word;
        uint8_t carrier_state;
        float bomb_x;
        bool explodes;
    };
    // A carrier that is destroyed or removed sets the bomb off. A word that names no valid row, or
    // a floor that is not the named carrier, just lets it fall again.
    const Case cases[] = {
        {"resting, the carrier alive", uint32_t(kRsmCarrier + 1), 1, 110, false},
        {"the carrier destroyed", uint32_t(kRsmCarrier + 1), 253, 110, true},
        {"the carrier removed", uint32_t(kRsmCarrier + 1), 255, 110, true},
        {"no carrier", 0, 1, 110, false},
        {"a carrier past the table", 100000, 1, 110, false},
        {"the floor below is not the carrier", uint32_t(kRsmCarrier + 1), 1, 130, false},
    };
    for (const Case& c : cases) {
        BombRig r;
        r.carrier(kRsmCarrier, kRsmCarrierClass, 110, 110, 10, {0.0f, 0.0f, 0.0f});
        // The case at x 130 puts the bomb off the carrier and above the plain floor, at height 11
        // instead of 10.
        r.bomb(c.bomb_x, 110, c.bomb_x == 110 ? 10.0f : 11.0f, {0.02f, 0.0f, 0.0f});
        r.resting();
        pvar_write_u32(r.ctx.table, kRsmBomb, rsm_b::kCarrier, c.carrier_word);
        // A fall speed left over from before shows that coming loose starts the fall from 0 and
        // does not carry on at 0.5.
        rsm_h::set_pvar_f32(r.ctx.table, kRsmBomb, rsm_b::kFall, 0.5f);
        r.moby(kRsmCarrier).state = c.carrier_state;
        const size_t events = r.game().moby_events.size();
        r.bomb_tick();
        EXPECT_EQ(r.gone(), c.explodes) << c.what;
        EXPECT_EQ(r.game().moby_events.size() > events, c.explodes) << c.what;
        if (c.explodes) continue;
        // Compares the addresses of the texts, which is enough to recognise the first entry
        // because c refers into the same array.
        const bool stays = c.what == cases[0].what;
        EXPECT_EQ(r.moby(kRsmBomb).state, stays ? 1 : 0) << c.what;
        if (stays) continue;
        EXPECT_EQ(r.fv(rsm_b::kFall), 0.0f) << c.what << ": falls from rest";
        EXPECT_EQ(r.fv(rsm_b::kVelocity), 0.02f) << c.what << ": its ground speed kept";
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kRsmBomb, rsm_b::kCarrier), 0u) << c.what;
    }
}

// Across the level's wall, an upright moby and the hero within one tick
// (the touch probe of radius 0.5 misses each the tick before): a soft
// crossing goes on past it, a hard one (or one into the hero while there is
// a hero) stops there and explodes.
TEST(RaroviBomb, HardLandingsExplodeAndSoftOnesGoOn) {
    enum class Onto { Wall, Moby, Hero, HeroAbsent };
    struct Case {
        const char* what;
        Onto onto;
        float vz;
        bool explodes;
    };
    // One tick of falling adds 0.0056 before the move, so the two closest cases meet the wall at
    // about 0.1616 and 0.1656; the limit lies between them. With a hero present his moby sets the
    // bomb off at any speed, and without one it behaves like any other moby.
    const Case cases[] = {
        {"level, soft", Onto::Wall, 0.0f, false},
        {"level, just soft", Onto::Wall, -0.156f, false},
        {"level, hard", Onto::Wall, -0.16f, true},
        {"moby, soft", Onto::Moby, 0.0f, false},
        {"moby, hard", Onto::Moby, -0.2f, true},
        {"the hero, soft", Onto::Hero, 0.0f, true},
        {"the hero's moby without a hero, soft", Onto::HeroAbsent, 0.0f, false},
        {"the hero's moby without a hero, hard", Onto::HeroAbsent, -0.2f, true},
    };
    for (const Case& c : cases) {
        BombRig r;
        float wall_y = 160.0f;
        if (c.onto == Onto::Wall) {
            // From 159.3 one step of 1 leads to 160.3, across the wall at 160. The start is 0.7
            // away, outside the 0.5 touch probe.
            r.bomb(121, 159.3f, 10.2f, {0.0f, 1.0f, c.vz});
        } else {
            const uint64_t row = c.onto == Onto::Moby ? kRsmOther : r.ctx.hero_slot;
            const uint16_t cls = c.onto == Onto::Moby ? kRsmWallClass : r.moby(row).class_id;
            // The wall stands in the plane x = 120; the bomb flies along +x.
            r.upright_wall(row, cls, 120, 120, 10);
            r.bomb(119.3f, 120, 10.2f, {1.0f, 0.0f, c.vz});
            // Cleared after the wall is set up on the hero's row: the moby is still there to be
            // hit, but it no longer counts as the hero.
            if (c.onto == Onto::HeroAbsent) r.ctx.hero_found = false;
            // Zero also tells the checks below that the flight was along x and not along y.
            wall_y = 0.0f;
        }
        const size_t events = r.game().moby_events.size();
        r.bomb_tick();
        ASSERT_EQ(r.gone(), c.explodes) << c.what;
        if (!c.explodes) {
            EXPECT_EQ(r.moby(kRsmBomb).state, 0) << c.what << ": still falling";
            const float past = wall_y != 0.0f ? r.at()[1] : r.at()[0];
            const float want = wall_y != 0.0f ? 159.3f + 1.0f : 119.3f + 1.0f;
            EXPECT_EQ(past, want) << c.what << ": gone on past it";
            continue;
        }
        ASSERT_EQ(r.game().moby_events.size(), events + 1) << c.what;
        // The bomb is out of play by now, so the place where it stopped is read from the event of
        // its explosion.
        const auto& e = r.game().moby_events.back();
        const float stop = wall_y != 0.0f ? e.position[1].to_host() : e.position[0].to_host();
        EXPECT_NEAR(stop, wall_y != 0.0f ? 160.0f : 120.0f, 1e-3f) << c.what << ": at the hit point";
    }
}

TEST(RaroviBomb, TouchingTheLevelOrANonCarrierSetsItOff) {
    struct Case {
        const char* what;
        float z;
        bool with_moby;
        bool carrier;
        bool explodes;
    };
    // The probe reaches half a unit. With the floor at 8, height 8.45 is inside it and 12 is well
    // clear. The wall stands 0.3 to the side, while the carrier lies 0.2 below and is exempt.
    const Case cases[] = {
        {"half a unit clear of everything", 12.0f, false, false, false},
        {"within half a unit of the floor", 8.45f, false, false, true},
        {"beside a moby without a trigger record", 10.2f, true, false, true},
        {"beside a carrier", 10.2f, true, true, false},
    };
    for (const Case& c : cases) {
        BombRig r;
        if (c.with_moby) {
            if (c.carrier) r.carrier(kRsmOther, kRsmCarrierClass, 112, 110, 10, {0, 0, 0});
            else r.upright_wall(kRsmOther, kRsmWallClass, 112.3f, 110, 10);
        }
        // Rising a little, so that the fall itself meets nothing.
        r.bomb(112, 110, c.z, {0.0f, 0.0f, 0.01f});
        r.bomb_tick();
        EXPECT_EQ(r.gone(), c.explodes) << c.what;
    }
}

TEST(RaroviBomb, HitsOfAnotherClassSetItOff) {
    struct Case {
        const char* what;
        uint64_t source_kind;
        bool same_class;
        int32_t flags;
        bool explodes;
    };
    // The flags sit in bits 16 to 23 of the hit kind: 0x010000, 0x020000 and 0x800000 each set the
    // bomb off, 0x040000 alone does not. Source kinds 1 and 3 count, 0 and 2 do not, and a source
    // of the bomb's own class is ignored whatever its flags.
    const Case cases[] = {
        {"another class, flag 0x01", 1, false, 0x010000, true},
        {"another class, flag 0x02", 1, false, 0x020000, true},
        {"another class, flag 0x80", 1, false, 0x800000, true},
        {"another class, flag 0x04 only", 1, false, 0x040000, false},
        {"another bomb's blast", 1, true, 0x830001, false},
        {"kind 0", 0, false, 0x010000, false},
        {"kind 2", 2, false, 0x010000, false},
        {"kind 3", 3, false, 0x010000, true},
    };
    for (const Case& c : cases) {
        BombRig r;
        r.bomb(112, 110, 12, {0.0f, 0.0f, 0.01f});
        MobyRecord& o = r.moby(kRsmOther);
        o.class_id = c.same_class ? kRaroviBombClass : 44;
        o.state = 1;
        r.hit_on(kRsmBomb, c.source_kind, kRsmOther, c.flags);
        r.bomb_tick();
        EXPECT_EQ(r.gone(), c.explodes) << c.what;
        // The slot goes back to 255 in each case, also when the hit has no effect, so an ignored
        // hit is not looked at again on the next tick.
        EXPECT_EQ(r.moby(kRsmBomb).damage_slot, 255) << c.what << ": the hit is taken";
    }
    BombRig other;
    other.bomb(112, 110, 12, {0.0f, 0.0f, 0.01f});
    // The record names another moby as its target, but the bomb's slot is pointed at it. The bomb
    // must compare the target with itself before it reacts, and it clears the slot all the same.
    other.hit_on(kRsmOther, 1, kRsmOther, 0x010000);
    other.moby(kRsmBomb).damage_slot = other.moby(kRsmOther).damage_slot;
    other.bomb_tick();
    EXPECT_FALSE(other.gone()) << "a hit on another moby";
    EXPECT_EQ(other.moby(kRsmBomb).damage_slot, 255);
}

TEST(RaroviBomb, TheBlastHitsAroundItWithTheBombsOwnSound) {
    BombRig r;
    // At 0.8 units the wall is out of reach of the 0.5 touch probe, so the explosion comes from
    // the hit, yet it is close enough for the blast.
    r.upright_wall(kRsmOther, kRsmWallClass, 112.8f, 110, 12);
    // Without this flag the moby would not take the blast's hit and no new record could be
    // expected.
    r.moby(kRsmOther).flags |= moby_flag::kTakesHits;
    r.bomb(112, 110, 12, {0.0f, 0.0f, 0.01f});
    r.hit_on(kRsmBomb, 1, kRsmOther, 0x010000);
    // Read after the bomb's own hit was filed, so the single step of the head below is the blast's
    // record.
    const uint8_t head = r.game().damage_table.head;
    r.bomb_tick();
    ASSERT_TRUE(r.gone());
    EXPECT_EQ(r.game().damage_table.head, head + 1) << "one hit: the blast itself hurts nothing";
    ASSERT_FALSE(r.game().moby_events.empty());
    const auto& e = r.game().moby_events.back();
    EXPECT_EQ(e.slot, kRsmBomb);
    EXPECT_EQ(e.sound, 0);
    EXPECT_EQ(e.kind, 0u);
    EXPECT_EQ(e.class_id, kRaroviBombClass);
    EXPECT_EQ(e.class_id_again, 121);
    const std::optional<uint8_t> entry = damage_current_entry(r.ctx.table, r.game().damage_table, kRsmOther);
    ASSERT_TRUE(entry.has_value()) << "the moby 0.8 away is hit";
    const DamageRecord& d = r.game().damage_table.records[*entry];
    EXPECT_EQ(d.source, kRsmBomb);
    // The same value that the hit test gives as another bomb's blast, which a bomb ignores. One
    // explosion therefore does not set off its neighbours by its hit.
    EXPECT_EQ(d.hit_kind, 0x830001);
    EXPECT_EQ(d.strength.to_host(), 1.0f);
    EXPECT_EQ(d.byte_a, 2);
    EXPECT_EQ(d.byte_b, 1);
}

// ---- Scene effect emitter ------------------------------------------------------------------

std::vector<SceneActor> rsm_actors(size_t n) {
    std::vector<SceneActor> out;
    for (size_t k = 0; k < n; ++k)
        out.push_back(test::scene_test_actor(100, std::nullopt, {4.0f * float(k), 3.0f, 2.0f}, 2, 1));
    return out;
}

// Table, seed and scene live in the level, and a fresh context is made from it for each tick. The
// tests therefore read results from the level and not from a context.
struct SceneFxRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(15, 4);
    uint64_t frame = 1;
    SceneFxRig() {
        MobyRecord& m = level.table.records[1];
        m.class_id = kRaroviSceneFxClass;
        m.state = 0;
    }
    void tick() {
        // Frame 1 is used for the first tick, the same number the directly called effect gets in
        // the comparison below.
        ServicesContext ctx = level.context(frame++);
        rarovi_scene_fx_update(ctx, 1);
    }
};

TEST(RaroviSceneFx, SetsUpFirstThenActsOnlyWhileTheSceneIsPending) {
    SceneFxRig r;
    r.level.play_scene(2, 0, rsm_actors(3));
    // The random seed serves as the witness: the effect draws from it, so an unchanged seed shows
    // that no effect ran.
    const uint32_t seed = r.level.seed;
    r.tick();
    EXPECT_EQ(r.level.table.records[1].state, 1);
    EXPECT_EQ(r.level.table.records[1].activation_distance, 255);
    EXPECT_EQ(r.level.seed, seed) << "the set-up tick does nothing else";
    r.level.game.flow_mode = 1;
    r.tick();
    EXPECT_EQ(r.level.seed, seed) << "flow mode 1";
    // Back in a mode that allows the effect, so the missing scene is all that holds it back on the
    // next tick.
    r.level.game.flow_mode = 2;
    r.level.game.pending_scene.reset();
    r.tick();
    EXPECT_EQ(r.level.seed, seed) << "no scene";
}

TEST(RaroviSceneFx, EachSceneNumberPicksItsActor) {
    struct Case {
        int64_t scene;
        size_t actors;
        std::optional<size_t> which;
    };
    // Scene 1 takes actor 4, scene 6 actor 1, and scenes 2, 3 and 4 take actor 2, counted from 0.
    // Other numbers, or a scene with too few actors, do nothing. With bit 32 set, 6 still acts as
    // 6, so just the low 32 bits count.
    const Case cases[] = {
        {1, 5, 4}, {1, 4, std::nullopt}, {6, 2, 1}, {6, 1, std::nullopt}, {2, 3, 2}, {3, 3, 2}, {4, 3, 2},
        {4, 2, std::nullopt}, {0, 5, std::nullopt}, {5, 5, std::nullopt}, {7, 5, std::nullopt},
        {(int64_t{1} << 32) | 6, 2, 1},
    };
    for (const Case& c : cases) {
        SceneFxRig r;
        // Past the set-up state, so the single tick below goes straight to the scene.
        r.level.table.records[1].state = 1;
        r.level.play_scene(c.scene, 40, rsm_actors(c.actors));
        r.tick();
        // A second rig with the same starting seed, on which the effect is called directly. When
        // no actor is expected it stays untouched, and equal seeds and counts then mean that the
        // emitter did nothing.
        SceneFxRig direct;
        if (c.which) {
            ServicesContext ctx = direct.level.context(1);
            creature_motion_fx(ctx, rsm_actors(c.actors)[*c.which]);
        }
        EXPECT_EQ(r.level.seed, direct.level.seed) << c.scene << "/" << c.actors;
        EXPECT_EQ(r.level.game.particle_types.counts, direct.level.game.particle_types.counts)
            << c.scene << "/" << c.actors;
        if (c.which) {
            // Two untouched seeds would also be equal, so an expected effect must have moved the
            // seed away from its start value.
            EXPECT_NE(r.level.seed, SceneFxRig{}.level.seed) << "the effect draws";
        }
    }
}

TEST(RaroviSmall, TheRegistryRowsRunThem) {
    const std::pair<const char*, UnitRoutine> rows[] = {
        {"U551 1394", &rarovi_bomb_dropper_update},
        {"U551 1257", &rarovi_bomb_update},
        {"U560 1560", &rarovi_scene_fx_update},
    };
    for (const auto& [name, routine] : rows) {
        EXPECT_EQ(test::only_row_routine(name), routine) << name;
    }
}

// ---- Headless ------------------------------------------------------------------------------

// Two droppers, one over a carrier that slides +x for 300 ticks and then
// back, one over a still carrier at a second's delay, 600 ticks: the bombs
// fall and ride; at tick 350 the sliding carrier is taken from under its two
// bombs, which fall to the floor and explode, and it is back under its
// dropper at tick 400; at tick 400 the still carrier is destroyed under its
// bombs, and the next one falls onto the wreck and explodes too.
struct BombRun {
    BombRig rig;
    // Rows 5 and 6, the last two of the six the rig puts out of play when it is built.
    static constexpr uint64_t kSecondDropper = 5, kStillCarrier = 6;
    BombRun() {
        rig.carrier(kRsmCarrier, kRsmCarrierClass, 110, 110, 10, {0.01f, 0.0f, 0.0f});
        rig.carrier(kStillCarrier, kRsmCarrierClass, 130, 110, 11, {0.0f, 0.0f, 0.0f});
        rig.dropper(0.0f, 110.5f, 110, 13);
        MobyRecord& d = rig.moby(kSecondDropper);
        // Copies the finished first dropper with its class, state and pvars; place and delay are
        // changed afterwards, so the copy has to come first.
        d = rig.moby(kRsmDropper);
        rig.place(kSecondDropper, 130, 110.5f, 12);
        rsm_h::set_pvar_f32(rig.ctx.table, kSecondDropper, rsm_d::kFirstDelay, 1.0f);
    }
    void tick(uint64_t t) {
        // Reverses the carrier's step along x, from 0.01 to -0.01, once it has gone about 3 units.
        if (t == 300) rsm_h::set_pvar_f32(rig.ctx.table, kRsmCarrier, 32 + 16, -0.01f);
        if (t == 350 || t == 400) {
            rig.place(kRsmCarrier, t == 350 ? 150.0f : 110.5f, 110, 10);
            rig.follow(kRsmCarrier);
        }
        if (t == 400) rig.moby(kStillCarrier).state = 253;
        // The order within a tick matters: the carrier moves first so that the bombs see its new
        // shift, and the droppers run before the bombs, so a new bomb already falls on the tick it
        // was dropped.
        rig.carrier_step(kRsmCarrier);
        ++rig.ctx.frame;
        rarovi_bomb_dropper_update(rig.ctx, kRsmDropper);
        rarovi_bomb_dropper_update(rig.ctx, kSecondDropper);
        for (uint64_t s = 0; s < rig.ctx.table.size(); ++s)
            if (rig.ctx.table[s].class_id == kRaroviBombClass && rig.ctx.table[s].state < 128)
                rarovi_bomb_update(rig.ctx, s);
    }
};

// The seed and the head of the damage ring are included, so an extra random draw or an extra hit
// shows even when all mobys end up in the same place.
void rsm_digest(Digest& d, const std::unique_ptr<BombRun>& r) {
    for (const MobyRecord& m : r->rig.ctx.table.records) d.add(m.class_id, m.state, m.scene_state, m.position, m.pvars);
    d.add(static_cast<uint64_t>(r->rig.game().moby_events.size()), r->rig.game().damage_table.head, r->rig.ctx.seed);
}

// Tied to the script in BombRun and to the fields rsm_digest() adds as much as to the bombs
// themselves; a change in any of these gives other values.
const test::GoldenDigests kRsmGoldens[] = {
    {"RaroviBombs", 600, 0x95a1c04af6447f35,
     {0x14e17a8384be7b68, 0x17b84bdccaee4a41, 0xab5728177de124c9, 0xb648071e7efce8f7, 0x50061004210d1e7a,
      0xb0b6747b00412e7e, 0x3a8aa921b6cb6e23, 0xd4c862d10cbbfe92, 0xfec875dd46ec50f9, 0xb48e876904556737,
      0x252e86ade5ee25dc}},
};

TEST(RaroviSmallHeadless, BombsOnCarriersRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BombRun>(); };
    const auto tick = [](std::unique_ptr<BombRun>& r, uint64_t t) { r->tick(t); };
    // Builds a new rig for each of the two runs, so equal digests show that the outcome depends on
    // nothing kept from the run before.
    const auto digests = test::run_headless(build, tick, rsm_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rsm_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kRsmGoldens, "RaroviBombs", digests));
    // A run in which the bombs stopped falling and riding would repeat perfectly too; asking for
    // more than 300 different digests rules that out.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
