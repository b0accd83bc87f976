/*
 * Hands out the dynamic slots of the moby table, recounts how many are available and feeds records
 * to the digests. A spawn scans upwards from the first dynamic slot, builds a complete record in a
 * slot whose waiting time is over and lowers the stored free count; the recount sets that count
 * afresh from the slot states. Both use the same test of state and free-since frame, so a change
 * to one belongs in the other too.
 */
#include "qz-game/src/moby_runtime/moby.hpp"

#include "core/src/checked.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {

MobyRecord& MobyArray::operator[](uint64_t slot) { return at(records, slot); }
const MobyRecord& MobyArray::operator[](uint64_t slot) const { return at(records, slot); }

namespace {

// Starts from the record's defaults and takes one of three routes: no template, a simple one or a
// full one. The first two return early with speed and step at zero, so the template's scale,
// colour and widths reach only a full spawn.
MobyRecord fresh_record(uint64_t slot, uint16_t class_id, const std::optional<MobySpawnTemplate>& t) {
    MobyRecord m;
    m.reserved_pair = {0, 0};  // the caller keeps the old second word
    m.pvars.assign(128, 0);
    m.slot_tag = static_cast<uint16_t>(slot);
    m.slot_index = static_cast<uint32_t>(slot);
    m.class_id = class_id;
    // The default state is 255: without this the new moby would still read as a free slot and a
    // later spawn could take it.
    m.state = 0;
    const Ps2Float one = formats::ps2::kOne, zero = formats::ps2::kZero;
    auto speed_pair = [&](Ps2Float speed, Ps2Float step) {
        m.anim.speed = speed;
        m.anim.step = step;
    };
    if (!t) {
        m.flags = 0x0007;
        speed_pair(zero, zero);
        return m;
    }
    m.has_update = t->has_update;
    m.routine_address = t->routine_address;
    const uint16_t no_update = t->has_update == 0 ? moby_flag::kNoUpdate : 0;
    if (t->simple != 0) {
        m.flags = 0x0005 | no_update;
        m.priority = t->priority;
        speed_pair(zero, zero);
        return m;
    }
    m.flags = no_update | t->extra_flags;
    if (t->colour_flag != 0) {
        m.flags |= moby_flag::kColourOverride;
        m.colour_override = t->colour;
    }
    if (t->width_b != 0) m.flags |= moby_flag::kWidthB;
    m.hero_candidate = 1;
    m.kept_in_grid = t->kept_in_grid;
    m.template_byte = t->template_byte;
    m.priority = t->priority;
    m.template_width_a = t->width_a != 0 ? 24 : 0;
    m.template_width_b = t->width_b != 0 ? 24 : 0;
    m.scale = t->scale;
    // The mode byte of the animation state is its `hold` byte.
    if (t->anim_mode == 2) {
        speed_pair(one, one);
        m.anim.hold = 0;
    } else if (t->mode_limit > 1) {
        // Clears the bit whether has_update or the template's extra flags set it.
        m.flags &= static_cast<uint16_t>(~moby_flag::kNoUpdate);
        speed_pair(one, one);
    } else if (t->class_driven == 1) {
        // Mode 1 gives 0x0040 (kNoAnimAdvance) and mode 3 gives 0x00C0; mode 2 never gets here, as
        // the first branch takes it.
        m.flags |= static_cast<uint16_t>(t->anim_mode << 6);
        m.anim.hold = t->anim_mode;
        speed_pair(zero, one);
    } else {
        speed_pair(one, one);
    }
    return m;
}

}  // namespace

