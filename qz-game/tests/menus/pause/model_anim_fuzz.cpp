// Random bytes as the two tables of the hero page's model script (the first
// byte picks a translated program or not, and the cut between the tables),
// then a record chosen and the queue stepped with ticks and held items from
// the bytes: nothing may crash, hang or trip a sanitizer, a started track
// names only assignments of the table, and the queue never grows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qz-game/src/menus/pause/model_anim.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::game;
    if (size < 2) return 0;
    const size_t cut = 2 + (size - 2) * data[1] / 255;
    qz::formats::OverlayImage image;
    const uint32_t a = (data[0] & 1) != 0 ? 0x2A0000u : kMenuModelAnimTable;
    const uint32_t b = (data[0] & 2) != 0 ? 0x2B0000u : kMenuSeqAssignTable;
    if ((data[0] & 4) != 0) image.address_map = {{kMenuModelAnimTable, a}, {kMenuSeqAssignTable, b}};
    image.overlay.sections = {qz::formats::OverlaySection{std::vector<uint8_t>(data + 2, data + cut), a, 1, 0},
                              qz::formats::OverlaySection{std::vector<uint8_t>(data + cut, data + size), b, 1, 0}};
    const auto tables = read_menu_model_anim(image);
    if (!tables) return 0;
    if (tables->records.size() != kMenuModelAnimRecords || tables->assignments.size() != kMenuSeqAssignments)
        std::abort();
    PreviewSlot slot = preview_slot_new(*tables);
    const std::vector<std::array<uint32_t, 4>> items(40, std::array<uint32_t, 4>{2, 0, 0, 0});
    for (size_t k = 0; k < size; ++k) {
        const uint8_t v = data[k];
        if (v < 64) preview_select_anim(slot, v % 40, data[(k + 1) % size] * 0x01010101u);
        const size_t before = slot.tracks.size();
        const std::array<uint32_t, 3> held{uint32_t(v % 36), uint32_t(k % 36), 0};
        const auto started = preview_next_track(slot, (v & 1) != 0, held, (v & 2) != 0 ? &items : nullptr);
        if (slot.tracks.size() > before || slot.tracks.size() > 2) std::abort();
        if (started)
            for (const auto* list : {&started->undo, &started->apply})
                for (const PreviewAssignment& p : *list)
                    if (p.index >= kMenuSeqAssignments || !(p.assignment == tables->assignments[p.index])) std::abort();
    }
    return 0;
}
