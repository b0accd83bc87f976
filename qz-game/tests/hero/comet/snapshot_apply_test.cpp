// The hero snapshot apply: field by field, the HUD sprites per key, the
// placement with and without a kind-1 override slot, the saved placement,
// and a snapshot that asks for nothing.
#include <gtest/gtest.h>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/hero/comet/snapshot_apply.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

namespace qz::game::test {
namespace {

// Checks how hero_snapshot_apply writes a HeroSnapshot back into a HeroRecord. The tests start
// from the populated hero of snap_hero, let hero_snapshot_build make a snapshot of it, edit that
// snapshot and apply it, so a difference in the hero comes from the edit. The table test compares
// whole records, which also catches a write to a field its case does not name. The later tests
// check single fields where the outcome depends on what the hero held before: the board, the
// rotation rows, the saved placement, and the sprite list that grows over repeated applies.
Ps2Float snap_f(float v) { return Ps2Float::from_host(v); }

// The fourth components of position and rotation are set to 7 and 8 so that a placement which
// overwrote them, instead of the first three alone, would fail the comparison.
HeroRecord snap_hero() {
    HeroRecord h;
    h.health = 3;
    h.damage_immunity = 9;
    h.position = {snap_f(1.0f), snap_f(2.0f), snap_f(3.0f), snap_f(7.0f)};
    h.rotation = {snap_f(0.25f), snap_f(-0.5f), snap_f(1.0f), snap_f(8.0f)};
    // Each item holds its own index, so a copy shifted by one slot or taken from the wrong offset
    // changes a value.
    for (size_t i = 0; i < h.item_counts.size(); ++i) h.item_counts[i] = static_cast<int32_t>(i);
    // A start other than zero tells adding from overwriting: 5 picked up must give 15, where a
    // plain copy would give 5.
    h.progress.item_counters_first[4] = 10;
    // Values the snapshot mirrors or may clear, so that a lost copy shows.
    h.velocity = {snap_f(0.5f), snap_f(0.25f), snap_f(-1.0f), snap_f(2.0f)};
    h.frame_displacement = {snap_f(0.1f), {}, {}, {}};
    h.effective_velocity_xy = {{}, snap_f(0.3f), {}, {}};
    h.motion_extra = {{}, {}, snap_f(4.0f), {}};
    h.push_velocity = {snap_f(0.0625f), {}, {}, snap_f(1.0f)};
    h.push_carry = {{}, snap_f(-0.125f), {}, {}};
    h.mirrors.mirror_a = 0x1111;
    h.mirrors.mirror_b[15] = 0x22;
    h.mirrors.mirror_c = 0x33333333u;
    h.mirrors.mirror_f = 0x66u;
    h.mirrors.mirror_i = 0x99;
    h.water_level = snap_f(-12.5f);
    // Differs from the current position (1, 2, 3) and rotation, so the save-here cases can tell a
    // new save from the old one left in place.
    h.saved_placement = {1, {snap_f(5.0f), snap_f(6.0f), snap_f(7.0f)}, {snap_f(0.5f), snap_f(0.75f), snap_f(1.5f)}};
    // Set, like link_slot below, because the clear requests must have something to clear: this
    // goes to 0 and the slot from 3 to -1.
    h.vivavezev_state.vivavezev_released = 1;
    h.link_slot = 3;
    h.hydro_full = 1;
    h.board_ride.boost_timer = 40;
    // The request case for this field asks for 0. With 77 here, a request of zero that was
    // mistaken for no request would show.
    h.value_request_c = 77;
    h.board_active = 1;
    h.board_moby = 12;
    return h;
}

// The snapshot the services build of the hero: it asks for nothing.
HeroSnapshot snap_of(const HeroRecord& h) { return hero_snapshot_build(h); }

// Guards the agreement between build and apply: a field the apply writes back unconditionally must
// have been filled by the build, or this hero's nonzero values would be lost here.
TEST(HeroSnapshotApply, SnapshotOfTheHeroChangesNothing) {
    const HeroRecord h = snap_hero();
    HeroRecord after = h;
    hero_snapshot_apply(snap_of(h), after);
    EXPECT_EQ(after, h);
}

TEST(HeroSnapshotApply, FieldByField) {
    struct Case {
        const char* name;
        void (*edit)(HeroSnapshot&);
        // Edits a copy of the hero taken before the apply. An empty body therefore states that the
        // snapshot must change nothing at all.
        void (*expect)(HeroRecord&);
    };
    const std::vector<Case> cases{
        {"health is mirrored", [](HeroSnapshot& s) { s.health = 1; }, [](HeroRecord& h) { h.health = 1; }},
        {"health reads as signed", [](HeroSnapshot& s) { s.health = 0xFFFFFFFFu; },
         [](HeroRecord& h) { h.health = -1; }},
        {"ammo is mirrored by item",
         [](HeroSnapshot& s) { formats::store_le32(s.copied_block.data() + 4 * 15, 40); },
         [](HeroRecord& h) { h.item_counts[15] = 40; }},
        {"the first item's ammo", [](HeroSnapshot& s) { formats::store_le32(s.copied_block.data(), 6); },
         [](HeroRecord& h) { h.item_counts[0] = 6; }},
        {"the last item's ammo", [](HeroSnapshot& s) { formats::store_le32(s.copied_block.data() + 4 * 36, 0xFFFFFFFEu); },
         [](HeroRecord& h) { h.item_counts[36] = -2; }},
        {"ammo picked up is added",
         [](HeroSnapshot& s) {
             // The block is indexed by item, four bytes each. Item 4 goes from 10 to 15, and item
             // 36, the last one, ends at 2.
             formats::store_le32(s.second_block.data() + 4 * 4, 5);
             formats::store_le32(s.second_block.data() + 4 * 36, 2);
         },
         [](HeroRecord& h) {
             h.progress.item_counters_first[4] = 15;
             h.progress.item_counters_first[36] = 2;
         }},
        {"the immunity request",
         [](HeroSnapshot& s) {
             // The value counts because the flag is set with it. The next case sends 600 alone and
             // the hero keeps its 9.
             s.immunity_override_flag = 1;
             s.immunity_override = 600;
         },
         [](HeroRecord& h) { h.damage_immunity = 600; }},
        {"an immunity value without its flag", [](HeroSnapshot& s) { s.immunity_override = 600; },
         [](HeroRecord&) {}},
        {"a placement moves the hero and sets the yaw only",
         [](HeroSnapshot& s) {
             // The first heading value becomes the yaw, rotation.z. The second does not touch the
             // rotation: its raw bits go to placement_word. Rotation x and y and both fourth
             // components stay as they were.
             s.posed = 1;
             s.pose_position = {snap_f(10.0f), snap_f(20.0f), snap_f(30.0f)};
             s.pose_heading = {snap_f(2.0f), snap_f(-9.0f)};
         },
         [](HeroRecord& h) {
             h.position = {snap_f(10.0f), snap_f(20.0f), snap_f(30.0f), snap_f(7.0f)};
             h.rotation.z = snap_f(2.0f);
             h.placement_word = snap_f(-9.0f).bits;
         }},
        {"the mirrors are copied back",
         [](HeroSnapshot& s) {
             // Every mirror gets a value of its own, so two fields swapped in the copy would not
             // compare equal.
             s.mirrors.mirror_a = 1;
             s.mirrors.mirror_b = {9, 8};
             s.mirrors.mirror_c = 3;
             s.mirrors.mirror_d = 4;
             s.mirrors.mirror_e = 5;
             s.mirrors.mirror_f = 6;
             s.mirrors.mirror_g = 7;
             s.mirrors.mirror_h = 8;
             s.mirrors.mirror_i = 9;
         },
         [](HeroRecord& h) { h.mirrors = {1, {9, 8}, 3, 4, 5, 6, 7, 8, 9}; }},
        {"the push and its carry",
         [](HeroSnapshot& s) {
             // As floats, the words 1 and 30 are denormals. The copy has to move the bits
             // unchanged, since a copy that flushed denormals would turn both into zero.
             s.copied_vectors[0].x = Ps2Float{1u};  // a launch: its flag and ticks as words
             s.copied_vectors[0].y = Ps2Float{30u};
             // The second vector replaces the carry whole, with its fourth component, while the
             // push above keeps its old z and w because the edit left them alone.
             s.copied_vectors[1] = {snap_f(2.0f), snap_f(3.0f), snap_f(4.0f), snap_f(5.0f)};
         },
         [](HeroRecord& h) {
             h.push_velocity.x = Ps2Float{1u};
             h.push_velocity.y = Ps2Float{30u};
             h.push_carry = {snap_f(2.0f), snap_f(3.0f), snap_f(4.0f), snap_f(5.0f)};
         }},
        {"a new water height", [](HeroSnapshot& s) { s.water_height = snap_f(3.5f); },
         [](HeroRecord& h) { h.water_level = snap_f(3.5f); }},
        {"placed this frame: the motion restarts from rest", [](HeroSnapshot& s) { s.pose_mark = 1; },
         [](HeroRecord& h) {
             // The four motion vectors are zeroed whole, so velocity also loses the 2.0 in its
             // fourth component. The push and its carry are not part of the restart.
             h.velocity = {};
             h.frame_displacement = {};
             h.effective_velocity_xy = {};
             h.motion_extra = {};
         }},
        {"the pull and the link are cleared",
         [](HeroSnapshot& s) {
             s.clear_pull = 1;
             // A 2 clears the link as well, so this field is tested for being nonzero. The value
             // requests further down differ: they need exactly 1.
             s.clear_link = 2;
         },
         [](HeroRecord& h) {
             h.vivavezev_state.vivavezev_released = 0;
             h.link_slot = -1;
         }},
        {"the byte request", [](HeroSnapshot& s) { s.byte_request_flag = 1, s.byte_request = 0xAB; },
         [](HeroRecord& h) { h.byte_request = 0xAB; }},
        {"a byte value without its flag", [](HeroSnapshot& s) { s.byte_request = 0xAB; }, [](HeroRecord&) {}},
        {"the helmet's pair is the first value request", [](HeroSnapshot& s) { s.override_pair = {1, 7}; },
         [](HeroRecord& h) { h.value_request_a = 7; }},
        {"a request is present only at 1",
         [](HeroSnapshot& s) {
             // The payloads are nonzero, so a test of the flag for "not zero" instead of "equal to
             // 1" would write them and fail.
             s.override_pair = {2, 7};
             s.value_request_b = {2, 5};
             s.value_request_d = {3, 5};
             s.pair_request = {2, 5, snap_f(1.0f)};
             s.pair_request_b = {2, {1}};
         },
         [](HeroRecord&) {}},
        {"every value request",
         [](HeroSnapshot& s) {
             s.value_request_b = {1, 0xB0000002u};
             // A present request with value 0 must still be written, taking the field from 77 to
             // 0.
             s.value_request_c = {1, 0};
             s.value_request_d = {1, 0xD004};
             s.value_request_e = {1, 5};
             s.value_request_f = {1, 6};
             s.value_request_g = {1, 7};
         },
         [](HeroRecord& h) {
             h.value_request_b = 0xB0000002u;
             h.value_request_c = 0;
             h.value_request_d = 0xD004;
             h.value_request_e = 5;
             h.value_request_f = 6;
             h.value_request_g = 7;
         }},
        {"the rail-catch request", [](HeroSnapshot& s) { s.rail_catch_request = {1, 5}; },
         [](HeroRecord& h) { h.grind_request_countdown = 5; }},
        {"a rail-catch value without its flag", [](HeroSnapshot& s) { s.rail_catch_request = {0, 5}; },
         [](HeroRecord&) {}},
        {"the two pair requests",
         [](HeroSnapshot& s) {
             s.pair_request = {1, 21, snap_f(-2.5f)};
             s.pair_request_b = {1, {1, 2, 3, 4, 5, 6, 7, 8}};
         },
         [](HeroRecord& h) {
             h.pair_request_word = 21;
             h.pair_request_value = snap_f(-2.5f);
             h.pair_request_b = {1, 2, 3, 4, 5, 6, 7, 8};
         }},
        {"the hydro state", [](HeroSnapshot& s) { s.hydro_state = 0; }, [](HeroRecord& h) { h.hydro_full = 0; }},
        {"the owner moby",
         [](HeroSnapshot& s) {
             // The state word is what makes the owner present. The hero is already on a board, so
             // the moby alone changes here, from 12 to 40.
             s.state_word = 1;
             s.owner_moby = 40;
         },
         [](HeroRecord& h) { h.board_moby = 40; }},
        {"an owner moby that is not present", [](HeroSnapshot& s) { s.owner_moby = 40; }, [](HeroRecord&) {}},
        {"boost time is added", [](HeroSnapshot& s) { s.boost_time = -15; },
         [](HeroRecord& h) { h.board_ride.boost_timer = 25; }},
        {"a saved placement is carried over",
         [](HeroSnapshot& s) {
             // The low byte, 1, makes the placement present, but the whole word 0x0301 is stored.
             // The position is split over two fields: x and y come from flag_extra, z from
             // copied_vector.x, and the rotation from the remaining three components.
             s.flag_word = 0x0301u;
             formats::store_le32(s.flag_extra.data(), snap_f(8.0f).bits);
             formats::store_le32(s.flag_extra.data() + 4, snap_f(9.0f).bits);
             s.copied_vector = {snap_f(10.0f), snap_f(0.1f), snap_f(0.2f), snap_f(0.3f)};
         },
         [](HeroRecord& h) {
             h.saved_placement = {0x0301u, {snap_f(8.0f), snap_f(9.0f), snap_f(10.0f)},
                                  {snap_f(0.1f), snap_f(0.2f), snap_f(0.3f)}};
         }},
        {"a saved placement flag with a zero low byte", [](HeroSnapshot& s) { s.flag_word = 0x0100u; },
         [](HeroRecord&) {}},
        {"save here stores the current placement",
         [](HeroSnapshot& s) { s.save_here = 1; },
         [](HeroRecord& h) {
             // Taken from the hero's position and rotation at the time of the apply, with the flag
             // set to 1.
             h.saved_placement = {1, {snap_f(1.0f), snap_f(2.0f), snap_f(3.0f)},
                                  {snap_f(0.25f), snap_f(-0.5f), snap_f(1.0f)}};
         }},
        {"a carried placement wins over save here",
         [](HeroSnapshot& s) {
             // Both requests are set, and the result must be the carried one alone. The z of 7 and
             // the rotation come from the build, which filled copied_vector from the hero's
             // earlier saved placement.
             s.save_here = 1;
             s.flag_word = 5;
         },
         [](HeroRecord& h) {
             // The carried record whole: its first two coordinates were not written.
             h.saved_placement = {5, {Ps2Float{}, Ps2Float{}, snap_f(7.0f)}, {snap_f(0.5f), snap_f(0.75f), snap_f(1.5f)}};
         }},
        {"a pose without its flag", [](HeroSnapshot& s) { s.pose_position = {snap_f(10.0f), snap_f(20.0f), snap_f(30.0f)}; },
         [](HeroRecord&) {}},
        {"a kind-1 slot without a placement", [](HeroSnapshot& s) { s.overrides[2].kind = 1; }, [](HeroRecord&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh hero and snapshot for each case keep one edit from leaking into the next.
        const HeroRecord h = snap_hero();
        HeroSnapshot s = snap_of(h);
        c.edit(s);
        HeroRecord got = h;
        hero_snapshot_apply(s, got);
        HeroRecord want = h;
        c.expect(want);
        EXPECT_EQ(got, want);
    }
}

// The owner moby the board's code names is the board the hero rides: it
// attaches the board whatever the hero rode before, and a snapshot that
// names none leaves the board as it was.
TEST(HeroSnapshotApply, TheOwnerMobyIsTheBoardTheHeroRides) {
    struct Row {
        uint8_t active_before;
        uint64_t moby_before;
        uint64_t state_word;
        uint8_t active_after;
        uint64_t moby_after;
    };
    // Columns are the board before, the state word, and the board after. The last row holds moby
    // 12 although the snapshot carries 40.
    const Row rows[] = {
        {0, 0, 1, 1, 40},   // no board yet: attached
        {1, 12, 1, 1, 40},  // another board: replaced
        {0, 0, 0, 0, 0},    // none named
        {1, 12, 0, 1, 12},  // none named: the board stays
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int{r.active_before} << " " << r.moby_before << " " << r.state_word);
        HeroRecord h = snap_hero();
        h.board_active = r.active_before;
        h.board_moby = r.moby_before;
        HeroSnapshot s = snap_of(h);
        s.state_word = r.state_word;
        // Set for every row, including those with state word 0, to show that the moby number alone
        // attaches nothing.
        s.owner_moby = 40;
        hero_snapshot_apply(s, h);
        EXPECT_EQ(h.board_active, r.active_after);
        EXPECT_EQ(h.board_moby, r.moby_after);
    }
}

// With a placement and a kind-1 slot together, the apply also rebuilds the matrix, from the
// sanitised angles and the new yaw. The table above covers either one without the other.
TEST(HeroSnapshotApply, PlacementWithAKindOneSlotRebuildsTheRotation) {
    HeroRecord h = snap_hero();
    h.rotation.x = Ps2Float::from_bits(0x7F800000u);  // sanitised to the largest float
    HeroSnapshot s = snap_of(h);
    s.posed = 1;
    s.pose_position = {snap_f(10.0f), snap_f(20.0f), snap_f(30.0f)};
    s.pose_heading = {snap_f(2.0f), snap_f(2.0f)};
    // Slot 3, not slot 0, so the search has to look past the first entry.
    s.overrides[3].kind = 1;
    hero_snapshot_apply(s, h);
    const Ps2Float big = Ps2Float::from_bits(0x7F7FFFFFu);
    // The expected angles are the sanitised x, the hero's own y of -0.5 and the new yaw of 2. The
    // hero's old yaw of 1 must not take part.
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(big, snap_f(-0.5f), snap_f(2.0f));
    EXPECT_EQ(h.rotation_matrix[0], rows[0]);
    EXPECT_EQ(h.rotation_matrix[1], rows[1]);
    EXPECT_EQ(h.rotation_matrix[2], rows[2]);
    EXPECT_EQ(h.rotation_matrix[3], (Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}));
    // The sanitised x is written back into the rotation too, so the angles and the matrix describe
    // the same pose.
    EXPECT_EQ(h.rotation, (Ps2Vec{big, snap_f(-0.5f), snap_f(2.0f), snap_f(8.0f)}));
    EXPECT_EQ(h.position, (Ps2Vec{snap_f(10.0f), snap_f(20.0f), snap_f(30.0f), snap_f(7.0f)}));
    // Another kind in the slots leaves the rotation rows alone.
    HeroRecord g = snap_hero();
    // The snapshot is still posed, so what keeps the matrix from being rebuilt is the lack of a
    // kind-1 slot.
    s.overrides[3].kind = 0;
    s.overrides[0].kind = 6;
    hero_snapshot_apply(s, g);
    EXPECT_EQ(g.rotation_matrix, snap_hero().rotation_matrix);
}

// Values with an all-ones exponent become the largest finite float of the same sign, whether they
// stand for infinity or NaN; ordinary values pass through unchanged.
TEST(HeroSnapshotApply, SaveHereSanitisesEachCoordinate) {
    HeroRecord h = snap_hero();
    h.position.y = Ps2Float::from_bits(0xFF800000u);  // -inf
    h.rotation.z = Ps2Float::from_bits(0x7FC00000u);  // NaN
    h.rotation.x = Ps2Float::from_bits(0x7F800001u);
    HeroSnapshot s = snap_of(h);
    s.save_here = 1;
    hero_snapshot_apply(s, h);
    EXPECT_EQ(h.saved_placement.flag, 1u);
    // The sign survives: 0xFF800000 becomes 0xFF7FFFFF, the most negative finite float, not the
    // positive limit.
    EXPECT_EQ(h.saved_placement.position[1].bits, 0xFF7FFFFFu);
    EXPECT_EQ(h.saved_placement.rotation[2].bits, 0x7F7FFFFFu);
    EXPECT_EQ(h.saved_placement.rotation[0].bits, 0x7F7FFFFFu);
    EXPECT_EQ(h.saved_placement.position[0], snap_f(1.0f));
}

TEST(HeroSnapshotApply, HudSpritesAtMostThreePerKey) {
    HeroRecord h = snap_hero();
    HeroSnapshot s = snap_of(h);
    s.hud_sprite_key = 50;
    s.hud_sprite = {0, 37, snap_f(1.0f), 0x11u};
    for (int i = 0; i < 4; ++i) {
        // The colours run 0x10 to 0x13 under one key. The third kept sprite must be 0x12, which
        // shows that the fourth is dropped rather than pushing out the oldest.
        s.hud_sprite.colour = 0x10u + static_cast<uint32_t>(i);
        hero_snapshot_apply(s, h);
    }
    ASSERT_EQ(h.equipment.reticles.size(), 3u);  // four sprites with one key leave three
    EXPECT_EQ(h.equipment.reticles[2].colour, 0x12u);
    EXPECT_EQ(h.equipment.reticles_tick, 50u);
    // A new key empties the list first.
    s.hud_sprite_key = 51;
    // Key 51 replaces 50, so the three old sprites go before this one is added and the list holds
    // one entry.
    s.hud_sprite = {1, 38, snap_f(2.0f), 0x99u};
    hero_snapshot_apply(s, h);
    ASSERT_EQ(h.equipment.reticles.size(), 1u);
    EXPECT_EQ(h.equipment.reticles[0], (Reticle{1, 38, snap_f(2.0f), 0x99u}));
    EXPECT_EQ(h.equipment.reticles_tick, 51u);
    // No sprite (2): the list and its key stay.
    s.hud_sprite_key = 52;
    // The key is new as well, and must be ignored with the sprite: taking 52 first would empty the
    // list or move the tick off 51.
    s.hud_sprite.in_world = 2;
    hero_snapshot_apply(s, h);
    EXPECT_EQ(h.equipment.reticles.size(), 1u);
    EXPECT_EQ(h.equipment.reticles_tick, 51u);
}

}  // namespace
}  // namespace qz::game::test
