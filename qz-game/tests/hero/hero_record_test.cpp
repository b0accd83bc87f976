// The hero record: its construction defaults, the spring banks, copies that
// share the counted boxes, and the record built from the hero's moby.
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/hero/hero_init.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// Floats are compared for equality, not within a tolerance, so any drift in a construction
// constant fails here. The later tests build their records with a plain HeroRecord or from a moby,
// so this is the one place that pins what hero_record_default() hands back.
TEST(HeroRecord, DefaultsAreTheConstructionValues) {
    const HeroRecord h = hero_record_default();
    EXPECT_EQ(h.health, 4);
    EXPECT_EQ(h.zinko_health, 4);
    EXPECT_EQ(h.saved_hero_health, 4);
    EXPECT_EQ(h.anim_speed, f(1.0f));
    EXPECT_EQ(h.capsule_top, f(0.8f));
    EXPECT_EQ(h.capsule_top_target, f(0.8f));
    EXPECT_EQ(h.capsule_bottom, f(0.7f));
    EXPECT_EQ(h.capsule_bottom_target, f(0.7f));
    EXPECT_EQ(h.collision_radius, f(0.45f));
    EXPECT_EQ(h.radius_target, f(0.45f));
    EXPECT_EQ(h.air_timer, 10000);
    EXPECT_EQ(h.held_voice, -1);
    EXPECT_EQ(h.loop_voices, (std::array<int32_t, 8>{-1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(h.level, 0xFFFFFFFFu);
    EXPECT_EQ(h.zuvovuzaz_stage, 255);
    EXPECT_EQ(h.body_glow.kind, 255);
    EXPECT_EQ(h.spring15_scale, f(0.92f));
    EXPECT_EQ(h.idle_look, (std::array{f(0.0f), f(0.0f), f(0.007f), f(0.3f)}));
    EXPECT_EQ(h.ground_normal, (Ps2Vec{f(0), f(0), f(1), f(0)}));
    EXPECT_EQ(h.gravity_direction, (Ps2Vec{f(0), f(0), f(-1), f(0)}));
    EXPECT_EQ(h.board_race_mark, -1);
    EXPECT_EQ(h.item_target, -2);
    EXPECT_EQ(h.body_glow_scale, f(1.0f));
    EXPECT_EQ(h.step_count, 1);
    // Given as raw bits, about 0.25016, so the expected value doesn't depend on how a decimal
    // literal rounds.
    EXPECT_EQ(h.air_turn_max, Ps2Float::from_bits(0x3E80157Au));
    for (const ItemLayer& l : h.item_layers) EXPECT_EQ(l.state, 2);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Both matrices start as the identity: 1 where row and column match, 0 elsewhere, the
            // translation row included.
            EXPECT_EQ(h.rotation_matrix[r][c], f(r == c ? 1.0f : 0.0f));
            EXPECT_EQ(h.base_frame[r][c], f(r == c ? 1.0f : 0.0f));
        }
    EXPECT_FALSE(h.pending_hit.has_value());
    EXPECT_FALSE(h.body_switch.has_value());
    EXPECT_FALSE(h.held_item.has_value());
    EXPECT_FALSE(h.back_item.has_value());
    EXPECT_TRUE(h.command_records.empty());
    EXPECT_TRUE(h.sound_commands.empty());
    // Five fresh shared lists.
    EXPECT_TRUE(h.joint_groups && h.joint_groups->empty());
    EXPECT_TRUE(h.model_joint_groups && h.body_joint_groups && h.equipment_joint_groups);
    EXPECT_TRUE(h.joint_map && h.joint_map->empty());
    // Two empty lists would compare equal by content, so this asks for identity instead: each
    // handle needs its own box, or a change made through one would show up in the other.
    EXPECT_FALSE(h.joint_groups.same_box(h.equipment_joint_groups));
}

// Each spring's code packs three numbers: the joint in the low 16 bits, the id from bit 16 and the
// group from bit 24. The ids don't repeat across the three banks: 0 to 18 with a gap in the hero
// bank, 24 to 30 in the body bank, 0xF0 to 0xF2 in the item bank.
TEST(HeroRecord, SpringBanksHoldTheirConstants) {
    struct Row {
        float stiffness, damping;
        uint32_t joint, id, group;
    };
    // The id is not the index into the bank. Ids 10 and 11 are skipped, so from index 10 on the id
    // is the index plus 2: index 10 holds id 12 and index 16 holds id 18.
    const Row hero[17] = {{0, 0, 9, 0, 0},           {0.008f, 0.3f, 10, 1, 0},  {0, 0, 11, 2, 0},
                          {0.007f, 0.3f, 4, 3, 0},   {0.1f, 0.3f, 22, 4, 0},    {0.1f, 0.3f, 23, 5, 0},
                          {0.1f, 0.3f, 7, 6, 0},     {0.1f, 0.3f, 8, 7, 0},     {0, 0, 13, 8, 0},
                          {0, 0, 12, 9, 0},          {0.12f, 0.3f, 21, 12, 0},  {0.015f, 0.3f, 25, 13, 0},
                          {0.015f, 0.3f, 26, 14, 0}, {0.013f, 0.25f, 27, 15, 0}, {0.017f, 0.21f, 28, 16, 0},
                          {0.03f, 0.2f, 24, 17, 0},  {0, 0, 0, 18, 1}};
    const HeroRecord h;
    for (size_t i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        const JointSpring& s = h.spring_bank[i];
        EXPECT_EQ(s.stiffness, f(hero[i].stiffness));
        EXPECT_EQ(s.damping, f(hero[i].damping));
        // The shifts bind tighter than the ors, so no brackets are needed. Index 4 (joint 22, id
        // 4, group 0) gives 0x00040016, and index 16 (joint 0, id 18, group 1) gives 0x01120000.
        EXPECT_EQ(s.code, hero[i].joint | hero[i].id << 16 | hero[i].group << 24);
        EXPECT_EQ(s.scale_request, f(1.0f));
        EXPECT_EQ(s.scale, f(1.0f));
        EXPECT_EQ(s.active, 0);
    }
    // Here the ids run on without a gap from 24, while the joints follow no order and have to be
    // listed. For i = 3 the joint is 2, the id 27 and the group 3, which packs to 0x031B0002.
    const uint32_t body_joints[7] = {4, 5, 6, 2, 1, 0, 3}, body_groups[7] = {2, 2, 2, 3, 3, 3, 4};
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(h.body_spring_bank[i].code, body_joints[i] | (24 + i) << 16 | body_groups[i] << 24);
        EXPECT_EQ(h.body_spring_bank[i].stiffness, f(0.02f));
        EXPECT_EQ(h.body_spring_bank[i].damping, f(0.2f));
    }
    for (uint32_t i = 0; i < 3; ++i) {
        // The joint half is all ones instead of a joint number, so i = 1 gives 0x05F1FFFF. Unlike
        // the hero bank, these springs start with scale and scale request at 0, not 1.
        EXPECT_EQ(h.item_spring_bank[i].code, 0xFFFFu | (0xF0 + i) << 16 | 5u << 24);
        EXPECT_EQ(h.item_spring_bank[i].scale, f(0.0f));
        EXPECT_EQ(h.item_spring_bank[i].scale_request, f(0.0f));
        EXPECT_EQ(h.item_spring_bank[i].stiffness, f(0.0f));
        EXPECT_EQ(h.item_spring_bank[i].damping, f(0.0f));
    }
}

// The record's digest, pinned: the groups left out while untouched (the leg
// softening, the view angles, the class sequences) keep a fresh record's
// digest; once set they, the packed bytes of a hold layer and the fields of
// a board command that is not an animation command all count.
TEST(HeroRecord, TheDigestPinned) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each may work
        // only on the record it is given.
        void (*change)(HeroRecord&);
        uint64_t digest;
    };
    const Case cases[] = {
        {"a fresh record", [](HeroRecord&) {}, 0x27da18f474a5d7d1ull},
        {"the leg softening", [](HeroRecord& h) { h.leg_soften = 1; }, 0xd0c4ff47429a4746ull},
        {"a view angle", [](HeroRecord& h) { h.view_angles[1] = f(0.5f); }, 0x8eb28d2eb8e5aba6ull},
        {"a hold layer blending in", [](HeroRecord& h) { h.item_layers[0].blend_in = 1; },
         0xf59a0e10a3e01d7eull},
        {"a hold layer blending in, started", [](HeroRecord& h) {
             h.item_layers[0].blend_in = 1;
             // Differs from the row above in this flag alone, so the two digests show that it
             // counts separately from blend_in.
             h.item_layers[0].blend_started = 1;
         }, 0x303dad5fcedfa709ull},
        {"the class sequences", [](HeroRecord& h) {
             h.class_sequences = SharedBox<std::vector<ClassSequences>>::make({ClassSequences{7, {}}});
         }, 0xbec1523d3e173f82ull},
        {"an animation command", [](HeroRecord& h) { h.board_commands.push_back(BoardCommand{}); },
         0x3e7134cbbc6b7636ull},
        {"an animation command with a value", [](HeroRecord& h) {
             // The expected digest is the same as for the untouched command above: with the
             // default kind, the value is left out, and 9 leaves no trace.
             BoardCommand c;
             c.value = 9;
             h.board_commands.push_back(c);
         }, 0x3e7134cbbc6b7636ull},
        {"a sound command with a value", [](HeroRecord& h) {
             BoardCommand c;
             c.kind = 2;
             c.value = 9;
             h.board_commands.push_back(c);
         }, 0x1bcf2266496e6f60ull},
        {"the prop flag", [](HeroRecord& h) { h.prop_flag = 1; }, 0x710ac3e667eeeb06ull},
        {"the boarding help", [](HeroRecord& h) { h.boarding_help = 1; }, 0x661f6c4d75428eafull},
    };
    for (const Case& c : cases) {
        // A new record and a new Digest for each case keep the changes from adding up. If every
        // row fails, the part common to all records has changed; if one row fails, look at the
        // fields that row sets.
        HeroRecord h;
        c.change(h);
        Digest d;
        digest_fields(d, h);
        EXPECT_EQ(d.finish(), c.digest) << c.what;
    }
}

