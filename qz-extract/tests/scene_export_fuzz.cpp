// The level scene's mesh exporters on damaged blocks: the first byte picks a
// well-formed tie class, shrub class, tfrag block or sky block, and the rest
// of the input edits it (three bytes an edit: the offset, low byte first, and
// the new byte). A block the readers refuse is passed over; whatever they
// accept exports, or fails with the damage error (code 40), and nothing stops
// the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "qz-extract/src/export/class_meshes.hpp"
#include "qz-extract/src/export/sky.hpp"
#include "qz-extract/src/export/tfrag_meshes.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace {

namespace sfz = qz::formats::world_test;

// The values double as the first input byte and as the index into the seed names, so a new kind
// also needs a name there, a new loop end, a new modulus and a case in both switches.
enum SceneFuzzKind : uint8_t { kSceneFuzzTie, kSceneFuzzShrub, kSceneFuzzTfrag, kSceneFuzzSky };

// Built on the first call and then kept through a pointer that is not freed, so the reference
// stays valid for the whole process. The other three base blocks work the same way.
const std::vector<uint8_t>& scene_fuzz_tie_class() {
    static const std::vector<uint8_t>* b = [] {
        sfz::TiePacketSpec p;
        p.dinky_single = 4;
        p.dinky_double = 3;
        // The indices run from 0 to 6, matching the 4 + 3 set above; the second strip uses 4 to 6
        // again.
        p.strips = {{{0, 1, 2, 3, 4, 5, 6}, 0, 0}, {{4, 5, 6}, 1, 1}};
        sfz::TieClassSpec c;
        // Levels 0 and 2 get a packet each while level 1 keeps its default.
        c.lods[0] = {sfz::build_tie_packet(p)};
        c.lods[2] = {sfz::build_tie_packet(p)};
        c.ad_gifs = 2;
        return new std::vector<uint8_t>(sfz::build_tie_class(c));
    }();
    return *b;
}

const std::vector<uint8_t>& scene_fuzz_shrub_class() {
    static const std::vector<uint8_t>* b = [] {
        sfz::ShrubClassSpec c;
        c.packets = {sfz::shrub_vif_list(sfz::shrub_input({{4, 4, 3, true}, {3, 3, 3, false}, {4, 3, 7, true}}))};
        c.billboard = true;
        return new std::vector<uint8_t>(sfz::build_shrub_class(c));
    }();
    return *b;
}

const std::vector<uint8_t>& scene_fuzz_tfrag_block() {
    static const std::vector<uint8_t>* b = new std::vector<uint8_t>(
        sfz::build_tfrag_block({sfz::rich_tfrag_fragment(), sfz::rich_tfrag_fragment()}));
    return *b;
}

const std::vector<uint8_t>& scene_fuzz_sky_block() {
    static const std::vector<uint8_t>* b = [] {
        sfz::SkySpec spec;
        spec.shells.push_back(
            {1, {{{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}, {0x80808080, 1, 2}, {{0, 1, 2, 255}}}}});
        // The second shell has four vertices, and its second face {1, 2, 3, 255} is the one that
        // reaches the last of them.
        spec.shells.push_back({0,
                               {{{{1, 2, 3, 0x40}, {4, 5, 6, 0}, {7, 8, 9, 0}, {0, 0, 0, 0}},
                                 {0, 0x1000, 0x10000000, 5},
                                 {{0, 1, 2, 0}, {1, 2, 3, 255}}}}});
        spec.textures.push_back({2, 2, {0, 1, 2, 3}, std::vector<uint8_t>(1024, 0x80)});
        return new std::vector<uint8_t>(sfz::build_sky(spec));
    }();
    return *b;
}

// Expects a kind already reduced to 0..3; anything larger would fall to the sky block.
const std::vector<uint8_t>& scene_fuzz_base(uint8_t kind) {
    switch (kind) {
    case kSceneFuzzTie: return scene_fuzz_tie_class();
    case kSceneFuzzShrub: return scene_fuzz_shrub_class();
    case kSceneFuzzTfrag: return scene_fuzz_tfrag_block();
    default: return scene_fuzz_sky_block();
    }
}

