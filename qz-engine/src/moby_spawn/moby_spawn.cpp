/*
 * Decides how each placed instance of a level starts: hidden or shown, moved or left in place, and
 * in which animation sequence, and then adds the level's ship. The records are tested against the
 * entry progress, and kept ones go through the class rules, which call back into one shared
 * environment for paths, kept positions and ground heights. Moves are written back to both
 * instance lists before the ship is appended, so the indexes shared by entries, states and records
 * stay aligned. Collision is read only when a probe inside the window needs it, and a text report
 * closes the run.
 */
#include "qz-engine/src/moby_spawn/moby_spawn.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "engine-cache/src/store.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/level/class_routine_maps.hpp"
#include "qz-engine/src/gameplay/start_steps.hpp"
#include "qz-engine/src/kep2_play/play_mode.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-formats/src/level/collision.hpp"
#include "qz-formats/src/level/gameplay.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/class_index.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"

namespace qz::engine {

namespace fs = std::filesystem;
using formats::MobyInstanceRecord;
using formats::Ps2Float;
using formats::Ps2Vec;


namespace {

void spawn_warn(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// The record holds a float as its raw console bits; at is a byte offset, not a field number.
Ps2Float spawn_float_at(const MobyInstanceRecord& r, size_t at) { return Ps2Float::from_bits(r.u32(at)); }

// A function-local static, so the reference handed out stays valid for the whole run and every
// class without a record shares the same one.
const formats::MobyBindPose& empty_class_record() {
    static const formats::MobyBindPose none;
    return none;
}

// The class record of class index `index`, or the empty one.
const formats::MobyBindPose& spawn_class_record(const LevelData& data, uint64_t index) {
    // Two cases fall back to the empty record: an index past the list, and an entry that is there
    // but null.
    if (index < data.class_data.size() && data.class_data[index]) return *data.class_data[index];
    return empty_class_record();
}

float probe_dot(float ax, float ay, float az, float bx, float by, float bz) { return ax * bx + ay * by + az * bz; }

}  // namespace

// A negative index or one past the end answers an empty path instead of failing.
formats::PathPoints MobySpawnEnv::path_points(int32_t index) const {
    if (index < 0 || static_cast<uint64_t>(index) >= paths.size()) return {};
    return paths[static_cast<size_t>(index)];
}

// The index counts kept instances only, not records. With spawn values 1, 0, 1, index 1 is the
// third record. The positions are those from before any move, since they are gathered ahead of the
// class rules.
std::optional<Ps2Vec> MobySpawnEnv::spawned_position(int32_t index) const {
    if (index < 0 || static_cast<uint64_t>(index) >= kept_positions.size()) return std::nullopt;
    return kept_positions[static_cast<size_t>(index)];
}

Res<std::vector<ProbeTriangle>> read_probe_triangles(const fs::path& data_dir, uint32_t level) {
    QZ_TRY(cache::SharedBytes core, with_context(cache::open_level_data(data_dir, level), "decompressing core_data"));
    QZ_TRY(std::vector<uint8_t> index, read_level_file(data_dir, level, "core_index.bin"));
    QZ_TRY(formats::CoreHeader header,
           with_context(formats::read_core_header(index, core->size()), "parsing core index"));
    QZ_TRY(formats::LevelCollision collision,
           with_context(formats::read_collision(header, *core), "reading the collision"));
    std::vector<ProbeTriangle> out;
    for (const formats::CollisionTriangle& t : formats::collision_triangles(collision)) {
        // The three corners lie end to end as x, y, z, so V1's y is element 4. ground_below relies
        // on this layout.
        ProbeTriangle p{};
        for (size_t v = 0; v < 3; ++v)
            for (size_t c = 0; c < 3; ++c) qz::at(p, 3 * v + c) = qz::at(qz::at(t.vertices, v), c).to_host();
        out.push_back(p);
    }
    return out;
}

const std::vector<ProbeTriangle>& load_ground_probe_triangles(MobySpawnEnv& env) {
    // A list that is set but empty also counts as loaded. That is how a failed read is remembered.
    if (env.triangles) return *env.triangles;
    Res<std::vector<ProbeTriangle>> read =
        env.read_triangles ? env.read_triangles() : read_probe_triangles(env.data_dir, env.level);
    if (read.ok()) {
        env.triangles = std::move(read).value();
    } else {
        spawn_warn(fmt::format("moby spawn: no collision for the ground probe ({}); every probe misses\n",
                               read.error().alternate()));
        // Stores an empty list, so later probes neither read the files again nor repeat the
        // warning; each of them then finds no ground.
        env.triangles.emplace();
    }
    return *env.triangles;
}

// Drops a vertical segment from z + 0.5 down to height 0.01 and returns the height of the first
// triangle it meets, or 0 when there is none. With z = 10 the start is 10.5 and dz is -10.49; a
// floor at height 8 is met at along = 2.5 / 10.49, about 0.238, and 8 comes back.
float ground_below(std::span<const ProbeTriangle> triangles, float x, float y, float z) {
    const float s = z + 0.5f;
    const float dz = 0.01f - s;  // the segment's direction is (0, 0, dz)
    // Fraction of the segment at the nearest hit so far; 1 is its far end.
    float best = 1.0f;
    bool hit = false;
    for (const ProbeTriangle& t : triangles) {
        // A triangle more than a unit away from the vertical line in x or y
        // cannot be hit; the rounding of the tests below moves a hit by far
        // less than that anywhere in the probe's window.
        if (x < std::min({t[0], t[3], t[6]}) - 1.0f || x > std::max({t[0], t[3], t[6]}) + 1.0f ||
            y < std::min({t[1], t[4], t[7]}) - 1.0f || y > std::max({t[1], t[4], t[7]}) + 1.0f)
            continue;
        const float ax = t[3] - t[0], ay = t[4] - t[1], az = t[5] - t[2];
        const float bx = t[6] - t[0], by = t[7] - t[1], bz = t[8] - t[2];
        // N = (V1 - V0) x (V2 - V0), left unnormalised: the tests below need only its signs, and
        // its length cancels out in along.
        const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        const float sx = x - t[0], sy = y - t[1], sz = s - t[2];
        const float from_start = probe_dot(nx, ny, nz, sx, sy, sz);
        // The start must lie strictly on the negative side of the plane and the end strictly on
        // the positive side, so a triangle counts from one side only: with dz negative, its nz
        // must be negative. Written as a negated comparison, the test also drops NaN.
        if (!(from_start < 0.0f)) continue;
        const float from_end = probe_dot(nx, ny, nz, sx, sy, 0.01f - t[2]);
        if (!(from_end > 0.0f)) continue;
        // Both plane tests passing means nz * dz is positive, so a vertical triangle with nz = 0
        // does not reach this division, and along falls between the segment's ends.
        const float along = -from_start / (nz * dz);
        const float hz = s + along * dz;
        // (V1 - V0) x (H - V0), (H - V0) x (V2 - V0), (V2 - V1) x (H - V1), each against N.
        const float hx0 = x - t[0], hy0 = y - t[1], hz0 = hz - t[2];
        const float e0 = probe_dot(ay * hz0 - az * hy0, az * hx0 - ax * hz0, ax * hy0 - ay * hx0, nx, ny, nz);
        const float e1 = probe_dot(hy0 * bz - hz0 * by, hz0 * bx - hx0 * bz, hx0 * by - hy0 * bx, nx, ny, nz);
        const float cx = t[6] - t[3], cy = t[7] - t[4], cz = t[8] - t[5];
        const float hx1 = x - t[3], hy1 = y - t[4], hz1 = hz - t[5];
        const float e2 = probe_dot(cy * hz1 - cz * hy1, cz * hx1 - cx * hz1, cx * hy1 - cy * hx1, nx, ny, nz);
        // A zero edge value counts as inside, so a point exactly on an edge is a hit. The strict
        // comparison on along keeps the hit nearest the start, and of two equal ones the first in
        // the list.
        if (e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f && along < best) {
            best = along;
            hit = true;
        }
    }
    return hit ? s + dz * best : 0.0f;
}

// Runs the probe only when x, y and the raised start z + 0.5 lie in [0, 1024). Thus z = -0.5 is
// still in the window, while z = 1023.6 starts at 1024.1 and is out. Outside it the answer is 0
// and the collision is not loaded.
float spawn_ground_probe(MobySpawnEnv& env, float x, float y, float z) {
    const float s = z + 0.5f;
    auto inside = [](float v) { return v >= 0.0f && v < 1024.0f; };
    float ground = 0.0f;
    if (inside(x) && inside(y) && inside(s)) ground = ground_below(load_ground_probe_triangles(env), x, y, z);
    // Logged for misses and for points outside the window too, so the report lists the probes in
    // call order.
    env.probe_log.push_back({x, y, z, ground});
    return ground;
}

// The state used when the spawn rules are switched off: sequence 0 set at creation, with the
// animation flag of the class and advancing on for every class id but 0.
MobySpawnState default_spawn_state(const MobyInstanceRecord& instance, const formats::MobyBindPose& cls) {
    MobySpawnState s;
    s.flags = formats::class_animation_flag(cls);
    s.advance = instance.i32(moby_instance::kClassId) != 0;
    s.sequence_when = 0;
    s.sequence = 0;
    return s;
}

// Unpacks the entry's byte block: the id bits from byte 0, the group slots as little-endian 16-bit
// values from byte 256, and the key table from byte 384. Slot 3, for example, comes from bytes 262
// and 263.
formats::SpawnProgress level_entry_progress(const LevelEntry& entry) {
    formats::SpawnProgress p;
    const auto& b = entry.bytes;
    for (size_t i = 0; i < p.id_bits.size(); ++i) qz::at(p.id_bits, i) = qz::at(b, i);
    for (size_t i = 0; i < p.group_slots.size(); ++i)
        qz::at(p.group_slots, i) = static_cast<uint16_t>(qz::at(b, 256 + 2 * i) | (qz::at(b, 257 + 2 * i) << 8));
    for (size_t i = 0; i < p.key_table.size(); ++i) qz::at(p.key_table, i) = qz::at(b, 384 + i);
    return p;
}

// Tallies the states per class, sums the classes, and then writes the summary lines, one line per
// class where something happened, and the ground probes if there were any.
std::string spawn_report(const LevelData& data, const MobySpawnResult& result, uint64_t placed_count,
                         uint64_t not_kept, std::span<const GroundProbeRecord> probes) {
    struct Counts {
        uint64_t placed = 0, hidden = 0, deleted = 0, moved = 0, creation = 0, load_pass = 0, first_update = 0;
        std::optional<size_t> first_change;
    };
    const std::vector<MobyInstanceRecord>& instances = data.mobys.instances;
    // An ordered map, so the class lines come out by ascending class id.
    std::map<int32_t, Counts> by_class;
    Counts total;
    // States and instances are paired by index, so only the length both lists share is counted per
    // class.
    const size_t n = std::min(result.states.size(), instances.size());
    for (size_t k = 0; k < n; ++k) {
        const MobySpawnState& s = result.states[k];
        Counts& c = by_class[instances[k].i32(moby_instance::kClassId)];
        ++c.placed;
        c.hidden += s.hidden;
        c.deleted += s.deleted;
        c.moved += s.moved;
        switch (s.sequence_when) {
        case 0: ++c.creation; break;
        case 1: ++c.load_pass; break;
        case 2: ++c.first_update; break;
        default: break;
        }
        // The first instance with a sequence change stands for its class in the report; others of
        // the class may have a different sequence or blend.
        if (s.sequence_when != MobySpawnState::kNoSequenceChange && !c.first_change) c.first_change = k;
    }
    for (const auto& [id, c] : by_class) {
        total.hidden += c.hidden;
        total.deleted += c.deleted;
        total.moved += c.moved;
        total.creation += c.creation;
        total.load_pass += c.load_pass;
        total.first_update += c.first_update;
    }
    std::string out = fmt::format("moby spawn: spawn test: {} of {} instances created, {} not (hidden)\n",
                                  placed_count - not_kept, placed_count, not_kept);
    out += fmt::format(
        "moby spawn: {} instances: {} hidden ({} deleted), {} moved, sequence changes: {} at creation, {} in the load "
        "pass, {} at the first update\n",
        result.states.size(), total.hidden, total.deleted, total.moved, total.creation, total.load_pass,
        total.first_update);
    for (const auto& [id, c] : by_class) {
        // Classes that were merely placed get no line.
        if (c.hidden + c.moved + c.load_pass + c.first_update + c.creation == 0) continue;
        std::string seq;
        if (c.first_change) {
            const MobySpawnState& s = result.states[*c.first_change];
            seq = fmt::format(", seq {} {}", s.sequence,
                              s.blend == 0 ? std::string("cut") : fmt::format("blend {}", s.blend_length));
        }
        out += fmt::format("  class {:4}: {:3} placed, {:3} hidden, {:3} moved, {} load-pass / {} first-update / {} "
                           "creation sequence changes{}\n",
                           id, c.placed, c.hidden, c.moved, c.load_pass, c.first_update, c.creation, seq);
    }
    if (!probes.empty()) {
        out += "  ground probes (z - ground - 0.5; > 0 = hidden):";
        for (const std::string& text : format_ground_probes(probes)) out += " " + text;
        out += "\n";
    }
    return out;
}

std::vector<std::string> format_ground_probes(std::span<const GroundProbeRecord> probes) {
    std::vector<std::string> out;
    out.reserve(probes.size());
    for (const GroundProbeRecord& p : probes) {
        // For a probe at z = 10 over ground at 8 the text is +1.50; the sign is printed for
        // positive values as well.
        const float above = p.z - p.ground;
        out.push_back(fmt::format("{:+.2f}", above - 0.5f));
    }
    return out;
}

// ---- The ship ----------------------------------------------------------------

formats::MobyInstanceRecord ship_instance_record(int32_t class_id, const std::array<Ps2Float, 4>& spot) {
    MobyInstanceRecord r;
    // Writes a 32-bit value at a byte offset, lowest byte first, the same order in which positions
    // are written back after a move.
    auto word = [&](size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k) qz::at(r.bytes, at + k) = static_cast<uint8_t>(v >> (8 * k));
    };
    word(0, 120);
    word(4, 0xffffffffu);
    word(12, 0xffffffffu);
    word(24, static_cast<uint32_t>(class_id));
    word(28, Ps2Float::from_host(1.0f).bits);
    word(32, 255);
    word(36, 16);
    // Bytes 48 to 59 are the position that the spawn step reads back as three floats. The spot's
    // fourth value goes to byte 68; the ship step prints it as the yaw.
    word(48, spot[0].bits);
    word(52, spot[1].bits);
    word(56, spot[2].bits);
    word(68, spot[3].bits);
    word(72, 0xffffffffu);
    word(88, 0xffffffffu);
    word(92, 1);
    word(100, 64);
    word(104, 64);
    word(108, 64);
    word(116, 0xffffffffu);
    return r;
}

// The files are numbered from 1 and the ships from 0: ship 2 is read from 003.bin.
Res<uint64_t> load_ship_assets(const fs::path& data_dir, uint32_t ship, LevelData& data) {
    QZ_TRY(std::vector<uint8_t> file,
           read_data_file(data_dir, data_dir / fmt::format("global/spaceships/{:03}.bin", ship + 1)));
    return add_ship_assets(file, ship, data);
}

Res<uint64_t> add_ship_assets(formats::Bytes file, uint32_t ship, LevelData& data) {
    QZ_TRY(formats::SpaceshipFile parts, with_context(formats::read_spaceship_file(file), "reading the spaceships file"));
    // Ship 2 becomes class 533. place_level_ship computes the id the same way, and the two must
    // agree for its class lookup to work.
    const int32_t class_id = static_cast<int32_t>(531 + ship);
    QZ_TRY(uint64_t index, add_ship_class(std::move(parts), 0, class_id, data));
    // The game logic's class list names it too, so that the class templates
    // hold the ship's (its update among them).
    if (std::find(data.moby_class_ids.begin(), data.moby_class_ids.end(), uint32_t(class_id)) == data.moby_class_ids.end())
        data.moby_class_ids.push_back(uint32_t(class_id));
    return index;
}

// Adds the class, its bind pose and one texture, and returns the new class index. Each error
// return comes before the first change to data, so a refused ship leaves the level as it was.
Res<uint64_t> add_ship_class(formats::SpaceshipFile parts, uint8_t blob, int32_t class_id, LevelData& data) {
    QZ_TRY(formats::MobyClass cls, with_context(formats::parse_moby_class(parts.class0), "parsing the ship class"));
    // The class block's sequence table points into the file's second block.
    QZ_TRY(std::vector<std::optional<formats::MobySequence>> sequences,
           with_context(formats::parse_moby_sequences(parts.class1, cls.sequence_pointers),
                        "parsing the ship sequences"));
    // The new texture takes the number after the highest one in list 1, or 0 when that list is
    // empty. 255 is refused because it also fills the unused slots below: a highest index of 253
    // still works, 254 does not.
    int64_t highest = -1;
    for (const formats::LevelTexture& t : data.textures)
        if (t.list == 1) highest = std::max<int64_t>(highest, t.index);
    const int64_t index = highest + 1;
    if (index >= 255) return Err{Error("moby texture table full")};

    formats::LevelTexture texture;
    texture.image = blob == 0 ? std::move(parts.texture0) : std::move(parts.texture1);
    texture.kind = formats::LevelTextureKind::Texture;
    // A spaceship texture's format fields: word 0, the bytes 0 0 0 0 0 1 0 1, the word 4.
    texture.record.bytes = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 4, 0, 0, 0};
    texture.index = static_cast<uint32_t>(index);
    texture.list = 1;
    data.textures.push_back(std::move(texture));

