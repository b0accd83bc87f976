/*
 * Assembles a small level with two moby classes, placed instances, lights and a boot program
 * holding a normal table, then offers it as the input of the moby load. The instance section is
 * written by the shared writer and then patched in place with the remaining fields. The boot
 * program is handed out through a callback that counts its reads, so a test can see how often it
 * was asked for.
 */
#include "qz-engine/tests/support/moby_level_files.hpp"

#include <bit>
#include <cstring>

#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::engine::test_support {

namespace {

namespace ft = formats::testing;

constexpr size_t kRecordsAt = 16;  // records of the instance section
constexpr size_t kDrawDistanceAt = 32;  // the instance's draw distance (16 bits)

formats::test::ClassSpec class_spec(float scale) {
    formats::test::ClassSpec c;
    c.group0 = {formats::test::single_joint_packet(1)};
    const auto bits = std::bit_cast<uint32_t>(scale);
    // The scale is stored as raw float bits at byte 36 of the extra header bytes.
    std::memcpy(c.header_extra.data() + 36, &bits, 4);
    return c;
}

}  // namespace

// Record i starts at 16 + 120 * i, so record 2 starts at 256. Patching has to follow the writer
// call, which creates the bytes being overwritten. An empty list patches nothing.
std::vector<uint8_t> moby_instance_section(const std::vector<PlacedMoby>& placed) {
    std::vector<ft::MobyInstanceFields> fields(placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        fields[i].class_id = placed[i].class_id;
        fields[i].instance_id = placed[i].spawn_id;
        fields[i].pvar_index = placed[i].pvar;
        fields[i].first_value = placed[i].reward;
        fields[i].rule_flags = placed[i].rule_flags;
        fields[i].talk_slot = placed[i].talk_slot;
        fields[i].slot_key = placed[i].respawn_group;
    }
    std::vector<uint8_t> s = ft::moby_instances_section(fields);
    for (size_t i = 0; i < placed.size(); ++i) {
        const size_t at = kRecordsAt + 120 * i;
        auto put = [&](size_t field, uint32_t v) { std::memcpy(&s[at + field], &v, 4); };
        const PlacedMoby& p = placed[i];
        put(moby_instance::kScale, std::bit_cast<uint32_t>(p.scale));
        for (size_t k = 0; k < 3; ++k) {
            put(moby_instance::kPosition + 4 * k, std::bit_cast<uint32_t>(p.position[k]));
            // Only the third rotation word carries the yaw; the first two are set to zero.
            put(moby_instance::kRotation + 4 * k, k == 2 ? std::bit_cast<uint32_t>(p.yaw) : 0);
        }
        put(moby_instance::kRed, p.colour[0]);
        put(moby_instance::kGreen, p.colour[1]);
        put(moby_instance::kBlue, p.colour[2]);
        put(moby_instance::kLightWord, p.light_word);
        put(moby_instance::kRooted, p.rooted);
        put(moby_instance::kGroundOffset, std::bit_cast<uint32_t>(p.ground_offset));
        std::memcpy(&s[at + kDrawDistanceAt], &p.draw_distance, 2);
        s[at + 72] = p.group;
        s[at + 36] = p.update_range;
        // Zero mode bits leave whatever the writer put at this place.
        if (p.mode_bits != 0) std::memcpy(&s[at + 96], &p.mode_bits, 2);
    }
    return s;
}

// The callback keeps a pointer to this object, so the object must outlive the returned input and
// must not be moved while the callback is in use.
MobyLevelInput MobyLevelFiles::input(const formats::LevelCollision* collision, const MobyEnvMapPlaces& places) {
    return {files.header, files.core, files.gameplay, files.gs, places, collision,
            [this]() -> Res<std::vector<uint8_t>> {
                // Counted before the check, so a failed read is counted as well.
                ++boot_reads;
                if (boot.empty()) return Err{Error("boot/SCUS_010.01: not found")};
                return boot;
            }};
}

MobyLevelFiles moby_level_files(const std::vector<PlacedMoby>& placed, int32_t lights, bool broken_class) {
    ft::CoreWriter core;
    formats::test::ClassSpec seven = class_spec(2.0f);
    // Only class 7 is altered, by a zero epilogue in its first packet; class 9 is encoded the same
    // way in both cases.
    if (broken_class) seven.group0[0].epilogue = 0;
    core.add_moby_class(7, formats::test::encode_class(seven));
    core.add_moby_class(9, formats::test::encode_class(class_spec(1.0f)));
    ft::GsRamWriter gs;
    gs.put_block(0, std::vector<uint8_t>(256, 0));
    MobyLevelFiles l{world_level_files(core, gs, false), {}, 0};
    ft::GameplayWriter g;
    g.set_section("moby_instances", moby_instance_section(placed));
    g.set_section("directional_lights", directional_lights_section(lights));
    l.files.gameplay = g.bytes();
    formats::test::ByteWriter normals;
    // Every one of the 256 entries is the pair (0, 1), eight bytes each, so the normal bytes of a
    // vertex make no difference to the entry values it looks up.
    for (int i = 0; i < 256; ++i) normals.f32(0.0f).f32(1.0f);
    const std::vector<ft::ElfSegment> segments = {{1, formats::kNormalTableAddress, normals.bytes, {}}};
    l.boot = ft::mips_elf(segments);
    return l;
}

}  // namespace qz::engine::test_support
