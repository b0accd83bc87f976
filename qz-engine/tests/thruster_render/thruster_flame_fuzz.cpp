// The held thruster's flame over any tables: lists of any length (the level
// overlay decides them), any float bits in the tables, the moby's flame
// floats, the held model's place and the eye. Never a fault; always the
// three groups; the strip has as many points and triangles as its two
// ranges cut at the shortest list hold, every index names one of its
// vertices, and the scroll copy keeps its length.
//
// Input: three bytes give the numbers of points, colours and uvs (0..255),
// the rest is read as 32-bit words (missing words are 0).
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qz-engine/src/thruster_render/flame_prims.hpp"
#include "qz-game/tests/support/item_rig.hpp"

namespace {

struct FlameFuzzBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() {
        uint32_t w = 0;
        for (size_t i = 0; i < 4; ++i) w |= uint32_t(byte()) << (8 * i);
        return w;
    }
    qz::formats::Ps2Float ps2() { return qz::formats::Ps2Float::from_bits(word()); }
    float host() { return std::bit_cast<float>(word()); }
};

void flame_fuzz_word(qz::game::MobyRecord& m, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) m.pvars[at + i] = uint8_t(v >> (8 * i));
}

size_t flame_fuzz_triangles(size_t points) { return points >= 3 ? points - 2 : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz;
    FlameFuzzBytes in{data, size};
    const size_t points = in.byte(), colours = in.byte(), uvs = in.byte();

    engine::FlameTableCell cell;
    engine::FlameTables t;
    for (size_t i = 0; i < points; ++i) t.positions.push_back({in.ps2(), in.ps2(), in.ps2()});
    for (size_t i = 0; i < colours; ++i) t.colours.push_back(in.word());
    for (size_t i = 0; i < uvs; ++i) t.uvs.push_back({in.ps2(), in.ps2()});
    for (size_t r = 0; r < 4; ++r) {
        t.transform_a[r] = {in.ps2(), in.ps2(), in.ps2()};
        t.transform_b[r] = {in.ps2(), in.ps2(), in.ps2()};
        t.word_pairs[r] = {in.word(), in.word()};
    }
    for (const auto& uv : t.uvs) cell.scroll_uvs.push_back({uv[0].to_host(), uv[1].to_host()});
    cell.tables = t;

    game::MobyArray mobys;
    mobys.records.resize(2);
    game::MobyRecord& m = mobys.records[1];
    m.pvars.assign(128, 0);
    flame_fuzz_word(m, 8, 1);
    flame_fuzz_word(m, 4, in.byte() & 1);
    flame_fuzz_word(m, 32, in.word());
    flame_fuzz_word(m, 44, in.word());
    for (size_t k = 0; k < 4; ++k) flame_fuzz_word(m, 64 + 4 * k, in.word());

    game::ItemClassRecord thruster;
    thruster.class_id = engine::kThrusterClass;
    thruster.pose = game::test::wrench_pose();
    thruster.attach_points = {{0}, {0, 1}, {0}, {0, 1}};
    thruster.scale = in.ps2();
    auto classes = std::make_shared<std::vector<game::ItemClassRecord>>();
    classes->push_back(thruster);
    game::ItemModel model;
    model.classes = classes;
    game::HeroRecord hero;
    game::HeldItem held;
    held.held_item_class = engine::kThrusterClass;
    held.held_item_position = {in.ps2(), in.ps2(), in.ps2()};
    for (game::Ps2Vec& row : held.held_item_rows) row = {in.ps2(), in.ps2(), in.ps2(), in.ps2()};
    hero.held_item = held;
    hero.held_item_tag = 2;
    const engine::FxPoint3 eye{in.host(), in.host(), in.host()};

    const std::vector<engine::FxPrimGroup> out = engine::thruster_flame_prims(cell, {mobys, hero, &model, 3}, 1, eye);
    if (out.size() != 3) std::abort();
    if (cell.scroll_uvs.size() != uvs) std::abort();

    const size_t usable = std::min({points, colours, uvs});
    size_t want_vertices = 0, want_triangles = 0;
    for (const auto& [first, end] : engine::kThrusterStrips) {
        const size_t cut = std::min(end, usable);
        if (first >= cut) continue;
        want_vertices += cut - first;
        want_triangles += flame_fuzz_triangles(cut - first);
    }
    const engine::FxPrimGroup& strip = out[2];
    if (strip.buffers.vertex_count() != want_vertices) std::abort();
    if (strip.buffers.indices.size() != 3 * want_triangles) std::abort();
    for (const engine::FxPrimGroup& g : out)
        for (const auto index : g.buffers.indices)
            if (size_t(index) >= g.buffers.vertex_count()) std::abort();
    return 0;
}
