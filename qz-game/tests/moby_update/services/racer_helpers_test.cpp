// The path point a moby keeps, the racers' next marker and the diagnostic
// counters.
#include "qz-game/src/moby_update/services/racer_helpers.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

// The byte offsets here must agree with the literals in Racer: path index at 0, gate word at 4,
// hold float at 8, 16-bit waypoint at 12, marker at 16, point at 32 and the done word at 48.
const RacerPathLayout kLayout{1, 0, 4, 8, 12, 16, 0, 32, 48};
// Same offsets as above. With this layout the marker is written as 16 bits, which the last check
// of RacerNextMarker relies on.
const RacerPathLayout kShortMarker{0, 0, 4, 8, 12, 16, 1, 32, 48};

struct Racer {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    Racer() {
        // The fourth component of a point is its mark. Path 1 has two 1.0 points around a single
        // 2.0 point, path 2 has no 2.0 point, and path 3 is empty.
        level.game.path_table = {
            {v4(0, 0, 0, 0)},
            {v4(1, 0, 0, 1), v4(2, 0, 0, 0), v4(3, 0, 0, 2), v4(4, 0, 0, 1)},
            {v4(1, 0, 0, 1), v4(2, 0, 0, 0), v4(3, 0, 0, 0)},
            {},
        };
        path(1);
        // 99 is no path index used here, so the gate stays out of the way until a case writes the
        // path's own index over it.
        pvar_write_u32(level.table, 1, 4, 99);
        // A filler that no case expects as a real marker, so an unwritten marker can be told from
        // marker 0.
        pvar_write_u32(level.table, 1, 16, 0xaaaaaaaa);
    }
    void path(int32_t index) { pvar_write_u32(level.table, 1, 0, uint32_t(index)); }
    void waypoint(uint16_t m) { pvar_write_u16(level.table, 1, 12, m); }
    uint32_t marker() { return pvar_read_u32(level.table, 1, 16); }
    uint32_t done() { return pvar_read_u32(level.table, 1, 48); }
};

TEST(PvarPathPoint, Cases) {
    struct Case {
        int32_t path, n;
        Ps2Vec want;
    };
    // Path 1 has four points, so n = 4 is one past its end. That, a negative n, a negative path,
    // the empty path 3 and path 4 beyond the table each give the zero vector.
    const Case cases[] = {
        {1, 2, v4(3, 0, 0, 2)}, {1, 0, v4(1, 0, 0, 1)}, {1, 4, {}}, {1, -1, {}}, {-1, 0, {}}, {3, 0, {}}, {4, 0, {}},
    };
    for (const Case& c : cases) {
        Racer r;
        r.path(c.path);
        ServicesContext ctx = r.level.context(1);
        EXPECT_EQ(pvar_path_point(ctx, 1, kLayout, c.n), c.want) << c.path << " " << c.n;
    }
}

TEST(RacerNextMarker, Cases) {
    struct Case {
        const char* what;
        int32_t path;
        uint16_t waypoint;
        float hold;
        bool gate_matches;
        uint32_t marker;  // 0xaaaaaaaa: untouched
        Ps2Vec point;
    };
    // From waypoint 0 the search passes point 1 (mark 0) and stops at point 2. From waypoint 3 it
    // goes on to 0, 1 and then 2. On path 2 it comes back to 0 and still writes that as the
    // marker.
    const Case cases[] = {
        {"from a 1.0 point to the next 2.0 point", 1, 0, 0, false, 2, v4(3, 0, 0, 2)},
        {"wrapping round the end", 1, 3, 0, false, 2, v4(3, 0, 0, 2)},
        {"no 2.0 point: once round, back where it started", 2, 0, 0, false, 0, v4(1, 0, 0, 1)},
        {"a waypoint not marked 1.0", 1, 1, 0, false, 0xaaaaaaaa, {}},
        {"a waypoint past the path", 1, 9, 0, false, 0xaaaaaaaa, {}},
        {"a waypoint of 32768 or more", 1, 32768, 0, false, 0xaaaaaaaa, {}},
        {"held", 1, 0, 0.5f, false, 0xaaaaaaaa, {}},
        {"the gate", 1, 0, 0, true, 0xaaaaaaaa, {}},
        {"no path", -1, 0, 0, false, 0xaaaaaaaa, {}},
    };
    for (const Case& c : cases) {
        Racer r;
        r.path(c.path);
        r.waypoint(c.waypoint);
        pvar_write_f32(r.level.table, 1, 8, f(c.hold));
        // A gate word equal to the path index stops the helper before it writes anything.
        if (c.gate_matches) pvar_write_u32(r.level.table, 1, 4, uint32_t(c.path));
        ServicesContext ctx = r.level.context(1);
        racer_next_marker(ctx, 1, kLayout);
        EXPECT_EQ(r.marker(), c.marker) << c.what;
        EXPECT_EQ(pvar_read_vec4(r.level.table, 1, 32), c.point) << c.what;
        // Marker, point and done word are written together or not at all. The done word starts at
        // 0, so a stray write shows up here.
        EXPECT_EQ(r.done(), c.marker == 0xaaaaaaaa ? 0u : 1u) << c.what;
    }
    // A 16-bit marker leaves the bytes after it alone.
    Racer r;
    r.waypoint(0);
    ServicesContext ctx = r.level.context(1);
    racer_next_marker(ctx, 1, kShortMarker);
    // Marker 2 replaces the low half of 0xaaaaaaaa, and the high half keeps the filler.
    EXPECT_EQ(r.marker(), 0xaaaa0002u);
}

TEST(NamedCounters, CountPerText) {
    GameState game = game_state_new();
    bump_named_counter(game, "missing scene");
    bump_named_counter(game, "missing scene");
    bump_named_counter(game, "missing linked moby");
    EXPECT_EQ(game.named_counters.at("missing scene"), 2u);
    EXPECT_EQ(game.named_counters.at("missing linked moby"), 1u);
    // This key was added last but sorts first, because 'l' comes before 's'.
    EXPECT_EQ(game.named_counters.begin()->first, "missing linked moby");  // byte order
}

}  // namespace
}  // namespace qz::game
