/*
 * Turns a level's raw blocks into what the moby renderer works from: classes with sequence
 * summaries, placed instances, environment maps and one light record per instance.
 * build_moby_level_data runs the steps in order, since the light records need the classes, the
 * instances and the lights to be loaded already. A failure in classes, instances or lights ends
 * the build with an error, whereas an unreadable sequence block or environment map only leaves its
 * own entry empty. Floats from the level data are carried as Ps2Float bit patterns and turned into
 * host floats where a summary or a comparison needs them.
 */
#include "qz-engine/src/moby_render/moby_level.hpp"

#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/moby_render/moby_light_check.hpp"
#include "qz-engine/src/world/tie_level.hpp"
#include "qz-formats/src/level/kep2_level.hpp"
#include "qz-formats/src/moby/class_index.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"

namespace qz::engine {

namespace {

using SteadyClock = std::chrono::steady_clock;
using formats::Ps2Float;
using formats::Ps2Vec;

// Takes the four bytes as a float's bit pattern; no numeric conversion happens.
Ps2Float f32_at(const formats::MobyInstanceRecord& r, size_t at) { return Ps2Float::from_bits(r.u32(at)); }
Ps2Vec vec3_at(const formats::MobyInstanceRecord& r, size_t at) {
    return {f32_at(r, at), f32_at(r, at + 4), f32_at(r, at + 8), formats::ps2::kZero};
}
// The header must hold at least `at` + 4 bytes. memcpy allows any alignment and reads the word in
// the host's byte order.
uint32_t header_u32(const formats::LevelMobyClass& c, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, c.cls.header.data() + at, 4);
    return v;
}

// An empty optional means lights are switched off, which is not an error. With lights on, both the
// directional lights and the normal table must load, or the caller gets an Err.
Res<std::optional<LevelLights>> load_level_lights(const MobyLevelInput& in) {
    if (world_lights_off()) return std::optional<LevelLights>{};
    LevelLights out;
    QZ_TRY(out.lights, in_level_file(formats::read_directional_lights(in.gameplay), "parsing directional lights",
                                     in.names.gameplay));
    if (!in.read_boot_elf) return Err{Error("no boot executable to read the normal table from")};
    QZ_TRY(std::vector<uint8_t> boot, in.read_boot_elf());
    QZ_TRY(out.normals, with_context(formats::read_normal_table(boot, formats::kNormalTableAddress),
                                     "reading the normal table from the boot ELF"));
    return std::optional<LevelLights>{std::move(out)};
}

}  // namespace

// Codes other than -2 and -4 share the middle map: -3, 0 and 7 all give 1.
size_t moby_env_map_index(int32_t slot_code) { return slot_code == -2 ? 0 : slot_code == -4 ? 2 : 1; }

std::array<std::optional<formats::RgbaPicture>, 3> decode_moby_env_maps(formats::Bytes gs_ram,
                                                                        const MobyEnvMapPlaces& places) {
    std::array<std::optional<formats::RgbaPicture>, 3> out;
    for (size_t i = 0; i < 3; ++i) {
        const MobyEnvMapPlace& p = places[i];
        // A negative offset means there is no picture. It has to be skipped before the casts
        // below, which would turn it into a huge unsigned value.
        if (p.pixels < 0 || p.palette < 0) continue;
        const uint32_t side = kMobyEnvMapSide[i];
        // One byte per pixel: a side of 64 would need 4096 bytes from the pixel offset on.
        const uint64_t pixel_bytes = uint64_t{side} * side;
        // Both ends in 64 bits: an offset near 2^31 plus the size must not wrap.
        const uint64_t pixels_end = static_cast<uint64_t>(p.pixels) + pixel_bytes;
        const uint64_t palette_end = static_cast<uint64_t>(p.palette) + 1024;
        if (gs_ram.size() < pixels_end || gs_ram.size() < palette_end) continue;
        auto picture = formats::indexed_to_rgba(gs_ram.subspan(static_cast<size_t>(p.pixels), pixel_bytes), side, side,
                                                gs_ram.subspan(static_cast<size_t>(p.palette), 1024));
        // A map that fails to decode leaves its slot empty, so the others keep their indices.
        if (picture.ok()) out[i] = std::move(picture).value();
    }
    return out;
}

