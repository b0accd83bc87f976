// The occlusion load step on damaged copies of the synthetic level: the
// input picks the core data (whose "occlusion" block and octant block it
// edits) or the gameplay file (whose mapping section it edits), a cut and
// byte edits near those places; the step gives a record or an error, never
// a fault, and a record has one word per tfrag.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_steps.hpp"
#include "qz-engine/tests/support/level_fuzzing.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

struct Base {
    std::vector<uint8_t> index, core, gameplay;
    formats::CoreHeader header;
    std::vector<formats::Tfrag> tfrags;
};

Base& base() {
    static Base* b = [] {
        auto* out = new Base;
        test_support::LevelFileBytes files = test_support::synthetic_level_bytes();
        out->index = std::move(files.index);
        out->core = std::move(files.core);
        out->gameplay = std::move(files.gameplay);
        out->header = formats::read_core_header(out->index, out->core.size()).value();
        out->tfrags = formats::read_tfrags(out->header, out->core).value();
        return out;
    }();
    return *b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Base& b = base();
    std::vector<uint8_t> core = b.core, gameplay = b.gameplay;
    formats::CoreHeader header = b.header;
    if (size >= 3) {
        const bool edit_core = data[0] & 1;
        std::vector<uint8_t>& target = edit_core ? core : gameplay;
        // Edits land near the occlusion block (core) or the mapping section (gameplay).
        size_t from = 0;
        for (const auto& blk : header.blocks)
            if (edit_core && blk.name == "occlusion") from = blk.offset;
        if (!edit_core && gameplay.size() >= 144)
            from = size_t(gameplay[140]) | size_t(gameplay[141]) << 8 | size_t(gameplay[142]) << 16;
        if (data[0] & 0x80) {
            const size_t cut = from + (size_t(data[1]) << 8 | data[2]);
            if (cut < target.size()) target.resize(cut);
        }
        if (data[0] & 0x40) header.raw[168] = data[1];  // the octant block's offset
        for (size_t i = 3; i + 1 < size; i += 2) {
            if (target.empty()) break;
            target[(from + data[i]) % target.size()] = data[i + 1];
        }
    }
    const fs::path dir = "/nonexistent";
    const LevelFiles files{dir, 1, header, b.index, core, {}, gameplay};
    auto r = load_occlusion_mappings(files, b.tfrags, TieLevelData{}, MobyLevelData{});
    if (r.ok() && r->tfrag_words.size() != b.tfrags.size()) std::abort();
    return 0;
}
