// Level 14's rail bot (see rail_bot.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/rail_bot.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/fx.hpp"

namespace qz::game {

namespace {

FxPoint rail_bot_point(const MobyArray& table, uint64_t row, uint64_t offset) {
    FxPoint p{};
    for (uint64_t k = 0; k < 3; ++k)
        at(p, k) = formats::ps2_to_ieee(pvar_read_word(table, row, offset + 4 * k)).to_host();
    return p;
}

}  // namespace

void voruziz_rail_bot_glows_hook(ServicesContext& ctx, uint64_t row) {
    if (row >= ctx.table.size() || ctx.table[row].pvars.size() < kRailBotBlockBytes) return;
    const Ps2Vec& v = ctx.view_position;
    pvar_write_f32(ctx.table, row, rail_bot_pvar::kViewPoint, fx_finite_word(v.x));
    pvar_write_f32(ctx.table, row, rail_bot_pvar::kViewPoint + 4, fx_finite_word(v.y));
    pvar_write_f32(ctx.table, row, rail_bot_pvar::kViewPoint + 8, fx_finite_word(v.z));
    pvar_write_f32(ctx.table, row, rail_bot_pvar::kViewPoint + 12, Ps2Float::from_host(1.0f));
}

std::vector<FxPrimBatch> voruziz_rail_bot_glows_fx(const MobyArray& table, uint64_t row) {
    if (row >= table.size() || table[row].pvars.size() < kRailBotBlockBytes) return {};
    const FxPoint eye = rail_bot_point(table, row, rail_bot_pvar::kViewPoint);
    const FxPoint none{};
    FxPrimBatch list;
    list.prims.push_back(fx_glow_quad(eye, rail_bot_point(table, row, rail_bot_pvar::kGlowEye), 0.4f, none, 0x80FFFFFFu));
    list.prims.push_back(fx_glow_quad(eye, rail_bot_point(table, row, rail_bot_pvar::kGlowSix), 0.2f, none, 0x202020FFu));
    list.texture = 11;
    list.flag_a = 1;
    list.flag_b = 0;
    return {std::move(list)};
}

}  // namespace qz::game
