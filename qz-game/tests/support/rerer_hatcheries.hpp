// A rerer hatchery on a small level 12, in world units:
//   hatchery  slot 1 at (50, 50, 5), class 1281, range 10, its 256-byte
//             block naming children 0..11 (slots 2..13), with class data of
//             four sequences of four frames
//   children  slots 2..13, class 777 in state 1 (their own units are not
//             run: the log records their states), each at (80 + k, 80, 0);
//             class 777's template: flags 0x4000, scale 0.5, kept in grid
//   hero      at (80, 80, 5), well out of range
// A test may make an entry name no slot (bad_child) or ask for an alert.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/hatchery.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game::test {

inline constexpr uint64_t kHatcherySlot = 1, kFirstChildSlot = 2;
inline constexpr uint16_t kHatcheryChildClass = 777;

// What the children's units would see: each child's state after every
// hatchery tick, one line of twelve per tick.
struct HatcheryChildLog {
    std::vector<std::array<uint8_t, 12>> states;
    void record(const MobyArray& t) {
        std::array<uint8_t, 12> line{};
        for (uint64_t k = 0; k < 12; ++k) line[k] = t[kFirstChildSlot + k].state;
        states.push_back(line);
    }
};

struct RererHatcheryLevel {
    MobyRunLevel level = MobyRunLevel::plain(14, 4);
    HatcheryChildLog children;
    uint64_t frame = 1;
    explicit RererHatcheryLevel(uint64_t count = 12) {
        const auto w = [](float v) { return Ps2Float::from_host(v); };
        level.game.current_level = 12;
        level.classes->data[kRererHatcheryClass] = creature_class_data(4, 4);
        MobySpawnTemplate tpl;
        tpl.extra_flags = moby_flag::kTakesHits;
        tpl.scale = w(0.5f);
        tpl.kept_in_grid = 1;
        level.classes->templates[kHatcheryChildClass] = tpl;
        MobyRecord& m = hatchery();
        m.class_id = kRererHatcheryClass;
        m.state = 0;
        m.flags = 0x1000;
        m.position = {w(50), w(50), w(5), w(1)};
        m.colour = {10, 20, 30, 40};
        m.render_word = 0x55;
        m.pvars.assign(rerer_hatchery_pvar::kBlock, 0);
        for (uint64_t k = 0; k < 12; ++k) {
            put(rerer_hatchery_pvar::kChildren + 4 * k, k < count ? int32_t(kFirstChildSlot + k) : -1);
            MobyRecord& c = level.table.records[kFirstChildSlot + k];
            c.class_id = kHatcheryChildClass;
            c.state = 1;
            c.position = {w(80.0f + float(k)), w(80), w(0), w(1)};
            c.pvars.assign(64, 0);
        }
        pvar_write_f32(level.table, kHatcherySlot, rerer_hatchery_pvar::kRange, w(10));
        hero_at(80, 80, 5);
    }
    MobyRecord& hatchery() { return level.table.records[kHatcherySlot]; }
    MobyRecord& child(uint64_t k) { return level.table.records[kFirstChildSlot + k]; }
    void put(uint64_t at, int32_t v) { pvar_write_u32(level.table, kHatcherySlot, at, uint32_t(v)); }
    void hero_at(float x, float y, float z) {
        const auto w = [](float v) { return Ps2Float::from_host(v); };
        level.hero.position = {w(x), w(y), w(z), w(1)};
        level.table.records[0].position = level.hero.position;
        level.view_position = level.hero.position;
    }
    // The animation's wrap bit, as the engine's animation step leaves it.
    void wrap(bool on) {
        if (on) hatchery().anim.advance_flags |= 2;
        else hatchery().anim.advance_flags &= static_cast<uint8_t>(~2u);
    }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        rerer_hatchery_update(ctx, kHatcherySlot);
        children.record(level.table);
    }
};

}  // namespace qz::game::test
