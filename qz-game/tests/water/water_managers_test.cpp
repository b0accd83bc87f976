// The water managers: the shared steps (globals, masks, body writes, linking,
// the view test), the edge cases of the kinds, and a headless run of every
// kind through the update dispatcher: a synthetic level per kind, 600 ticks,
// one digest a tick (heights, masks, globals, levels, seed), two runs alike
// and both at the run's golden values.
#include "qz-game/src/water/managers/water_managers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/water/world/water_world.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

Ps2Float mgr_bits(uint32_t b) { return Ps2Float::from_bits(b); }

// A cuboid of half-size `half` about the centre, axis aligned.
formats::WaterCuboid cuboid_around(float x, float y, float z, float half) {
    formats::WaterCuboid c;
    // Words 12 to 14 hold the centre. The loop below fills words 16, 21 and 26, the diagonal of a
    // matrix with four words a row, with 1 / half, so that a face lies at distance 1: with half =
    // 2 the scale is 0.5, and a point 2 units from the centre comes out at 1.
    c.words[12] = f(x).bits;
    c.words[13] = f(y).bits;
    c.words[14] = f(z).bits;
    for (size_t r = 0; r < 3; ++r) c.words[16 + 4 * r + r] = f(1.0f / half).bits;
    return c;
}

// Body sources on a row of 16-unit tiles, not linked, all blocks live.
std::vector<WaterBodySource> tile_row(size_t n, float height) {
    std::vector<WaterBodySource> out;
    for (size_t i = 0; i < n; ++i) {
        WaterBodySource s;
        s.origin_x = f(16.0f * static_cast<float>(i));
        // The same y that add_manager gives its mobys, so a manager at x = 16 * i stands over tile
        // i.
        s.origin_y = f(8.0f);
        s.base_height = f(height);
        s.block_mask = 0xFFFF;
        out.push_back(s);
    }
    return out;
}

formats::RippleTables ripple_tables() {
    formats::RippleTables t;
    t.params[7] = f(0.001f);  // the damping threshold
    return t;
}

// Builds the smallest world one kind can run on: ripple parameters, a light and a single data
// entry with its sources and one mask per source. It comes back mutable, so a test can change
// globals, masks or cuboids before install takes it as const. With bodies = 0 the entry exists but
// has no sources.
std::shared_ptr<WaterWorld> world_with(uint64_t kind, size_t bodies, float height) {
    auto w = std::make_shared<WaterWorld>();
    w->ripple_params = ripple_tables();
    w->light_direction = {f(0.5f), f(0.25f)};
    WaterManagerData d;
    d.kind_index = kind;
    d.sources = tile_row(bodies, height);
    d.masks.assign(bodies, 0xFFFF);
    w->manager_data.push_back(d);
    return w;
}

// A level of `managers` manager mobys (slots 1..) of one class in group 0.
struct WaterLevel {
    test::MobyRunLevel level = test::MobyRunLevel::plain(8, 8);
    // The camera stands at x = -16, y = 8, z = 60 and looks along +x, so managers placed from x =
    // 0 onwards lie ahead of it.
    ViewRecord view = view_frustum_record({-16, 8, 60}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 1.0f);
    bool with_view = true;
    const LevelGroupTable* level_groups = nullptr;  // none: the run level's own
    // The slots and kinds run in parallel: entry i of both describes the same manager, and tick
    // pairs them by index.
    std::vector<uint64_t> slots;
    std::vector<uint8_t> kinds;

