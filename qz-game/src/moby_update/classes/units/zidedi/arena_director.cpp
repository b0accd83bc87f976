// The boss arena director of level 13 (see arena_director.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/arena_director.hpp"

#include <array>
#include <optional>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/cinematic/cinematic.hpp"
#include "qz-game/src/collision_query/level_regions.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/combat_ship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace zad_pv = zidedi_arena_director_pvar;
namespace zad_h = creature_host;

// The end state, entered from state 13. The update then does nothing but set the director's own
// hold bit, and a state above this one makes it return at once.
constexpr uint8_t kDirectorLastState = 14;
constexpr uint32_t kDirectorCutScene = 2;
// Two flag bits that director_hide sets and clears together, so showing a moby clears both,
// whatever set them.
constexpr uint16_t kDirectorHideBits = 0x41;
constexpr uint16_t kDirectorHoldBit = moby_flag::kNoUpdate;
constexpr uint16_t kDirectorBoardedMode = 257;
// Just under 1 on purpose: the combat ship leaves its boarding state when its fade is exactly 1.0,
// and the gap of 0.01 is smaller than one fade step, so its next tick lands on 1.0.
constexpr float kDirectorEscortFade = 0.99f;
constexpr uint64_t kDirectorEscortBlock = 128;
// Handed on when the hero is placed after the boss is gone. The combat ship's update also returns
// at once while the hero's state equals this number.
constexpr uint32_t kDirectorPlacedArgument = 114;
constexpr int32_t kDirectorDeparture = 14;
// Subtracted from a ship's class id to give its ship number: class 531 gives 0, class 540 gives 9.
constexpr uint32_t kShipNumberBase = 531;
// Where the hero's ship stands on level 13 after the fight, and its heading.
constexpr std::array<float, 3> kDirectorShipAt{464.66f, 580.68f, 316.72f};
constexpr float kDirectorShipHeading = 2.77f;

using zad_h::w;

// The block holds unsigned words; the cast turns 0xFFFFFFFF into -1, the value the steps below
// test for a link that is not set.
int32_t director_word(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
}

// A negative index or a level without its shape record gives null, so callers test the pointer
// instead of the word.
const formats::LevelShape* director_cuboid(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}

// A byte past a short table counts as not set.
bool director_byte_set(const GameState& g, uint64_t n) { return n < g.level_bytes.size() && at(g.level_bytes, n) != 0; }

// An empty row is accepted and ignored, so callers can pass a lookup result straight in.
void director_hide(ServicesContext& ctx, std::optional<uint64_t> row, bool hide) {
    if (!row) return;
    uint16_t& flags = ctx.table[*row].flags;
    flags = static_cast<uint16_t>(hide ? flags | kDirectorHideBits : flags & ~kDirectorHideBits);
}

// Changes the no-update bit and nothing else, so a held moby keeps its state and block until the
// hold is lifted.
void director_hold(ServicesContext& ctx, std::optional<uint64_t> row, bool hold) {
    if (!row) return;
    uint16_t& flags = ctx.table[*row].flags;
    flags = static_cast<uint16_t>(hold ? flags | kDirectorHoldBit : flags & ~kDirectorHoldBit);
}

// A row of the class that is not removed.
bool director_alive(const ServicesContext& ctx, std::optional<uint64_t> row, uint16_t class_id) {
    // The class is compared too, because the link is a bare row number: a row that now holds a
    // moby of another class counts as gone.
    return row && ctx.table[*row].class_id == class_id && !moby_state::is_removed(ctx.table[*row].state);
}

Ps2Vec director_angles(const formats::LevelShape& box) {
    const std::array<float, 3> a = formats::shape_euler(box);
    return {w(a[0]), w(a[1]), w(a[2]), w(0.0f)};
}

std::array<Ps2Float, 3> director_centre(const formats::LevelShape& box) {
    const std::array<float, 3> c = formats::shape_centre(box);
    return {w(c[0]), w(c[1]), w(c[2])};
}

// The level's ship placement: where the hero's ship stands, and its heading.
void director_ship_placement(ServicesContext& ctx) {
    ShipRecord& ship = ctx.game.ship;
    ship.flag = 1;
    // Cleared first, so that the entries not written below (those other than 0 to 2 and 6) are
    // zero instead of left from an earlier placement.
    ship.placement = {};
    for (size_t i = 0; i < 3; ++i) at(ship.placement, i) = w(at(kDirectorShipAt, i));
    ship.placement[6] = w(kDirectorShipHeading);
}

