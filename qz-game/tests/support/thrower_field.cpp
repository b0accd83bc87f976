/*
 * Sets up an arena with the class data the throwers, orbs, carriers and missiles need, then steps
 * those mobys without the full moby run. A test first fills rows through the two placing methods,
 * which overwrite a row that already exists, and then calls the tick, which picks the update by
 * the row's class. The listing methods scan the same table afterwards, so they show what the
 * updates spawned or freed. Row 0 is the hero's slot, which is why the scans start at row 1.
 */
#include "qz-game/tests/support/thrower_field.hpp"

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/thrower.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::game::test {

namespace {

// The rotation rows of the moby's Euler angles, as the moby run keeps them.
void thrower_field_rows(MobyRecord& m) {
    const Ps2Mat34 rows = formats::euler_to_matrix(m.rotation.x, m.rotation.y, m.rotation.z);
    // The matrix is flat with four values to a row, so row 1, column 2 lands at index 6.
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 4; ++c) m.matrix[4 * r + c] = rows[r][c];
}

}  // namespace

ThrowerField::ThrowerField(int statics) : UnitArena(statics) {
    animated(kDadurudeThrowerClass, 7, 40);
    MobySpawnTemplate thrower_template;
    thrower_template.scale = creature_host::w(1.0f);
    level.level.classes->templates[kDadurudeThrowerClass] = thrower_template;
    MobySpawnTemplate orb_template;
    orb_template.scale = creature_host::w(kThrowerOrbTemplateScale);
    level.level.classes->templates[kDadurudeThrowerOrbClass] = orb_template;
    animated(kDadurudeCarrierClass, 8, 30);
    MobySpawnTemplate carrier_template;
    carrier_template.scale = creature_host::w(2.0f);
    level.level.classes->templates[kDadurudeCarrierClass] = carrier_template;
    MobySpawnTemplate missile_template;
    missile_template.kept_in_grid = 1;
    level.level.classes->templates[kDadurudeCarrierMissileClass] = missile_template;
    ctx.hero_found = true;
    ctx.hero_slot = 0;
}

void ThrowerField::thrower(uint64_t row, float x, float y, float heading) {
    namespace tp = dadurude_thrower_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kDadurudeThrowerClass;
    m.state = 0;
    // Sizing the block also zeroes it, so it has to come before the writes below; a word not
    // written there reads 0.
    m.pvars.assign(tp::kBlock, 0);
    m.always_active = 1;
    m.flags |= moby_flag::kCollected;
    m.spawn_id = static_cast<int16_t>(row);
    place(row, x, y, 8);
    solid(row, 0.6f);
    m.rotation = {};
    m.rotation.z = creature_host::w(heading);
    MobyArray& t = ctx.table;
    pvar_write_u32(t, row, tp::kTerritory, static_cast<uint32_t>(kUnitTerritory));
    pvar_write_u32(t, row, tp::kStartPath, static_cast<uint32_t>(kUnitEntryPath));
    // The knock-back record's collision sphere and height, as the level gives them.
    pvar_write_u32(t, row, tp::kKnock + 32, 512);
    creature_host::set_pvar_f32(t, row, tp::kKnock + 40, 0.5f);
    thrower_field_rows(m);
    // Comes last, once the position, the solid and the rotation rows are in place.
    follow(row);
}

void ThrowerField::tick() {
    // The size is read again on each pass: an orb spawned in a row above r is updated in this same
    // tick, one in a lower row waits for the next.
    for (uint64_t r = 1; r < ctx.table.size(); ++r) {
        const uint16_t c = moby(r).class_id;
        if (gone(r) || (c != kDadurudeThrowerClass && c != kDadurudeThrowerOrbClass && c != kDadurudeCarrierClass))
            continue;
        const bool animated_class = c == kDadurudeThrowerClass || c == kDadurudeCarrierClass;
        if (c == kDadurudeThrowerClass) dadurude_thrower_creature_update(ctx, r);
        else if (c == kDadurudeCarrierClass) dadurude_thrower_carrier_update(ctx, r);
        else dadurude_thrower_orb_update(ctx, r);
        // The update may have freed its own row, which must then be neither animated nor moved.
        if (gone(r)) continue;
        if (animated_class) moby_anim_advance(ctx, r);
        thrower_field_rows(moby(r));
        if (animated_class) follow(r);
    }
    // Advances after the loop, so the updates of one tick start from the same frame number.
    ++ctx.frame;
}

std::vector<uint64_t> ThrowerField::orbs() const {
    std::vector<uint64_t> out;
    for (uint64_t r = 1; r < ctx.table.size(); ++r)
        if (!gone(r) && ctx.table[r].class_id == kDadurudeThrowerOrbClass) out.push_back(r);
    return out;
}

void ThrowerField::carrier(uint64_t row, float x, float y, int32_t rally) {
    namespace cp = dadurude_carrier_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kDadurudeCarrierClass;
    m.state = 0;
    m.pvars.assign(cp::kBlock, 0);
    m.always_active = 1;
    m.spawn_id = static_cast<int16_t>(row);
    place(row, x, y, 8);
    solid(row, 0.8f);
    m.rotation = {};
    pvar_write_u32(ctx.table, row, cp::kRegion, 0xffffffffu);
    // The cast keeps a rally of -1 as 0xffffffff, the same "none" word the region gets.
    pvar_write_u32(ctx.table, row, cp::kRally, static_cast<uint32_t>(rally));
    thrower_field_rows(m);
    follow(row);
}

std::vector<uint64_t> ThrowerField::missiles() const {
    std::vector<uint64_t> out;
    for (uint64_t r = 1; r < ctx.table.size(); ++r)
        if (!gone(r) && ctx.table[r].class_id == kDadurudeCarrierMissileClass) out.push_back(r);
    return out;
}

}  // namespace qz::game::test
