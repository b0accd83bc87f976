// Any gameplay bytes through the moby-table build: the instances are read
// from the same bytes (or taken raw from the input when they do not read),
// with random class templates, level progress and adopt index. Nothing may
// crash, hang or trip a sanitizer; an adopt index past the instances and a
// dynamic slot count past the limit are errors, never a stop. The runs start
// from gameplay files of placed mobys of the templates' classes, with private
// blocks, with and without an adopted instance and a visit record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/tests/support/placed_mobys.hpp"

namespace {

using namespace qz::game;

struct Stream {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint32_t u32() { return uint32_t(u8()) | uint32_t(u8()) << 8 | uint32_t(u8()) << 16 | uint32_t(u8()) << 24; }
};

// The 16 bytes before the gameplay file: two class templates (ids 3 and 5,
// each with its spawn bits and a scale of 1.0), the adopt byte and the level.
std::vector<uint8_t> template_bytes(uint8_t adopt_mode, uint8_t level) {
    return {2, 3, 0x45, 0x00, 0x00, 0x80, 0x3f, 5, 0x53, 0x00, 0x00, 0x80, 0x3f, adopt_mode, level, 0};
}

std::vector<uint8_t> seed_of(uint8_t adopt_mode, uint8_t level, const std::vector<qz::game::test::Placed>& placed,
                             int32_t dynamic, const std::vector<std::vector<uint8_t>>& blocks) {
    std::vector<uint8_t> in = template_bytes(adopt_mode, level);
    const auto gameplay = qz::game::test::gameplay_of(qz::game::test::records_of(placed), dynamic, blocks);
    in.insert(in.end(), gameplay.begin(), gameplay.end());
    return in;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    using qz::game::test::Placed;
    std::vector<Placed> placed;
    for (int32_t k = 0; k < 6; ++k) {
        Placed p;
        p.mission = k < 4 ? 0xff : uint8_t(k);
        p.spawn_id = 100 + k;
        p.class_id = k % 2 ? 5 : 3;
        p.position = {float(k), 2.0f * float(k), 1.0f};
        p.rotation = {0.0f, 0.0f, 0.5f * float(k)};
        p.group = uint8_t(k % 3);
        p.pvar = k < 3 ? k : -1;
        p.mode_bits = uint16_t(k * 0x11);
        placed.push_back(p);
    }
    const std::vector<std::vector<uint8_t>> blocks = {{1, 2, 3, 4}, std::vector<uint8_t>(32, 9), {7}};
    qz::formats::testing::add_fuzz_seeds(argc, argv,
                                         {{"placed", seed_of(0, 1, placed, 4, blocks)},
                                          {"adopted-with-visit", seed_of(3 + 4, 2, placed, 2, blocks)},
                                          {"adopted-last", seed_of(1 + 2 * 5, 0, placed, 1, {})},
                                          {"no-blocks", seed_of(2, 3, placed, 8, {})}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    Stream s{data, 16};
    ClassTemplateTable templates;
    const uint8_t classes = s.u8() % 8;
    for (uint8_t i = 0; i < classes; ++i) {
        ClassTemplate t;
        t.class_id = static_cast<uint16_t>(s.u8() % 8);
        const uint8_t bits = s.u8();
        t.spawn.has_update = bits & 1;
        t.spawn.simple = (bits >> 1) & 1;
        t.spawn.anim_mode = (bits >> 2) % 3;
        t.spawn.mode_limit = bits >> 4;
        t.spawn.class_driven = (bits >> 6) & 1;
        t.spawn.scale = qz::formats::Ps2Float::from_bits(s.u32());
        templates.insert_or_assign(t.class_id, t);
    }
    const uint8_t adopt_mode = s.u8();
    const uint8_t level = s.u8() % 4;
    const std::span<const uint8_t> gameplay(data + 16, size - 16);

    auto read = qz::formats::read_moby_instance_records(gameplay);
    std::vector<qz::formats::MobyInstanceRecord> instances;
    if (read.ok()) {
        instances = std::move(*read);
    } else {
        for (size_t at = 0; at + 120 <= gameplay.size() && instances.size() < 64; at += 120) {
            qz::formats::MobyInstanceRecord r;
            std::memcpy(r.bytes.data(), gameplay.data() + at, 120);
            instances.push_back(r);
        }
    }
    std::optional<uint64_t> adopt;
    if (adopt_mode & 1) adopt = adopt_mode >> 1;
    std::vector<std::vector<uint8_t>> table(2, std::vector<uint8_t>(gameplay.begin(), gameplay.end()));
    VisitProgress visit;
    visit.deaths = {static_cast<int16_t>(adopt_mode)};
    visit.killed_ever = {{int32_t(level), uint16_t(adopt_mode * 9)}};
    const auto r = build_moby_table({instances, gameplay}, templates, adopt,
                                    std::span<const std::vector<uint8_t>>(table), level,
                                    (adopt_mode & 2) ? &visit : nullptr, std::nullopt);
    if (adopt && *adopt >= instances.size() && r.ok()) __builtin_trap();
    if (dynamic_slot_count(gameplay) > kMaxDynamicSlots && r.ok()) __builtin_trap();
    return 0;
}