TEST(HeroRecord, PuttingASpringAtRestKeepsItsSpeedsAndConstants) {
    // Spring 1 is taken because its stiffness is not zero (0.008), so the check that the constants
    // survive would notice a wipe.
    JointSpring s = HeroRecord{}.spring_bank[1];
    s.angle = {f(1), f(2), f(3)};
    s.angle_speed = {f(4), f(5), f(6)};
    s.angle_impulse = {f(7), f(8), f(9)};
    s.offset = {f(1), f(1), f(1)};
    s.offset_impulse = {f(2), f(2), f(2)};
    s.scale_request = f(3);
    s.scale = f(3);
    s.active = 1;
    const JointSpring before = s;
    joint_spring_put_at_rest(s);
    EXPECT_EQ(s.angle, HeroVec3{});
    EXPECT_EQ(s.angle_impulse, HeroVec3{});
    EXPECT_EQ(s.offset_impulse, HeroVec3{});
    // The request goes back to 1 while the scale itself stays at 3, as checked below. In the same
    // way the angle is cleared but its speed kept, and the offset's impulse is cleared but the
    // offset kept.
    EXPECT_EQ(s.scale_request, f(1.0f));
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(s.angle_speed, before.angle_speed);
    EXPECT_EQ(s.offset, before.offset);
    EXPECT_EQ(s.scale, before.scale);
    EXPECT_EQ(s.stiffness, before.stiffness);
}