// Damage is an accepted outcome and simply returns. Any other code aborts the process, which is
// how the fuzzer learns of a finding.
void scene_fuzz_check(const qz::extract::ExtractError& e) {
    if (e.code != qz::extract::kDamaged) std::abort();
}

}  // namespace

// libFuzzer calls this once before the first input. Damaged variants of each base block are
// collected as starting inputs, in the same layout that LLVMFuzzerTestOneInput reads.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::FuzzSeeds seeds;
    const char* const names[] = {"tie", "shrub", "tfrag", "sky"};
    for (uint8_t kind = kSceneFuzzTie; kind <= kSceneFuzzSky; ++kind) {
        for (auto& [name, input] : sfz::damage_seeds(names[kind], scene_fuzz_base(kind))) {
            // The kind goes in front because the run takes data[0] as the selector and the edits
            // from data + 1. Without it, the first edit's low offset byte would choose the block.
            input.insert(input.begin(), kind);
            seeds.emplace_back(std::move(name), std::move(input));
        }
    }
    qz::formats::testing::add_fuzz_seeds(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::extract;
    if (size == 0) return 0;
    // The modulus makes every byte value a valid selector: 6, for example, gives 2, the tfrag
    // block.
    const uint8_t kind = data[0] % 4;
    // An input of one byte has no edits, so size - 1 is 0. The result is a separate vector, which
    // keeps the shared base block unchanged for later inputs.
    const std::vector<uint8_t> bytes = sfz::damaged(scene_fuzz_base(kind), data + 1, size - 1);
    LevelCore core;
    core.level = 1;
    const LevelTextureTable textures;
    const ClassMeshContext ctx{"levels/01", core, textures};
    // Builder and cache are new for each input, so a finding depends on its own bytes and not on
    // earlier runs.
    GltfBuilder b = gltf_builder_new();
    MaterialCache cache;
    switch (kind) {
    case kSceneFuzzTie: {
        const auto cls = qz::formats::read_tie_class(false, bytes);
        if (!cls.ok()) return 0;
        const auto r = export_tie_class(ctx, b, cache, *cls);
        if (!r.ok()) scene_fuzz_check(r.error());
        break;
    }
    case kSceneFuzzShrub: {
        const auto cls = qz::formats::read_shrub_class(bytes);
        if (!cls.ok()) return 0;
        const auto r = export_shrub_class(ctx, b, cache, *cls);
        if (!r.ok()) scene_fuzz_check(r.error());
        break;
    }
    case kSceneFuzzTfrag: {
        const auto tfrags = qz::formats::parse_tfrag_block(bytes);
        if (!tfrags.ok()) return 0;
        const auto r = export_tfrag_meshes(*tfrags, "levels/01", 1, textures, b, cache);
        if (!r.ok()) scene_fuzz_check(r.error());
        break;
    }
    default: {
        // A single entry named "sky" spans the whole input. The block is therefore listed, and a
        // successful read that reports no sky is treated as a bug below.
        const std::vector<qz::formats::CoreBlock> blocks = {{"sky", 0, bytes.size()}};
        const auto parsed = read_sky_block(blocks, qz::formats::Bytes(bytes.data(), bytes.size()));
        if (!parsed.ok()) return 0;
        if (!parsed->has_value()) std::abort();
        const auto nodes = export_sky_shells("levels/01", textures, b, cache, (*parsed)->shells);
        // This exporter returns nodes rather than a result with an error, so the check is on the
        // count: one node for each shell.
        if (nodes.size() != (*parsed)->shells.size()) std::abort();
        break;
    }
    }
    // Whatever was exported is also put through the document writer. The output is discarded; the
    // point is that writing it must not crash.
    if (!b.meshes.empty()) (void)gltf_document(std::move(b), "level.bin", "fuzz");
    return 0;
}
