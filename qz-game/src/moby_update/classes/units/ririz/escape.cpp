// The escape's countdown hook (see escape.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/escape.hpp"

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/gadgetbot_reads.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pads.hpp"

namespace qz::game {

namespace {

constexpr uint64_t kEscapeHookBlock = 195;
constexpr int32_t kEscapeTextX = 250, kEscapeTextY = 375;
constexpr uint64_t kEscapePulseColour = 0x804040ffu, kEscapeBaseColour = 0x80c0c0c0u;

}  // namespace

void escape_countdown_hook(ServicesContext& ctx, uint64_t row) {
    if (ctx.table[row].pvars.size() <= kEscapeHookBlock) return;
    const int32_t frames = gadgetbot_reads::pvar_i32(ctx.table, row, escape_pvar::kFramesLeft);
    push_countdown_text(ctx, frames, kEscapeTextX, kEscapeTextY, kEscapePulseColour << 32 | kEscapeBaseColour);
}

}  // namespace qz::game