// Drops each rooted instance onto the collision below it and returns how many were moved. At z 10
// the segment runs from 10.5 down to 0.01; a hit at 9.25 with a ground offset of 0.5 gives a new z
// of 9.75. Instances without a usable hit keep their height.
uint64_t snap_instances_to_ground(std::span<formats::MobyInstanceRecord> instances,
                                const formats::LevelCollision& collision) {
    uint64_t moved = 0;
    for (formats::MobyInstanceRecord& r : instances) {
        if (r.u32(moby_instance::kRooted) == 0) continue;
        const Ps2Vec p = vec3_at(r, moby_instance::kPosition);
        // Starting half a unit up lets an instance sunk slightly below the floor still find it.
        const Ps2Vec top{p.x, p.y, formats::ps2_add(p.z, formats::ps2::kHalf), formats::ps2::kZero};
        const Ps2Vec bottom{p.x, p.y, Ps2Float::from_host(0.01f), formats::ps2::kZero};
        const game::CollisionResult hit = game::collision_query_segment(collision, nullptr, top, bottom, 2, 0, 0);
        // Written as a negated comparison so that a NaN height is rejected along with zero and
        // negative ones.
        if (hit.kind == game::kHitNone || !(hit.point.z.to_host() > 0.0f)) continue;
        const Ps2Float z = formats::ps2_add(hit.point.z, f32_at(r, moby_instance::kGroundOffset));
        // Position + 8 is z, stored lowest byte first: 9.75, bits 0x411C0000, becomes 00 00 1C 41.
        // The record itself is changed, so later readers see the new height.
        for (size_t b = 0; b < 4; ++b) r.bytes[moby_instance::kPosition + 8 + b] = static_cast<uint8_t>(z.bits >> (8 * b));
        ++moved;
    }
    return moved;
}

namespace moby_class {
Ps2Float scale(const formats::LevelMobyClass& c) { return Ps2Float::from_bits(header_u32(c, 36)); }
// Four consecutive header words, at bytes 48, 52, 56 and 60.
std::array<float, 4> bounding_sphere(const formats::LevelMobyClass& c) {
    std::array<float, 4> s{};
    for (size_t i = 0; i < 4; ++i) s[i] = Ps2Float::from_bits(header_u32(c, 48 + 4 * i)).to_host();
    return s;
}
uint32_t glow_word(const formats::LevelMobyClass& c) { return header_u32(c, 64); }
uint8_t glow_flag(const formats::LevelMobyClass& c) { return glow_word(c) != 0 ? uint8_t{1} : uint8_t{0}; }
uint8_t metal_marker(const formats::LevelMobyClass& c) { return c.cls.metal_packets.empty() ? uint8_t{0} : uint8_t{1}; }
uint8_t low_detail_marker(const formats::LevelMobyClass& c) { return low_detail_skinned(c) ? uint8_t{1} : uint8_t{0}; }
// Byte 68 is the low half: 0x34 followed by 0x12 gives 0x1234.
uint16_t mode_bits(const formats::LevelMobyClass& c) {
    return static_cast<uint16_t>(c.cls.header[68] | c.cls.header[69] << 8);
}
// The word is compared as signed, so 0xFFFFFFFF counts as -1 and gives 0.
uint8_t grid_byte(const formats::LevelMobyClass& c) {
    return static_cast<int32_t>(header_u32(c, 16)) > 0 ? uint8_t{1} : uint8_t{0};
}
}  // namespace moby_class

// One header per entry, in input order; a null class still gets one, with no joints. Five joints
// and a non-zero header byte 9 give the words 0, 5, 0, 16 and the halves 0x8002, 24. These take 20
// bytes, which kMobyAnimHeaderBytes must cover; bytes beyond them stay zero.
std::vector<uint8_t> moby_instance_anim_headers(std::span<const formats::LevelMobyClass* const> classes) {
    std::vector<uint8_t> out(classes.size() * kMobyAnimHeaderBytes, 0);
    for (size_t i = 0; i < classes.size(); ++i) {
        const formats::LevelMobyClass* c = classes[i];
        const uint32_t joints = c ? c->cls.joint_count() : 0;
        const uint32_t words[4] = {0, joints, 0, joints > 0 ? 16u : 0u};
        const uint16_t halves[2] = {0x8002, static_cast<uint16_t>(c && c->cls.header[9] != 0 ? 24 : 0)};
        uint8_t* at = out.data() + i * kMobyAnimHeaderBytes;
        std::memcpy(at, words, sizeof words);
        std::memcpy(at + sizeof words, halves, sizeof halves);
    }
    return out;
}

