/*
 * Applies three independent switches to a moby record, with the spawn template of its class
 * deciding the grid value.
 */
#include "qz-game/src/moby_update/services/moby_active.hpp"

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

uint8_t class_grid_byte(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> spawn_template = ctx.classes.class_spawn_template(class_id);
    return spawn_template ? spawn_template->kept_in_grid : 0;
}

uint8_t moby_set_active(ServicesContext& ctx, uint64_t row, int32_t update, int32_t visible, int32_t grid) {
    MobyRecord& m = ctx.table[row];
    const bool has_template = ctx.classes.class_spawn_template(m.class_id).has_value();
    const uint8_t template_grid = class_grid_byte(ctx, m.class_id);
    if (update != -1) {
        // The flag means "no update", so switching update on clears it.
        if (update != 0) m.flags = static_cast<uint16_t>(m.flags & ~moby_flag::kNoUpdate);
        else m.flags = static_cast<uint16_t>(m.flags | moby_flag::kNoUpdate);
    }
    if (visible != -1) {
        if (visible != 0) {
            m.always_active = 1;
            m.flags = static_cast<uint16_t>(m.flags & ~moby_flag::kSimple);
        } else {
            m.always_active = 0;
            m.flags = static_cast<uint16_t>(m.flags | moby_flag::kSimple);
        }
    }
    // The template's byte is returned, which may differ from the one the moby now holds.
    if (grid == -1) return template_grid;
    // The argument only picks on or off: with a template byte of 3, grid 1 and grid 7 both store
    // 3.
    m.kept_in_grid = (has_template && grid != 0) ? template_grid : 0;
    return m.kept_in_grid;
}

}  // namespace qz::game
