// Level 14's riders in one tick: a riding cart, two ferries on their trip,
// four flying cars with their targets and four swing-target flyers (target:
// under 20 us a tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/classes/units/shared/car.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/cart.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/ferry.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/swing_flyer.hpp"
#include "qz-game/tests/support/flyer_paths.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

// The fourth component is fixed at 1, which marks the result as a point; the three coordinates are
// converted from host floats one by one.
Ps2Vec at_point(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(1.0f)};
}

// Clears the whole matrix first, so nothing left from the table's set-up survives, then puts 1 on
// the diagonal of the three axis rows, which are four elements wide (0, 5, 10).
void identity_axes(MobyRecord& m) {
    m.matrix = {};
    m.matrix[0] = m.matrix[5] = m.matrix[10] = Ps2Float::from_host(1.0f);
}

// Everything before the loop is built once and untimed. The level is not rebuilt between
// iterations, so each tick carries on from the state the one before it left.
void BM_VoruzizRidersTick(benchmark::State& state) {
    test::VoruzizLevel v;
    // The rows in use run from 0 to 19: the hero, the cart, two ferries, four cars, four flyers,
    // then four targets for the cars and four for the flyers.
    v.level.table = test::synthetic_moby_table(20, 8);
    v.level.table.records[0].class_id = 0;
    v.level.table.records[0].hero_candidate = 1;
    GameState& g = v.level.game;
    // The cart (row 1) on path A, the hero aboard.
    const int32_t a = v.add_path({{100, 50, 10}, {140, 50, 10}, {180, 60, 10}});
    // Eleven value-initialised points, so the outline lies wholly at the origin.
    const int32_t outline = v.add_path(std::vector<std::array<float, 3>>(11));
    MobyRecord& cart = v.moby(1);
    cart.class_id = kVoruzizCartClass;
    cart.state = 0;
    cart.pvars.assign(128, 0);
    test::put_i32(cart, voruziz_cart_pvar::kSplineA, a);
    // Both spline slots name the same path, so a change from one to the other leaves the cart on
    // the same points.
    test::put_i32(cart, voruziz_cart_pvar::kSplineB, a);
    test::put_i32(cart, voruziz_cart_pvar::kOutline, outline);
    // The block was filled with 0, which is a real index, so the zones need -1 written to name no
    // entry.
    for (uint64_t z : {voruziz_cart_pvar::kZoneStart, voruziz_cart_pvar::kZoneEndA, voruziz_cart_pvar::kZoneEndB})
        test::put_i32(cart, z, -1);
    identity_axes(cart);
    // Two ferries (rows 2, 3) of one group between two stations.
    const int32_t s0 = v.add_station({0, 0, 5}, {0, 0, 0}), s1 = v.add_station({400, 0, 5}, {0, 0, 1});
    PathPoints route;
    // Nine points 50 apart run from x = 0 to x = 400 at height 5, so the route starts on the first
    // station and ends on the second.
    for (int i = 0; i < 9; ++i) route.push_back(at_point(50.0f * float(i), 0, 5));
    g.path_table.push_back(route);
    const int32_t r0 = int32_t(g.path_table.size() - 1);
    // The way back is the same points in reverse order. It must be pushed directly after the first
    // route, because r1 is taken as r0 + 1.
    g.path_table.push_back(PathPoints(route.rbegin(), route.rend()));
    const int32_t r1 = r0 + 1;
    for (uint64_t row : {uint64_t{2}, uint64_t{3}}) {
        MobyRecord& m = v.moby(row);
        m.class_id = kVoruzizFerryClass;
        m.state = 0;
        m.group = 5;
        m.pvars.assign(128, 0);
        test::put_i32(m, voruziz_ferry_pvar::kStations, s0);
        test::put_i32(m, voruziz_ferry_pvar::kStations + 4, s1);
        // Slots are four bytes apart. The three unused station slots get -1, as a 0 left there
        // would be an index like any other.
        for (uint64_t k = 2; k < 5; ++k) test::put_i32(m, voruziz_ferry_pvar::kStations + 4 * k, -1);
        test::put_i32(m, voruziz_ferry_pvar::kRoutes, r0);
        test::put_i32(m, voruziz_ferry_pvar::kRoutes + 4, r1);
        for (uint64_t k = 0; k < 3; ++k) test::put_i32(m, voruziz_ferry_pvar::kCallZones + 4 * k, -1);
        test::put_i32(m, voruziz_ferry_pvar::kOutline, -1);
        // The ferries start at opposite stations, one at each end of the route.
        m.position = row == 2 ? at_point(0, 0, 5) : at_point(400, 0, 5);
        identity_axes(m);
    }
    // The group number and rows must match what the loop above wrote into each ferry's own group
    // field.
    v.put_group(5, {2, 3});
    // Four cars (rows 4..7, targets 12..15) on a closed loop.
    const int32_t loop = v.add_path({{0, 0, 60}, {80, 0, 60}, {80, 80, 64}, {0, 80, 60}});
    for (uint64_t k = 0; k < 4; ++k) {
        MobyRecord& m = v.moby(4 + k);
        m.class_id = kVoruzizCarClass;
        m.state = 0;
        m.pvars.assign(128, 0);
        test::put_i32(m, voruziz_car_pvar::kPath, loop);
        // Speeds of 6, 7, 8 and 9 let the cars spread out on the shared loop.
        test::put_f32(m, voruziz_car_pvar::kSpeed, 6.0f + float(k));
        test::put_i32(m, voruziz_car_pvar::kTarget, int32_t(12 + k));
        test::put_i32(m, voruziz_car_pvar::kTrigger, -1);
        pvar_write_u16(v.level.table, 4 + k, voruziz_car_pvar::kClosed, 1);
        identity_axes(m);
        v.moby(12 + k).class_id = kVoruzizCarTargetClass;
        v.moby(12 + k).state = 1;
    }
    // Four flyers (rows 8..11, targets 16..19) on the flyer loop.
    g.path_table.push_back(test::flyer_closed_loop());
    const int32_t flight = int32_t(g.path_table.size() - 1);
    for (uint64_t k = 0; k < 4; ++k) {
        MobyRecord& m = v.moby(8 + k);
        m.class_id = kVoruzizSwingFlyerClass;
        m.state = 0;
        m.group = 255;
        m.scale = Ps2Float::from_host(1.0f);
        m.pvars.assign(128, 0);
        test::put_i32(m, voruziz_swing_flyer_pvar::kPath, flight);
        test::put_f32(m, voruziz_swing_flyer_pvar::kSpeed, 0.3f);
        test::put_f32(m, flyer_pvar::kYawDivisor, 8.0f);
        // A 0 in these five slots would name row 0, which is the hero's.
        for (uint64_t e = 0; e < 5; ++e) test::put_i32(m, flyer_pvar::kEffectRows + 4 * e, -1);
        test::put_i32(m, voruziz_swing_flyer_pvar::kTarget, int32_t(16 + k));
        test::put_i32(m, voruziz_swing_flyer_pvar::kCarryJoint, -1);
        test::put_i32(m, voruziz_swing_flyer_pvar::kCarrySwitch, int32_t(kVoruzizCarrySwitch));
        test::put_i32(m, voruziz_swing_flyer_pvar::kWithdrawZone, -1);
        v.moby(16 + k).state = 1;
    }
    // The hero is put on the first point of the cart's path, then set standing on row 1, the cart.
    v.put_hero(100, 50, 10);
    v.stand_on(1);
    uint64_t ticks = 0;
    for (auto _ : state) {
        ServicesContext ctx = v.context();
        voruziz_cart_update(ctx, 1);
        for (uint64_t row : {uint64_t{2}, uint64_t{3}}) voruziz_ferry_update(ctx, row);
        for (uint64_t k = 0; k < 4; ++k) voruziz_car_update(ctx, 4 + k);
        for (uint64_t k = 0; k < 4; ++k) voruziz_swing_flyer_update(ctx, 8 + k);
        // Both lists are emptied and the hero snapshot dropped after each tick; otherwise the
        // lists could grow with the iteration count and a snapshot could serve a later tick.
        g.moby_events.clear();
        g.scene_requests.clear();
        g.hero_snapshot_cache.reset();
        ++ticks;
    }
    // One item is one tick, so the reported item rate reads as ticks per second.
    state.SetItemsProcessed(static_cast<int64_t>(ticks));
}
BENCHMARK(BM_VoruzizRidersTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