TEST(HeroRecord, ACopySharesTheBoxesAndDroppingItGivesThemBack) {
    HeroRecord h;
    h.command_records.push_back(CommandRecord{});
    // Makes the capacity far larger than the one element held, so that the capacity check below
    // can tell a copy trimmed to its contents from one that takes over the spare room.
    h.command_records.reserve(40);
    EXPECT_EQ(h.joint_groups.use_count(), 1u);
    {
        HeroRecord copy = hero_record_copy(h);
        EXPECT_TRUE(copy.joint_groups.same_box(h.joint_groups));
        EXPECT_EQ(h.joint_groups.use_count(), 2u);
        EXPECT_EQ(h.joint_map.use_count(), 2u);
        EXPECT_EQ(copy.command_records, h.command_records);
        EXPECT_EQ(copy.command_records.capacity(), copy.command_records.size());
        hero_record_drop(std::move(copy));
    }
    // By now the copy has been dropped and its moved-from shell destroyed at the end of the scope.
    // The count must fall by exactly one over both steps, from 2 to 1; a second release would take
    // away the share h still holds.
    EXPECT_EQ(h.joint_groups.use_count(), 1u);
    EXPECT_EQ(h.joint_map.use_count(), 1u);
    EXPECT_EQ(h.command_records.size(), 1u);
    // The engine replaces a box: the other holders keep the old one.
    HeroRecord other = hero_record_copy(h);
    // Assigning a new box swaps the handle in this record only. Its share of the old box is
    // released, so h is the sole holder again and still sees its empty list.
    other.joint_groups = SharedBox<JointGroups>::make({{1, 2}});
    EXPECT_EQ(h.joint_groups.use_count(), 1u);
    EXPECT_TRUE(h.joint_groups->empty());
}