    // Fills the next free record, starting at slot 1, with a manager in state 0 whose variables
    // are the given words. Call it before install, which builds the group lists from the slots
    // known by then. The group must be 0 or 1, as install makes only those two.
    void add_manager(uint8_t kind, uint16_t class_id, float x, float z, std::vector<uint32_t> words, uint8_t group = 0) {
        const uint64_t slot = 1 + slots.size();
        MobyRecord& m = level.table.records[slot];
        m.class_id = class_id;
        m.state = 0;
        m.group = group;
        m.position = {f(x), f(8.0f), f(z), f(1)};
        // The bounds are in 1/1024 units while the position is in whole ones: x = 16 becomes
        // 16384. The last value is a radius of 8 units.
        m.bounds = {f(x * 1024.0f), f(8.0f * 1024.0f), f(z * 1024.0f), f(8.0f * 1024.0f)};
        // Short lists are padded with zeros to 16 words, 64 bytes. A test that needs a smaller
        // block has to resize the variables afterwards.
        words.resize(std::max<size_t>(words.size(), 16), 0);
        m.pvars.assign(4 * words.size(), 0);
        // The words are stored lowest byte first, so word 1 takes bytes 4 to 7 and a small body
        // index can be read straight from byte 4.
        for (size_t i = 0; i < words.size(); ++i)
            for (size_t b = 0; b < 4; ++b) m.pvars[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
        slots.push_back(slot);
        kinds.push_back(kind);
    }
    // Gives the level its world and lists the managers by group. The lists are made afresh from
    // the slots, so a manager added later would be missing from its group.
    void install(std::shared_ptr<const WaterWorld> world) {
        water_record_install(level.game.water_state, std::move(world));
        level.game.groups.groups.assign(2, std::vector<uint16_t>{});
        for (uint64_t s : slots)
            level.game.groups.groups[level.table.records[s].group]->push_back(static_cast<uint16_t>(s));
    }
    // Runs one frame: the managers are dispatched in the order they were added and share one
    // context, so a later manager sees what an earlier one wrote to the water. The state is read
    // just before each dispatch; at 128 or above the manager is passed over, even if it got there
    // earlier in the same frame.
    void tick(uint64_t frame) {
        ServicesContext ctx = level.context(frame);
        if (with_view) ctx.view = &view;
        if (level_groups != nullptr) ctx.level_groups = level_groups;
        for (size_t i = 0; i < slots.size(); ++i)
            if (level.table.records[slots[i]].state < 128)
                moby_update_dispatch(entry_code(kWaterManagerKind, kinds[i]), ctx, slots[i]);
    }
    // The water alone: the bodies, globals, sources, plane and look, the
    // managers' heights and the snapshot's water; nothing that moves by
    // itself from tick to tick (the seed, the snapshot's frame stamp).
    void add_water(Digest& d) const {
        const WaterState& water = level.game.water_state;
        // The presence flag goes in beside the tag, so that having no container and having an
        // empty one give different digests.
        d.add(water.water_tag, static_cast<uint64_t>(water.water_bodies.has_value()));
        if (water.water_bodies) digest_fields(d, *water.water_bodies);
        for (const auto& [address, value] : water.water_globals) d.add(address, value);
        for (const WaterBodySource& s : water.water_sources) digest_fields(d, s);
        const WaterPlane& p = water.water_plane;
        d.add(p.x, p.y, p.z, p.height, p.radius, p.active);
        d.add(water.water_look.colour_a, water.water_look.colour_b, water.water_look.values);
        for (uint64_t s : slots) d.add(level.table.records[s].position.z);
        if (const auto& cache = level.game.hero_snapshot_cache)
            d.add(cache->second.water_height, cache->second.water_mode);
    }
    uint64_t water_digest() const {
        Digest d;
        add_water(d);
        return d.finish();
    }
    // Adds to the water what can change while the water stands still: the seed, the managers'
    // records and variables, the snapshot's stamp and the number of deferred calls. It serves to
    // compare runs; whether the water moves is judged by water_digest.
    uint64_t digest() const {
        Digest d;
        add_water(d);
        d.add(level.seed);
        for (uint64_t s : slots) {
            const MobyRecord& m = level.table.records[s];
            d.add(m.state, m.scene_state, m.flags, m.activation_distance, m.pvars);
        }
        if (const auto& cache = level.game.hero_snapshot_cache) d.add(cache->first);
        d.add(static_cast<uint64_t>(level.game.deferred.calls.size()));
        return d.finish();
    }
};

// ---- The shared steps -------------------------------------------------------------

TEST(WaterGlobals, OverrideThenWorldDefaultThenZero) {
    WaterState water;
    auto world = world_with(1, 3, 20.0f);
    world->manager_data[0].words[0x161d30] = 7;
    // Two masks for three bodies, so that body 2 falls past the end of the table in the cases
    // below.
    world->manager_data[0].masks = {0x00F0, 0x0F00};
    water_record_install(water, world);
    EXPECT_EQ(water_global_read(water, 1, 0x161d30), 7u);
    EXPECT_EQ(water_global_read(water, 3, 0x161d30), 0u);  // another kind's defaults do not count
    EXPECT_EQ(water_global_read(water, 1, 0x161d34), 0u);
    // An override is stored by address alone, without a kind: after this write kind 1 no longer
    // sees its default 7, and kind 4, which has no data here, reads 9 too.
    water_global_write(water, 0x161d30, 9);
    EXPECT_EQ(water_global_read(water, 1, 0x161d30), 9u);
    EXPECT_EQ(water_global_read(water, 4, 0x161d30), 9u);

    struct Case {
        uint64_t kind, body;
        uint16_t want;
    };
    // Mask overrides lie two bytes apart, so body 1 has address 0x20b382. The value is a full word
    // on purpose: a mask read keeps the low 16 bits, 0x5678.
    water_global_write(water, 0x20b380 + 2 * 1, 0x12345678);
    const Case masks[] = {
        {0, 0, 0xFFFF}, {4, 2, 0xFFFF},  // no mask table
        {1, 0, 0x00F0}, {1, 1, 0x5678},  // the world's mask; the override's low half
        {1, 2, 0}, {3, 0, 0},            // past the masks; no data of the kind
    };
    for (const Case& c : masks) EXPECT_EQ(water_mask_read(water, c.kind, c.body), c.want) << c.kind << " " << c.body;
}

// The same write functions are called before and after a rebuild. With no container yet they
// change the sources; once there is one they change its bodies and leave the sources alone.
TEST(WaterBodyWrites, ContainerFirstThenSourceThenNowhere) {
    WaterState water;
    water_record_install(water, world_with(1, 2, 20.0f));
    water_body_write_mask(water, 1, 0x00FF);
    water_body_write_tag(water, 1, 77);
    // The bits 0x00000001 are a denormal. The source keeps them unchanged, which shows that the
    // flush to zero belongs to the container's write below.
    water_body_write_base(water, 1, mgr_bits(0x00000001));
    water_body_write_mask(water, 5, 1);  // past the sources: nowhere
    EXPECT_EQ(water.water_sources[1].block_mask, 0x00FF);
    EXPECT_EQ(water.water_sources[1].surface_tag, 77);
    EXPECT_EQ(water.water_sources[1].base_height, mgr_bits(0x00000001));
    ASSERT_TRUE(water_bodies_rebuild(water, 1, true, water_tag::kRebuilt));
    EXPECT_EQ(water.water_bodies->bodies[1].block_mask(), 0);  // cleared by the rebuild
    EXPECT_EQ(water.water_tag, water_tag::kRebuilt);
    // In the container one write fills two words: the base height is flushed to 0 while the copy
    // keeps the raw bits. Comparing only one of them would miss a change in the other.
    water_body_write_base(water, 0, mgr_bits(0x00000001));
    EXPECT_EQ(water.water_bodies->bodies[0].words[water_word::kBaseHeight], 0u);  // flushed
    EXPECT_EQ(water.water_bodies->bodies[0].words[water_word::kBaseHeightCopy], 1u);
    water_body_write_tag(water, 0, 0x4321);
    // The tag sits in the upper half of its word, hence the shift by 16.
    EXPECT_EQ(water.water_bodies->bodies[0].words[water_word::kSourceWords + 8] >> 16, 0x4321u);
    EXPECT_EQ(water.water_sources[0].surface_tag, 0);  // the container took it
    EXPECT_FALSE(water_bodies_rebuild(water, 3, false, 1));  // no data for the kind
    WaterState no_params;
    auto world = world_with(1, 2, 20.0f);
    // The kind has its data here; only the ripple parameters are gone, and that alone makes the
    // rebuild fail.
    world->ripple_params.reset();
    water_record_install(no_params, world);
    EXPECT_FALSE(water_bodies_rebuild(no_params, 1, false, 1));
}

TEST(WaterBodiesLink, NeighboursBySixteenWithATenthOfSlack) {
    // The offset has to be within 0.1 of 0 or 16 on both axes. At (0.09, 16) the x error of 0.09
    // still links, into slot 2; at (-15.85, 0) the error is 0.15 and at (-16, 0.2) it is 0.2, so
    // neither links.
    struct Case {
        float dx, dy;  // the other body's offset from body 0
        int slot;      // the neighbour byte it lands in, -1 none
    };
    const Case cases[] = {
        {-16, 0.05f, 1}, {16, 0.05f, 3}, {-16, 0.2f, -1}, {0, -16, 0}, {0.09f, 16, 2},
        {16, -16, 5},    {16, 16, 7},    {-16, -16, 4},   {-16, 16, 6}, {-15.85f, 0, -1},
    };
    for (const Case& c : cases) {
        WaterState water;
        auto world = world_with(1, 2, 20.0f);
        world->manager_data[0].sources[1].origin_x = f(c.dx);
        // Body 0 stands at y = 8, so the offset is added to that.
        world->manager_data[0].sources[1].origin_y = f(8.0f + c.dy);
        water_record_install(water, world);
        ASSERT_TRUE(water_bodies_rebuild(water, 1, false, 1));
        water_bodies_link(water, 0);
        const WaterBody& b = water.water_bodies->bodies[0];
        for (int i = 0; i < 8; ++i) {
            // Takes link byte i out of the packed words, four to a word with the lowest first: i =
            // 5 is bits 8 to 15 of the second word. The expected slot holds 1, the other body's
            // index, and the other seven must still be 255, so a link landing in two slots fails
            // as well.
            const uint32_t byte = (b.words[water_word::kSourceWords + i / 4] >> (8 * (i % 4))) & 0xFF;
            EXPECT_EQ(byte, i == c.slot ? 1u : 255u) << c.dx << " " << c.dy << " byte " << i;
        }
    }
}

TEST(WaterManagerView, NoRecordMeansOutOfViewAndTideSeesFarther) {
    WaterLevel l;
    l.add_manager(4, 1158, 0, 20, {});
    // The context is taken directly and not through tick, which would fill in the view; the first
    // check needs it without one.
    ServicesContext ctx = l.level.context(0);
    // A copy of the record, so the bounds set below do not touch the level.
    MobyRecord m = l.level.table.records[1];
    EXPECT_TRUE(water_manager_out_of_view(ctx, m, 1));
    ctx.view = &l.view;
    m.bounds = {f(40.0f * 1024), f(8.0f * 1024), f(60.0f * 1024), f(1024)};  // 56 ahead of the camera
    EXPECT_TRUE(water_manager_out_of_view(ctx, m, 1));
    EXPECT_FALSE(water_manager_out_of_view(ctx, m, 4));
    EXPECT_FALSE(water_manager_out_of_view(ctx, m, 5));
    // At x = 10 the sphere is 26 units ahead of the camera, and kind 1 sees it. Together with the
    // 56 above, this puts kind 1's far limit between the two distances, while kinds 4 and 5 reach
    // past both.
    m.bounds.x = f(10.0f * 1024);
    EXPECT_FALSE(water_manager_out_of_view(ctx, m, 1));
}

// ---- The kinds ------------------------------------------------------------------

TEST(WaterManagers, TideBodiesNumberedInUpdateOrderAndMoveOnTheirSignal) {
    // The first level has managers but a world without bodies, the second has a body for each
    // manager. The numbering must work in both, the placing only in the second.
    WaterLevel l;
    for (int i = 0; i < 3; ++i) l.add_manager(4, 1158, 16.0f * static_cast<float>(i), 132.36f, {0, 0, 0});
    l.install(world_with(4, 0, 0.0f));
    l.tick(0);
    const WaterState& water = l.level.game.water_state;
    ASSERT_TRUE(water.water_bodies.has_value());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(size_t{l.level.table.records[l.slots[i]].pvars[4]}, i) << i;  // word 1: the body index
        EXPECT_EQ(l.level.table.records[l.slots[i]].state, 1);
    }
    // The rebuild made an empty container; bodies past its count are not placed.
    EXPECT_TRUE(water.water_bodies->bodies.empty());
    // The global counts the managers as they number themselves, 0, 1, 2, and so stands at 3 after
    // the first tick. The next tick brings it back to 0.
    EXPECT_EQ(water_global_read(water, 4, 0x161f64), 3u);
    l.tick(1);
    EXPECT_EQ(water_global_read(water, 4, 0x161f64), 0u);

