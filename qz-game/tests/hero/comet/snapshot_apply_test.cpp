// The hero snapshot apply: field by field, the HUD sprites per key, the
// placement with and without a kind-1 override slot, and a snapshot that
// asks for nothing.
#include <gtest/gtest.h>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/hero/comet/snapshot_apply.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

namespace qz::game::test {
namespace {

Ps2Float snap_f(float v) { return Ps2Float::from_host(v); }

HeroRecord snap_hero() {
    HeroRecord h;
    h.health = 3;
    h.damage_immunity = 9;
    h.position = {snap_f(1.0f), snap_f(2.0f), snap_f(3.0f), snap_f(7.0f)};
    h.rotation = {snap_f(0.25f), snap_f(-0.5f), snap_f(1.0f), snap_f(8.0f)};
    for (size_t i = 0; i < h.item_counts.size(); ++i) h.item_counts[i] = static_cast<int32_t>(i);
    h.progress.item_counters_first[4] = 10;
    return h;
}

// The snapshot the services build of the hero: it asks for nothing.
HeroSnapshot snap_of(const HeroRecord& h) { return hero_snapshot_build(h); }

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
             formats::store_le32(s.second_block.data() + 4 * 4, 5);
             formats::store_le32(s.second_block.data() + 4 * 36, 2);
         },
         [](HeroRecord& h) {
             h.progress.item_counters_first[4] = 15;
             h.progress.item_counters_first[36] = 2;
         }},
        {"the immunity request",
         [](HeroSnapshot& s) {
             s.immunity_override_flag = 1;
             s.immunity_override = 600;
         },
         [](HeroRecord& h) { h.damage_immunity = 600; }},
        {"an immunity value without its flag", [](HeroSnapshot& s) { s.immunity_override = 600; },
         [](HeroRecord&) {}},
        {"a placement moves the hero and sets the yaw only",
         [](HeroSnapshot& s) {
             s.posed = 1;
             s.pose_position = {snap_f(10.0f), snap_f(20.0f), snap_f(30.0f)};
             s.pose_heading = {snap_f(2.0f), snap_f(-9.0f)};
         },
         [](HeroRecord& h) {
             h.position = {snap_f(10.0f), snap_f(20.0f), snap_f(30.0f), snap_f(7.0f)};
             h.rotation.z = snap_f(2.0f);
         }},
        {"a pose without its flag", [](HeroSnapshot& s) { s.pose_position = {snap_f(10.0f), snap_f(20.0f), snap_f(30.0f)}; },
         [](HeroRecord&) {}},
        {"a kind-1 slot without a placement", [](HeroSnapshot& s) { s.overrides[2].kind = 1; }, [](HeroRecord&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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

TEST(HeroSnapshotApply, PlacementWithAKindOneSlotRebuildsTheRotation) {
    HeroRecord h = snap_hero();
    h.rotation.x = Ps2Float::from_bits(0x7F800000u);  // sanitised to the largest float
    HeroSnapshot s = snap_of(h);
    s.posed = 1;
    s.pose_position = {snap_f(10.0f), snap_f(20.0f), snap_f(30.0f)};
    s.pose_heading = {snap_f(2.0f), snap_f(2.0f)};
    s.overrides[3].kind = 1;
    hero_snapshot_apply(s, h);
    const Ps2Float big = Ps2Float::from_bits(0x7F7FFFFFu);
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(big, snap_f(-0.5f), snap_f(2.0f));
    EXPECT_EQ(h.rotation_matrix[0], rows[0]);
    EXPECT_EQ(h.rotation_matrix[1], rows[1]);
    EXPECT_EQ(h.rotation_matrix[2], rows[2]);
    EXPECT_EQ(h.rotation_matrix[3], (Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}));
    EXPECT_EQ(h.rotation, (Ps2Vec{big, snap_f(-0.5f), snap_f(2.0f), snap_f(8.0f)}));
    EXPECT_EQ(h.position, (Ps2Vec{snap_f(10.0f), snap_f(20.0f), snap_f(30.0f), snap_f(7.0f)}));
    // Another kind in the slots leaves the rotation rows alone.
    HeroRecord g = snap_hero();
    s.overrides[3].kind = 0;
    s.overrides[0].kind = 6;
    hero_snapshot_apply(s, g);
    EXPECT_EQ(g.rotation_matrix, snap_hero().rotation_matrix);
}

TEST(HeroSnapshotApply, HudSpritesAtMostThreePerKey) {
    HeroRecord h = snap_hero();
    HeroSnapshot s = snap_of(h);
    s.hud_sprite_key = 50;
    s.hud_sprite = {0, 37, snap_f(1.0f), 0x11u};
    for (int i = 0; i < 4; ++i) {
        s.hud_sprite.colour = 0x10u + static_cast<uint32_t>(i);
        hero_snapshot_apply(s, h);
    }
    ASSERT_EQ(h.equipment.reticles.size(), 3u);  // four sprites with one key leave three
    EXPECT_EQ(h.equipment.reticles[2].colour, 0x12u);
    EXPECT_EQ(h.equipment.reticles_tick, 50u);
    // A new key empties the list first.
    s.hud_sprite_key = 51;
    s.hud_sprite = {1, 38, snap_f(2.0f), 0x99u};
    hero_snapshot_apply(s, h);
    ASSERT_EQ(h.equipment.reticles.size(), 1u);
    EXPECT_EQ(h.equipment.reticles[0], (Reticle{1, 38, snap_f(2.0f), 0x99u}));
    EXPECT_EQ(h.equipment.reticles_tick, 51u);
    // No sprite (2): the list and its key stay.
    s.hud_sprite_key = 52;
    s.hud_sprite.in_world = 2;
    hero_snapshot_apply(s, h);
    EXPECT_EQ(h.equipment.reticles.size(), 1u);
    EXPECT_EQ(h.equipment.reticles_tick, 51u);
}

}  // namespace
}  // namespace qz::game::test