TEST(HeroInit, TheHerosMobyDropsOntoTheGroundBelow) {
    struct Case {
        const char* what;
        float z;
        float want_z;
    };
    // The floor of the room's first lane lies at z = 10.
    const Case cases[] = {
        {"in the air above the floor", 13.0f, 10.0f},
        {"a floor up to 0.5 above counts", 9.6f, 10.0f},
        {"below the floor by more than 0.5: nothing under him", 9.4f, 9.4f},
    };
    const CollisionWorld world{hero_room_level()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case because hero_init_from_moby writes to the moby: the height it
        // finds goes back into the position, and a flag bit is set.
        MobyRecord moby;
        moby.position = {f(101.0f), f(102.0f), f(c.z), f(1.0f)};
        uint32_t seed = 1234;
        const HeroRecord h = hero_init_from_moby(moby, world, seed);
        EXPECT_EQ(moby.position.z, f(c.want_z));
        // The position is taken after the drop, and its w is 0 although the moby's was 1.
        EXPECT_EQ(h.position, (Ps2Vec{f(101.0f), f(102.0f), f(c.want_z), f(0.0f)}));
        EXPECT_EQ(moby.flags & 0x2, 0x2);
        // The seed is passed by reference and must move on by exactly one step, since an extra
        // draw would shift every later number of the sequence.
        EXPECT_EQ(seed, rand_step(1234));
        EXPECT_EQ(h.step_count, 1);
    }
}

TEST(HeroInit, HeadingsAndTheLookTimer) {
    const CollisionWorld world{hero_room_level()};
    MobyRecord moby;
    moby.position = {f(101.0f), f(102.0f), f(10.0f), {}};
    moby.rotation.z = Ps2Float::from_bits(0x00000123);  // a zero exponent: signed zero
    uint32_t seed = 7;
    HeroRecord h = hero_init_from_moby(moby, world, seed);
    EXPECT_EQ(h.rotation.z, Ps2Float::from_bits(0));
    EXPECT_EQ(h.target_heading, Ps2Float::from_bits(0));
    // An infinite heading: the rotation keeps it, the matrix is built from the largest float.
    moby.rotation.z = Ps2Float::from_bits(0xFF800000u);
    h = hero_init_from_moby(moby, world, seed);
    EXPECT_EQ(h.rotation.z, Ps2Float::from_bits(0xFF800000u));
    const Ps2Mat34 rows = formats::euler_to_matrix({}, {}, Ps2Float::from_bits(0xFF7FFFFFu));
    EXPECT_EQ(h.rotation_matrix[0], rows[0]);
    EXPECT_EQ(h.base_frame, h.rotation_matrix);
    EXPECT_EQ(h.base_angles, h.rotation);
    // The look timer lies in 180..300 and is one draw of the sequence.
    for (uint32_t s = 0; s < 2000; s += 37) {
        // The call advances the seed it is given, so it gets a copy and s stays as the starting
        // point for the expected value.
        uint32_t draw = s;
        const HeroRecord r = hero_init_from_moby(moby, world, draw);
        EXPECT_GE(r.look_timer, 180);
        EXPECT_LE(r.look_timer, 300);
        // The remainder by 121 lies in 0 to 120, which makes both ends reachable: a field of 121
        // gives 180 and a field of 120 gives 300.
        EXPECT_EQ(r.look_timer, 180 + static_cast<int32_t>(rand_field15(rand_step(s)) % 121));
    }
}

// The moby starts 1 above the floor at z = 10, yet the returned record already has that floor's
// height and surface and no airborne frames, before any hero step has run.
TEST(HeroInit, TheGroundProbeRunsOnTheNewRecord) {
    const CollisionWorld world{hero_room_level()};
    MobyRecord moby;
    moby.position = {f(101.0f), f(102.0f), f(11.0f), {}};
    uint32_t seed = 1;
    const HeroRecord h = hero_init_from_moby(moby, world, seed);
    EXPECT_EQ(h.ground_height, f(10.0f));
    EXPECT_EQ(h.airborne_frames, 0);
    EXPECT_EQ(h.ground_surface, room::kPlain);
}

}  // namespace
}  // namespace qz::game::test
