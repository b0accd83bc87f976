// The glass hook over any pane and any console words: it never stops, it
// answers two batches for panes 0 to 2 and one for 3 to 6 (none for another
// address), never more quads than the pane has, and every quad it draws is
// built from indexes inside the pane's lists with the batch's colour.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/glass.hpp"

namespace {

// Turns the fuzz input into an OverlayMesh, a GameState and an address, calls glass_pane_hook once
// and aborts on an answer that breaks a rule. GlassFuzzBytes hands out the input front to back and
// gives zeros once it has run out, so a short or empty input still builds a whole case. The order
// of the reads is the input's layout: moving one changes what a stored input means.
struct GlassFuzzBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= uint32_t{byte()} << (8 * i);
        return w;
    }
    float f32() { return std::bit_cast<float>(word()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::game;
    GlassFuzzBytes in{data, size};
    const uint32_t pane_index = in.byte() % 9;  // 7 and 8: another address
    const uint32_t address = pane_index < 7 ? kGlassPaneAddresses[pane_index] : in.word();
    const uint32_t positions = in.byte() % 24, uvs = in.byte() % 24, quads = in.byte() % 24;
    const uint8_t planes_byte = in.byte();
    OverlayMesh pane;
    for (uint32_t i = 0; i < positions; ++i) pane.positions.push_back({in.f32(), in.f32(), in.f32()});
    for (uint32_t i = 0; i < uvs; ++i) pane.uvs.push_back({in.f32(), in.f32()});
    for (uint32_t i = 0; i < quads; ++i) {
        BubbleQuad q{};
        // Indexes run up to 27 while the lists hold at most 23 entries, so corners past the end do
        // turn up and the hook has to drop their quads.
        for (auto& c : q) c = {uint16_t(in.byte() % 28), uint16_t(in.byte() % 28)};
        pane.quads.push_back(q);
    }
    if (planes_byte & 0x80) {
        pane.extra.emplace();
        for (uint32_t i = 0; i < (planes_byte & 0x1f); ++i)
            pane.extra->push_back({{in.f32(), in.f32(), in.f32()}, {in.f32(), in.f32(), in.f32()}});
    }
    GameState game;
    const uint8_t words = in.byte();
    const uint32_t addresses[] = {glass_words::kAngleY, glass_words::kAngleZ, glass_words::kCameraX,
                                  glass_words::kCameraY, glass_words::kCameraZ};
    for (int k = 0; k < 5; ++k)
        if (words & (1u << k)) game.console_globals[addresses[k]] = in.word();
    if (words & 0x40) {
        // Bit 7 picks seven meshes. Without it the list has pane_index % 7 entries, which leaves
        // that pane just past the end: index 3 gives entries 0 to 2, with the mesh in entry 2.
        auto list = std::make_shared<std::vector<OverlayMesh>>((words & 0x80) ? 7 : pane_index % 7);
        if (!list->empty()) (*list)[std::min<size_t>(pane_index % 7, list->size() - 1)] = pane;
        game.glass_meshes = list;
    }
    const auto batches = glass_pane_hook(game, address);
    // Asked of the address and not of pane_index: for 7 and 8 the free word may still equal a
    // pane's address, and then the batch rules apply.
    const bool known = glass_pane_of_address(address).has_value();
    const uint32_t pane_of = known ? *glass_pane_of_address(address) : 0;
    if (!known) {
        if (!batches.empty()) std::abort();
        return 0;
    }
    if (batches.size() != (pane_of < 3 ? 2u : 1u)) std::abort();
    for (const FxPrimBatch& b : batches) {
        if (b.prims.size() > quads) std::abort();
        const uint32_t colour = b.texture == kGlassBrightTexture ? kGlassBrightColour : kGlassGreyColour;
        for (const FxPrim& p : b.prims)
            for (uint32_t c : p.colours)
                if (c != colour) std::abort();
    }
    return 0;
}
