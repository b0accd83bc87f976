// Creature hit reactions: the reaction table, the cooldown through a stream
// of hits, pushes scaled by weight and turned away from the hero, and the
// record written back to the damage table.
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

// Each test sets up a creature and an attacker in a ReactRig, builds a damage record with
// planar(), passes it through creature_hit_react and checks both the returned HitReaction and the
// words left in the creature's pvar block. Weight, running source and cooldown live in that block,
// so repeated react() calls on one rig form a stream in which each hit depends on the one before.
// A fresh rig starts without that history, which is why the table tests build one per case.
constexpr uint64_t kReactBlock = 32;
constexpr uint64_t kCreature = 1, kAttacker = 2;

using formats::test::f;

// Offsets count from the start of the reaction block: the weight is the byte at 8, the running
// source class the half-word at 20, this tick's class the one at 22 and the cooldown the one at
// 28.
struct ReactRig {
    test::CreatureLevel level{3};
    // The context is made from the level, so the level has to be declared first; members are
    // initialised in order of declaration.
    ServicesContext ctx = level.ctx();
    ReactRig() {
        // Class 400 matches the default source class in planar(), so the stated source and the
        // attacker's row agree unless a test separates them.
        level.moby(kAttacker).class_id = 400;
        set_weight(1);
    }
    void set_weight(uint8_t w) { level.moby(kCreature).pvars[kReactBlock + 8] = w; }
    uint16_t cooldown() { return pvar_read_u16(ctx.table, kCreature, kReactBlock + 28); }
    void set_cooldown(uint16_t n) { pvar_write_u16(ctx.table, kCreature, kReactBlock + 28, n); }
    // The cast to signed lets a stored 0xFFFF read as -1, the value for no source.
    int16_t running() { return static_cast<int16_t>(pvar_read_u16(ctx.table, kCreature, kReactBlock + 20)); }
    int16_t this_tick() { return static_cast<int16_t>(pvar_read_u16(ctx.table, kCreature, kReactBlock + 22)); }
    // A weight of 4 means "use the byte in the block", while other values override it. The default
    // mask of 0 lets a swallowed hit lose its step and response.
    HitReaction react(const DamageRecord& r, uint32_t mask = 0, uint32_t weight = 4) {
        HitReaction out;
        creature_hit_react(out, ctx, kCreature, r, kReactBlock, mask, weight);
        return out;
    }
};

// The hit value carries the source class, and the two bytes carry reaction class and severity.
DamageRecord planar(uint8_t reaction_class, uint8_t severity, uint16_t source_class = 400, float strength = 3.0f) {
    DamageRecord r;
    r.source_kind = 1;
    r.source = kAttacker;
    r.target = kCreature;
    r.strength = f(strength);
    // The fourth word is a bit pattern that marks the hit as planar, so it is set from bits and
    // not from a float value.
    r.direction = {f(1.0f), f(-2.0f), f(0.5f), Ps2Float::from_bits(kPlanarPushMarker)};
    r.hit_value = static_cast<int16_t>(source_class);
    r.byte_a = reaction_class;
    r.byte_b = severity;
    return r;
}

TEST(CreatureHitReact, WithoutAHitTheCooldownRunsDown) {
    struct Case {
        uint16_t before, after;
    };
    // 0 stays at 0 instead of wrapping. 0x8000 and 0xFFFF also end at 0, where a plain unsigned
    // countdown would give 0x7FFF and 0xFFFE, so values with the top bit set count as run out.
    for (const Case c : {Case{5, 4}, Case{1, 0}, Case{0, 0}, Case{0x8000, 0}, Case{0xFFFF, 0}}) {
        ReactRig rig;
        rig.set_cooldown(c.before);
        DamageRecord none;
        none.source_kind = kNoHitKind;
        // The strength is not zero, so the zero damage below comes from the kind and not from an
        // empty record.
        none.strength = f(9.0f);
        const HitReaction r = rig.react(none);
        EXPECT_EQ(rig.cooldown(), c.after) << c.before;
        EXPECT_EQ(rig.this_tick(), -1);
        EXPECT_EQ(r.response, 1u);
        EXPECT_EQ(r.step, 11);
        EXPECT_EQ(r.processed, 0u);
        EXPECT_EQ(r.damage, Ps2Float{});
        EXPECT_EQ(r.source_id, -1);
        EXPECT_EQ(r.record, none);
    }
}

