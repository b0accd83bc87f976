// Any gameplay bytes through the moby-table build: the instances are read
// from the same bytes (or taken raw from the input when they do not read),
// with random class templates, level progress and adopt index. Nothing may
// crash, hang or trip a sanitizer; an adopt index past the instances and a
// dynamic slot count past the limit are errors, never a stop.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-game/src/moby_runtime/moby_table_build.hpp"

namespace {

using namespace qz::game;

struct Stream {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint32_t u32() { return uint32_t(u8()) | uint32_t(u8()) << 8 | uint32_t(u8()) << 16 | uint32_t(u8()) << 24; }
};

}  // namespace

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