SlotSpawn moby_slot_spawn(MobyArray& table, uint16_t class_id, const std::optional<MobySpawnTemplate>& spawn_template,
                          uint64_t frame) {
    const uint64_t count = table.size();
    uint64_t slot = table.first_dynamic;
    for (; slot < count; ++slot) {
        const MobyRecord& m = table.records[slot];
        // A moby released at frame 100 is free since 102, so spawns at 100 and 101 pass over its
        // slot.
        if ((m.state == moby_state::kRemoved || m.state == moby_state::kFree) && m.free_since <= frame) break;
    }
    if (slot >= count) return {false, slot};
    MobyRecord& old = table.records[slot];
    // The first 255 slot ends every scan, so taking it moves the end marker up by one: taking slot
    // 40 marks slot 41. This has to come before the record is replaced, which sets the old state
    // to 0. The last slot has no neighbour to mark.
    if (old.state == moby_state::kFree && slot + 1 < count) table.records[slot + 1].state = moby_state::kFree;
    MobyRecord fresh = fresh_record(slot, class_id, spawn_template);
    // The second reserved word outlives the reuse, so it is copied before the move below
    // overwrites the old record.
    fresh.reserved_pair[1] = old.reserved_pair[1];
    old = std::move(fresh);
    if (table.free_count > 0) --table.free_count;
    return {true, slot};
}

void moby_free_slots_recount(MobyArray& table, uint64_t frame) {
    const uint64_t count = table.size();
    if (table.first_dynamic > count) index_out_of_bounds(count, table.first_dynamic);
    uint32_t free = 0;
    bool past_end_marker = false;
    for (uint64_t slot = table.first_dynamic; slot < count; ++slot) {
        const MobyRecord& m = table.records[slot];
        const bool reusable = m.state == moby_state::kRemoved || m.state == moby_state::kFree;
        if (reusable && m.free_since <= frame) {
            ++free;
            // From a due 255 slot on, every slot counts, whatever its state. With states 254, 10,
            // 255, 7 and all frames due, the count is 3: the 10 is left out, the 7 is not.
            if (m.state == moby_state::kFree) past_end_marker = true;
        } else if (past_end_marker) {
            ++free;
        }
    }
    table.free_count = free;
}

}  // namespace qz::game

namespace qz::game {

void digest_fields(Digest& d, const MobyRecord& m) {
    d.add(m.reserved_pair, m.pvars, m.manipulator_keys, m.manipulators.size(), m.has_update, m.routine_address,
          m.bounds, m.position, m.rotation, m.matrix, m.free_since);
    const formats::MobyAnimState& a = m.anim;
    d.add(a.phase, a.speed, a.step, a.current_sequence, a.current_frame, a.target_sequence, a.next_frame,
          a.advance_flags, a.trigger_count, a.hold);
    d.add(m.scale, m.render_word, m.colour, m.ground_band, m.colour_override, m.rig_word, m.grid_rect,
          m.change_counter, m.slot_tag, m.slot_index, m.spawn_mark, m.flags, m.reserved_7f80, m.class_id, m.spawn_id,
          m.base_reward, m.reward_pool_size, m.reserved_word, m.hero_candidate, m.kept_in_grid, m.state, m.group,
          m.priority, m.alpha, m.activation_distance, m.always_active, m.applied_sequence, m.template_byte,
          m.template_width_a, m.looping_sound, m.looping_voice, m.template_width_b, m.damage_slot, m.respawn_group,
          m.reward_slot, m.scene_state, m.reserved_byte,
          // The record once kept the drawn byte a second time here; a zero
          // keeps the digests recorded since then.
          uint8_t{0});
    // Counted only while set, so that digests recorded before it stay valid.
    if (m.timer_byte != 0) d.add(m.timer_byte);
    // Either value being set adds both, so a shadow byte alone still brings its zero size word
    // with it.
    if (m.shadow_size.bits != 0 || m.shadow_byte != 0) {
        d.add(m.shadow_size.bits);
        d.add(m.shadow_byte);
    }
    if (m.scene_layer != 0 || m.effect_byte != 0 || m.effects_on != 0 || m.ship_effect_spread != 0)
        d.add(m.scene_layer, m.effect_byte, m.effects_on, m.ship_effect_spread);
    if (m.held_marker != 0) d.add(m.held_marker);
    if (m.fade_byte != 0) d.add(m.fade_byte);
}

void digest_fields(Digest& d, const MobyArray& table) { d.add(table.records, table.first_dynamic, table.free_count); }

}  // namespace qz::game
