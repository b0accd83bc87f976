// A rerer field for the level-12 carrier: the carrier (row 1) in set-up with
// seventeen attached mobys (rows 2..18, record k holding row 2 + k): its five
// turrets in records 12..16, the ships the turrets' hits count on in records
// 1, 9, 10 and 11, an escort ship in record 5, a moby of the class the pulse
// skips in record 3 and hull pieces in the rest, placed around the carrier.
// The level has a path of `points` points heading east from (0, 0, 30), six
// cuboids (start, hide, lift, climb and the two of the ending camera) and the
// class-184 shot the turrets fire.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <memory>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/carrier.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/carrier_turrets.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/tests/support/level_group_fakes.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

// A test builds the field, adjusts rows, block words, globals or the hero, then calls step(),
// which runs one carrier update on a new context. What the update changes stays in `level` and
// `groups`, where the accessors read it back.
struct RererCarrierField {
    static constexpr uint64_t kCarrierRow = 1;
    static constexpr uint64_t kFirstAttached = 2;
    static constexpr uint64_t kStatics = 1 + kRererCarrierAttached;
    // These are record numbers, not rows: turret 0 is record 12, which sits in row 14.
    static constexpr std::array<uint32_t, 5> kTurretRecords = {12, 13, 14, 15, 16};
    static constexpr uint32_t kEscortRecord = 5, kUnpulsedRecord = 3;
    static constexpr uint16_t kShipClass = 1275, kTurretClass = 1276, kShotClass = 184;
    // Cuboids, each a box of half-size 2.
    static constexpr int32_t kStartCuboid = 0, kHideCuboid = 1, kLiftCuboid = 2, kClimbCuboid = 3, kCameraFrom = 4,
                             kCameraTo = 5;
    // Centres in the order of the cuboid constants above, since those constants index the level's
    // cuboid list.
    static constexpr std::array<std::array<float, 3>, 6> kCuboids = {
        {{0, -40, 30}, {0, -60, 40}, {20, -40, 30}, {-20, -40, 30}, {10, 50, 45}, {60, 60, 50}}};
    static constexpr float kPathStep = 6.0f;

    MobyRunLevel level = MobyRunLevel::plain(kStatics, 60);
    RecordingLevelGroups groups;
    uint64_t frame = 1;
    Ps2Vec hero{formats::test::f(0.0f), formats::test::f(-100.0f), formats::test::f(30.0f), formats::test::f(1.0f)};
    // Stays at the origin until a test sets it; context() hands it on as the view position.
    Ps2Vec view{};