    WaterLevel t;
    for (int i = 0; i < 3; ++i) t.add_manager(4, 1158, 16.0f * static_cast<float>(i), 132.36f, {0, 0, 0});
    t.install(world_with(4, 3, 0.0f));
    t.tick(0);
    // The reference is kept over the next tick, so the neighbour check further down reads the
    // container as it is then and not a copy from tick 0.
    const WaterBodies& bodies = *t.level.game.water_state.water_bodies;
    ASSERT_EQ(bodies.bodies.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The bodies take their place from the managers: the world was made with height 0, yet the
        // base height is the managers' 132.36.
        EXPECT_EQ(bodies.bodies[i].f32(water_word::kOriginX), f(16.0f * static_cast<float>(i))) << i;
        EXPECT_EQ(bodies.bodies[i].f32(water_word::kBaseHeight), f(132.36f));
        EXPECT_EQ(bodies.bodies[i].words[water_word::kSourceWords + 5], 56u);
        EXPECT_EQ(bodies.bodies[i].words[water_word::kSourceWords + 8] >> 16, water_tag::kAdded);
    }
    t.tick(1);
    // The top byte of the first word is link slot 3, the +x side.
    EXPECT_EQ((bodies.bodies[0].words[water_word::kSourceWords] >> 24) & 0xFF, 1u);  // +x neighbour is body 1
    // The signal 0x08 in state 2 sets the moving flag and sends the group to state 3.
    for (uint64_t s : t.slots) t.level.table.records[s].scene_state = 0x08;
    t.tick(2);
    for (uint64_t s : t.slots) EXPECT_EQ(t.level.table.records[s].state, 3);
    // Byte offset 8 is word 2, the moving flag that the loop below sets by hand.
    EXPECT_EQ(pvar_read_u32(t.level.table, t.slots[0], 8), 1u);
    // Moving in state 2 heads for 137, in state 3 for 132.36.
    struct Case {
        uint8_t state;
        float from, to;
    };
    // Both cases run on the same level, so state, signal, height and flag are all set again before
    // each. The way is 4.64 units in either direction, and 300 ticks must bring the water within
    // 0.01 of its goal.
    for (const Case c : {Case{2, 132.36f, 137.0f}, Case{3, 137.0f, 132.36f}}) {
        for (uint64_t s : t.slots) {
            t.level.table.records[s].state = c.state;
            t.level.table.records[s].scene_state = 0;
            t.level.table.records[s].position.z = f(c.from);
            pvar_write_u32(t.level.table, s, 8, 1);
        }
        for (uint64_t k = 0; k < 300; ++k) t.tick(3 + k);
        EXPECT_NEAR(t.level.table.records[t.slots[0]].position.z.to_host(), c.to, 0.01f) << int{c.state};
    }
}