TEST(CreatureHitReact, ReactionTable) {
    struct Case {
        uint8_t L, S;
        uint16_t source_class;
        uint32_t code, response;
        uint16_t cooldown;  // frames at factor 1.0
        uint8_t step_w1;
    };
    // With class 0 the source class matters: 1 and 2 give code 0 and 37 frames, while 400 gives
    // code 1 and 15. Classes 6, 8 and 200 get that same code 1 result. The last column is the step
    // for weight 1, so code 11 gives 6.
    const Case cases[] = {
        {0, 0, 1, 0, 2, 37, 3},   {0, 5, 2, 0, 2, 37, 3},  {0, 1, 400, 1, 2, 15, 3}, {1, 0, 400, 11, 2, 60, 6},
        {1, 2, 400, 5, 2, 30, 5}, {1, 3, 400, 9, 2, 30, 1}, {2, 1, 400, 8, 2, 30, 1}, {2, 2, 400, 13, 2, 30, 1},
        {3, 0, 400, 10, 2, 30, 1}, {3, 2, 400, 15, 2, 30, 1}, {3, 9, 400, 16, 2, 30, 1}, {4, 0, 400, 14, 2, 30, 1},
        {5, 1, 400, 4, 3, 60, 4}, {5, 2, 400, 7, 4, 60, 1}, {6, 0, 400, 1, 2, 15, 3},  {8, 0, 400, 1, 2, 15, 3},
        {200, 0, 400, 1, 2, 15, 3}, {7, 1, 400, 12, 2, 30, 1}, {7, 2, 400, 17, 2, 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "L " << int(c.L) << " S " << int(c.S));
        ReactRig rig;
        std::vector<uint8_t>& block = rig.level.moby(kCreature).pvars;
        // Every byte gets a known value so that a stray write shows up.
        for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(0x40 + i);
        rig.set_weight(1);
        // The pattern leaves 0x7C and 0x7D in the cooldown, which would count as a long one still
        // running. It is cleared, and the weight reset, before the snapshot is taken.
        rig.set_cooldown(0);
        const std::vector<uint8_t> before = block;
        const HitReaction r = rig.react(planar(c.L, c.S, c.source_class));
        // Only the running class, this tick's class and the cooldown change.
        for (size_t i = 0; i < block.size(); ++i) {
            if (i >= kReactBlock + 20 && i < kReactBlock + 24) continue;
            if (i == kReactBlock + 28 || i == kReactBlock + 29) continue;
            EXPECT_EQ(block[i], before[i]) << "byte " << i;
        }
        EXPECT_EQ(r.reaction_code, c.code);
        EXPECT_EQ(r.response, c.response);
        EXPECT_EQ(r.step, c.step_w1);
        EXPECT_EQ(r.processed, 1u);
        EXPECT_EQ(r.damage, f(3.0f));
        EXPECT_EQ(r.source_id, c.source_class);
        EXPECT_EQ(rig.cooldown(), c.cooldown);
        EXPECT_EQ(rig.running(), c.source_class);
        EXPECT_EQ(rig.this_tick(), c.source_class);
    }
}

TEST(CreatureHitReact, StepTableByWeight) {
    const std::array<std::array<uint8_t, 4>, 18> want = {{{1, 3, 7, 9}, {1, 3, 7, 9}, {1, 3, 7, 9}, {1, 3, 7, 9},
                                                          {1, 4, 8, 9}, {1, 5, 3, 9}, {1, 1, 5, 9}, {1, 1, 4, 9},
                                                          {1, 1, 5, 8}, {1, 1, 5, 8}, {1, 1, 1, 5}, {2, 6, 6, 10},
                                                          {1, 1, 1, 5}, {1, 1, 1, 5}, {1, 1, 1, 5}, {1, 1, 1, 1},
                                                          {1, 1, 1, 1}, {1, 1, 1, 1}}};
    // The row is the reaction code and the column the weight from 0 to 3.
    EXPECT_EQ(kHitReactionSteps, want);
    // The weight comes from the block (override 4) or the override's low bits.
    for (uint32_t weight : {0u, 1u, 2u, 3u, 6u}) {
        ReactRig rig;
        // The block's own weight of 2 would give step 6. Overrides 0 and 3 give 2 and 10, which
        // shows that the block is passed over.
        rig.set_weight(2);
        // An override of 6 keeps only its low two bits, 6 & 3 = 2, and so reads column 2.
        EXPECT_EQ(rig.react(planar(1, 0), 0, weight).step, want[11][weight == 6 ? 2 : weight]) << weight;
    }
    ReactRig rig;
    rig.set_weight(7);  // & 3
    EXPECT_EQ(rig.react(planar(1, 0)).step, want[11][3]);
}

