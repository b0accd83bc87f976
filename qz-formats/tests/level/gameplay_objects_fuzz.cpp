// A gameplay file of any shape through the readers of placed objects and
// geometry: moby instances, pvar blocks and their fix-ups, the spawn rule,
// paths and volume shapes, camera parameter blocks.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/level/camera_params.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-formats/src/level/paths.hpp"
#include "qz-formats/src/moby/spawn_rule.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes all(data, size);
    if (auto mobys = read_moby_instance_records(all); mobys.ok()) {
        SpawnProgress progress;
        progress.key_table.fill(0xFF);
        progress.id_bits.fill(0x55);
        progress.id_set = {0, 1, 2};
        (void)spawn_rule_entries(*mobys, progress);
    }
    const uint8_t keep[] = {1, 0, 1, 0};
    (void)read_pvar_blocks(all, keep);
    if (auto blocks = read_all_pvar_blocks(all); blocks.ok()) {
        std::vector<PvarMoby> mobys;
        for (size_t i = 0; i < blocks->size(); ++i)
            if ((*blocks)[i]) mobys.push_back({static_cast<int32_t>(i), &*(*blocks)[i]});
        (void)apply_pvar_fixups(mobys, all, [](int32_t v) -> std::optional<int32_t> { return v / 2; });
        for (const auto& b : *blocks) {
            if (!b) continue;
            (void)read_camera_head(*b);
            (void)read_camera_params_3(*b);
            (void)read_camera_params_17(*b);
            (void)read_camera_params_18(*b);
            (void)read_camera_params_23(*b);
        }
    }
    (void)read_level_shapes(all);
    return 0;
}