    formats::LevelMobyClass level_class;
    level_class.class_id = class_id;
    // Fills the sixteen slot bytes, 16 to 31, with 255; only the first is then pointed at the new
    // texture.
    for (size_t slot = 0; slot < 16; ++slot) qz::at(level_class.entry.bytes, 16 + slot) = 255;
    level_class.entry.bytes[16] = static_cast<uint8_t>(index);
    // The bind pose must be built before cls is moved into level_class. class_data is looked up by
    // class index, so it has to gain its entry together with the class list.
    data.class_data.push_back(std::make_shared<const formats::MobyBindPose>(
        formats::moby_class_bind_pose(cls, std::move(sequences))));
    level_class.cls = std::move(cls);
    data.mobys.classes.push_back(std::move(level_class));
    // The class lists run in step: no sequence summary for the ship.
    if (data.mobys.sequences.size() + 1 == data.mobys.classes.size()) data.mobys.sequences.emplace_back();
    return uint64_t{data.mobys.classes.size() - 1};
}

namespace {

using MobyShipSpot = std::optional<std::array<Ps2Float, 4>>;

// Created stays false when the level has no ship or its class could not be loaded. Instance then
// stays 0 and names no record.
struct SpawnShipOutcome {
    bool created = false;
    uint64_t instance = 0;
};

// The ship step: appends the ship's instance, render record, mapping word and state.
Res<SpawnShipOutcome> place_level_ship(formats::Bytes gameplay, const fs::path& data_dir, uint32_t level, LevelData& data,
                                  std::unordered_map<int32_t, uint64_t>& class_map,
                                  std::span<const formats::SpawnEntry> entries, const formats::SpawnProgress& progress,
                                  std::vector<MobySpawnState>& states) {
    const uint32_t ship = gameplay::ship_env_override(level);
    const int32_t class_id = static_cast<int32_t>(531 + ship);
    static constexpr const char* kNoShip = "moby spawn: no ship in this level (level settings +0x2c <= 0)\n";
    // Here the ship is already among the placed instances, so creating another would double it.
    // Ending without a ship is a normal outcome, not an error.
    if (level == 13 && ship == 2 && gameplay::ship_adopted_env()) {
        std::fputs("moby spawn: level 13 with ship 2 after the escape (0x160540): the placed ship 533 is the ship, "
                   "none created\n",
                   stdout);
        std::fputs(kNoShip, stdout);
        return SpawnShipOutcome{};
    }
    QZ_TRY(MobyShipSpot spot, in_level_file(formats::read_level_settings_floats(gameplay), "reading the ship spot",
                                            fmt::format("levels/{:02}/gameplay_ntsc.bin", level)));
    // An absent spot just means no ship; only a failed read of the settings is passed up as an
    // error.
    if (!spot) {
        std::fputs(kNoShip, stdout);
        return SpawnShipOutcome{};
    }
    uint64_t class_index = 0;
    const char* source = "level core";
    // A class already in the level is preferred. Otherwise the ship's own file is loaded, and if
    // that fails the level goes on without a ship after a warning.
    if (const auto it = class_map.find(class_id); it != class_map.end()) {
        class_index = it->second;
    } else {
        Res<uint64_t> loaded = load_ship_assets(data_dir, ship, data);
        if (!loaded.ok()) {
            spawn_warn(fmt::format("moby spawn: ship class {} not loaded from the spaceships file: {}\n", class_id,
                                   loaded.error().alternate()));
            return SpawnShipOutcome{};
        }
        class_index = loaded.value();
        class_map[class_id] = class_index;
        source = "spaceships file";
    }

    const MobyInstanceRecord record = ship_instance_record(class_id, *spot);
    MobyLevelData& mobys = data.mobys;
    MobyColourSetCache sets;
    MobyLightCheckTotals check;
    // The record builder gets a map with just this class and a list with just this record, so the
    // single result is the ship's.
    const std::unordered_map<int32_t, uint64_t> one{{class_id, class_index}};
    std::vector<MobyLightRecord> render = build_instance_render_records(
        std::span(&record, 1), one, mobys.classes, mobys.lights ? &*mobys.lights : nullptr, {mobys.cpu_light, false},
        sets, check, mobys.colour_sets);
    // The ship draws with the level's texture colours, never a CPU colour set.
    render.at(0).kind = MobyLightKind::Plain;
    mobys.light_records.push_back(render.at(0));
    // The game logic's instance list takes it too, at the same index, so
    // that the level start can adopt it as the level's ship.
    if (data.moby_instances.size() == mobys.instances.size()) {
        data.moby_instances.push_back(record);
        if (data.spawn_records.size() + 1 == data.moby_instances.size()) data.spawn_records.emplace_back();
    }
    mobys.instances.push_back(record);
    data.occlusion.moby_words.push_back(0x7f80);

    // The ship is already appended but has no group entry. With 300 entries and 301 instances the
    // mission test sees the first 300 records, without the ship.
    const size_t n = std::min(entries.size(), mobys.instances.size());
    const bool hidden = formats::mission_npc_open(std::span(mobys.instances).first(n), entries, progress.key_table);
    // Pushed after the placed instances' states, which keeps the ship's state at its instance
    // index as long as every placed record has an entry.
    states.push_back(formats::ship_spawn_rule(class_id, spawn_class_record(data, class_index), hidden));
    std::fputs(fmt::format("moby spawn: ship {} (class {}, from the {}) created at ({:.2f}, {:.2f}, {:.2f}), yaw "
                           "{:.4f} (level settings +0x2c), sequence 1 by hard cut{}\n",
                           ship, class_id, source, (*spot)[0].to_host(), (*spot)[1].to_host(), (*spot)[2].to_host(),
                           (*spot)[3].to_host(),
                           hidden ? "; hidden: the mission NPC's mission is open (first arrival)" : "")
                   .c_str(),
               stdout);
    return SpawnShipOutcome{true, mobys.instances.size() - 1};
}

}  // namespace

