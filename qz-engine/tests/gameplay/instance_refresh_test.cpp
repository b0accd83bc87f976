// The instance refresh after the tick, headless: a stand-in tick moves the
// bound moby every tick and a tracked one once; per tick a digest of the
// instance buffer and the dirty flag, two runs alike; the tracker's rules
// (never-moving mobys are never written, a moby that moved once is written
// from then on), hidden mobys keep their lights, an unlit level computes none.
#include "qz-engine/src/gameplay/instance_refresh.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>

#include "qz-engine/src/gameplay/play.hpp"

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
        m.visibility = 1;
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

TEST(InstanceRefresh, TicksOfAStandInTickRepeat) {
    const formats::DirectionalLights lights = two_lights();
    const RefreshRun a = run(&lights), b = run(&lights);
    EXPECT_EQ(a.digests, b.digests);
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
        {"visibility 0", [](game::MobyRecord& m) { m.visibility = 0; }},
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
}

}  // namespace
}  // namespace qz::engine::gameplay
