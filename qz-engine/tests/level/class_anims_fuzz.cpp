// The class animation load on damaged copies of a small core: two classes
// with sequences and a hero whose sequences are blocks of their own. The
// input cuts the core data and edits its bytes (damage_level_file's form);
// the load gives one record per class that reads, never a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qz-engine/src/level/class_anims.hpp"
#include "qz-engine/tests/support/level_fuzzing.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

using namespace qz;
using namespace qz::engine;
namespace caf_ft = qz::formats::test;

namespace {

// Frame k sets the second joint's second component to 50 * k, so three frames hold 0, 50 and 100,
// while the first joint never moves.
caf_ft::SequenceSpec caf_sequence(size_t frames) {
    caf_ft::SequenceSpec s;
    for (size_t k = 0; k < frames; ++k) {
        caf_ft::FrameSpec f;
        f.quats = {{0, 0, 0, 0x7fff}, {0, int16_t(50 * k), 0, 0x7fff}};
        s.frames.push_back(f);
    }
    return s;
}

// Two joints, the second with joint 0 as its parent. An empty optional stands for a sequence the
// class lacks.
caf_ft::ClassSpec caf_class(std::vector<std::optional<caf_ft::SequenceSpec>> sequences) {
    caf_ft::ClassSpec c;
    c.joint_count = 2;
    c.common = {{0, 0, 0, 0}, {1, 0, 0, caf_ft::parent_word(0)}};
    c.group0 = {caf_ft::single_joint_packet(0)};
    c.sequences = std::move(sequences);
    return c;
}

// Kept apart because only the core is damaged; the index stays whole.
struct CafBase {
    std::vector<uint8_t> index, core;
};

// Built on the first call and kept for the life of the process, so an input pays only for a copy
// of the core.
const CafBase& caf_base() {
    static const CafBase* b = [] {
        formats::testing::CoreWriter w;
        // The hero's table has no sequence of its own, which is what sends the load to the blocks
        // set below.
        w.add_moby_class(0, caf_ft::encode_class(caf_class({std::nullopt})));
        w.add_moby_class(52, caf_ft::encode_class(caf_class({caf_sequence(3), caf_sequence(2)})));
        w.add_moby_class(600, caf_ft::encode_class(caf_class({caf_sequence(1)})));
        // Sequences 0, 1 and 5 get 2, 3 and 7 frames; the slots between stay unset.
        for (size_t i : {0, 1, 5}) w.set_brannik_seq(i, caf_ft::encode_sequence(caf_sequence(i + 2), 0));
        auto* out = new CafBase{w.index(), w.data()};
        return out;
    }();
    return *b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::vector<uint8_t>* files[] = {&caf_base().core};
    formats::testing::add_fuzz_seeds(argc, argv, test_support::level_damage_seeds(files),
                                     test_support::kLevelFuzzFlags);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CafBase& b = caf_base();
    // A fresh copy, so damage from one input cannot reach the next.
    std::vector<uint8_t> core = b.core;
    std::vector<uint8_t>* files[] = {&core};
    test_support::damage_level_file({data, size}, files);
    // The size is taken after the damage, since the input may have cut the core short.
    auto header = formats::read_core_header(b.index, core.size());
    // A refused header or class list is a proper outcome for damaged data, so the run just ends.
    if (!header.ok()) return 0;
    auto classes = formats::load_moby_class_blob(header.value(), core);
    if (!classes.ok()) return 0;
    const auto anims = load_moby_class_anims(header.value(), core, classes.value());
    // A wrong count or an empty record is no crash by itself; abort turns it into one the fuzzer
    // reports.
    if (anims.size() != classes.value().size()) std::abort();
    for (const auto& a : anims)
        if (!a) std::abort();
    return 0;
}