TEST(WaterManagers, SwingingWaterWithEqualLevelsHoldsItsLevel) {
    WaterLevel l;
    // Words 0 and 1 are the two levels, both 59, so the swing has no room to move. The manager
    // itself starts at 58, which shows that the height comes from the levels and not from where it
    // was placed.
    l.add_manager(6, 1263, 0, 58.0f, {f(59.0f).bits, f(59.0f).bits, f(10.0f).bits, f(120.0f).bits, 0});
    l.install(world_with(6, 1, 0.0f));
    const auto angle = [&] { return pvar_read_word(l.level.table, 1, 8); };
    for (uint64_t k = 0; k < 40; ++k) {
        const Ps2Float before = angle();
        l.tick(k);
        // The first tick takes the manager out of state 0, so level and angle are checked from the
        // second tick on.
        if (k >= 1) {
            EXPECT_EQ(l.level.table.records[1].position.z, f(59.0f)) << k;
            EXPECT_NE(angle(), before) << k;  // the angle turns
        }
    }
}

TEST(WaterManagers, SwingingWaterWaitsWhileTheHeroRidesItsSwing) {
    // Riding a class-69 moby that is not dying, in state 50, the swinging
    // water does nothing; riding anything else it swings on.
    struct Case {
        const char* what;
        uint32_t active;
        uint16_t ridden_class;
        uint32_t hero_state;
        bool swings;
    };
    const Case cases[] = {
        {"riding the swing", 1, 69, 50, false},
        {"not riding", 0, 69, 50, true},
        {"riding another class", 1, 70, 50, true},
        {"riding the swing in another state", 1, 69, 51, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaterLevel l;
        l.add_manager(6, 1263, 0, 58.0f, {f(59.0f).bits, f(59.0f).bits, f(10.0f).bits, f(120.0f).bits, 0});
        l.install(world_with(6, 1, 0.0f));
        // Slot 5 is clear of the manager's slot 1 and is not in the level's slot list, so tick
        // never updates the ridden moby and it keeps the state given here.
        MobyRecord& ridden = l.level.table.records[5];
        ridden.class_id = c.ridden_class;
        ridden.state = 1;
        l.level.game.ride = {c.active, 5};
        l.level.hero.state = c.hero_state;
        l.tick(0);
        // A manager that did nothing is still in state 0, so leaving that state is the sign that
        // it ran.
        EXPECT_EQ(l.level.table.records[1].state != 0, c.swings);
    }
}

TEST(WaterManagers, RippleZonesWithTheViewerInNoZone) {
    WaterLevel l;
    l.add_manager(0, 751, 0, 10, {});
    auto world = std::make_shared<WaterWorld>();
    formats::WaterManagerData zones;
    for (int i = 0; i < 4; ++i) {
        formats::BodyHeader h;
        h.float_8 = f(16.0f * static_cast<float>(i));
        h.words_12 = {f(8.0f).bits, f(10.0f).bits};
        h.word_68 = 0xFFFF;
        zones.bodies.push_back(h);
    }
    // An entry begins with its first body and its number of bodies: zone 0 has bodies 0 and 1,
    // zone 1 has 2 and 3.
    zones.managers = {{0, 2, 3}, {2, 2, 0xFFFFFFFF}};
    zones.body_tags = {0xFFFF, 0xFFFF, 0x0F0F, 0x0F0F};
    zones.ripple = ripple_tables();
    world->ripple_zone_data = zones;
    world->zone_cuboids = {0, 1};
    // Both cuboids are only 2 units in half-size and stand about 100 units off, which leaves the
    // viewer outside both.
    world->cuboids = {cuboid_around(100, 100, 0, 2), cuboid_around(-100, 0, 0, 2)};
    l.install(world);
    l.tick(0);
    const WaterState& water = l.level.game.water_state;
    ASSERT_TRUE(water.water_bodies.has_value());
    EXPECT_EQ(l.level.table.records[1].state, 1);
    EXPECT_EQ(l.level.table.records[1].position.z, f(10.5f));
    // The look and the accumulator are copied before the second tick. With no active zone the
    // masks must go to 0 and the look must stay, but the accumulator must still move: hiding the
    // water does not stop its simulation.
    const formats::WaterLook look = water.water_look;
    const Ps2Float accumulator = water.water_bodies->step_accumulator;
    l.tick(1);
    for (const WaterBody& b : water.water_bodies->bodies) EXPECT_EQ(b.block_mask(), 0);
    EXPECT_EQ(water.water_look, look);
    EXPECT_NE(water.water_bodies->step_accumulator, accumulator);  // the simulation ticked
    EXPECT_EQ(water.water_bodies->last_result.active_zone, -1);
    ASSERT_FALSE(l.level.game.deferred.calls.empty());
    EXPECT_EQ(l.level.game.deferred.calls.back().kind, 4);
}

TEST(WaterManagers, FloodSpeedTablesScaleWithTheCounter) {
    struct Case {
        uint32_t counter;
        float scale;  // 0: the tables stay
    };
    // The scale grows by 0.014285714 for each count above 1 and is capped at 1.4. Counter 2 gives
    // 1.0142857, counter 29 gives 1 + 28 * 0.014285714 = 1.4, and counter 60 would give about 1.84
    // but stays at 1.4.
    const Case cases[] = {{1, 0}, {2, 1.0142857f}, {29, 1.4f}, {60, 1.4f}};
    for (const Case& c : cases) {
        WaterLevel l;
        l.add_manager(1, 831, 0, 20, {f(24.5f).bits, f(20.0f).bits, 0, 1, 0, 0});
        auto world = world_with(1, 1, 20.0f);
        for (uint32_t i = 0; i < 6; ++i) {
            // Two source tables of six words, integers and then floats. The scaled results go to
            // two other tables as overrides, so the sources keep their values.
            world->manager_data[0].words[0x20b410 + 4 * i] = 100 + i;
            world->manager_data[0].words[0x20b428 + 4 * i] = f(0.5f + static_cast<float>(i)).bits;
        }
        world->manager_data[0].words[0x161d1c] = c.counter;
        l.install(world);
        l.tick(0);
        // Word 3 set and its respawn group spent (the fixture's level groups
        // hold no entry): the flood stands at 44 in state 7.
        EXPECT_EQ(l.level.table.records[1].state, 7) << c.counter;
        EXPECT_EQ(l.level.table.records[1].position.z, f(44.0f)) << c.counter;
        const WaterState& water = l.level.game.water_state;
        for (uint32_t i = 0; i < 6; ++i) {
            if (c.scale == 0) {
                // With counter 1 nothing may be written at all. Reading the global would not show
                // this, since a missing override and a written 0 both read as 0.
                EXPECT_FALSE(water.water_globals.contains(0x20b3e0 + 4 * i)) << c.counter;
                continue;
            }
            const float s = std::min((static_cast<float>(c.counter) - 1.0f) * 0.014285714f + 1.0f, 1.4f);
            EXPECT_FLOAT_EQ(s, c.scale);
            // The integers are multiplied and cut off: 101 * 1.0142857 is about 102.44 and gives
            // 102. The floats are divided by the same scale and compared bit for bit, so the scale
            // has to be worked out in single precision here too.
            EXPECT_EQ(water_global_read(water, 1, 0x20b3e0 + 4 * i),
                      static_cast<uint32_t>(static_cast<float>(100 + i) * s)) << c.counter << " " << i;
            EXPECT_EQ(water_global_read(water, 1, 0x20b3f8 + 4 * i),
                      f((0.5f + static_cast<float>(i)) / s).bits) << c.counter << " " << i;
        }
    }
}

// With word 3 set and its respawn group still standing on this level, the
// flood waits in state 3, sixty frames (word 6), at its level.
TEST(WaterManagers, AFloodWhoseGroupStandsWaitsInState3) {
    WaterLevel l;
    l.add_manager(1, 831, 0, 20, {f(24.5f).bits, f(20.0f).bits, 0, 1, 0, 0});
    // The table is tied to the current level and handed to the context in place of the run level's
    // own; that is the one difference in setup from the flood above, which goes to state 7.
    LevelGroupRecords groups;
    groups.level = l.level.game.current_level;
    l.level_groups = &groups;
    l.install(world_with(1, 1, 20.0f));
    l.tick(0);
    const MobyRecord& m = l.level.table.records[1];
    EXPECT_EQ(m.state, 3);
    EXPECT_EQ(m.position.z, f(20.0f));
    uint32_t wait = 0;
    // Puts word 6 together again from bytes 24 to 27, lowest byte first.
    for (size_t b = 0; b < 4; ++b) wait |= uint32_t{m.pvars[24 + b]} << (8 * b);
    EXPECT_EQ(wait, 60u);
}

TEST(WaterManagers, PoolsReachState7OnTheTickTheyReach54) {
    WaterLevel l;
    l.add_manager(3, 902, 0, 53.98f, {f(60).bits, f(50).bits, 0, 0, 0, 0, 0, 0});
    l.install(world_with(3, 1, 50.0f));
    // The state is set after the install and before the first tick, so the pool starts out rising.
    // It begins 0.02 below 54: two ticks leave it short, and the third must both cross the mark
    // and change the state, not one tick later.
    l.level.table.records[1].state = 6;
    l.tick(0);
    EXPECT_EQ(l.level.table.records[1].state, 6);
    l.tick(1);
    EXPECT_EQ(l.level.table.records[1].state, 6);
    l.tick(2);
    EXPECT_GE(l.level.table.records[1].position.z.to_host(), 54.0f);
    EXPECT_EQ(l.level.table.records[1].state, 7);
    WaterLevel short_block;
    short_block.add_manager(3, 902, 0, 50, {});
    // add_manager has padded the block to 64 bytes, so it is cut here to 28, one word short of
    // what the pools need.
    short_block.level.table.records[1].pvars.resize(28);
    short_block.install(world_with(3, 1, 50.0f));
    short_block.tick(0);
    EXPECT_EQ(short_block.level.table.records[1].state, 0);  // shorter than 32 bytes: nothing
    EXPECT_FALSE(short_block.level.game.water_state.water_bodies.has_value());
}

TEST(WaterManagers, RisingWaterNeedsTwentyEightBytesOfVariables) {
    // The two sizes lie on either side of the limit: 28 bytes still hold word 6, at bytes 24 to
    // 27, and 24 bytes do not. The short block must leave the manager in state 0.
    for (const size_t size : {size_t{28}, size_t{24}}) {
        WaterLevel l;
        l.add_manager(5, 19, 0, 30, {0, 0, 0, 0, 0, 0, 0xFFFFFFFF});
        l.level.table.records[1].pvars.resize(size);
        l.install(world_with(5, 1, 30.0f));
        l.tick(0);
        EXPECT_EQ(l.level.table.records[1].state, size == 28 ? 1 : 0) << size;
    }
}

// ---- The headless run -------------------------------------------------------------

struct RunSetup {
    // The name is also the key of the run's row in kManagerGoldens, so the two have to be changed
    // together.
    const char* name;
    std::function<void(WaterLevel&)> build;
    std::function<void(WaterLevel&, uint64_t)> poke;  // commands of the level's own code, by tick
    std::function<void(const WaterLevel&)> check;     // after the run
    // The different water digests (the water alone) the run must go
    // through: about four fifths of what it gives today, so water that stops
    // moving for a good part of the run fails.
    size_t min_water_states = 0;
};

struct ManagerRun {
    std::vector<uint64_t> digests;
    std::vector<uint64_t> water;  // the water alone, a digest a tick
};

// Plays one setup on a fresh level, so two calls share no state. The poke for tick k comes before
// that tick, which means a signal set at k = 100 is already seen by tick 100. The digests are
// taken after the tick, and the check sees the level as the last tick left it.
ManagerRun run(const RunSetup& s) {
    WaterLevel l;
    s.build(l);
    ManagerRun r;
    // The rows of kManagerGoldens are made for 600 ticks; another count would need new rows.
    for (uint64_t k = 0; k < 600; ++k) {
        if (s.poke) s.poke(l, k);
        l.tick(k);
        r.digests.push_back(l.digest());
        r.water.push_back(l.water_digest());
    }
    if (s.check) s.check(l);
    return r;
}

// The runs below, pinned: the hash of each run's 600 digests and every 60th
// of them (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kManagerGoldens[] = {
    {"751 ripple zones", 600, 0xfd25f5bb82a305ce,
     {0xe20ea07fde776360, 0x3ec17739ee4217d7, 0x3d148545085eac39, 0xd861ff406c3d3e10, 0x0adb0e14d2bbdade,
      0xe8674efe1ee54872, 0x9bf27100615fe1bc, 0x132ccac81a0e12f2, 0x267ef9b97f78aeef, 0x66f8bd47976693c1,
      0x78c391c9277dcc99}},
    {"831 flood water and 982 water plane", 600, 0xd05d2d39d02fe769,
     {0x1d7d5dcc13043f8a, 0x5f26a1b8cfd460ea, 0xc4aead33a26035f7, 0x349cd1ef925b8cd8, 0x6775403f3bb73fc2,
      0xd28b5cc523e9aea1, 0x3aaa8cb261e6bceb, 0x94a336215daebb41, 0x7b39eeeca6f9007d, 0xa5922406c2dab34a,
      0x891c901e82f00557}},
    {"902 pools", 600, 0x14327da117bb3cce,
     {0x9bc09c5b7f06d6c1, 0xcc2529a8a236f6a0, 0xb717e17c7196762f, 0x82001bdff44e82bc, 0x5fd370e4dd12e1dc,
      0x1bb0e0cfbec9e543, 0x66ded7181eb8403d, 0x66ded7181eb8403d, 0x66ded7181eb8403d, 0x66ded7181eb8403d,
      0x66ded7181eb8403d}},
    {"1158 tide", 600, 0xfa98b268b50b01ae,
     {0x56d97cc4b6b03df3, 0xd3d62aeeb7214f6a, 0x0acd67351d7770ea, 0xb4635983fb3b33f4, 0x9ec9c7ece060f0d1,
      0x6cbad9ab8946e126, 0x9a287d5a9f45609c, 0x7857f7d9bc909efc, 0x88f0b37e51bf1364, 0x10cfd9347fa2f4d6,
      0xc4b10a139ebed81e}},
    {"19 rising water", 600, 0xe7ecfd2aa6c60d0d,
     {0xae5d661142df0ce2, 0xe2232875dc0fd6c2, 0x78967761973f8e39, 0x5042c19dfd96804e, 0x5cd3350daea1fa36,
      0x86b0b79a824b65ee, 0xcca2f9b5961673f9, 0x1a4c600294832f52, 0x48764a0143e07320, 0x467eeb2faf240f23,
      0x4c79dc5ec79bed0e}},
    {"1263 swinging water", 600, 0x97f512cc306c8d96,
     {0x3b551a5316888b12, 0x416a0ab6d92e254e, 0x4f87c4bf4b675105, 0xd406525434edbb5e, 0xde7196e1ba5041cc,
      0x6b66aa9679ed5d05, 0x5e31aea1f0db2397, 0x0e1677a46bfad270, 0x0f47e3e4ab689dc6, 0xdbbede11f448f194,
      0xa1c7c0903c2303f4}},
};