Res<MobySpawnResult> spawn_level_mobys(const fs::path& data_dir, uint32_t level, LevelData& data,
                                       const LevelEntry& entry, const ClassUpdateCode& update_code,
                                       std::function<Res<std::vector<ProbeTriangle>>()> read_triangles) {
    // With the rules off, the gameplay file is not read at all; the empty bytes passed on are
    // never parsed, because the callee tests the same switch and returns first.
    if (env_counts_as("QZ_SPAWN_RULES", "0")) return spawn_level_mobys_from({}, data_dir, level, data, entry, update_code, {});
    // 3. The gameplay file.
    QZ_TRY(cache::SharedBytes gameplay,
           with_context(cache::read_level_lump(data_dir, level), "decompressing gameplay_ntsc"));
    return spawn_level_mobys_from(*gameplay, data_dir, level, data, entry, update_code, std::move(read_triangles));
}

Res<MobySpawnResult> spawn_level_mobys_from(formats::Bytes gameplay, const fs::path& data_dir, uint32_t level,
                                            LevelData& data, const LevelEntry& entry,
                                            const ClassUpdateCode& update_code,
                                            std::function<Res<std::vector<ProbeTriangle>>()> read_triangles) {
    MobyLevelData& mobys = data.mobys;
    std::vector<MobyInstanceRecord>& instances = mobys.instances;
    // 1. Class id -> class index (the last class of an id, as the render side's).
    std::unordered_map<int32_t, uint64_t> class_map = formats::class_index_by_id(mobys.classes);
    // Goes from class id to class record; an id the level has no class for gets the empty record,
    // so callers need no null test.
    auto record_of = [&](int32_t class_id) -> const formats::MobyBindPose& {
        const auto it = class_map.find(class_id);
        return it == class_map.end() ? empty_class_record() : spawn_class_record(data, it->second);
    };

    MobySpawnResult result;
    // 2. The rules switch.
    if (env_counts_as("QZ_SPAWN_RULES", "0")) {
        std::fputs("moby spawn: QZ_SPAWN_RULES=0: every instance plays sequence 0 from its spawn state, nothing "
                   "hidden or moved, no ship\n",
                   stdout);
        for (const MobyInstanceRecord& r : instances)
            result.states.push_back(default_spawn_state(r, record_of(r.i32(moby_instance::kClassId))));
        // Leaves before the ship step and before rules_applied is set at the end.
        return result;
    }
    // 4. The group test.
    formats::SpawnProgress progress = level_entry_progress(entry);
    const std::vector<formats::SpawnEntry> entries =
        formats::instance_group_entries(instances, instances.size(), progress);
    const uint64_t n = entries.size();
    // One flag per instance, in record order, telling the private variable reader which instances
    // were kept.
    std::vector<uint8_t> keep;
    keep.reserve(entries.size());
    for (const formats::SpawnEntry& e : entries) keep.push_back(e.spawn);
    // 5, 6. Private variables and paths.
    const std::string gameplay_file = fmt::format("levels/{:02}/gameplay_ntsc.bin", level);
    QZ_TRY(formats::PvarBlocks blocks,
           in_level_file(formats::read_pvar_blocks(gameplay, keep), "parsing pvars", gameplay_file));
    MobySpawnEnv env;
    QZ_TRY(env.paths, in_level_file(formats::read_paths(gameplay), "parsing paths", gameplay_file));
    // 7. Play mode.
    const bool play = !env_counts_as("QZ_PLAY", "0");
    // 8. The environment.
    env.data_dir = data_dir;
    env.level = level;
    env.read_triangles = std::move(read_triangles);
    // Only kept instances are added, which makes the position index differ from the record index
    // once one has been dropped.
    for (size_t i = 0; i < n; ++i)
        if (entries[i].spawn == 1)
            env.kept_positions.push_back(Ps2Vec{spawn_float_at(instances[i], 48), spawn_float_at(instances[i], 52),
                                                spawn_float_at(instances[i], 56), Ps2Float{}});
    formats::SpawnContext context;
    // The callbacks hold env by reference, so context must not be used after env is gone; both
    // live until this function returns.
    context.path_points = [&env](int32_t index) { return env.path_points(index); };
    context.ground_probe = [&env](Ps2Float x, Ps2Float y, Ps2Float z) {
        return Ps2Float::from_host(spawn_ground_probe(env, x.to_host(), y.to_host(), z.to_host()));
    };
    context.spawned_position = [&env](int32_t index) { return env.spawned_position(index); };

    // 9. The states.
    const size_t count = std::min<size_t>(n, instances.size());
    // One extra place for the ship's state.
    result.states.reserve(count + 1);
    for (size_t i = 0; i < count; ++i) {
        const MobyInstanceRecord& r = instances[i];
        const int32_t id = r.i32(moby_instance::kClassId);
        const formats::MobyBindPose& cls = record_of(id);
        MobySpawnState s;
        s.flags = formats::class_animation_flag(cls);
        // Three cases: an instance that was not kept is hidden and runs no rule; in play mode a
        // class with an update code gets just its flags and advance; everything else goes through
        // the class spawn rule.
        if (entries[i].spawn != 1) {
            s.hidden = 1;
        } else if (play && update_code(id) != 255) {
            s.advance = id != 0;
        } else {
            std::optional<formats::Bytes> block;
            const int32_t pvar = r.pvar_index();
            // A block is passed only if the index is not negative, lies inside the list and has
            // data; otherwise the rule is given none.
            if (pvar >= 0 && static_cast<uint64_t>(pvar) < blocks.size() && blocks[static_cast<size_t>(pvar)])
                block = formats::Bytes(*blocks[static_cast<size_t>(pvar)]);
            // Replaces the whole state, including the flags set above.
            s = formats::class_spawn_rule(id, r, block, cls, context);
        }
        result.states.push_back(s);
    }
    // 10. Moving, on both instance lists.
    for (size_t k = 0; k < std::min(result.states.size(), instances.size()); ++k) {
        const MobySpawnState& s = result.states[k];
        if (s.moved != 1) continue;
        // Both lists hold their own copy of the record at the same index, so both are patched; a
        // shorter second list is skipped. The raw bits are copied without a float conversion: y's
        // third byte goes to kPosition + 6.
        for (std::vector<MobyInstanceRecord>* list : {&instances, &data.moby_instances}) {
            if (k >= list->size()) continue;
            for (size_t c = 0; c < 3; ++c) {
                const uint32_t bits = s.position[c].bits;
                for (size_t b = 0; b < 4; ++b)
                    qz::at((*list)[k].bytes, moby_instance::kPosition + 4 * c + b) = static_cast<uint8_t>(bits >> (8 * b));
            }
        }
    }
    // 11. The ship.
    QZ_TRY(SpawnShipOutcome ship, place_level_ship(gameplay, data_dir, level, data, class_map, entries, progress, result.states));
    result.ship_created = ship.created ? 1 : 0;
    // Only meaningful when ship_created is 1; it is 0 otherwise.
    result.ship_instance = ship.instance;
    // 12. The report.
    uint64_t not_kept = 0;
    for (const formats::SpawnEntry& e : entries) not_kept += e.spawn == 0 ? 1 : 0;
    // n counts the placed instances without the ship, while the states include it. With 300 placed
    // and a ship created, the first line speaks of 300 instances and the second of 301.
    std::fputs(spawn_report(data, result, n, not_kept, env.probe_log).c_str(), stdout);
    std::fflush(stdout);
    result.rules_applied = true;
    return result;
}

Res<MobySpawnResult> spawn_level_mobys(const fs::path& data_dir, uint32_t level, LevelData& data,
                                       const LevelEntry& entry) {
    // The class maps follow the start level, not the level being spawned, and stop at 19: start
    // level 25 uses the maps of 19.
    const uint32_t table_level = std::min<uint32_t>(start_level_from_env(), 19);
    const ClassUpdateCode code = [table_level](int32_t class_id) -> uint32_t {
        // Ids that do not fit 16 bits answer 255, meaning no update code. Without this the cast
        // below would wrap, and 65537 would be looked up as class 1.
        if (class_id < 0 || class_id > 0xffff) return 255;
        return game::class_update_code(level_class_routine_maps(table_level),
                                       static_cast<uint16_t>(class_id));
    };
    return spawn_level_mobys(data_dir, level, data, entry, code);
}

}  // namespace qz::engine
