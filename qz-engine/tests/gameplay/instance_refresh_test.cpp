// The instance refresh after the tick, headless: a stand-in tick moves the
// bound moby every tick and a tracked one once; per tick a digest of the
// instance buffer and the dirty flag, two runs alike; the tracker's rules
// (never-moving mobys are never written, a moby that moved once is written
// from then on), hidden mobys keep their lights, an unlit level computes none;
// the class material switch (a class without an entry keeps its material),
// the written mobys' slot settings, drawn classes and information records,
// and a headless run of all of them.
#include "qz-engine/src/gameplay/instance_refresh.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <map>
#include <set>

#include "qz-engine/src/gameplay/moby_pose.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::engine::gameplay {
namespace {

using formats::Ps2Float;

game::MobyArray three_mobys() {
    game::MobyArray t;
    t.records.resize(3);
    for (size_t i = 0; i < 3; ++i) {
        game::MobyRecord& m = t.records[i];
        m.position = {Ps2Float::from_host(float(i)), Ps2Float::from_host(2), Ps2Float::from_host(3), {}};
        for (size_t k = 0; k < 3; ++k) m.matrix[5 * k] = Ps2Float::from_host(1);
        m.scale = Ps2Float::from_host(1024);
        m.always_active = 1;
        m.state = 0;  // live and updated
    }
    return t;
}

MobyOcclusion store_of(size_t n) {
    MobyOcclusion s;
    s.slots.resize(n);
    for (auto& slot : s.slots) slot.occupied = true;
    s.instance_bytes.assign(n * kMobyInstanceBytes, 0);
    s.hidden.assign(n, 0);
    s.moved.assign(n, 0);
    return s;
}

formats::DirectionalLights two_lights() {
    formats::DirectionalLights l;
    l.count = 2;
    for (auto& rec : l.records)
        for (auto& row : rec.rows) row = {Ps2Float::from_host(0.5f), Ps2Float::from_host(0.25f), {}, {}};
    return l;
}

// Moby 0 (bound) steps along x every tick; moby 1 (tracked) moves at tick 3
// only; moby 2 (tracked) never moves.
void stand_in_tick(game::MobyArray& t, int tick) {
    t.records[0].position.x = Ps2Float::from_host(float(tick));
    if (tick == 3) t.records[1].position.z = Ps2Float::from_host(9);
}

struct RefreshRun {
    std::vector<uint64_t> digests;
    std::vector<bool> dirty;
    std::vector<size_t> dynamic;
    std::vector<uint8_t> final_bytes;
};

RefreshRun run(const formats::DirectionalLights* lights) {
    game::MobyArray t = three_mobys();
    const std::vector<std::optional<uint64_t>> map = {0, 1, 2};
    const std::vector<InstanceBinding> bound = {{0, 0, 0, 0}};
    InstanceRefresh r = instance_refresh_start(t, map, bound);
    MobyOcclusion store = store_of(3);
    RefreshRun out;
    for (int tick = 0; tick < 8; ++tick) {
        stand_in_tick(t, tick);
        store.dirty = false;
        moby_instance_refresh(r, t, lights, store);
        out.digests.push_back(XXH64(store.instance_bytes.data(), store.instance_bytes.size(), 0));
        out.dirty.push_back(store.dirty);
        out.dynamic.push_back(r.dynamic.size());
    }
    out.final_bytes = store.instance_bytes;
    return out;
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const game::test::GoldenDigests kRefreshGoldens[] = {
    {"InstanceRefresh.StandInTick", 8, 0x8645cd08e1009a2d,
     {0x5c7f7be4b96da547, 0x6ea34fd050dc0025}},
    {"InstanceRefresh.MaterialsAndSettings", 8, 0x843a2254dfb72e6e,
     {0x16924fd24e019e9c, 0xf32aea41a6bdb568}},
};

TEST(InstanceRefresh, TicksOfAStandInTickRepeat) {
    const formats::DirectionalLights lights = two_lights();
    const RefreshRun a = run(&lights), b = run(&lights);
    EXPECT_EQ(a.digests, b.digests);
    EXPECT_TRUE(game::test::matches_golden(kRefreshGoldens, "InstanceRefresh.StandInTick", a.digests));
    EXPECT_EQ(a.dirty, b.dirty);
    // Every tick the bound moby moves: the buffer changes each tick.
    for (bool d : a.dirty) EXPECT_TRUE(d);
    EXPECT_EQ(a.dynamic, (std::vector<size_t>{1, 1, 1, 2, 2, 2, 2, 2}));
    // The moby that never moved was never written.
    const std::vector<uint8_t> untouched(kMobyInstanceBytes, 0);
    EXPECT_EQ(std::vector<uint8_t>(a.final_bytes.begin() + 2 * kMobyInstanceBytes, a.final_bytes.end()), untouched);
    // Moby 1 carries its move (render y = game z = 9) and lights.
    float y = 0;
    std::memcpy(&y, a.final_bytes.data() + kMobyInstanceBytes + 52, 4);
    EXPECT_EQ(y, 9.0f);
    // Unlit: the same positions, no light part.
    const RefreshRun unlit = run(nullptr);
    EXPECT_NE(unlit.digests, a.digests);
    for (size_t i = 64; i < 192; ++i) EXPECT_EQ(unlit.final_bytes[i], 0) << i;
}

TEST(InstanceRefresh, StillMobysStayQuiet) {
    // Nothing bound and nothing moving: after the first change check nothing is written.
    game::MobyArray t = three_mobys();
    const std::vector<std::optional<uint64_t>> map = {0, 1, std::nullopt};
    InstanceRefresh r = instance_refresh_start(t, map, {});
    EXPECT_EQ(r.tracker.size(), 2u);
    MobyOcclusion store = store_of(3);
    for (int tick = 0; tick < 4; ++tick) moby_instance_refresh(r, t, nullptr, store);
    EXPECT_FALSE(store.dirty);
    EXPECT_TRUE(r.dynamic.empty());
    // Moving back to where it was keeps the moby in the refreshed list.
    const Ps2Float x = t.records[1].position.x;
    t.records[1].position.x = Ps2Float::from_host(7);
    moby_instance_refresh(r, t, nullptr, store);
    t.records[1].position.x = x;
    moby_instance_refresh(r, t, nullptr, store);
    EXPECT_EQ(r.dynamic.size(), 1u);
    EXPECT_EQ(r.tracker.size(), 1u);
    EXPECT_TRUE(store.dirty);
}

TEST(InstanceRefresh, HiddenMobysKeepTheirLights) {
    const formats::DirectionalLights lights = two_lights();
    game::MobyArray t = three_mobys();
    const std::vector<std::optional<uint64_t>> map = {0};
    const std::vector<InstanceBinding> bound = {{0, 0, 0, 0}};
    InstanceRefresh r = instance_refresh_start(t, map, bound);
    MobyOcclusion store = store_of(1);
    moby_instance_refresh(r, t, &lights, store);
    const std::vector<uint8_t> lit(store.instance_bytes.begin() + 64, store.instance_bytes.begin() + 192);
    struct Case {
        const char* what;
        void (*hide)(game::MobyRecord&);
    };
    const Case cases[] = {
        {"state bit 7", [](game::MobyRecord& m) { m.state |= 0x80; }},
        {"flag 0x01", [](game::MobyRecord& m) { m.flags |= 0x01; }},
        {"flag 0x80", [](game::MobyRecord& m) { m.flags |= 0x80; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game::MobyArray moved = t;
        c.hide(moved.records[0]);
        moved.records[0].colour[0] ^= 0x10;  // new lights would differ
        moby_instance_refresh(r, moved, &lights, store);
        EXPECT_EQ(store.hidden[0], 1);
        EXPECT_EQ(std::vector<uint8_t>(store.instance_bytes.begin() + 64, store.instance_bytes.begin() + 192), lit);
    }
    // Shown again with the new colour: new lights.
    t.records[0].colour[0] ^= 0x10;
    moby_instance_refresh(r, t, &lights, store);
    EXPECT_EQ(store.hidden[0], 0);
    EXPECT_NE(std::vector<uint8_t>(store.instance_bytes.begin() + 64, store.instance_bytes.begin() + 192), lit);
    // A visibility byte of 0 (a fresh record's, or the feedback of a moby
    // the last frame did not draw) leaves it shown: the level-of-detail pass
    // decides whether it is drawn.
    t.records[0].always_active = 0;
    t.records[0].colour[0] ^= 0x20;
    moby_instance_refresh(r, t, &lights, store);
    EXPECT_EQ(store.hidden[0], 0);
}

// Row i draws material 100 + i and can switch to 200 + i.
void give_material_rows(MobyOcclusion& store) {
    const size_t n = store.slots.size();
    for (uint32_t i = 0; i < n; ++i) {
        MobyMaterialRow row;
        row.active.handles = {100 + i, 1, 2, 3, 4};
        row.alternatives = {MobyMaterialSet{{200 + i, 5, 6, 7, 8}, {9, 9, 9}, 0, {200 + i}}};
        store.material_rows.push_back(row);
    }
    store.row_changes.assign(n, 0);
    store.default_classes.assign(n, 0);
    for (uint16_t i = 0; i < n; ++i) store.default_classes[i] = static_cast<uint16_t>(40 + i);
    store.instance_classes.assign(n, 0);
    store.instance_info.assign(n, MobyInstanceInfo{});
    store.settings.assign(n, MobySlotSettings{});
}

MobyAnim anim_of(size_t n) {
    std::vector<std::optional<uint64_t>> links;
    for (size_t i = 0; i < n; ++i) links.push_back(i);
    return moby_anim_new(std::vector<MobyAnimSeed>(n), links, 0, {}, true);
}

std::vector<uint32_t> materials_of(const MobyAnim& a) {
    std::vector<uint32_t> out;
    for (const MobyAnimEntryData& d : a.entry_data) out.push_back(d.material.id);
    return out;
}

TEST(InstanceRefresh, ClassMaterialsSwitchTheirInstances) {
    // Mobys 0 and 1 are bound (0 animated with entry 2, 1 not animated);
    // moby 2 is bound through an entry past the animation entries.
    game::MobyArray t = three_mobys();
    t.records[0].class_id = 7;
    t.records[1].class_id = 9;
    t.records[2].class_id = 8;
    const std::vector<std::optional<uint64_t>> map = {0, 1, 2};
    const std::vector<InstanceBinding> bound = {{0, 0, 1, 2}, {1, 1, 0, 0}, {2, 2, 1, 9}};
    struct Case {
        const char* what;
        std::map<uint16_t, uint32_t> materials;
        std::array<uint32_t, 3> active;
        std::vector<uint8_t> rows_changed;
        std::vector<uint32_t> anim_materials;
        std::vector<uint8_t> anim_changed;
    };
    const Case cases[] = {
        {"no class has an entry: every instance keeps its material", {}, {100, 101, 102}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"an animated moby's switch reaches its entry", {{7, 200}}, {200, 101, 102}, {2, 0, 0}, {0, 0, 200},
         {0, 0, 1}},
        {"a moby that is not animated switches its row only", {{9, 201}}, {100, 201, 102}, {0, 2, 0}, {0, 0, 0},
         {0, 0, 0}},
        {"a handle no row has switches nothing", {{7, 555}}, {100, 101, 102}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"an entry past the animation entries still switches the row", {{8, 202}}, {100, 101, 202}, {0, 0, 2},
         {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceRefresh r = instance_refresh_start(t, map, bound);
        r.class_materials = c.materials;
        MobyOcclusion store = store_of(3);
        give_material_rows(store);
        MobyAnim anim = anim_of(3);
        moby_instance_refresh(r, t, nullptr, store, &anim);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(store.material_rows[i].active.handles[0], c.active[i]) << i;
        EXPECT_EQ(store.row_changes, c.rows_changed);
        EXPECT_EQ(materials_of(anim), c.anim_materials);
        EXPECT_EQ(anim.changed, c.anim_changed);
        // A row already on the class's material does not switch again.
        store.row_changes.assign(3, 0);
        anim.changed.assign(3, 0);
        moby_instance_refresh(r, t, nullptr, store, &anim);
        EXPECT_EQ(store.row_changes, (std::vector<uint8_t>{0, 0, 0}));
        EXPECT_EQ(anim.changed, (std::vector<uint8_t>{0, 0, 0}));
    }
    // Without the animation resource the rows still switch.
    InstanceRefresh r = instance_refresh_start(t, map, bound);
    r.class_materials = {{7, 200}};
    MobyOcclusion store = store_of(3);
    give_material_rows(store);
    moby_instance_refresh(r, t, nullptr, store, nullptr);
    EXPECT_EQ(store.material_rows[0].active.handles[0], 200u);
}

TEST(InstanceRefresh, WrittenMobysSettingsClassesAndInformation) {
    // Moby 0 is bound; moby 1 is tracked and never changes.
    game::MobyArray t = three_mobys();
    game::MobyRecord& m = t.records[0];
    m.class_id = 7;
    m.spawn_mark = 0xfff0;  // its draw distance: -16
    m.colour_override = 0x00123456;
    m.flags = 0x0218;
    m.alpha = 0x40;
    m.always_active = 3;
    m.reserved_byte = 0x5a;
    t.records[1].alpha = 0x20;
    const std::vector<std::optional<uint64_t>> map = {0, 1};
    const std::vector<InstanceBinding> bound = {{0, 0, 0, 0}};
    for (const bool valued : {false, true}) {
        SCOPED_TRACE(valued);
        InstanceRefresh r = instance_refresh_start(t, map, bound);
        if (valued) r.class_values = {{7, 0xabcdef01u}, {8, 5}};
        MobyOcclusion store = store_of(3);
        give_material_rows(store);
        store.settings[0].metal_distance = 24;
        store.settings[0].twin = 1;
        store.settings[0].instance_word = 77;
        moby_instance_refresh(r, t, nullptr, store);
        const MobySlotSettings& s = store.settings[0];
        EXPECT_EQ(s.draw_override, 1);
        EXPECT_EQ(s.draw_override_value, 0xfffffff0u);
        EXPECT_EQ(s.glow, 0x00123456u);
        EXPECT_EQ(s.flags, 0x0218);
        EXPECT_EQ(s.alpha, 0x40);
        EXPECT_EQ(s.metal_distance, 24) << "the record has none: the level-start value stays";
        EXPECT_EQ(s.twin, 1);
        EXPECT_EQ(s.instance_word, 77u);
        // A moby that never changed is never written.
        EXPECT_EQ(store.settings[1].draw_override, 0);
        EXPECT_EQ(store.settings[1].alpha, 128);
        EXPECT_EQ(store.instance_classes, (std::vector<uint16_t>{40, 0, 0}));
        EXPECT_EQ(store.instance_info[0], (MobyInstanceInfo{1, 0, 0, valued ? 0xabcdef01u : 0u, 0x0218, 3, 0x5a}));
        EXPECT_EQ(store.instance_info[1], MobyInstanceInfo{});
    }
    // An instance past the store's tables writes none of them.
    InstanceRefresh r = instance_refresh_start(t, std::vector<std::optional<uint64_t>>{0}, bound);
    MobyOcclusion store = store_of(1);
    moby_instance_refresh(r, t, nullptr, store);
    EXPECT_TRUE(store.instance_info.empty());
    EXPECT_TRUE(store.instance_classes.empty());
}

// Ticks of a stand-in tick: moby 0 (bound, animated) fades and moves every
// tick; at tick 3 its class gets a material to switch to; at tick 5 the
// tracked moby 1 changes its flags. Per tick one digest over the instance
// bytes, the row change bytes, the settings, the information records and
// the animation entries' materials and marks.
std::vector<uint64_t> headless_run() {
    game::MobyArray t = three_mobys();
    for (size_t i = 0; i < 3; ++i) t.records[i].class_id = static_cast<uint16_t>(7 + i);
    const std::vector<std::optional<uint64_t>> map = {0, 1, 2};
    const std::vector<InstanceBinding> bound = {{0, 0, 1, 0}};
    InstanceRefresh r = instance_refresh_start(t, map, bound);
    MobyOcclusion store = store_of(3);
    give_material_rows(store);
    MobyAnim anim = anim_of(3);
    std::vector<uint64_t> digests;
    for (int tick = 0; tick < 8; ++tick) {
        t.records[0].position.y = Ps2Float::from_host(float(tick));
        t.records[0].alpha = static_cast<uint8_t>(0x80 - 8 * tick);
        if (tick == 3) r.class_materials[7] = 200;
        if (tick == 5) t.records[1].flags = 0x0008;
        moby_instance_refresh(r, t, nullptr, store, &anim);
        XXH64_state_t* h = XXH64_createState();
        XXH64_reset(h, 0);
        XXH64_update(h, store.instance_bytes.data(), store.instance_bytes.size());
        XXH64_update(h, store.row_changes.data(), store.row_changes.size());
        for (const MobySlotSettings& s : store.settings) {
            const uint32_t words[] = {s.draw_override, s.draw_override_value, s.glow, s.flags, s.alpha};
            XXH64_update(h, words, sizeof words);
        }
        for (const MobyInstanceInfo& i : store.instance_info) {
            const uint32_t words[] = {i.used, i.class_map_value, i.flags, i.visibility, i.last};
            XXH64_update(h, words, sizeof words);
        }
        const std::vector<uint32_t> materials = materials_of(anim);
        XXH64_update(h, materials.data(), 4 * materials.size());
        XXH64_update(h, anim.changed.data(), anim.changed.size());
        digests.push_back(XXH64_digest(h));
        XXH64_freeState(h);
        if (tick == 3) {
            EXPECT_EQ(store.row_changes[0], 2);
            EXPECT_EQ(anim.entry_data[0].material.id, 200u);
            EXPECT_EQ(anim.changed[0], 1);
        }
        if (tick == 5) {
            EXPECT_EQ(store.settings[1].flags, 0x0008);
        }
    }
    return digests;
}

TEST(InstanceRefresh, HeadlessMaterialsAndSettingsRepeat) {
    const std::vector<uint64_t> a = headless_run(), b = headless_run();
    EXPECT_EQ(a, b);
    EXPECT_TRUE(game::test::matches_golden(kRefreshGoldens, "InstanceRefresh.MaterialsAndSettings", a));
    // The moby fades and moves every tick: every tick's digest is new.
    EXPECT_EQ(std::set<uint64_t>(a.begin(), a.end()).size(), a.size());
}

// After the refresh each animated moby's instance takes its row's state,
// its manipulators (the record's words as the game wrote them) and, while it
// plays from one, its blend snapshot; a moby that is not animated, or whose
// entry or row lies past its list, is left alone.
TEST(InstanceRefresh, TheAnimatedMobysPosesReachTheirInstances) {
    Play play;
    play.game.tick.mobys = three_mobys();
    game::JointManipulator m;
    m.rotation = {Ps2Float::from_host(0.5f), Ps2Float::from_host(0), Ps2Float::from_host(0), Ps2Float::from_host(0.5f)};
    m.mode = Ps2Float::from_host(0.75f).bits;
    m.scale = {Ps2Float::from_host(1.5f), Ps2Float::from_host(0.5f), Ps2Float::from_host(2)};
    m.offset = {Ps2Float::from_host(1), Ps2Float::from_host(2), Ps2Float::from_host(3)};
    m.joint = 4;
    m.extra = 1;
    game::MobyRecord& posed = play.game.tick.mobys[0];
    posed.manipulators = {m};
    posed.anim.current_sequence = formats::kSnapshotSequence;
    posed.anim.current_frame = 6;
    game::MobyRecord& plain = play.game.tick.mobys[2];
    plain.anim.current_sequence = 3;
    formats::MobyFrame frame;
    frame.quaternions = {{1, 2, 3, 4}};
    play.game.game.class_anim_slots = {frame, std::nullopt, frame};
    play.game.tick.mobys[1].manipulators = {m};
    play.refresh.dynamic = {{0, 0, 1, 2}, {1, 1, 0, 1}, {2, 2, 1, 0}, {9, 3, 1, 1}, {1, 4, 1, 7}};

    MobyAnim anim = anim_of(3);
    store_refreshed_poses(play, anim);
    // Moby 0 into entry 2: its manipulator and, playing from a snapshot, its slot's frame.
    ASSERT_EQ(anim.manipulators[2].size(), 1u);
    const formats::JointManipulator got = decode_joint_manipulator(anim.manipulators[2][0]);
    EXPECT_EQ(got.quaternion, (std::array<float, 4>{0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(got.h, 0.75f);
    EXPECT_EQ(got.scale, (std::array<float, 3>{1.5f, 0.5f, 2}));
    EXPECT_EQ(got.translation, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(got.joint, 4);
    EXPECT_EQ(got.mode, 1);
    EXPECT_EQ(anim.instances[2].state.current_frame, 6);
    ASSERT_TRUE(anim.snapshots[2]);
    EXPECT_EQ(anim.snapshots[2]->quaternions, frame.quaternions);
    // Moby 2 into entry 0: no manipulators, and a snapshot it does not play from is dropped.
    EXPECT_TRUE(anim.manipulators[0].empty());
    EXPECT_EQ(anim.instances[0].state.current_sequence, 3);
    EXPECT_FALSE(anim.snapshots[0]);
    // Moby 1 is not animated; the rows past the table and the entry past the list are skipped.
    EXPECT_TRUE(anim.manipulators[1].empty());
    EXPECT_EQ(anim.instances[1].state.hold, 0);

    // Its manipulators gone, the instance's go too.
    posed.manipulators.clear();
    store_refreshed_poses(play, anim);
    EXPECT_TRUE(anim.manipulators[2].empty());
    // A moby playing from a snapshot whose slot is empty, or lies past the
    // game's list, has none.
    plain.anim.current_sequence = formats::kSnapshotSequence;
    play.game.game.class_anim_slots[2].reset();
    store_refreshed_poses(play, anim);
    EXPECT_FALSE(anim.snapshots[0]);
    EXPECT_TRUE(anim.snapshots[2]);
    play.game.game.class_anim_slots.resize(2);
    store_refreshed_poses(play, anim);
    EXPECT_FALSE(anim.snapshots[0]);
}

}  // namespace
}  // namespace qz::engine::gameplay
