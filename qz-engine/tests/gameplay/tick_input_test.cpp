/*
 * Turns camera, inventory and pad state into the records a game tick reads, and checks how free
 * flight writes its point back afterwards. The view tests pin the change from render axes to game
 * axes, including the sign of zero, and the field-of-view tangents with and without a particle
 * simulation. The input tests keep a fixed order: build_tick_input stores the free-fly input in
 * the play state, the mode's tag may then change as it would during a tick, and
 * free_fly_after_tick moves the hero from what was stored. A wrong hero row must stop the program
 * there, not move some other moby.
 */
#include "qz-engine/src/gameplay/tick_input.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/level/start_state.hpp"

namespace qz::engine::gameplay {
namespace {

using namespace qz::platform;

// Comparing bit patterns tells -0 from +0 and pins the exact rounding, which comparing the floats
// themselves would not. The inventory test also uses it to put floats into integer record words.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// The rotation columns (right, down, forward) of a record, component by component.
std::array<float, 3> column(const game::ViewRecord& r, size_t c) {
    // The nine values are stored row by row, so a column takes every third one: c = 2 (forward)
    // reads entries 2, 5 and 8.
    return {r.rotation[c], r.rotation[3 + c], r.rotation[6 + c]};
}

// The quarter-turn quaternions hold a rounded square root, so their products miss 0 and 1 by a few
// units in the last place; hence a tolerance and not equality.
void expect_near3(const std::array<float, 3>& got, const std::array<float, 3>& want, const char* what) {
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << what << " component " << i;
}

// Render (x, y, z) becomes game (x, -z, y). The three rotations share one translation, so the
// position must come out the same whatever the rotation is.
TEST(TickView, CameraAxesInGameAxes) {
    struct Case {
        const char* name;
        Quat rotation;
        std::array<float, 3> right, down, forward;
    };
    // Sine and cosine of 45 degrees, the half angle of a quarter turn, as a quaternion needs them.
    const float h = std::numbers::sqrt2_v<float> / 2;
    const Case cases[] = {
        // Render -Z is game +y; render +Y is game +z.
        {"identity", Quat{}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        // A quarter turn about render +Y (yaw left): forward becomes render -X = game -x.
        {"yaw 90", Quat{0, h, 0, h}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
        // Pitched down a quarter turn about render +X: forward is render -Y = game -z.
        {"pitch -90", Quat{-h, 0, 0, h}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        const game::ViewRecord r = camera_view_record(Transform{Vec3{1, 2, 3}, c.rotation, {1, 1, 1}}, 0.63f, 0.48825f);
        expect_near3(column(r, 0), c.right, c.name);
        expect_near3(column(r, 1), c.down, c.name);
        expect_near3(column(r, 2), c.forward, c.name);
        // Render (1, 2, 3) is game (1, -3, 2), times 1024.
        EXPECT_EQ(r.position[0].to_host(), 1024.0f) << c.name;
        // Render z = 3 is negated and scaled: -3 * 1024 = -3072. The scale is a power of two, so
        // the comparison can be exact.
        EXPECT_EQ(r.position[1].to_host(), -3072.0f) << c.name;
        EXPECT_EQ(r.position[2].to_host(), 2048.0f) << c.name;
    }
    // With the identity no rounding enters, so the signs and ones are pinned bit by bit. Entry 7
    // is row 2, column 1, the z component of down.
    const game::ViewRecord id = camera_view_record(Transform{}, 0.63f, 0.48825f);
    EXPECT_EQ(bits(id.rotation[0]), bits(1.0f));
    EXPECT_EQ(bits(id.rotation[7]), bits(-1.0f)) << "down's z";
    EXPECT_EQ(id.position[1].bits, 0x80000000u) << "the origin's -z is -0, not a denormal";
}

// A transform alone does not make a world camera: the entity at (9, 9, 9) must not yield a record,
// and without a camera the result is empty, not a default view.
TEST(TickView, TheFirstWorldCameraWithTheParticleTangents) {
    World w;
    EXPECT_FALSE(world_camera_view_record(w).has_value()) << "no camera: no view record";
    const Entity other = w.spawn();
    w.insert(other, Transform::from_translation({9, 9, 9}));  // not a world camera
    EXPECT_FALSE(world_camera_view_record(w).has_value());

    const Entity camera = w.spawn();
    w.insert(camera, WorldCamera{});
    w.insert(camera, Transform::from_translation({0, 0, -2}));
    std::optional<game::ViewRecord> r = world_camera_view_record(w);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(bits(r->tan_x), 0x3F2147AEu) << "0.63 without the particle simulation";
    EXPECT_EQ(bits(r->tan_y), 0x3EF9FBE7u) << "0.48825";
    EXPECT_EQ(r->position[1].to_host(), 2048.0f);

    // Once a particle simulation exists its tangents replace the two defaults. 0.75 and 0.5 are
    // exact in binary, so they must come through unchanged.
    ParticleSim sim;
    sim.tan_x = 0.75f;
    sim.tan_y = 0.5f;
    w.insert_resource(std::move(sim));
    r = world_camera_view_record(w);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->tan_x, 0.75f);
    EXPECT_EQ(r->tan_y, 0.5f);
}

// First the fallbacks of an empty play state, then the same queries with the sources filled in. An
// index past the value records gives -1, while one past the item table gives 0.
TEST(TickInventory, FromTheItemTableTheValueRecordsAndTheSelection) {
    World w;
    Play play;
    game::InventoryCopy v = tick_inventory_view(w, play);
    EXPECT_EQ(v.item_pair(), game::kNoItemPair) << "no start state";
    EXPECT_EQ(v.item_value(0), -1) << "no value records";
    EXPECT_EQ(v.item_first_word(0), 0) << "no item table";

    ItemClassTable table;
    // Both words are little-endian and the later pair is the first word: bytes 14 and 15 (0x78,
    // 0x56) read as 0x5678, bytes 12 and 13 (0x34, 0x12) as 0x1234.
    game::ItemListEntry e{};
    e[12] = 0x34;
    e[13] = 0x12;
    e[14] = 0x78;
    e[15] = 0x56;
    table.second_list = {e, e};
    play.item_classes = table;
    play.item_records = {{bits(2.5f), 1, 2, 3, 4}, {bits(-1.0f), 9, 9, 9, 9}};
    play.game.tick.hero.owned_items[0] = 1;
    StartState start;
    start.selection = {42, 7};
    w.insert_resource(start);
    v = tick_inventory_view(w, play);
    EXPECT_EQ(v.item_pair(), (game::ItemPair{42, 7}));
    EXPECT_EQ(v.item_value(0), std::bit_cast<int32_t>(2.5f)) << "the first word of each record";
    EXPECT_EQ(v.item_value(1), std::bit_cast<int32_t>(-1.0f));
    EXPECT_EQ(v.item_value(2), -1);
    EXPECT_EQ(v.item_first_word(1), 0x5678);
    EXPECT_EQ(v.item_second_word(1), 0x1234);
    EXPECT_EQ(v.item_first_word(2), 0);
    EXPECT_EQ(v.item_byte(0), 0) << "the view of a tick owns nothing: the hooks fill it from the hero";
}

TEST(TickInput, FreeFlyKeepsThePadAndTheGameLogicSeesTheNeutralOne) {
    struct Case {
        uint32_t tag;
        bool flying;
    };
    // Tags 1 and 3 count as flying, 0 and 2 do not. While flying, the returned pad is the neutral
    // one and the chosen pad is kept in play.input.free_fly.
    const Case cases[] = {{0, false}, {1, true}, {3, true}, {2, false}};
    game::PadFrame chosen = game::pad_frame_press(game::PadFrame{}, 0x0042);
    chosen.left_x = 255;
    chosen.left_y = 0;
    for (const Case& c : cases) {
        World w;
        Play play;
        play.free_fly.tag = c.tag;
        const game::PadFrame seen = build_tick_input(w, play, chosen);
        EXPECT_EQ(seen, c.flying ? game::PadFrame{} : chosen) << "tag " << c.tag;
        ASSERT_EQ(play.input.free_fly.has_value(), c.flying) << "tag " << c.tag;
        if (c.flying) {
            EXPECT_EQ(play.input.free_fly->buttons, 0x0042);
            // A stick byte b reads as 2b / 255 - 1, so 255 gives 1 and 0 gives -1.
            EXPECT_EQ(play.input.free_fly->stick[0], 1.0f);
            EXPECT_EQ(play.input.free_fly->stick[1], -1.0f);
        }
        EXPECT_FALSE(play.view_record.has_value()) << "no camera entity";
        EXPECT_EQ(play.inventory_snapshot.item_value(0), -1);
    }
}

// A play state in free-fly mode with the camera 10 units behind the point.
Play flying_play(uint32_t tag) {
    // The camera and the point differ in y alone, so pushing the stick away from the camera moves
    // the point along +y. The velocity of 3 is there to show whether it gets cleared.
    Play play;
    play.game.tick.mobys.records.resize(3);
    play.game.tick.hero_row = 1;
    play.free_fly = FreeFlyState{tag, {5.0f, 10.0f, 2.0f}};
    play.game.tick.camera.position = {game::Ps2Float::from_host(5.0f), game::Ps2Float::from_host(0.0f),
                                      game::Ps2Float::from_host(2.0f), {}};
    play.game.tick.hero.velocity = {game::Ps2Float::from_host(3.0f), {}, {}, {}};
    return play;
}

// The mode must have been on when the input was built (tag 1 or 3) and the tag must be exactly 1
// after the tick. So 3 to 1 moves, but 0 to 1 does not, as no free-fly input was stored.
TEST(TickInput, TheFreeFlyPointMovesOnlyWhenTheModeWasOnAndIsStillExactlyOne) {
    struct Case {
        uint32_t before;
        uint32_t after;
        bool moves;
    };
    const Case cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}, {3, 3, false}, {3, 1, true}};
    for (const Case& c : cases) {
        World w;
        Play play = flying_play(c.before);
        game::PadFrame pad;
        pad.left_y = 0;  // stick up: away from the camera
        build_tick_input(w, play, pad);
        // Changing the tag between the two calls plays the part of a tick that enters, keeps or
        // leaves the mode.
        play.free_fly.tag = c.after;
        free_fly_after_tick(play);
        const game::HeroRecord& hero = play.game.tick.hero;
        const game::MobyRecord& moby = play.game.tick.mobys[1];
        if (c.moves) {
            // 0.2 a tick away from the camera; the resting x byte 127 reads as -1/255.
            EXPECT_FLOAT_EQ(play.free_fly.point[1], 10.2f) << c.before << "->" << c.after;
            EXPECT_FLOAT_EQ(play.free_fly.point[0], 5.0f - 0.2f / 255.0f);
            EXPECT_EQ(play.free_fly.point[2], 2.0f);
            EXPECT_EQ(play.free_fly.tag, 1u);
            EXPECT_EQ(hero.position.y.to_host(), play.free_fly.point[1]);
            EXPECT_EQ(hero.position.w.bits, 0u);
            EXPECT_EQ(hero.velocity, game::Ps2Vec{}) << "no velocity at the point";
            EXPECT_EQ(moby.position.y.to_host(), play.free_fly.point[1]) << "the hero's moby follows";
        } else {
            EXPECT_EQ(play.free_fly.point, (std::array<float, 3>{5.0f, 10.0f, 2.0f})) << c.before << "->" << c.after;
            EXPECT_EQ(play.free_fly.tag, c.after);
            EXPECT_EQ(hero.velocity.x.to_host(), 3.0f);
            EXPECT_EQ(moby.position, game::Ps2Vec{});
        }
    }
}

TEST(TickInput, InAnotherBodyTheBodysMobyFollowsThePoint) {
    World w;
    Play play = flying_play(1);
    play.game.tick.hero.active_body = 1;
    play.game.tick.hero.body_moby = 2;
    build_tick_input(w, play, game::PadFrame{});
    free_fly_after_tick(play);
    EXPECT_NEAR(play.game.tick.mobys[2].position.y.to_host(), 10.0f, 0.001f);
    EXPECT_NEAR(play.game.tick.mobys[2].position.x.to_host(), 5.0f, 0.001f);
    EXPECT_EQ(play.game.tick.mobys[1].position, game::Ps2Vec{}) << "the hero's own moby stays";
}

TEST(TickInputDeath, AHeroSlotPastTheMobyTableStops) {
    World w;
    Play play = flying_play(1);
    // Three records have rows 0 to 2, so 3 is the first row out of range. Building the input does
    // not touch the row; the stop comes when the point is written back.
    play.game.tick.hero_row = 3;
    build_tick_input(w, play, game::PadFrame{});
    EXPECT_DEATH(free_fly_after_tick(play), "index out of bounds: the len is 3 but the index is 3");
}

}  // namespace
}  // namespace qz::engine::gameplay