    // With the default 12 points the path ends at x = 66, eleven steps of 6.
    explicit RererCarrierField(uint32_t points = 12) {
        using formats::test::f;
        MobySpawnTemplate shot;
        shot.scale = f(1.0f);
        level.classes->templates[kShotClass] = shot;
        level.game.current_level = 12;
        std::vector<Ps2Vec> path;
        for (uint32_t i = 0; i < points; ++i) path.push_back({f(kPathStep * float(i)), f(0.0f), f(30.0f), f(0.0f)});
        level.game.path_table = {path};
        // A new record replaces the level's own, so the cuboids pushed below start at index 0 and
        // match the constants.
        auto record = std::make_shared<SharedLevelRecord>();
        auto shapes = std::make_shared<formats::LevelShapes>();
        for (const auto& c : kCuboids) shapes->cuboids.push_back(cuboid_at(c[0], c[1], c[2]));
        // The two camera cuboids get different values in the words at 112, 116 and 120, so mixing
        // up the cuboids or the words shows in a result.
        put_shape_float(shapes->cuboids[kCameraFrom], 112, 0.2f);
        put_shape_float(shapes->cuboids[kCameraFrom], 116, 3.0f);
        put_shape_float(shapes->cuboids[kCameraFrom], 120, -0.5f);
        put_shape_float(shapes->cuboids[kCameraTo], 112, -0.1f);
        put_shape_float(shapes->cuboids[kCameraTo], 116, -3.0f);
        put_shape_float(shapes->cuboids[kCameraTo], 120, 1.5f);
        record->shapes = shapes;
        level.game.shared_level_record = record;

        MobyRecord& c = moby(kCarrierRow);
        place(kCarrierRow, kRererCarrierClass, {0.0f, 0.0f, 30.0f});
        // Must follow place(), which leaves every row in state 1.
        c.state = rerer_carrier_state::kSetUp;
        c.respawn_group = 7;
        // The zeroed block has to exist before the words below are written into it.
        c.pvars.assign(kRererCarrierBlock, 0);
        namespace cp = rerer_carrier_pvar;
        set_i32(kCarrierRow, cp::kPath, 0);
        set_i32(kCarrierRow, cp::kStartCuboid, kStartCuboid);
        set_i32(kCarrierRow, cp::kHideCuboid, kHideCuboid);
        set_i32(kCarrierRow, cp::kLiftCuboid, kLiftCuboid);
        set_i32(kCarrierRow, cp::kClimbCuboid, kClimbCuboid);
        set_i32(kCarrierRow, cp::kCameraFrom, kCameraFrom);
        set_i32(kCarrierRow, cp::kCameraTo, kCameraTo);
        // The turret words hold record numbers, while the part words written below hold moby rows.
        for (uint32_t i = 0; i < 5; ++i) set_i32(kCarrierRow, carrier_block::turret_part(i), int32_t(kTurretRecords[i]));
        for (uint32_t k = 0; k < kRererCarrierAttached; ++k) {
            const uint64_t row = attached(k);
            set_i32(kCarrierRow, carrier_block::part_moby(k), int32_t(row));
            uint16_t cls = kShipClass;
            if (k == kEscortRecord) cls = kCarrierEscortClass;
            if (k == kUnpulsedRecord) cls = kRererCarrierUnpulsedClass;
            for (uint32_t t : kTurretRecords)
                if (t == k) cls = kTurretClass;
            // Steps of 0.37 rad reach 5.92 at record 16, short of a full turn, so no two parts
            // share a direction. Record 5, for example, stands at about (-3.3, 11.5, 31.25).
            const float a = 0.37f * float(k);
            place(row, cls, {12.0f * std::cos(a), 12.0f * std::sin(a), 31.0f + 0.25f * float(k % 4)});
            // Gives each part its own heading; the matrix keeps the identity rows from place().
            moby(row).rotation.z = f(0.1f * float(k));
        }
    }
    uint64_t attached(uint32_t k) const { return kFirstAttached + k; }
    uint64_t turret(uint32_t i) const { return attached(kTurretRecords[i]); }
    // Resets class, state, scale, position and matrix but leaves rotation, bounds, flags and block
    // alone. Calling it again to move a row therefore also puts the row back in state 1.
    void place(uint64_t row, uint16_t class_id, std::array<float, 3> at) {
        using formats::test::f;
        MobyRecord& m = moby(row);
        m.class_id = class_id;
        m.state = 1;
        m.scale = f(1024.0f);
        m.position = {f(at[0]), f(at[1]), f(at[2]), f(1.0f)};
        m.kept_in_grid = 1;
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = f(1.0f);
    }
    MobyRecord& moby(uint64_t row) { return level.table.records[row]; }
    const MobyRecord& moby(uint64_t row) const { return level.table.records[row]; }
    // The bit cast keeps negative values such as -1 intact through the unsigned word.
    void set_i32(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(level.table, row, at, std::bit_cast<uint32_t>(v)); }
    int32_t i32(uint64_t row, uint64_t at) const { return std::bit_cast<int32_t>(pvar_read_u32(level.table, row, at)); }
    float f32(uint64_t row, uint64_t at) const { return pvar_read_word(level.table, row, at).to_host(); }
    void set_f32(uint64_t row, uint64_t at, float v) { pvar_write_f32(level.table, row, at, formats::test::f(v)); }
    uint32_t global(uint32_t address) const { return ps2_global_read(level.game.console_globals, address); }
    void set_global(uint32_t address, uint32_t v) { level.game.console_globals[address] = v; }
    // Takes effect at the next context(), which copies `hero` into the level; a position written
    // straight to `level.hero` is overwritten there.
    void hero_at(float x, float y, float z) { hero = {formats::test::f(x), formats::test::f(y), formats::test::f(z), formats::test::f(1.0f)}; }
    // A hit on `row` through damage entry 3.
    void hit(uint64_t row, int32_t kind = 0x10000, uint64_t source_kind = 1) {
        DamageRecord& d = level.game.damage_table.records[3];
        // Every hit reuses this one entry, so a second hit before the first is handled replaces
        // it, and both rows then point at an entry whose target is the later row.
        d = {};
        d.target = row;
        d.hit_kind = kind;
        d.source_kind = source_kind;
        moby(row).damage_slot = 3;
    }
    // Each call uses up a frame number, so calling it just to look at something shifts the frame
    // of the next step. The context points at this field's `groups` and must not outlive the
    // field.
    ServicesContext context() {
        level.hero.position = hero;
        // The first effect vector sits 1 above the hero's position and is rebuilt on each call, so
        // it follows hero_at().
        level.hero.fx_vectors[0] = {hero.x, hero.y, formats::test::f(hero.z.to_host() + 1.0f), formats::test::f(1.0f)};
        ServicesContext ctx = level.context(frame++);
        ctx.level_groups = &groups;
        ctx.view_position = view;
        return ctx;
    }
    // One carrier update; the seed carried over.
    void step() {
        // Only the carrier's row is updated; the attached mobys change only through what that
        // update does to them.
        ServicesContext ctx = context();
        rerer_carrier_update(ctx, kCarrierRow);
        // The update advances the context's copy of the seed. A test that runs an update on its
        // own context() has to copy the seed back likewise to keep the random sequence going.
        level.seed = ctx.seed;
    }
};

}  // namespace qz::game::test