// Record i belongs to instance i, so an instance whose class is not found still gets a record,
// marked NoClass. Instances with the same class, rotation, light word and colour share one colour
// set through the cache. `lights` may be null, in which case no light setup is made.
std::vector<MobyLightRecord> build_instance_render_records(
    std::span<const formats::MobyInstanceRecord> instances, const std::unordered_map<int32_t, uint64_t>& class_map,
    std::span<const formats::LevelMobyClass> classes, const LevelLights* lights, MobyLightSwitches switches,
    MobyColourSetCache& cache, MobyLightCheckTotals& totals, std::vector<MobyColourSet>& colour_sets) {
    std::vector<MobyLightRecord> out;
    out.reserve(instances.size());
    for (const formats::MobyInstanceRecord& r : instances) {
        MobyLightRecord rec;
        const auto it = class_map.find(r.i32(moby_instance::kClassId));
        if (it == class_map.end() || it->second >= classes.size()) {
            rec.kind = MobyLightKind::NoClass;
            out.push_back(rec);
            continue;
        }
        rec.class_index = it->second;
        const formats::LevelMobyClass& cls = classes[it->second];
        rec.rotation = formats::moby_rotation_matrix(vec3_at(r, moby_instance::kRotation), r.u16(moby_instance::kModeBits));
        const uint32_t word = r.u32(moby_instance::kLightWord);
        const std::array<uint32_t, 3> colour = {r.u32(moby_instance::kRed), r.u32(moby_instance::kGreen),
                                                r.u32(moby_instance::kBlue)};
        // Only the low byte of each colour word counts: red 0x180, green 0x40 and blue 0x20 pack
        // to 0x204080.
        const uint32_t packed = (colour[0] & 0xff) | (colour[1] & 0xff) << 8 | (colour[2] & 0xff) << 16;
        if (lights) rec.setup = formats::light_matrices(rec.rotation, lights->lights, word, packed, 128);
        rec.scale = formats::ps2_mul(moby_class::scale(cls), f32_at(r, moby_instance::kScale));
        // Vertex colours are computed only when one of the switches asks for them; otherwise the
        // record gets no colour set here.
        if (switches.cpu_light || switches.light_check) {
            // Keyed by the colour bytes, as the packed colour the lights see.
            MobyLightKey key{rec.class_index, {}, word, {colour[0] & 0xff, colour[1] & 0xff, colour[2] & 0xff}};
            // Rotations are keyed by bit pattern, so 0.0 and -0.0 make different keys.
            for (size_t row = 0; row < 3; ++row)
                for (int lane = 0; lane < 4; ++lane) key.rotation[4 * row + lane] = rec.rotation[row][lane].bits;
            // The index is taken before the push below, so with three sets stored a new one gets 3
            // and lands there. This holds only while the cache and colour_sets are filled
            // together, starting from empty.
            auto [at, fresh] = cache.sets.try_emplace(key, colour_sets.size());
            if (fresh) {
                MobyColourSet set{rec.class_index, {}};
                if (rec.setup) {
                    set.colours = formats::moby_cpu_vertex_colours(cls.cls.packets0, *rec.setup, lights->normals);
                    // Runs only for a fresh set, so the totals count each distinct key once,
                    // however many instances share it.
                    if (switches.light_check)
                        totals.add(compare_moby_light_replica(lights->normals, cls.cls.packets0, *rec.setup,
                                                              set.colours));
                } else {
                    // Without a light setup each vertex gets the same colour, 0x80 in every byte,
                    // keeping the packet and vertex layout of a lit set.
                    for (const formats::MobyPacket& p : cls.cls.packets0)
                        set.colours.emplace_back(p.vertices.size(), 0x80808080u);
                }
                colour_sets.push_back(std::move(set));
            }
            rec.kind = MobyLightKind::ColourSet;
            rec.colour_set = at->second;
        }
        out.push_back(rec);
    }
    return out;
}