// The hero enters the arena: the boss shown, and the hero in the combat ship
// at the arrival marker.
void director_arrival(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // State 4 hid the boss before the arena cut-scene. It is shown again here even when the escort
    // or the marker is missing.
    director_hide(ctx, arena_director_moby_at(t, row, zad_pv::kBoss / 4), false);
    const std::optional<uint64_t> escort = arena_director_moby_at(t, row, zad_pv::kEscort / 4);
    const formats::LevelShape* marker = director_cuboid(ctx, director_word(ctx, row, zad_pv::kMarker));
    // Without an escort or a marker the hero stays where he is, and the director still goes on to
    // state 6.
    if (escort && marker != nullptr) {
        const std::array<Ps2Float, 3> centre = director_centre(*marker);
        t[*escort].position.x = centre[0];
        t[*escort].position.y = centre[1];
        t[*escort].position.z = centre[2];
        hero_snapshot_place(ctx, centre, director_angles(*marker), 0, true);
        // The same mode value the ship writes itself when its boarding completes.
        hero_snapshot_refresh(ctx).mode_word = kDirectorBoardedMode;
        pvar_extend(t, *escort, kDirectorEscortBlock);
        // The fade goes into the ship's block and the game state alike, because the ship steps its
        // own copy and then copies that over the game's.
        pvar_write_f32(t, *escort, combat_ship_pvar::kFade, w(kDirectorEscortFade));
        ctx.game.fade_level = w(kDirectorEscortFade);
        // Puts the ship straight into boarding, past its trigger cuboid and its button prompt. The
        // ship's own update then seats the hero.
        t[*escort].state = combat_ship_state::kBoarding;
    }
}

// The boss is gone: the escort held, the hero placed, the ship hidden, the
// departure's cut-scene requested.
void director_boss_gone(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Keeps the ship out of the update while the scenes of states 8 to 10 play; director_departure
    // lifts the hold.
    director_hold(ctx, arena_director_moby_at(t, row, zad_pv::kEscort / 4), true);
    if (const formats::LevelShape* marker = director_cuboid(ctx, director_word(ctx, row, zad_pv::kMarker)))
        hero_snapshot_place(ctx, director_centre(*marker), director_angles(*marker), kDirectorPlacedArgument, true);
    // Written before the departure has played, so a director started again goes from state 7 to 12
    // without repeating it.
    set_level_byte(ctx, kZidediBossByte, 1);
    director_hide(ctx, arena_director_moby_at(t, row, zad_pv::kShip / 4), true);
    if (ctx.sound != nullptr) ctx.sound->set_value(0, 5);
    level_request_0(ctx, 2, 0);
}

void director_departure(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    director_hold(ctx, arena_director_moby_at(t, row, zad_pv::kEscort / 4), false);
    play_cinematic(ctx, kDirectorDeparture);
    if (const std::optional<uint64_t> ship = arena_director_moby_at(t, row, zad_pv::kShip / 4)) {
        director_hide(ctx, ship, false);
        make_controlled_ship(ctx, *ship);
        // make_controlled_ship sets this placement when the level is 13; repeating it here gives
        // the same values whatever the level number.
        director_ship_placement(ctx);
    }
    ctx.game.departure_byte = 0;
}

// The state the tick leaves the director in (the same one to wait).
uint8_t director_step(ServicesContext& ctx, uint64_t row, uint8_t state) {
    // With all links set, a fresh run passes through states 0 to 12 in order. On a restart, byte
    // 100 leads from 1 to 3, byte 101 from 4 to 6 and byte 102 from 7 to 12.
    MobyArray& t = ctx.table;
    const GameState& g = ctx.game;
    // Read once before the switch, so a request made in this call shows on the next tick at the
    // earliest. The state after a request waits only if flow_mode has become 2 by then.
    const bool cut_scene = g.flow_mode == kDirectorCutScene;
    switch (state) {
        case 0: return g.flow_mode == 0 ? 1 : 0;
        case 1:
            if (director_byte_set(g, kZidediOpeningByte)) return 3;
            set_level_byte(ctx, kZidediOpeningByte, 1);
            level_request_0(ctx, 0, 0);
            return 2;
        case 2: return cut_scene ? 2 : 3;
        case 3: return 4;
        case 4: {
            if (director_byte_set(g, kZidediArenaByte)) return 6;
            const int32_t arena = director_word(ctx, row, zad_pv::kArena);
            // The exact value -1 skips the whole arena phase, with its hiding of the boss and its
            // arrival.
            if (arena == -1) return 7;
            const Ps2Vec& h = ctx.hero.position;
            const bool inside = g.shared_level_record != nullptr &&
                                point_in_level_cuboid(g.shared_level_record->shapes,
                                                      {h.x.to_host(), h.y.to_host(), h.z.to_host()}, arena);
            // Staying in 4 also keeps the blocker in place, since the update removes it when this
            // step returns another state.
            if (!inside) return 4;
            // Set on entry and not after the cut-scene, so a restart from here on takes the branch
            // to 6 and passes over director_arrival.
            set_level_byte(ctx, kZidediArenaByte, 1);
            director_hide(ctx, arena_director_moby_at(t, row, zad_pv::kBoss / 4), true);
            level_request_0(ctx, 1, 0);
            return 5;
        }
        case 5:
            if (cut_scene) return 5;
            director_arrival(ctx, row);
            return 6;
        case 6: return 7;
        case 7: {
            if (director_byte_set(g, kZidediBossByte)) return 12;
            // A boss word of -1 skips the departure and goes to 13. Otherwise a boss row outside
            // the array, removed or of another class counts as destroyed.
            if (director_word(ctx, row, zad_pv::kBoss) == -1) return 13;
            if (director_alive(ctx, arena_director_moby_at(t, row, zad_pv::kBoss / 4), kZidediArenaBossClass)) return 7;
            director_boss_gone(ctx, row);
            return 8;
        }
        case 8:
            if (cut_scene) return 8;
            level_request_1(ctx, kDirectorDeparture);
            return 9;
        case 9:
            if (cut_scene) return 9;
            level_request_0(ctx, 3, 0);
            return 10;
        case 10:
            if (cut_scene) return 10;
            // Runs once, on the first tick after the last requested cut-scene, because the state
            // moves on in the same step.
            director_departure(ctx, row);
            return 11;
        case 11: {
            if (director_word(ctx, row, zad_pv::kEscort) == -1) return 12;
            if (director_alive(ctx, arena_director_moby_at(t, row, zad_pv::kEscort / 4), kCombatShipClass)) return 11;
            level_request_5(ctx);
            return 12;
        }
        case 12: return 13;
        // The update handles 13 and 14 before it calls this step, so neither gets here from there.
        default: return state;
    }
}

