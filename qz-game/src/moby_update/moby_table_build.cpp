/*
 * Turns a level's placed instances into its moby table. Saved progress, the current visit and an
 * optional mission override merge into one SpawnProgress; from it come the spawn entries, and
 * these decide which instances become records. Each record is filled first from its class
 * template, then from the instance's own words. Free dynamic slots follow the placed records, so a
 * placed moby's position equals its slot_index, and an adopted instance is spawned after those
 * slots exist. The build also writes mode bits back into the shared templates, so the order of
 * instances matters.
 */
#include "qz-game/src/moby_update/moby_table_build.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "core/src/checked.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/src/moby/moby_spawn.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"
#include "qz-game/src/moby_update/services/bounds.hpp"
#include "qz-game/src/core/trace_switches.hpp"

namespace qz::game {

using formats::MobyInstanceRecord;
using formats::SpawnEntry;
using formats::SpawnProgress;

namespace {

// Returns (has_update, address). When no update code is found, the address is kUnportedRoutine
// whether or not the class is listed with it, so callers must test the flag and not the address.
std::pair<uint32_t, uint32_t> class_routine(const RegistryMaps& maps, uint16_t class_id) {
    const auto [found, address] = class_routine_address(maps, class_id);
    if (found) return {1, address};
    const auto [listed, routine] = class_routine_lookup(maps, class_id);
    return {listed && routine == kUnportedRoutine ? 1u : 0u, kUnportedRoutine};
}

// (animation kind, first-sequence frame count): kind 2 without a sequence,
// else bit 7 of the first sequence's flags.
std::pair<uint8_t, uint8_t> first_sequence(const formats::MobyBindPose* data) {
    // A null class and a class without a first sequence end in the same answer, so callers need no
    // null check of their own.
    const formats::MobySequence* s = data ? data->sequence(0) : nullptr;
    if (!s) return {2, 0};
    return {static_cast<uint8_t>(s->flags() >> 7), s->frame_count()};
}

// Takes the 32 bits as they are, with no numeric conversion, so the float is exactly the one
// stored.
Ps2Float f32_at(const MobyInstanceRecord& r, size_t at) { return Ps2Float::from_bits(r.u32(at)); }

// Reads three consecutive words, so offset 48 covers 48, 52 and 56, and the rotation can follow at
// 60. The fourth component is a default Ps2Float.
Ps2Vec vec3_at(const MobyInstanceRecord& r, size_t at) {
    return Ps2Vec{f32_at(r, at), f32_at(r, at + 4), f32_at(r, at + 8), Ps2Float{}};
}

// Keeps the low half of the 32-bit class word, because the template table is keyed by 16-bit ids.
uint16_t instance_class(const MobyInstanceRecord& r) { return static_cast<uint16_t>(r.i32(24)); }

// The record every placed moby starts from.
MobyRecord placed_record(uint64_t index, uint16_t class_id, int16_t spawn_id) {
    MobyRecord m;
    m.reserved_pair = {0, 0};
    m.grid_rect = kNoGridCells;
    m.slot_tag = static_cast<uint16_t>(index);
    m.slot_index = static_cast<uint32_t>(index);
    m.class_id = class_id;
    m.spawn_id = spawn_id;
    m.group = 255;
    m.damage_slot = 255;
    m.alpha = 0x80;
    // The two 16-bit words that mean none: the applied sequence and template
    // byte, the looping sound and its voice.
    m.applied_sequence = 255;
    // A class with no template or a static one keeps this 255; the full-template branch of
    // mobys_from_instances replaces it.
    m.template_byte = 255;
    m.looping_sound = 255;
    m.looping_voice = 255;
    m.reserved_7f80 = 0x7f80;
    m.colour = {0, 0, 0, 0};
    m.state = 0;
    return m;
}

}  // namespace

// A class's priority is its position among the distinct ids, not among the sources: ids 10, 20, 10
// get 0, 1, 0. The extra ids come second, so that an entry built from real class data is never
// replaced by a static one.
ClassTemplateTable build_class_templates(std::span<const LevelClassSource> classes,
                                         std::span<const uint32_t> extra_class_ids, const RegistryMaps& maps) {
    ClassTemplateTable table;
    std::vector<uint16_t> distinct;
    for (const LevelClassSource& c : classes) {
        uint8_t priority = 0;
        bool seen = false;
        for (size_t i = 0; i < distinct.size(); ++i) {
            if (distinct[i] == c.class_id) {
                priority = static_cast<uint8_t>(i);
                seen = true;
                break;
            }
        }
        if (!seen) {
            priority = static_cast<uint8_t>(distinct.size());
            distinct.push_back(c.class_id);
        }
        ClassTemplate t;
        t.class_id = c.class_id;
        const auto [has, address] = class_routine(maps, c.class_id);
        MobySpawnTemplate& s = t.spawn;
        s.has_update = has;
        s.routine_address = address;
        s.colour_flag = c.manipulation_present;
        s.colour = c.manipulation_word;
        s.scale = c.scale;
        const auto [kind, frames] = first_sequence(c.class_data.get());
        s.anim_mode = kind;
        s.mode_limit = frames;
        s.extra_flags = c.flags_word;
        s.simple = 0;
        s.kept_in_grid = c.grid;
        s.priority = priority;
        s.width_a = c.marker_a;
        s.class_driven = c.single_frame;
        s.template_byte = c.pass_through;
        s.width_b = c.marker_b;
        s.kind_word = c.companion_word;
        t.class_data = c.class_data;
        // This marker, not the pointer, is what class_data and the bounds step test, so it has to
        // be set together with class_data.
        t.model_marker = c.class_data ? 0 : ~uint64_t{0};
        // For a repeated id the last source's fields win, while the priority stays that of the
        // first occurrence.
        table.insert_or_assign(c.class_id, std::move(t));
    }
    for (size_t i = 0; i < extra_class_ids.size(); ++i) {
        const auto id = static_cast<uint16_t>(extra_class_ids[i] & 0xffff);
        // Skips ids the level already supplied and also repeats within the extra list, whose first
        // occurrence stands.
        if (table.contains(id)) continue;
        ClassTemplate t;
        t.class_id = id;
        const auto [has, address] = class_routine(maps, id);
        t.spawn.has_update = has;
        t.spawn.routine_address = address;
        // The same kind first_sequence gives for a class without a sequence.
        t.spawn.anim_mode = 2;
        t.spawn.simple = 1;
        // Counts positions in the extra list, skipped ids included, and starts again at 0 instead
        // of going on from the level's classes.
        t.spawn.priority = static_cast<uint8_t>(i);
        table.emplace(id, std::move(t));
    }
    return table;
}

// Returns the template by value, so mode bits added to the table afterwards do not show in a
// result already held.
std::optional<MobySpawnTemplate> class_spawn_template(const ClassTemplateTable& templates, uint16_t class_id) {
    const auto hit = templates.find(class_id);
    if (hit == templates.end()) return std::nullopt;
    return hit->second.spawn;
}

std::optional<MobySpawnTemplate> TemplateClassProvider::class_spawn_template(uint16_t class_id) const {
    // The qualified name is needed: inside the class the plain name finds this member and hides
    // the free function.
    return qz::game::class_spawn_template(*templates_, class_id);
}

// The pointer stays owned by the template's shared_ptr, so it must not outlive the last owner of
// that class data.
const formats::MobyBindPose* TemplateClassProvider::class_data(uint16_t class_id) const {
    const auto hit = templates_->find(class_id);
    if (hit == templates_->end() || hit->second.model_marker == ~uint64_t{0}) return nullptr;
    return hit->second.class_data.get();
}

SpawnProgress level_entry_record(std::optional<std::span<const uint8_t>> section) {
    SpawnProgress p;
    if (!section) return p;
    const std::span<const uint8_t> s = *section;
    // Reads past the end as 0, which lets the loops below run over their full ranges on a section
    // of any length.
    auto byte = [&](size_t at) -> uint8_t { return at < s.size() ? s[at] : 0; };
    for (size_t i = 0; i < p.id_bits.size(); ++i) qz::at(p.id_bits, i) = byte(2048 + i);
    for (size_t i = 0; i < p.group_slots.size(); ++i) {
        // Each slot takes four bytes of which the low two are used: slot 1 reads bytes 2308 and
        // 2309, low byte first, so 0x34 0x12 gives 0x1234. The 64 words end at 2560, where the
        // mission bytes begin.
        const size_t from = 2304 + 4 * i;
        qz::at(p.group_slots, i) = static_cast<uint16_t>(byte(from) | (byte(from + 1) << 8));
    }
    for (size_t i = 0; i < p.key_table.size(); ++i) qz::at(p.key_table, i) = byte(2560 + i);
    return p;
}

// Works on top of what the entry already holds: bits are or-ed in, so a saved kill is not cleared,
// and insert leaves a never-again mark already present for an id unchanged.
void apply_visit_record(SpawnProgress& entry, const VisitProgress& visit, uint32_t level) {
    for (int16_t id : visit.deaths) entry.id_set.insert(id);
    for (const auto& [id, mark] : visit.never_again) entry.id_flags.insert({id, mark});
    for (const auto& [l, bit] : visit.killed_ever) {
        // Both levels are widened to 64 bits so that a negative recorded level cannot equal a
        // large unsigned one: -1 and 0xffffffff stay different. The bit limit keeps the byte index
        // below 256.
        if (static_cast<int64_t>(l) != static_cast<int64_t>(level) || bit >= 2048) continue;
        // Bit 19 lands in byte 2 with mask 8.
        entry.id_bits[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
}

// Keeps two numberings apart: i counts instances and index counts records. If the middle one of
// three instances is not created, instance_map is 0, none, 1, created is 0, 2 and not_created is
// 1.
PlacedMobys mobys_from_instances(std::span<const MobyInstanceRecord> instances, ClassTemplateTable& templates,
                                 const formats::PvarBlocks& private_blocks, std::span<const SpawnEntry> spawn_entries) {
    PlacedMobys out;
    out.records.reserve(instances.size());
    for (size_t i = 0; i < instances.size(); ++i) {
        const MobyInstanceRecord& inst = instances[i];
        const SpawnEntry entry = i < spawn_entries.size() ? spawn_entries[i] : SpawnEntry{0, 0, 255, 1};
        // The index test comes first so that an instance past the entries is created whatever the
        // default entry holds. For the others, any spawn value but 1 means not created.
        if (i < spawn_entries.size() && entry.spawn != 1) {
            out.instance_map.push_back(std::nullopt);
            out.not_created.push_back(i);
            continue;
        }
        // Taken before the record is pushed at the end of the loop. Each pass that gets here must
        // push exactly one record, or instance_map and slot_index point at the wrong moby.
        const uint64_t index = out.records.size();
        out.instance_map.push_back(index);
        out.created.push_back(i);

        const uint16_t class_id = instance_class(inst);
        MobyRecord m = placed_record(index, class_id, static_cast<int16_t>(inst.i32(12)));
        const uint16_t mode_bits = inst.u16(96);
        const auto hit = templates.find(class_id);
        const formats::MobyBindPose* bounds_class = nullptr;
        bool bounds = false;
        if (hit == templates.end()) {
            // An unknown class still gets a record, without update, scale or bounds, so the
            // numbering of later mobys does not shift.
            m.flags = 7;
            m.has_update = 0;
        } else {
            const ClassTemplate& ct = hit->second;
            const MobySpawnTemplate& t = ct.spawn;
            m.has_update = t.has_update;
            m.routine_address = t.routine_address;
            m.priority = t.priority;
            m.flags = t.has_update == 0 ? moby_flag::kNoUpdate : 0;
            // A static template stops here: animation speed, scale, colour override, hero
            // candidacy and bounds are left to the other branch.
            if (t.simple & 1) {
                m.flags |= 5;
            } else {
                m.kept_in_grid = t.kept_in_grid;
                // These flags hold the class's own word plus the mode bits of earlier instances of
                // the class, added near the end of the loop.
                m.flags |= t.extra_flags;
                m.anim.speed = formats::ps2::kOne;
                m.anim.step = formats::ps2::kOne;
                // The final size is the class scale times the instance's own scale word,
                // multiplied with ps2_mul rather than the host's float arithmetic.
                m.scale = formats::ps2_mul(t.scale, f32_at(inst, 28));
                if (t.colour_flag != 0) {
                    m.flags |= moby_flag::kColourOverride;
                    m.colour_override = t.colour;
                }
                m.template_byte = t.template_byte;
                // The marker's value does not matter here, just whether it is zero: a marker of 1
                // and one of 9 both give width 24.
                if (t.width_a != 0) m.template_width_a = 24;
                if (t.width_b != 0) {
                    m.template_width_b = 24;
                    m.flags |= moby_flag::kWidthB;
                }
                if (t.anim_mode != 2) {
                    if (t.mode_limit > 1) {
                        // A first sequence of two or more frames clears kNoUpdate even when the
                        // class has no routine. It has to come after the class flags are or-ed in,
                        // since they may carry that bit, and the instance's mode bits below can
                        // still set it again.
                        m.flags &= static_cast<uint16_t>(~moby_flag::kNoUpdate);
                    } else if (t.class_driven == 1) {
                        // A class marked single-frame, with at most one frame, gets speed zero;
                        // animation kind 1 also holds it. With the mark at 0 the speed stays at
                        // one.
                        m.anim.speed = formats::ps2::kZero;
                        if (t.anim_mode == 1) {
                            m.flags |= moby_flag::kNoAnimAdvance;
                            m.anim.hold = 1;
                        }
                    }
                }
                // A full template makes the moby one the hero can be found in.
                m.hero_candidate = 1;
                // Only noted here, because the bounds call needs the position and rotation that
                // are read further down.
                bounds = true;
                bounds_class = ct.model_marker == ~uint64_t{0} ? nullptr : ct.class_data.get();
            }
        }

        // The cast to a signed byte turns a group_slot of 255 into -1.
        m.reward_slot = static_cast<int8_t>(entry.group_slot);
        m.base_reward = static_cast<int16_t>(entry.kept_value);
        m.respawn_group = inst.u8(4);
        m.spawn_mark = static_cast<uint16_t>(inst.u32(32));
        m.activation_distance = static_cast<uint8_t>(inst.u32(36));
        m.position = vec3_at(inst, 48);
        m.rotation = vec3_at(inst, 60);
        m.group = inst.u8(72);
        m.reserved_7f80 = inst.u32(92) != 0 ? 0x7f80 : 0;
        const int32_t pvar = inst.pvar_index();
        // A negative index, an index past the blocks and an empty block all leave the record's
        // private variables as they were.
        if (pvar >= 0 && static_cast<uint64_t>(pvar) < private_blocks.size() && private_blocks[pvar]) {
            m.pvars = *private_blocks[pvar];
        }
        m.flags |= mode_bits;
        // The components are added, not masked, so a value above 255 carries into the next: 300,
        // 1, 0 sums to 556, which splits into bytes 44, 2, 0.
        const uint32_t colour = inst.u32(100) + 256u * inst.u32(104) + 65536u * inst.u32(108);
        m.colour = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                    static_cast<uint8_t>(colour >> 16), 0};
        m.render_word = inst.u32(112);
        // Must follow the use of extra_flags above, so an instance affects later ones of its
        // class. With class flags 0x10, a first instance with mode 0x2 leaves 0x12 in the
        // template, and a second with mode 0x4 starts from 0x12 and leaves 0x16.
        if (hit != templates.end()) hit->second.spawn.extra_flags |= mode_bits;
        if (bounds) moby_update_bounds(m, bounds_class);
        out.records.push_back(std::move(m));
    }
    return out;
}

uint64_t dynamic_slot_count(std::span<const uint8_t> gameplay) {
    // 72 bytes is the least that holds the four-byte section offset at 0x44.
    if (gameplay.size() < 72) return 1;
    auto u32 = [&](uint64_t at) {
        return static_cast<uint32_t>(gameplay[at]) | (static_cast<uint32_t>(gameplay[at + 1]) << 8) |
               (static_cast<uint32_t>(gameplay[at + 2]) << 16) | (static_cast<uint32_t>(gameplay[at + 3]) << 24);
    };
    const uint64_t section = u32(0x44);
    // The offset is held in 64 bits, so adding 8 to a huge value cannot wrap round and pass the
    // test.
    if (section + 8 > gameplay.size()) return 1;
    // Read as signed, so 0xffffffff is -1 and yields one slot instead of four billion.
    const auto count = static_cast<int32_t>(u32(section + 4));
    return count < 1 ? 1 : static_cast<uint64_t>(count);
}

MobyArray append_dynamic_slots(std::vector<MobyRecord> records, uint64_t count) {
    MobyArray table;
    table.first_dynamic = records.size();
    // The size has to be read before the move below empties the vector. With 40 placed records and
    // 10 slots, first_dynamic is 40 and the free slots are numbered 40 to 49.
    const uint64_t first = records.size();
    table.records = std::move(records);
    table.records.reserve(first + count);
    for (uint64_t k = 0; k < count; ++k) {
        MobyRecord free;
        // Every field zero or empty but the state and the slot index.
        free.reserved_pair = {0, 0};
        free.colour = {0, 0, 0, 0};
        free.grid_rect = 0;
        free.reserved_7f80 = 0;
        free.group = 0;
        free.alpha = 0;
        free.applied_sequence = 0;
        free.template_byte = 0;
        free.looping_sound = 0;
        free.looping_voice = 0;
        free.damage_slot = 0;
        free.state = moby_state::kFree;
        free.slot_index = static_cast<uint32_t>(first + k);
        table.records.push_back(std::move(free));
    }
    table.free_count = 0;
    return table;
}

std::string respawn_trace_text(std::span<const MobyInstanceRecord> instances, std::span<const SpawnEntry> entries,
                               const SpawnProgress& progress) {
    std::string out = "respawn trace: death reload: mission bytes 0x15fc88 [";
    for (size_t i = 0; i < progress.key_table.size(); ++i) {
        out += fmt::format("{}{:02x}", i == 0 ? "" : ", ", progress.key_table[i]);
    }
    out += "]\n";
    for (size_t i = 0; i < instances.size(); ++i) {
        const MobyInstanceRecord& inst = instances[i];
        if (inst.i32(24) != 574) continue;
        const int32_t id = inst.i32(12);
        // Must stay the same rule as in mobys_from_instances, or the trace would report something
        // other than what the build did.
        const bool created = i >= entries.size() || entries[i].spawn == 1;
        const auto mark = progress.id_flags.find(id);
        const std::string never = mark == progress.id_flags.end() ? "None" : fmt::format("Some({})", mark->second);
        // The range test comes first because a spawn id can be negative or too large for the bit
        // table; id 2047 uses its byte 255.
        const bool killed = id >= 0 && id <= 2047 && ((progress.id_bits[id / 8] >> (id % 8)) & 1) != 0;
        out += fmt::format(
            "respawn trace:   instance {} 574 spawn id {} flags {:#x} mission {} -> {} (never-again {}, death this "
            "visit {}, killed ever {})\n",
            i, id, inst.rule_flags(), inst.u8(4), created ? "created" : "NOT created", never,
            progress.id_set.contains(id), killed);
    }
    return out;
}

// Each error return comes before mobys_from_instances, the first step that writes to the
// templates, so a failed build leaves them unchanged.
Res<MobyTableBuild> build_moby_table(const MobyTableInput& level, ClassTemplateTable& templates,
                                     std::optional<uint64_t> adopt,
                                     std::optional<std::span<const std::vector<uint8_t>>> level_table,
                                     uint32_t level_number, const VisitProgress* visit,
                                     const std::optional<std::array<uint8_t, 16>>& mission_override) {
    const uint64_t count = level.instances.size();
    // Also guards the call to first() below, which needs a count no larger than the span.
    if (adopt && *adopt >= count) {
        return Error(fmt::format("adopted instance {} is not among the level's {} placed instances", *adopt, count));
    }
    const uint64_t dynamic = dynamic_slot_count(level.gameplay);
    if (dynamic > kMaxDynamicSlots) {
        return Error(fmt::format("the level asks for {} dynamic moby slots, more than the {} a moby table is built with",
                                 dynamic, kMaxDynamicSlots));
    }
    // Adopting instance 5 of 20 places instances 0 to 4 and ignores 6 to 19, and instance_map then
    // has five entries.
    const auto considered = level.instances.first(adopt ? *adopt : count);

    std::optional<std::span<const uint8_t>> section;
    if (level_table && level_number < level_table->size()) section = std::span<const uint8_t>((*level_table)[level_number]);
    // The order is the precedence: saved progress, then the visit on top, then the override, which
    // replaces all the mission bytes. All three must be in place before the entries are computed.
    SpawnProgress progress = level_entry_record(section);
    if (visit) apply_visit_record(progress, *visit, level_number);
    if (mission_override) progress.key_table = *mission_override;

    const std::vector<SpawnEntry> entries = formats::instance_group_entries(considered, considered.size(), progress);
    if (visit && trace_respawn()) {
        const std::string text = respawn_trace_text(considered, entries, progress);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }

    // One byte per considered instance, in instance order, tells the private-variable reader how
    // each one's spawn was decided.
    std::vector<uint8_t> keep;
    keep.reserve(entries.size());
    for (const SpawnEntry& e : entries) keep.push_back(e.spawn);
    auto blocks = formats::read_pvar_blocks(level.gameplay, keep);
    if (!blocks.ok()) return Error(blocks.error()).context("reading the placed mobys' private variables");

    PlacedMobys placed = mobys_from_instances(considered, templates, *blocks, entries);
    MobyTableBuild out;
    out.table = append_dynamic_slots(std::move(placed.records), dynamic);
    out.instance_map = std::move(placed.instance_map);
    out.created = std::move(placed.created);
    out.not_created = std::move(placed.not_created);

    if (adopt) {
        const MobyInstanceRecord& inst = level.instances[*adopt];
        const uint16_t class_id = instance_class(inst);
        // Looked up after placing, so the template already carries the mode bits of the placed
        // instances of this class.
        const SlotSpawn spawn =
            moby_slot_spawn(out.table, class_id, qz::game::class_spawn_template(templates, class_id), 0);
        // Finding no slot is not an error: the build succeeds with adopted false, and
        // adopted_index, still 0, then means nothing.
        if (spawn.taken) {
            MobyRecord& m = out.table[spawn.slot];
            m.position = vec3_at(inst, 48);
            m.rotation = vec3_at(inst, 60);
            // The matrix is worked out from the rotation just assigned. The three rows of four go
            // into a flat array, so row 1, column 2 is element 6.
            const formats::Ps2Mat34 rows = formats::moby_rotation_matrix(m.rotation, inst.u16(96));
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 4; ++c) m.matrix[static_cast<size_t>(4 * r + c)] = rows[static_cast<size_t>(r)][c];
            }
            // Fixed values here; a placed moby takes these two from its instance's words at 32 and
            // 36.
            m.spawn_mark = 255;
            m.activation_distance = 16;
            m.flags &= static_cast<uint16_t>(~moby_flag::kNoUpdate);
            m.anim.current_sequence = 1;
            m.anim.current_frame = 0;
            m.anim.target_sequence = 1;
            m.anim.next_frame = 0;
            m.anim.phase = formats::ps2::kZero;
            if (formats::mission_npc_open(considered, entries, progress.key_table)) {
                m.flags |= 0x3;
                m.kept_in_grid = 0;
            }
            out.adopted = true;
            out.adopted_index = spawn.slot;
        }
    }
    return out;
}

}  // namespace qz::game
