#include "qz-game/tests/support/breather_territory.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/breather.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"

namespace qz::game::test {

namespace {
using creature_host::point;
}  // namespace

BreatherTerritory::BreatherTerritory(int statics) : UnitArena(statics) {
    animated(kBreatherClass, 8, 12);
    GameState& g = game();
    const auto wall = [](float x, float y) { return point(x, y, 8, 1); };
    g.path_table.resize(4);
    g.path_table[kBreatherTerritory] = {wall(84, 84),  wall(126, 84), wall(126, 126), wall(114, 126), wall(114, 98),
                                        wall(96, 98),  wall(96, 126), wall(84, 126),  wall(84, 84)};
    PathPoints& graph = g.path_table[kBreatherGraph];
    graph.clear();
    for (float y : {87.0f, 94.0f})
        for (float x : {87.0f, 92.0f, 97.0f, 102.0f, 107.0f, 112.0f, 117.0f, 123.0f})
            graph.push_back(point(x, y, 8, 0));
    for (float y : {103.0f, 110.0f, 117.0f})
        for (float x : {87.0f, 93.0f, 117.0f, 123.0f}) graph.push_back(point(x, y, 8, 0));
    for (float x : {87.0f, 93.0f, 117.0f, 123.0f}) graph.push_back(point(x, 123, 8, 0));
}

void BreatherTerritory::breather(uint64_t row, float x, float y) {
    namespace bp = breather_pvar;
    place(row, x, y, 8);
    MobyRecord& m = moby(row);
    m.class_id = kBreatherClass;
    m.state = breather_state::kStart;
    m.always_active = 1;
    m.rotation = {};
    m.pvars.assign(kBreatherBlock, 0);
    i32(row, bp::kTerritory, kBreatherTerritory);
    i32(row, bp::kGraph, kBreatherGraph);
    f32(row, bp::kRangeBase, 10.0f);
    f32(row, bp::kDetourDegrees, 20.0f);
    for (uint64_t at : {bp::kTriggerRow, bp::kTriggerCuboid, bp::kRivals, bp::kSearchRegion}) i32(row, at, -1);
}

void BreatherTerritory::rival(uint64_t row, float x, float y) {
    place(row, x, y, 8);
    MobyRecord& m = moby(row);
    m.class_id = kBreatherRivalClass;
    m.state = 1;
    m.flags |= 0x1000;
}

void BreatherTerritory::f32(uint64_t row, uint64_t at, float v) { creature_host::set_pvar_f32(ctx.table, row, at, v); }
void BreatherTerritory::i32(uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v));
}
float BreatherTerritory::get_f(uint64_t row, uint64_t at) const { return creature_host::pvar_f32(ctx.table, row, at); }
int32_t BreatherTerritory::get_i(uint64_t row, uint64_t at) const {
    return creature_host::pvar_i32(ctx.table, row, at);
}

}  // namespace qz::game::test