TEST(CreatureHitReact, AStreamOfHitsFromOneSource) {
    ReactRig rig;
    const HitReaction first = rig.react(planar(0, 0));
    EXPECT_EQ(first.damage, f(3.0f));
    // This first hit finds no cooldown, so it takes full damage and starts the 15 frames of code
    // 1.
    EXPECT_EQ(rig.cooldown(), 15);
    // Swallowed: no damage, step 11, ignored without the mask's bits.
    const HitReaction second = rig.react(planar(0, 0));
    EXPECT_EQ(second.damage, Ps2Float{});
    EXPECT_EQ(second.step, 11);
    EXPECT_EQ(second.response, 1u);
    EXPECT_EQ(rig.cooldown(), 14);
    // Bit 0x10 keeps the step, bit 0x20 the response.
    const HitReaction third = rig.react(planar(0, 0), 0x30);
    EXPECT_EQ(third.step, 3);
    EXPECT_EQ(third.response, 2u);
    EXPECT_EQ(third.damage, Ps2Float{});
    // A new source restarts at once.
    const HitReaction other = rig.react(planar(0, 0, 401));
    EXPECT_EQ(other.damage, f(3.0f));
    // The two swallowed hits had brought the cooldown down to 13. A return to 15 shows a restart
    // and not another countdown.
    EXPECT_EQ(rig.cooldown(), 15);
    EXPECT_EQ(rig.running(), 401);
}