// Steps that can fail return early through QZ_TRY, so a caller gets either the complete data or an
// error.
Res<MobyLevelData> build_moby_level_data(const MobyLevelInput& in) {
    SteadyClock::time_point clock = SteadyClock::now();
    MobyLevelData out;
    const bool second_game = in.header.second_game;
    QZ_TRY(out.classes,
           in_level_file(formats::load_moby_class_blob(in.header, in.core), "parsing moby classes", in.names.core));
    // A list is pushed for each class even when its block cannot be read, so sequences[i] stays
    // matched to classes[i].
    for (const formats::LevelMobyClass& c : out.classes) {
        std::vector<std::optional<MobySequenceSummary>> list;
        auto block = formats::moby_class_block(in.header.blocks, c.entry, in.core);
        if (block.ok()) {
            auto read = formats::parse_moby_sequences(block.value(), c.cls.sequence_pointers);
            if (read.ok())
                for (const auto& s : read.value()) {
                    if (!s) {
                        // The empty entry keeps later sequences at their own index.
                        list.push_back(std::nullopt);
                        continue;
                    }
                    MobySequenceSummary summary{s->frame_count(), s->flags(), {}};
                    // The sphere is the first four little-endian words of the sequence header.
                    for (size_t k = 0; k < 4; ++k)
                        summary.sphere[k] = Ps2Float::from_bits(formats::load_le32(&s->header[4 * k])).to_host();
                    list.push_back(summary);
                }
        }
        out.sequences.push_back(std::move(list));
    }
    if (second_game) {
        QZ_TRY(std::vector<formats::Kep2MobyInstance> placed,
               in_level_file(formats::kep2_moby_instances(in.gameplay), "parsing moby instances", in.names.gameplay));
        out.instances.reserve(placed.size());
        // Only the embedded instance record is kept, so the code after this branch treats both
        // games alike.
        for (const formats::Kep2MobyInstance& m : placed) out.instances.push_back(m.instance);
    } else {
        QZ_TRY(out.instances,
               in_level_file(formats::read_moby_instance_records(in.gameplay), "parsing moby instances",
                             in.names.gameplay));
    }
    if (in.collision) {
        out.rooted_moved = snap_instances_to_ground(out.instances, *in.collision);
        if (out.rooted_moved > 0)
            std::fputs(fmt::format("mobys: {} rooted instances put on the ground\n", out.rooted_moved).c_str(),
                       stdout);
    }
    out.env_maps = decode_moby_env_maps(in.gs_ram, in.env_places);
    out.parse_time = lap_time(clock);

    // For the second game the lights stay empty, so its light records carry no setup and any
    // colour sets are the flat ones.
    if (!second_game) {
        QZ_TRY(out.lights, load_level_lights(in));
    }
    out.cpu_light = env_counts_as("QZ_MOBY_CPU_LIGHT", "1");
    const bool light_check = env_counts_as("QZ_MOBY_LIGHT_CHECK", "1");

    const std::unordered_map<int32_t, uint64_t> by_id = formats::class_index_by_id(out.classes);
    // The cache lives for this one build, matching out.colour_sets, which its indices point into.
    MobyColourSetCache sets;
    MobyLightCheckTotals check;
    out.light_records = build_instance_render_records(out.instances, by_id, out.classes,
                                                      out.lights ? &*out.lights : nullptr, {out.cpu_light, light_check},
                                                      sets, check, out.colour_sets);
    if (light_check) {
        std::fputs(moby_light_check_line(out.colour_sets.size(), check).c_str(), stdout);
        // Flushed so that the check line appears at once even when stdout is buffered.
        std::fflush(stdout);
    }
    out.class_count = out.classes.size();
    out.instance_count = out.instances.size();
    out.light_time = lap_time(clock);
    return out;
}

}  // namespace qz::engine
