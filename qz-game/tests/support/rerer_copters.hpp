// Rerer copters on a small level 12: level path 0 is a loop of nine points
// at height 30 around the square (0, 0)..(40, 40), with points 3 and 4 the
// same point (40, 20, 30) and point 5 raised to 32:
//   0 (0, 0)  1 (20, 0)  2 (40, 0)  3 = 4 (40, 20)  5 (40, 40, 32)
//   6 (20, 40)  7 (0, 40)  8 (0, 20)
// Copters stand in slots 1..count (class 336, state 0, block of 168 bytes),
// copter k starting at point 2k and flying forward; class 336 is kept in the
// grid. The hero stands at (-50, -50, 0). `view` is a camera at (20, -60,
// 30) looking along +y, which sees the loop; contexts carry it only while
// `with_view` is set.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/copter.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game::test {

struct RererCopterField {
    static constexpr uint64_t kLoopPoints = 9;
    static constexpr std::array<std::array<float, 3>, kLoopPoints> kLoop = {{{0, 0, 30},
                                                                             {20, 0, 30},
                                                                             {40, 0, 30},
                                                                             {40, 20, 30},
                                                                             {40, 20, 30},
                                                                             {40, 40, 32},
                                                                             {20, 40, 30},
                                                                             {0, 40, 30},
                                                                             {0, 20, 30}}};
    static constexpr uint8_t kDamageEntry = 3;

    MobyRunLevel level;
    uint64_t count;
    uint64_t frame = 1;
    ViewRecord view = view_frustum_record({20.0f, -60.0f, 30.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f},
                                          {0.0f, 0.0f, 1.0f}, 0.8f, 0.6f);
    bool with_view = false;

    explicit RererCopterField(uint64_t copters = 3) : level(MobyRunLevel::plain(copters + 1, 40)), count(copters) {
        using formats::test::f;
        level.game.current_level = 12;
        std::vector<Ps2Vec> loop;
        for (const auto& p : kLoop) loop.push_back({f(p[0]), f(p[1]), f(p[2]), f(0.0f)});
        level.game.path_table = {loop};
        MobySpawnTemplate tpl;
        tpl.kept_in_grid = 1;
        tpl.scale = f(1.0f);
        level.classes->templates[kRererCopterClass] = tpl;
        level.hero.position = {f(-50.0f), f(-50.0f), f(0.0f), f(1.0f)};
        for (uint64_t row = 1; row <= copters; ++row) {
            MobyRecord& m = moby(row);
            m.class_id = kRererCopterClass;
            m.state = 0;
            m.kept_in_grid = 1;
            m.position = {f(100.0f), f(100.0f), f(0.0f), f(1.0f)};
            m.pvars.assign(rerer_copter_pvar::kBlock, 0);
            set_i32(row, rerer_copter_pvar::kPath, 0);
            set_i32(row, rerer_copter_pvar::kStart, int32_t(2 * (row - 1)));
            m.pvars[rerer_copter_pvar::kDirection] = 1;
        }
    }
    MobyRecord& moby(uint64_t row) { return level.table.records[row]; }
    const MobyRecord& moby(uint64_t row) const { return level.table.records[row]; }
    void set_i32(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(level.table, row, at, std::bit_cast<uint32_t>(v)); }
    int32_t i32(uint64_t row, uint64_t at) const { return std::bit_cast<int32_t>(pvar_read_u32(level.table, row, at)); }
    uint32_t hidden_ticks(uint64_t row) const { return pvar_read_u32(level.table, row, rerer_copter_pvar::kHidden); }
    uint32_t global(uint32_t address) const { return ps2_global_read(level.game.console_globals, address); }
    void set_global(uint32_t address, uint32_t v) { level.game.console_globals[address] = v; }
    bool hidden(uint64_t row) const { return (moby(row).flags & 0x1u) != 0; }
    // The copter's bounding sphere at its position, radius 1 (world units x 1024).
    void sphere_at_position(uint64_t row) {
        using formats::test::f;
        MobyRecord& m = moby(row);
        m.bounds = {f(m.position.x.to_host() * 1024.0f), f(m.position.y.to_host() * 1024.0f),
                    f(m.position.z.to_host() * 1024.0f), f(1024.0f)};
    }
    // A hit on `row` through damage entry 3.
    void hit(uint64_t row, int32_t kind = 0x20000, uint64_t source_kind = 1, uint64_t target = ~uint64_t{0}) {
        DamageRecord& d = level.game.damage_table.records[kDamageEntry];
        d = {};
        d.target = target == ~uint64_t{0} ? row : target;
        d.hit_kind = kind;
        d.source_kind = source_kind;
        moby(row).damage_slot = kDamageEntry;
    }
    ServicesContext context() {
        ServicesContext ctx = level.context(frame++);
        ctx.view = with_view ? &view : nullptr;
        return ctx;
    }
    // One update of copter `row`.
    void step(uint64_t row = 1) {
        ServicesContext ctx = context();
        rerer_copter_update(ctx, row);
    }
    // One tick of every copter.
    void tick() {
        ServicesContext ctx = context();
        for (uint64_t row = 1; row <= count; ++row) {
            sphere_at_position(row);
            rerer_copter_update(ctx, row);
        }
    }
};

}  // namespace qz::game::test
