// The registry maps of any overlay file: built with the overlay as its own
// reference (identical images) and against a small main program whose bolt
// and emitter routines it may hold elsewhere. Every class of its table is
// then asked what the engine asks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"

namespace {

using namespace qz;
using namespace qz::game;

// A routine of four distinct words and the return.
std::vector<uint32_t> routine(uint32_t k) {
    return {0x27bdfff0, 0x24820000 | (100 + k), 0x000210c0 | (k << 6), 0x38420000 | (0x1111 * (k + 1)), 0x03e00008,
            0x27bd0010};
}

const formats::LoadedOverlay& main_program() {
    static const formats::LoadedOverlay program = [] {
        // Code from 0x2bb740: no-ops, the bolt routine at 0x2bb758, the emitter at 0x2bd100.
        std::vector<uint32_t> code((0x2bd100 - 0x2bb740) / 4, 0x34000001);
        for (size_t i = 0; i < code.size(); ++i) code[i] = 0x34000000 | static_cast<uint32_t>(i & 0xffff);
        const auto bolt = routine(0), emitter = routine(1);
        std::copy(bolt.begin(), bolt.end(), code.begin() + (0x2bb758 - 0x2bb740) / 4);
        code.insert(code.end(), emitter.begin(), emitter.end());
        const std::vector<uint32_t> table = {13, 0x2bb758, 0, 55, 0x2bd100, 0};
        std::vector<formats::testing::OverlaySectionSpec> sections(7);
        for (uint32_t i = 0; i < 7; ++i) sections[i] = {0x100000 + 0x1000 * i, {}, 1};
        sections[3].data = formats::testing::word_bytes(table);
        sections[6] = {0x2bb740, formats::testing::word_bytes(code), 1};
        auto loaded = formats::load_level_overlay(formats::testing::overlay_file(sections));
        return loaded.ok() ? std::move(*loaded) : formats::LoadedOverlay{};
    }();
    return program;
}

void ask_every_class(const RegistryMaps& maps, const formats::LoadedOverlay& overlay) {
    for (const auto& entry : formats::overlay_words(overlay)) {
        const uint16_t id = static_cast<uint16_t>(entry[0] & 0xffff);
        class_update_code(maps, id);
        class_routine_address(maps, id);
        class_has_manager(maps, id);
        linked_classes(maps, id);
        class_routine_lookup(maps, id);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto overlay = formats::load_level_overlay(formats::Bytes(data, size));
    if (!overlay.ok()) return 0;
    const std::array<uint32_t, 1> references = {kUnportedEmitterRoutine};
    const formats::LoadedOverlay& loaded = *overlay;
    const RegistryMaps own = registry_maps_build(
        [&](uint32_t level) { return level == 1 ? &loaded : nullptr; }, loaded, references);
    ask_every_class(own, loaded);
    const RegistryMaps against = registry_maps_build(
        [&](uint32_t level) { return level == 1 ? &main_program() : level == 2 ? &loaded : nullptr; }, loaded,
        references);
    ask_every_class(against, loaded);
    return 0;
}