// State 13: with the escort gone from the array the director ends; else it
// waits for the escort's group to be done and removes the hero's ship.
void director_last_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Unlike state 11, this checks only that the row lies inside the array, so the row of a
    // removed escort still leads to the group test.
    const std::optional<uint64_t> escort = arena_director_moby_at(t, row, zad_pv::kEscort / 4);
    if (!escort) {
        despawn_moby(ctx, row);
        return;
    }
    // Any entry byte other than 255 means wait another tick. Without level groups there is nothing
    // to wait for.
    if (ctx.level_groups != nullptr && ctx.level_groups->entry_byte(t[*escort].respawn_group) != 255) return;
    if (const std::optional<uint64_t> ship = arena_director_moby_at(t, row, zad_pv::kShip / 4))
        despawn_moby(ctx, *ship);
    t[row].state = kDirectorLastState;
}

}  // namespace

// Callers hold byte offsets and divide them by 4: the boss offset 20 becomes word 5, read at 4 x 5
// = 20. The row comes back whatever its class or state; director_alive tests those.
std::optional<uint64_t> arena_director_moby_at(const MobyArray& table, uint64_t row, uint64_t word) {
    const int32_t v = wrapping_cast<int32_t>(pvar_read_u32(table, row, 4 * word));
    if (v < 0 || static_cast<uint64_t>(v) >= table.size()) return std::nullopt;
    return static_cast<uint64_t>(v);
}

void arena_director_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The last link starts at 32 and takes four bytes, so the block must reach 36 before any step
    // reads it.
    if (t[row].pvars.size() < zad_pv::kBlock) pvar_extend(t, row, zad_pv::kBlock);
    const uint8_t state = t[row].state;
    if (state > kDirectorLastState) return;
    // Handled apart from the other states because it may remove the director itself, after which
    // no state may be written to the row.
    if (state == 13) {
        director_last_wait(ctx, row);
        return;
    }
    if (state == kDirectorLastState) {
        t[row].flags = static_cast<uint16_t>(t[row].flags | kDirectorHoldBit);
        return;
    }
    const uint8_t next = director_step(ctx, row, state);
    // The blocker goes on the tick the director leaves state 4.
    if (state == 4 && next != 4)
        if (const std::optional<uint64_t> blocker = arena_director_moby_at(t, row, zad_pv::kBlocker / 4))
            despawn_moby(ctx, *blocker);
    t[row].state = next;
}

void make_controlled_ship(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[m].class_id);
    // A class without a template counts as not kept in the grid.
    const uint8_t kept = tpl ? tpl->kept_in_grid : 0;
    ctx.game.ship_boarding = 1;
    ControlledMoby& c = ctx.game.controlled;
    // A ship that is already the controlled one is left alone here, and so is a stored row that no
    // longer lies inside the array.
    if (c.flag != 0 && c.row != m && c.row < t.size()) {
        t[c.row].flags = static_cast<uint16_t>(t[c.row].flags | moby_flag::kSimple | moby_flag::kNoUpdate);
        t[c.row].kept_in_grid = 0;
    }
    if (ctx.game.current_level == 13) director_ship_placement(ctx);
    ctx.game.ship.ship_number = wrapping_sub(uint32_t{t[m].class_id}, kShipNumberBase);
    c.flag = 1;
    c.row = m;
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~(moby_flag::kSimple | moby_flag::kNoUpdate));
    t[m].kept_in_grid = kept;
    // Each word is taken only if the block holds all four of its bytes: a block of 10 bytes gives
    // words 0 and 4, and -1 for the third.
    const std::vector<uint8_t>& block = t[m].pvars;
    for (size_t i = 0; i < 3; ++i)
        at(ctx.game.ship.saved_private, i) =
            block.size() >= 4 * (i + 1) ? wrapping_cast<int32_t>(formats::load_le32(block.data() + 4 * i)) : -1;
    moby_set_anim_frame(ctx, m, 1, 0);
}

}  // namespace qz::game