TEST(CreatureHitReact, InsideACooldown) {
    struct Case {
        const char* what;
        uint8_t L, S;
        uint32_t mask;
        uint8_t step;
        uint32_t response;
        bool damage;
    };
    // Mask 0x3 gives light class 5 back its step 4 and response 3, and 0xC gives heavy class 5
    // back its step 1 and response 4. In neither case does the damage return; of these rows only
    // code 11 keeps it.
    const Case cases[] = {
        {"hard: step 13", 2, 2, 0, 13, 2, false},
        {"light class 5 without mask", 5, 0, 0, 11, 1, false},
        {"light class 5, bits 1 and 2", 5, 0, 0x3, 4, 3, false},
        {"heavy class 5 without mask", 5, 2, 0, 11, 1, false},
        {"heavy class 5, bits 4 and 8", 5, 2, 0xC, 1, 4, false},
        {"code 11 keeps its damage, step 12", 1, 0, 0, 12, 2, true},
        {"code 5: step 13", 1, 2, 0, 13, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReactRig rig;
        // The first hit makes the source the running one. Without it the second would count as a
        // new source and restart.
        rig.react(planar(c.L, c.S));
        rig.set_cooldown(9);
        const HitReaction r = rig.react(planar(c.L, c.S), c.mask);
        EXPECT_EQ(r.step, c.step);
        EXPECT_EQ(r.response, c.response);
        EXPECT_EQ(r.damage, c.damage ? f(3.0f) : Ps2Float{});
        // One tick is taken from the 9, so the hit was handled inside the cooldown. A restart
        // would show a full length instead.
        EXPECT_EQ(rig.cooldown(), 8);
    }
}

TEST(CreatureHitReact, AHeavyClass3HitAlwaysRestarts) {
    ReactRig rig;
    rig.react(planar(3, 3));
    EXPECT_EQ(rig.cooldown(), 30);
    // The same source hits again with all 30 frames left. A swallowed hit would leave 29 and no
    // damage.
    const HitReaction again = rig.react(planar(3, 3));
    EXPECT_EQ(again.damage, f(3.0f));
    EXPECT_EQ(again.step, 1);
    EXPECT_EQ(rig.cooldown(), 30);
}

TEST(CreatureHitReact, TheHeavyClass5CooldownDependsOnOwnedItem19) {
    ReactRig rig;
    // The list is sized first so that index 19 exists. Owning the item shortens the cooldown from
    // the table's 60 frames to 45.
    rig.level.game().owned_items.assign(40, 0);
    rig.level.game().owned_items[19] = 1;
    rig.react(planar(5, 2));
    EXPECT_EQ(rig.cooldown(), 45);
    rig.level.game().frame_time_factor = f(2.0f);
    rig.set_cooldown(0);
    rig.react(planar(0, 0, 1));
    EXPECT_EQ(rig.cooldown(), 74);  // 37 frames at factor 2
}

TEST(CreatureHitReact, DamageOverridesOfClasses168And305) {
    // Class 306 is the control: it sits next to 305 and keeps the record's strength of 3.
    for (uint16_t cls : {168, 305, 306}) {
        for (uint8_t w : {0, 1, 2, 3, 9}) {
            ReactRig rig;
            rig.level.moby(kAttacker).class_id = cls;
            rig.set_weight(w);
            // The weight is clamped here and not masked as in the step table: 9 reads entry 3,
            // where 9 & 3 would read entry 1.
            const float want = cls == 306 ? 3.0f : kHitDamageByWeight[std::min<uint8_t>(w, 3)];
            EXPECT_EQ(rig.react(planar(0, 0)).damage, f(want)) << cls << " " << int(w);
        }
    }
    // Kind 0: the source is not looked up.
    ReactRig rig;
    rig.level.moby(kAttacker).class_id = 305;
    DamageRecord r = planar(0, 0);
    r.source_kind = 0;
    // The attacker has an override class, yet the strength of 3 stands.
    EXPECT_EQ(rig.react(r).damage, f(3.0f));
}

TEST(CreatureHitReact, AnAttackerRowPastTheTableNamesNoClass) {
    // A planar hit keeps its stated source id; a plain one takes class 0 as
    // its source; neither looks the row up, and the damage is the strength.
    for (const bool plain : {false, true}) {
        ReactRig rig;
        DamageRecord r = planar(0, 0, 305);
        // The stated class 305 would change the damage if it were used for the override. The
        // damage stays 3, so the override goes by the attacker's row.
        r.source = 999;
        if (plain) r.direction.w = f(0.0f);
        const HitReaction out = rig.react(r);
        EXPECT_EQ(out.damage, f(3.0f)) << plain;
        EXPECT_EQ(out.source_id, plain ? 0 : 305) << plain;
    }
}

TEST(CreatureHitReact, PushesScaledUnscaledAndTurned) {
    {
        ReactRig rig;
        // Weight 2 scales all three parts by 0.85, so (1, -2, 0.5) becomes (0.85, -1.7, 0.425).
        // The marker and the strength are not scaled.
        rig.set_weight(2);
        const HitReaction r = rig.react(planar(5, 0));
        EXPECT_EQ(r.record.direction.x, f(1.0f * 0.85f));
        EXPECT_EQ(r.record.direction.y, f(-2.0f * 0.85f));
        EXPECT_EQ(r.record.direction.z, f(0.5f * 0.85f));
        EXPECT_EQ(r.record.direction.w.bits, kPlanarPushMarker);
        EXPECT_EQ(r.record.byte_a, 5);
        EXPECT_EQ(r.record.strength, f(3.0f));
    }
    {
        // Any other fourth word: kept, class 8, code 1, the attacker's class as source.
        ReactRig rig;
        DamageRecord in = planar(3, 3);
        // The record still says class 3 with severity 3, so the class 8 and code 1 below come from
        // the fourth word alone.
        in.direction.w = f(1.0f);
        const HitReaction r = rig.react(in);
        EXPECT_EQ(r.record.direction, in.direction);
        EXPECT_EQ(r.record.byte_a, 8);
        EXPECT_EQ(r.reaction_code, 1u);
        EXPECT_EQ(r.source_id, 400);
        in.source_kind = 0;
        // A new rig is used so that no cooldown from the hit before can interfere. With kind 0 the
        // source falls back to 71.
        EXPECT_EQ(ReactRig().react(in).source_id, 71);
    }
    {
        // Class 71 on the hero's ground position: angle 0.
        ReactRig rig;
        rig.level.moby(kCreature).position = rig.ctx.hero.position;
        // Only the height differs from the hero, which shows that the heading is taken on the
        // ground plane.
        rig.level.moby(kCreature).position.z = f(5.0f);
        rig.set_weight(0);
        DamageRecord in = planar(0, 0, 71);
        // The push has length 5, so m is 0.7 x 5 / sqrt(2) = 2.475. The ground part (2.475, 0.9)
        // has length 2.633 and is scaled to (0.940, 0.342), while z stays unnormalised at 1.2 +
        // 2.475 = 3.675.
        in.direction = {f(0.0f), f(3.0f), f(4.0f), Ps2Float::from_bits(kPlanarPushMarker)};
        const HitReaction r = rig.react(in);
        const float m = 0.7f * 5.0f / std::sqrt(2.0f);
        const float gx = m, gy = 0.3f * 3.0f;
        const float g = std::sqrt(gx * gx + gy * gy);
        EXPECT_FLOAT_EQ(r.record.direction.x.to_host(), gx / g);
        EXPECT_FLOAT_EQ(r.record.direction.y.to_host(), gy / g);
        EXPECT_FLOAT_EQ(r.record.direction.z.to_host(), 0.3f * 4.0f + m);
        // A turned push loses the planar marker; its fourth word becomes zero.
        EXPECT_EQ(r.record.direction.w.bits, 0u);
    }
    // Class 71 with the creature off the hero: the push turns to the heading
    // from the hero, also where only one of the two offsets is zero.
    struct Off {
        float dx, dy;
    };
    // The offsets give headings of 90, 180 and -90 degrees and one of about 53. For the first, m
    // is 1.485, the ground part (0.3, 2.085) becomes (0.142, 0.990) and z is 2.085.
    for (const Off o : {Off{0, 4}, Off{-3, 0}, Off{0, -2}, Off{3, 4}}) {
        ReactRig rig;
        MobyRecord& me = rig.level.moby(kCreature);
        me.position = rig.ctx.hero.position;
        me.position.x = f(rig.ctx.hero.position.x.to_host() + o.dx);
        me.position.y = f(rig.ctx.hero.position.y.to_host() + o.dy);
        rig.set_weight(0);
        DamageRecord in = planar(0, 0, 71);
        in.direction = {f(1.0f), f(2.0f), f(2.0f), Ps2Float::from_bits(kPlanarPushMarker)};
        const HitReaction r = rig.react(in);
        const float a = std::atan2(o.dy, o.dx);
        const float m = 0.7f * 3.0f / std::sqrt(2.0f);
        const float gx = 0.3f * 1.0f + m * std::cos(a), gy = 0.3f * 2.0f + m * std::sin(a);
        const float g = std::sqrt(gx * gx + gy * gy);
        // The expected heading comes from the host's own trigonometry, so a small tolerance is
        // used in place of bit equality.
        EXPECT_NEAR(r.record.direction.x.to_host(), gx / g, 1e-5f) << o.dx << " " << o.dy;
        EXPECT_NEAR(r.record.direction.y.to_host(), gy / g, 1e-5f) << o.dx << " " << o.dy;
        EXPECT_NEAR(r.record.direction.z.to_host(), 0.3f * 2.0f + m, 1e-5f) << o.dx << " " << o.dy;
    }
}

TEST(CreatureHitReact, TheTableRecordAndTheLightFlag) {
    ReactRig rig;
    MobyRecord& me = rig.level.moby(kCreature);
    // The submit comes first, because it fills the table entry and the slot read on the next line.
    attack_submit(rig.ctx, kCreature, kAttacker, f(3.0f), 0x10000, {}, {f(1), f(0), f(0), f(0)});
    const uint8_t entry = me.damage_slot;
    // A target header whose third block starts at 64: byte 46 of it is the flag.
    me.flags |= moby_flag::kTarget;
    pvar_write_u32(rig.ctx.table, kCreature, 0, 100);
    // The header word at 16 holds the third block's offset, so the flag is pvar byte 64 + 46 =
    // 110.
    pvar_write_u32(rig.ctx.table, kCreature, 16, 64);
    // 7 is neither of the two results, so both the 1 and the later 0 must have been written.
    me.pvars[64 + 46] = 7;
    // This is a copy. Changing it leaves the table alone, and its strength stays 3 for each of the
    // calls below.
    DamageRecord copy = rig.ctx.game.damage_table.records[entry];
    copy.direction.w = Ps2Float::from_bits(kPlanarPushMarker);
    copy.byte_a = 5;
    rig.react(copy);
    EXPECT_EQ(me.pvars[64 + 46], 1);
    // The source is already running, so the next hit falls inside a cooldown and its strength goes
    // back to the table as zero.
    rig.set_cooldown(5);
    const HitReaction swallowed = rig.react(copy);
    EXPECT_EQ(rig.ctx.game.damage_table.records[entry], swallowed.record);
    EXPECT_EQ(rig.ctx.game.damage_table.records[entry].strength, Ps2Float{});
    copy.byte_a = 1;
    rig.react(copy);
    EXPECT_EQ(me.pvars[64 + 46], 0);
}

TEST(CreatureHitReactDeathTest, AShortBlockStops) {
    ReactRig rig;
    // Fifty bytes still cover the weight at 40 but not the running source at 52 or the cooldown at
    // 60, so the access ends the process instead of reading past the block.
    rig.level.moby(kCreature).pvars.resize(50);
    EXPECT_DEATH(rig.react(planar(0, 0)), "index out of bounds");
}

}  // namespace
}  // namespace qz::game