// Writes the signal to the level's managers of whatever kind, the water plane included.
void signal_all(WaterLevel& l, uint8_t value) {
    for (uint64_t s : l.slots) l.level.table.records[s].scene_state = value;
}

TEST(WaterManagersHeadless, EveryKindSixHundredTicksTwice) {
    const RunSetup setups[] = {
        {"751 ripple zones",
         [](WaterLevel& l) {
             l.add_manager(0, 751, 0, 10, {});
             auto world = std::make_shared<WaterWorld>();
             formats::WaterManagerData zones;
             for (int i = 0; i < 6; ++i) {
                 formats::BodyHeader h;
                 // These fields are set by their bits and not as numbers. From the lowest byte up,
                 // body 0 begins with 0xFF, 0x01, 0xFF, 0xFF, and the other bodies have 0xFF
                 // throughout.
                 h.floats_0 = {mgr_bits(i == 0 ? 0xFFFF01FFu : 0xFFFFFFFFu), mgr_bits(0xFFFFFFFFu)};
                 h.float_8 = f(16.0f * static_cast<float>(i));
                 h.words_12 = {f(8.0f).bits, f(10.0f).bits};
                 h.word_68 = 0xFFFF;
                 zones.bodies.push_back(h);
             }
             // Two zones of three bodies, 0 to 2 and 3 to 5, which is why the check looks at body
             // 0 for the zone left behind and body 4 for the one entered.
             zones.managers = {{0, 3, 2}, {3, 3, 0xFFFFFFFF}};
             zones.body_tags.assign(6, 0xFFFF);
             for (size_t q = 0; q < 5; ++q) zones.quads[q] = {f(4.0f * q).bits, f(8).bits, f(10).bits, f(1).bits};
             zones.ripple = ripple_tables();
             world->ripple_zone_data = zones;
             world->zone_cuboids = {0, 1};
             // The first cuboid is wide enough to hold the origin, the second is a small one
             // around x = 300. Moving the viewer there at tick 300 gives each zone half of the
             // run.
             world->cuboids = {cuboid_around(1, 1, 0, 50), cuboid_around(300, 0, 0, 5)};
             l.install(world);
         },
         [](WaterLevel& l, uint64_t k) {
             if (k == 300) l.level.view_position = {f(300), f(0), f(0), f(1)};  // into zone 1
         },
         [](const WaterLevel& l) {
             const WaterBodies& w = *l.level.game.water_state.water_bodies;
             EXPECT_EQ(w.last_result.active_zone, 1);
             EXPECT_EQ(w.bodies[0].block_mask(), 0);
             EXPECT_EQ(w.bodies[4].block_mask(), 0xFFFF);
         },
         480},
        {"831 flood water and 982 water plane",
         [](WaterLevel& l) {
             // Only the first flood has word 2 set, and it is the one whose height the check
             // follows.
             for (int i = 0; i < 3; ++i)
                 l.add_manager(1, 831, 16.0f * static_cast<float>(i), 20,
                               {0, 0, i == 0 ? 1u : 0u, 0, 0xFFFFFFFF, static_cast<uint32_t>(i)});
             l.add_manager(2, 982, 40, 0, {0}, 1);
             auto world = world_with(1, 3, 20.0f);
             world->manager_data[0].words[0x161d30] = 8;
             world->manager_data[0].words[0x161d34] = 6;
             world->manager_data[0].words[0x161d10] = 1;  // body 1 takes the value global's mask
             world->manager_data[0].words[0x161d14] = 0x00FF;
             // world_with makes data for one kind only, so the water plane needs an entry of its
             // own.
             WaterManagerData plane;
             plane.kind_index = 2;
             world->manager_data.push_back(plane);
             world->cuboids = {cuboid_around(1, 1, 0, 4)};
             l.install(world);
         },
         [](WaterLevel& l, uint64_t k) {
             // By tick 100 the first flood has been raised; the remaining 500 ticks are there for
             // it to sink back to exactly 20.
             if (k == 100) signal_all(l, 0x08);
         },
         [](const WaterLevel& l) {
             const WaterState& water = l.level.game.water_state;
             EXPECT_EQ(water.water_bodies->bodies[1].block_mask(), 0x00FF);
             EXPECT_EQ(water_global_read(water, 1, 0x20b380 + 2), 0x00FFu);
             EXPECT_EQ(water.water_plane.active, 1u);
             EXPECT_EQ(l.level.game.hero_snapshot_cache->second.water_mode, 5);
             // The raised body went up by 4.5 and back down after the signal.
             EXPECT_EQ(l.level.table.records[l.slots[0]].position.z, f(20.0f));
         },
         480},
        {"902 pools",
         [](WaterLevel& l) {
             l.level.game.frame_time_factor = f(0.05f);
             // The first pool starts at 52 with its upper level at 53, so it gets there early and
             // is removed. The second has its upper level at 60 and keeps the water moving for
             // longer.
             l.add_manager(3, 902, 0, 52, {f(53).bits, f(50).bits, 0, 1, 0, 0});
             l.add_manager(3, 902, 16, 52, {f(60).bits, f(50).bits, 1, 0, 0, 1});
             auto world = world_with(3, 2, 52.0f);
             world->cuboids = {cuboid_around(1, 1, 0, 4)};
             l.install(world);
             for (uint64_t s : l.slots) l.level.table.records[s].kept_in_grid = 1;
         },
         nullptr,
         [](const WaterLevel& l) {
             EXPECT_EQ(l.level.table.records[l.slots[0]].state, moby_state::kRemovedStatic);  // rose past its upper level
         },
         250},
        {"1158 tide",
         [](WaterLevel& l) {
             for (int i = 0; i < 3; ++i) l.add_manager(4, 1158, 16.0f * static_cast<float>(i), 132.36f, {0, 0, 0});
             l.install(world_with(4, 3, 0.0f));
         },
         [](WaterLevel& l, uint64_t k) {
             // The two signals come 300 ticks apart, and the second still has 250 ticks to take
             // effect before the run ends.
             if (k == 50) signal_all(l, 0x08);
             if (k == 350) signal_all(l, 0x04);
         },
         nullptr,
         175},
        {"19 rising water",
         [](WaterLevel& l) {
             // The two managers differ in word 6, 0xFFFFFFFF against 0, as well as in x.
             l.add_manager(5, 19, 0, 30, {0, 0, 0, 0, 0, 0, 0xFFFFFFFF});
             l.add_manager(5, 19, 16, 30, {0, 0, 0, 0, 0, 0, 0});
             auto world = world_with(5, 2, 0.0f);
             world->cuboids = {cuboid_around(1, 1, 0, 4)};
             l.install(world);
         },
         [](WaterLevel& l, uint64_t k) {
             if (k == 30) signal_all(l, 0x04);
         },
         [](const WaterLevel& l) {
             // The water must stop at exactly 35, not near it, and the hero's snapshot must carry
             // the same height.
             EXPECT_EQ(l.level.table.records[l.slots[0]].position.z, f(35.0f));
             EXPECT_EQ(l.level.game.hero_snapshot_cache->second.water_height, f(35.0f));
         },
         240},
        {"1263 swinging water",
         [](WaterLevel& l) {
             // The levels are 60 and 56 for both managers, but the angles in word 2 start at 0 and
             // 180, so the run covers two different points of the swing. The check holds the first
             // manager between its levels.
             l.add_manager(6, 1263, 0, 58, {f(60).bits, f(56).bits, 0, f(90).bits, 0});
             l.add_manager(6, 1263, 16, 58, {f(60).bits, f(56).bits, f(180).bits, f(90).bits, 1});
             l.install(world_with(6, 2, 58.0f));
         },
         nullptr,
         [](const WaterLevel& l) {
             const float z = l.level.table.records[l.slots[0]].position.z.to_host();
             EXPECT_GE(z, 56.0f);
             EXPECT_LE(z, 60.0f);
         },
         480},
    };
    for (const RunSetup& s : setups) {
        SCOPED_TRACE(s.name);
        const ManagerRun a = run(s);
        // The second run leaves out the check, which has already judged the first, and needs no
        // minimum, since run does not read it.
        const ManagerRun b = run({s.name, s.build, s.poke, nullptr});
        // The comparisons catch different things: the two runs against each other show a result
        // that depends on chance or leftover state, first against last digest a run in which
        // nothing happens, and the golden row a change in behaviour that both runs share.
        EXPECT_TRUE(test::same_digests(a.digests, b.digests));
        EXPECT_NE(a.digests.front(), a.digests.back());
        // Counts the water's own digests; the full ones would differ through the seed or the frame
        // stamp even over still water.
        EXPECT_GE(test::distinct_digests(a.water), s.min_water_states) << "the water hardly moves";
        EXPECT_TRUE(test::matches_golden(kManagerGoldens, s.name, a.digests));
    }
}

}  // namespace
}  // namespace qz::game
