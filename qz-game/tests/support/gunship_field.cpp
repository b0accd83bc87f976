/*
 * Lays out gunships, their parts and a manned turret on a plain level and steps them by calling
 * their updates directly. The ticking methods build a fresh context from the level, the group
 * table and the shared frame counter, which they then leave one higher. Paths and blocks have to
 * be in place before the first tick, which is why the two scene builders at the end fill the path
 * table before anything else.
 */
#include "qz-game/tests/support/gunship_field.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/gunship.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/manned_turret.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"

namespace qz::game::test {

namespace gfw = creature_host;
namespace gfpv = gunship_pvar;

GunshipField::GunshipField(uint64_t free_slots, uint64_t level_rows)
    : level(MobyRunLevel::plain(level_rows, free_slots)) {
    groups.level = level.game.current_level;
    // A part's odd joints are the moved joint and its even ones its origin;
    // the gunship's the other way round.
    std::vector<std::vector<uint8_t>> part_lists(10), lists(10);
    // A list of {0} names the class's joint 0, and an empty one names none. With i = 2, lists[2]
    // and part_lists[3] get the joint while lists[3] and part_lists[2] stay empty; i + 1 reaches 9
    // at most, the last entry.
    for (size_t i = 0; i < lists.size(); i += 2) {
        lists[i] = {0};
        part_lists[i + 1] = {0};
    }
    // Scales run 1.0, 1.25, 1.5 up to 3.25 for the tenth class. As no two parts share one, a part
    // given another class's scale shows up in its joint's place.
    float scale = 1.0f;
    for (uint16_t c : kGunshipPartClasses) {
        level.classes->data[c] = moved_joint_class();
        level.game.class_joints[c] = part_lists;
        MobySpawnTemplate t;
        t.scale = gfw::w(scale);
        scale += 0.25f;
        level.classes->templates[c] = t;
    }
    for (uint16_t c : {kGunshipLargeClass, kGunshipMidClass, kGunshipSmallClass}) {
        level.classes->data[c] = moved_joint_class({0, 0, 0x2d41, 0x2d41});
        level.game.class_joints[c] = lists;
    }
    MobySpawnTemplate bomber;
    bomber.scale = gfw::w(2.0f);
    level.classes->templates[kGunshipBomberClass] = bomber;
    level.hero.position = gfw::point(120, 140, 60, 1);
    level.view_position = gfw::point(100, 100, 80, 1);
    MobyRecord& turret = m(kGunshipTurretRow);
    turret.class_id = kGunshipTurretClass;
    turret.state = 1;
    turret.position = gfw::point(110, 110, 40, 1);
    // A zeroed attacker block is enough for gunships to aim at; gunship_turret_battle replaces it
    // with the turret's full block.
    turret.pvars.assign(kAttackerBlock, 0);
}

ServicesContext GunshipField::context(uint64_t at) {
    ServicesContext ctx = level.context(at);
    // Copied again for each context, so a test that changes the current level keeps the group
    // table in step with it.
    groups.level = level.game.current_level;
    // The context points into this field, so it must not outlive the field or be kept while the
    // field is moved.
    ctx.level_groups = &groups;
    return ctx;
}

void GunshipField::add(uint64_t row, uint16_t class_id, int32_t patrol, int32_t combat) {
    MobyRecord& g = m(row);
    g.class_id = class_id;
    g.state = 0;
    g.scale = gfw::w(1.5f);
    g.position = gfw::point(60, 60, 50, 1);
    // The block's size and the target's offset both depend on the class. It is assigned before the
    // writes below, since they need its bytes to exist and assigning later would clear them.
    g.pvars.assign(gunship_config(class_id).block_size, 0);
    set(gfpv::kPatrolPath, patrol, row);
    set(gfpv::kCombatPath, combat, row);
    pvar_write_u8(level.table, row, gfpv::kCombatStep, 1);
    pvar_write_u32(level.table, row, gunship_config(class_id).target_offset, kGunshipTurretRow);
}

int32_t GunshipField::i32(uint64_t at, uint64_t row) { return static_cast<int32_t>(pvar_read_u32(level.table, row, at)); }

void GunshipField::set(uint64_t at, int32_t v, uint64_t row) {
    // A negative value keeps its bits: the default combat path of -1 is stored as 0xFFFFFFFF, and
    // i32 reads it back as -1.
    pvar_write_u32(level.table, row, at, static_cast<uint32_t>(v));
}

std::optional<uint64_t> GunshipField::part(uint64_t k, uint64_t row) {
    // Looks the part up at the current frame without using that frame up, so asking between ticks
    // does not shift later ones.
    ServicesContext ctx = context(frame);
    return gunship_part_moby(ctx, row, k);
}

void GunshipField::tick(uint64_t row) {
    // The update sees the value before the increment: the first tick of a new field runs at frame
    // 1 and leaves 2.
    ServicesContext ctx = context(frame++);
    zurorad_gunship_update(ctx, row);
}

void GunshipField::tick_part(uint64_t row) {
    ServicesContext ctx = context(frame++);
    gunship_part_update(ctx, row);
}

void GunshipField::tick_all() {
    // One context serves the whole pass, so every gunship and part runs at the same frame, unlike
    // repeated calls of tick.
    ServicesContext ctx = context(frame++);
    for (uint64_t s = 0; s < level.table.size(); ++s) {
        // Each row is looked at when the loop reaches it. A part spawned into a later slot is
        // therefore updated in this same pass, while one in an earlier slot waits for the next.
        const MobyRecord& r = level.table.records[s];
        if (r.state >= 128) continue;
        if (r.class_id == kGunshipLargeClass || r.class_id == kGunshipMidClass || r.class_id == kGunshipSmallClass)
            zurorad_gunship_update(ctx, s);
        else if (is_part_class(r.class_id))
            gunship_part_update(ctx, s);
    }
}

bool GunshipField::is_part_class(uint16_t c) {
    for (uint16_t p : kGunshipPartClasses)
        if (p == c) return true;
    return false;
}

void GunshipField::hit(uint64_t row, uint64_t kind) {
    HitTemplate h;
    h.source_kind = kind;
    h.hit_kind = 0x10000;
    h.strength = gfw::w(1.0f);
    damage_submit(level.table, level.game.damage_table, row, h);
}

uint16_t GunshipField::counter(uint64_t row) {
    // The counter's offset comes from the row's class, so the row must already hold a gunship, as
    // add leaves it.
    return pvar_read_u16(level.table, row, gunship_config(m(row).class_id).damage_offset);
}

void GunshipField::set_counter(uint16_t v, uint64_t row) {
    pvar_write_u16(level.table, row, gunship_config(m(row).class_id).damage_offset, v);
}

uint64_t GunshipField::parts_named(uint64_t row) {
    uint64_t n = 0;
    // Counts from part 1, leaving part 0 out of the total.
    for (uint64_t k = 1; k < gunship_config(m(row).class_id).parts.size(); ++k) n += part(k, row).has_value();
    return n;
}

uint64_t GunshipField::events(int32_t kind, uint64_t row) {
    uint64_t n = 0;
    // Nothing here empties the event list, so the count grows over a test; compare two readings to
    // get one tick's events.
    for (const MobyEvent& e : level.game.moby_events) n += e.slot == row && e.sound == kind;
    return n;
}

PathPoints gunship_path(const std::vector<std::array<float, 3>>& at) {
    PathPoints p;
    for (const auto& a : at) p.push_back(gfw::point(a[0], a[1], a[2], 1.0f));
    return p;
}

PathPoints gunship_loop(float cx, float cy, float z, float radius, int n) {
    std::vector<std::array<float, 3>> at;
    for (int i = 0; i < n; ++i) {
        // Point i sits at i/n of a full turn, and the start is not repeated at the end. For centre
        // (100, 100), radius 20 and n = 12, point 0 is (120, 100) and point 3 about (100, 120). An
        // n of 0 gives an empty path.
        const float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(n);
        at.push_back({cx + radius * host::cos_f32(a), cy + radius * host::sin_f32(a), z});
    }
    return gunship_path(at);
}

GunshipField gunship_set_up_field(uint16_t class_id, uint64_t free_slots) {
    GunshipField f(free_slots);
    // Entry 0 is the patrol loop and entry 1 the smaller, lower combat loop, matching the 0 and 1
    // handed to add. Both must exist before the tick.
    f.level.game.path_table = {gunship_loop(100, 100, 50, 20, 12), gunship_loop(100, 100, 45, 12, 8)};
    f.add(kGunshipRow, class_id, 0, 1);
    f.tick();
    return f;
}

void gunship_turret_battle(GunshipField& f, uint8_t group, bool marked) {
    namespace gtp = manned_turret_pvar;
    f.level.game.path_table = {gunship_loop(100, 100, 50, 30, 12), gunship_loop(150, 120, 70, 25, 9),
                               gunship_loop(80, 160, 40, 20, 7),   gunship_loop(200, 200, 90, 40, 16),
                               gunship_loop(110, 110, 60, 15, 8),  gunship_loop(140, 100, 55, 12, 6),
                               gunship_loop(90, 140, 45, 10, 5),   gunship_loop(190, 190, 85, 18, 10)};
    const uint16_t classes[] = {444, 462, 463, 463};
    // The first four paths are patrols and the last four combat loops. For i = 2, row 3 gets class
    // 463, patrol path 2 and combat path 6.
    for (uint64_t i = 0; i < 4; ++i) f.add(1 + i, classes[i], static_cast<int32_t>(i), static_cast<int32_t>(4 + i));
    MobyRecord& t = f.m(kGunshipTurretRow);
    t.state = 0;
    t.respawn_group = group;
    t.position = gfw::point(110, 110, 40, 1);
    t.rotation = gfw::point(0, 0, 0.5f, 0);
    t.pvars.assign(gtp::kBlock, 0);
    // Four consecutive 32-bit fields name rows 1 to 4; k = 2 writes row 3 at kGunships + 8. They
    // follow the block's assignment above, which clears it.
    for (int32_t k = 0; k < 4; ++k) f.set(gtp::kGunships + 4 * static_cast<uint64_t>(k), 1 + k, kGunshipTurretRow);
    f.set(gtp::kLinked, static_cast<int32_t>(kGunshipLinkedRow), kGunshipTurretRow);
    MobyRecord& l = f.m(kGunshipLinkedRow);
    l.class_id = 900;
    l.state = 0;
    l.position = gfw::point(104, 110, 40, 1);
    l.rotation = gfw::point(0, 0, 1.0f, 0);
    l.pvars.assign(56, 0);
    f.groups.states[group] = marked ? 255 : 0;
    f.level.hero.position = gfw::point(110, 110, 40, 1);
    f.m(0).position = gfw::point(110, 110, 40, 1);
    // Both rows were moved by writing their positions directly, so their grid entries are
    // refreshed once the final places are set. The frame is not advanced, leaving the first tick
    // to the caller.
    for (const uint64_t row : {kGunshipTurretRow, kGunshipLinkedRow}) {
        ServicesContext ctx = f.context(f.frame);
        moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    }
}

}  // namespace qz::game::test
