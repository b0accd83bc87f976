/*
 * Turns the state of one play tick into one line of text for the play trace. play_trace_values
 * copies what the trace shows out of the play state and a few world resources into a
 * PlayTraceValues, and play_trace_line formats that record without looking at the game again. The
 * collecting is one pass over the moby table in row order, where a single-object column usually
 * takes the first fitting row, followed by shorter passes for counts that belong to an object
 * found in the first. Private variables of mobys are read as little-endian words from raw byte
 * blocks, so a block's size has to be tested, or the read bounded, before a field is used. Two
 * columns come from callbacks held in the PlayTraceReaders resource, which play_trace_readers
 * creates on first use.
 */
#include "qz-engine/src/gameplay/play_trace.hpp"

#include "qz-engine/src/gameplay/level_map.hpp"

#include <algorithm>
#include <bit>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/dodirudid/dodirudid.hpp"
#include "qz-game/src/hero/gadgets/metal_detector.hpp"
#include "qz-game/src/hero/gadgets/zazaroz.hpp"
#include "qz-game/src/hero/morph_ray/morph_ray.hpp"
#include "qz-game/src/hero/zevi/zevi.hpp"
#include "qz-game/src/moby_update/classes/bomb_blast.hpp"
#include "qz-game/src/moby_update/classes/item_seller.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/escape.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/machinery.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/rail_bot.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/small.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/panel_door.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/hidden_pickup.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/checkpoint.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_pad.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/hover.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/jet_bot.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/swing_door.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/wave_mesh.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/story.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/arena.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/conveyor.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/force_field.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/hover_car.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/lift.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine_drone.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/arena_director.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fire_pod.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/lift.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/dropship.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/patrol_bot.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/tank.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/racer.hpp"
#include "qz-game/src/tick/play.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"

namespace qz::engine::gameplay {

namespace {

// Level 18's boss (the unit "U564 1422").
constexpr uint16_t kZidevaBossClass = 1422;

// The array's length is a template parameter, so places, rows and aim vectors of different sizes
// share this one helper. Each value passes through finite_or_largest before it is formatted. With
// decimals 2, the values 1, 2.5 and -3 give "[1.00, 2.50, -3.00]".
template <size_t N>
std::string trace_list(const std::array<float, N>& values, int decimals) {
    // The separator is put before each element but the first, so nothing has to be trimmed at the
    // end.
    std::string out = "[";
    for (size_t i = 0; i < N; ++i) {
        if (i) out += ", ";
        // The inner braces take the precision from the second argument, so the value has to come
        // first and decimals second.
        out += fmt::format("{:.{}f}", finite_or_largest(values[i]), decimals);
    }
    return out + "]";
}

// Keeps two cases apart in the text: "-" when there are no index rows at all, and "[]" when the
// list is there but empty. Unlike trace_list the precision is fixed at two decimals, because the
// length is only known at run time and there is one caller.
std::string trace_rows(const std::optional<std::vector<float>>& rows) {
    if (!rows) return "-";
    std::string out = "[";
    for (size_t i = 0; i < rows->size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("{:.2f}", finite_or_largest((*rows)[i]));
    }
    return out + "]";
}

// Converts the console's number format to host floats, one component at a time. Only x, y and z
// are taken, which is the size the three-element place fields of the trace have.
std::array<float, 3> trace_xyz(const formats::Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host()}; }

// Used for the columns that are always printed, so an absent place leaves a "-" and the columns
// after it stay where a reader or a text comparison expects them.
std::string trace_place(const std::optional<std::array<float, 3>>& p) { return p ? trace_list(*p, 3) : "-"; }

// Places one after another, "[]" for none.
std::string scene_rows_text(const std::vector<std::array<float, 3>>& rows) {
    std::string out = "[";
    // The text starts as the single character "[", so a size above 1 means a place was already
    // written and a space is due. Places are parted by a bare space while the numbers within one
    // are parted by a comma and a space.
    for (const std::array<float, 3>& r : rows) out += (out.size() > 1 ? " " : "") + trace_list(r, 3);
    return out + "]";
}
// " chickens [X, Y, Z] st S ..." for the chickens shown, nothing without one.
std::string chickens_text(const std::vector<PlayTraceValues::CreatureShown>& chickens) {
    // An empty result makes the whole piece vanish from the line, label included. The optional
    // pieces that play_trace_line strings together all work this way.
    if (chickens.empty()) return {};
    std::string out = " chickens";
    for (const PlayTraceValues::CreatureShown& c : chickens)
        out += fmt::format(" {} st {}", trace_list(c.place, 3), c.state);
    return out;
}

// The rings of a lock's block (none: a block shorter than the lock's): the
// rotations at 20, 24 and 28, the selection at 224, the turn angle at 228
// and the lamps at 176 + 4k marked reached (2).
std::optional<PlayTraceValues::LockRings> lock_rings_of(const game::MobyRecord& m) {
    // The last byte read below is 231 (the turn angle at 228 to 231), so this test covers every
    // read in the function and the word lambda needs no bounds check of its own. Reading a field
    // at 288 or beyond would need a larger limit.
    if (m.pvars.size() < 288) return std::nullopt;
    const auto word = [&m](size_t at) {
        // The word is put together byte by byte, lowest byte first, so the result does not depend
        // on the host's byte order or on the alignment of the block. Bytes 01 02 00 00 give
        // 0x0201, which is 513.
        uint32_t w = 0;
        for (size_t k = 0; k < 4; ++k) w |= uint32_t{m.pvars[at + k]} << (8 * k);
        return w;
    };
    PlayTraceValues::LockRings r;
    // The bit cast keeps the stored bits, so a word of 0xFFFFFFFF comes out as -1. A rotation or a
    // selection can therefore be negative in the trace.
    for (size_t i = 0; i < 3; ++i) r.rotation[i] = std::bit_cast<int32_t>(word(20 + 4 * i));
    r.selected = std::bit_cast<int32_t>(word(224));
    r.turn = std::bit_cast<float>(word(228));
    // The twelve lamp words fill bytes 176 to 223 and end right before the selection at 224. Only
    // the exact value 2 counts; a lamp with any other value adds nothing.
    for (size_t k = 0; k < 12; ++k) r.lamps_reached += word(176 + 4 * k) == 2 ? 1 : 0;
    return r;
}

// The little-endian word at `at` of a block, 0 past its end.
uint32_t block_word(const std::vector<uint8_t>& b, size_t at) {
    // Stops at the end of the block instead of failing, and bytes that are not there count as
    // zero. In a block of 6 bytes a read at 4 gives bytes 4 and 5 in the low half and zero in the
    // high half. A caller that must tell a missing field from a zero one has to test the size
    // first.
    uint32_t w = 0;
    for (size_t k = 0; k < 4 && at + k < b.size(); ++k) w |= uint32_t{b[at + k]} << (8 * k);
    return w;
}

// The carrier and its turrets as the trace shows them.
PlayTraceValues::CarrierShown carrier_of(const game::MobyArray& mobys, const game::MobyRecord& m) {
    // Fills what can be read from the carrier's own row and its turrets' rows. The counts of shots
    // and falling parts are left alone here, since they need the whole table and the console
    // globals; play_trace_values adds them after its main pass.
    PlayTraceValues::CarrierShown c;
    c.state = m.state;
    c.place = trace_xyz(m.position);
    c.heading = m.rotation.z.to_host();
    // The hit points are a signed 16-bit value in the low half of the word, so the upper half is
    // masked off before the cast. A stored 0xFFFF shows as -1 and not as 65535.
    c.hit_points = std::bit_cast<int16_t>(static_cast<uint16_t>(block_word(m.pvars, 1532) & 0xFFFFu));
    for (uint32_t i = 0; i < 5; ++i) {
        // Each of the five turret words at 1488 names a part, and the parts are records of 48
        // bytes from the start of the block. For part 3 the yaw is read at 48 * 3 + 24 = 168 and
        // the moby row at 48 * 3 + 32 = 176.
        const uint32_t part = block_word(m.pvars, 1488 + 4 * i);
        // Part numbers above 16 are refused before they are multiplied into an offset, and they
        // give the same -1 as a part without a moby.
        const int32_t row = part <= 16 ? std::bit_cast<int32_t>(block_word(m.pvars, 48 * part + 32)) : -1;
        if (row < 0 || uint64_t(row) >= mobys.size()) {
            // A turret without a usable row still takes its place in the list, as an empty entry
            // printed as "-". That way the position in the brackets always tells which of the five
            // turrets is meant.
            c.turrets.push_back(std::nullopt);
            continue;
        }
        const game::MobyRecord& t = mobys.records[uint64_t(row)];
        // The values come from two blocks: the first from the carrier's part record, the next two
        // from the turret's own private variables at 64 and 128. The last is true only when both
        // flag bits, 0x01 and 0x40, are set; one of them alone still prints 'v'.
        c.turrets.push_back(PlayTraceValues::TurretShown{std::bit_cast<float>(block_word(m.pvars, 48 * part + 24)),
                                                         std::bit_cast<float>(block_word(t.pvars, 64)),
                                                         std::bit_cast<float>(block_word(t.pvars, 128)),
                                                         (t.flags & 0x41) == 0x41});
    }
    return c;
}

// The escape controller and the frame's first countdown text.
PlayTraceValues::EscapeShown escape_of(const game::GameState& g, const game::MobyRecord& m) {
    // The time left starts at 0 and stays 0 when the block is too short to hold it, so a 0 in the
    // trace can stand for either case.
    PlayTraceValues::EscapeShown e{m.state, 0, {}};
    constexpr uint64_t at = game::escape_pvar::kFramesLeft;
    if (m.pvars.size() >= at + 4) {
        uint32_t w = 0;
        for (size_t k = 0; k < 4; ++k) w |= uint32_t{m.pvars[at + k]} << (8 * k);
        e.left = std::bit_cast<int32_t>(w);
    }
    // The text comes from the game state's list and not from the controller, so it is the list's
    // first entry whoever put it there. An empty list leaves the text empty, which prints as "[]".
    if (!g.countdown_texts.empty()) {
        const std::vector<uint8_t>& text = g.countdown_texts.front();
        // Takes at most eight characters and ends early at a zero byte or at the end of the entry,
        // so an entry without a terminator is never read past its size.
        for (size_t k = 0; k < 8 && k < text.size() && text[k] != 0; ++k) e.countdown.push_back(char(text[k]));
    }
    return e;
}

// " railbots st S.. mode M.. at [x, y, z].. arcs A cam C", nothing without one.
std::string rail_bots_text(const std::optional<PlayTraceValues::RailBotsShown>& r) {
    // States, modes and places are parallel lists in row order: the second state belongs to the
    // second mode and the second place.
    if (!r) return {};
    std::string places;
    // Every place brings its own leading space, which is why the format below has "at{}" with no
    // space between them.
    for (const std::array<float, 3>& p : r->places) places += " " + trace_list(p, 3);
    return fmt::format(" railbots st {} mode {} at{} arcs {} cam {}", fmt::join(r->states, " "),
                       fmt::join(r->modes, " "), places, r->arcs, r->camera);
}

// " carrier st S at [x, y, z] yaw R hp H falling F shots N turrets [Y P H v|x, ...]",
// nothing without one.
std::string carrier_text(const std::optional<PlayTraceValues::CarrierShown>& c) {
    // The turrets are written inside one pair of brackets, parted by commas, with bare spaces
    // between the four values of one turret. The list always holds the five entries that
    // carrier_of pushes.
    if (!c) return {};
    std::string out = fmt::format(" carrier st {} at {} yaw {:.4f} hp {} falling {} shots {} turrets [", c->state,
                                  trace_list(c->place, 3), finite_or_largest(c->heading), c->hit_points, c->falling,
                                  c->shots);
    for (size_t i = 0; i < c->turrets.size(); ++i) {
        if (i) out += ", ";
        const auto& t = c->turrets[i];
        // The fallback has to be built as a std::string, because both arms of the conditional need
        // a common type with what fmt::format returns.
        out += t ? fmt::format("{:.4f} {:.4f} {:.2f} {}", finite_or_largest(t->yaw), finite_or_largest(t->pitch),
                               finite_or_largest(t->health), t->hidden ? 'x' : 'v')
                 : std::string("-");
    }
    return out + "]";
}

std::string lock_rings_text(const std::optional<PlayTraceValues::LockRings>& r) {
    // Called from within the lock column, so a lock whose block was too short still prints its
    // state, tint and quads and merely lacks the rings.
    if (!r) return "";
    return fmt::format(" rings {}/{}/{} sel {} turn {:.4f} lit {}", r->rotation[0], r->rotation[1], r->rotation[2],
                       r->selected, finite_or_largest(r->turn), r->lamps_reached);
}

// " arena st S bytes [a,b,c] mode M flow [k:v:x,...] cine N code C ctl F row R",
// " pod row R st S hp H fireballs N" and " zlift Z st S on O", each while
// it is there.
std::string zidedi_arena_text(const PlayTraceValues& v) {
    // The three pieces are independent of each other: each is added when its value is there, and
    // with none of them the result is empty.
    std::string out;
    if (const auto& a = v.zidedi_arena) {
        // Each flow request becomes one kind:value:extra triple before joining, so a request of 3,
        // 7 and 0 reads "3:7:0" and two requests are parted by a comma.
        std::vector<std::string> flow;
        for (const std::array<int64_t, 3>& r : a->flow) flow.push_back(fmt::format("{}:{}:{}", r[0], r[1], r[2]));
        out += fmt::format(" arena st {} bytes [{}] mode {} flow [{}] cine {} code {} ctl {} row {}", a->state,
                           fmt::join(a->bytes, ","), a->flow_mode, fmt::join(flow, ","), a->cinematics, a->cinematic,
                           a->controlled, a->controlled_row);
    }
    if (const auto& p = v.zidedi_pod)
        out += fmt::format(" pod row {} st {} hp {:.4f} fireballs {}", p->row, p->state, finite_or_largest(p->health),
                           p->fireballs);
    if (const auto& l = v.zidedi_lift)
        out += fmt::format(" zlift {:.4f} st {} on {}", finite_or_largest(l->height), l->state, l->ridden ? 1 : 0);
    return out;
}

}  // namespace

// Builds the line in three parts that are appended in order. The first two and the start of the
// third are columns that are printed on every tick, with "-" for what is absent; the optional
// pieces follow them, and the menu text and the digest close the line.
std::string play_trace_line(const PlayTraceValues& v) {
    // The tick is shown two lower than the counter: a counter of 10 prints as 8. The test for 2
    // keeps counters 0 and 1 at 0, where the unsigned subtraction would wrap to a huge number. The
    // animation reads as current sequence and frame, then target sequence and next frame, then the
    // phase.
    std::string line = fmt::format(
        "tick {:5}: state {:#04x} pos {} yaw {:+.4f} air {:3} | anim {}:{} -> {}:{} t {:.3f} | cam {} | {} | ",
        v.tick >= 2 ? v.tick - 2 : 0, v.state, trace_list(v.position, 4), finite_or_largest(v.yaw), v.airborne, v.anim[0],
        v.anim[1], v.anim[2], v.anim[3], finite_or_largest(v.anim_time), trace_list(v.camera, 3), v.body);
    // Counts, the hand, the hero's values and the camera shake. The placeholders are matched to
    // the arguments by position only, so a new column needs its text and its argument at the same
    // place in both lists. Lift and door print "-" when no row supplied them, which differs from a
    // lift at height 0.000.
    line += fmt::format(
        "rng {:#010x} mobys {} bolts {} gold {} free {} dyn {}/{} parts {} fx {} grass seq1 {} crates {} lift {} door {} "
        "brk {} | hand {}:{} {} "
        "combo {} hit {} fr {:.2f} tip {} | back {} | snd {} | hp {} energy {} inv {} | shake {:.4f} {:.4f} | ",
        v.seed, v.mobys_running, v.bolts, v.gold_bolts, v.free_slots, v.dynamic_used, v.dynamic_slots, v.particles,
        v.effect_requests, v.grass_running, v.crates_standing,
        v.lift_height ? fmt::format("{:.3f}", finite_or_largest(*v.lift_height)) : std::string("-"),
        v.door_place ? trace_list(*v.door_place, 3) : std::string("-"), v.breakables_standing,
        v.hand[0], v.hand[1], v.hand[2], v.combo, v.hit, finite_or_largest(v.frame_value), trace_list(v.tip, 3), v.back,
        v.sound, v.health, v.energy, v.inventory, finite_or_largest(v.shake[0]), finite_or_largest(v.shake[1]));
    // Everything from the detector to the arena pieces is joined by "+" into the single argument
    // of the "flame" placeholder, so those pieces appear between the flame column and "| menu". An
    // optional piece is added by one more term in that sum, without touching the format string.
    // The digest is padded to 18 characters, "0x" and sixteen hex digits. The newline is part of
    // the format.
    line += fmt::format(
        "arm grp {:#x} out {} raised {} layers {} recs8/9 {:.3f} {:.3f} r0..3 {} irows {} aim {} | worn {}/{} "
        "wrench {} pack {} | fade {:.2f} | hud {} | map {} | ckpt {} spin {} shot {} pick {} got {} +{} lock {} wreck {} vlift {} toad {} guard {} shark {} fire {} scroll {:.4f} pose {} ship {} flame {} | menu {} | dig {:#018x}\n",
        v.arm_group, v.arm_flags[0], v.arm_flags[1], v.arm_flags[2], finite_or_largest(v.records[0]),
        finite_or_largest(v.records[1]), trace_list(v.rows, 3), trace_rows(v.index_rows), trace_list(v.aim, 2),
        v.worn_shown, v.worn_items, trace_place(v.worn_wrench), trace_place(v.worn_pack), finite_or_largest(v.fade),
        v.hud ? fmt::format("items {} health {} bolt {} item {}", v.hud->items, v.hud->health, v.hud->bolts,
                            v.hud->item_meter ? fmt::format("{}", *v.hud->item_meter) : "-")
              : "-",
        v.map_fogged ? fmt::format("fog {}", *v.map_fogged) : "-", trace_place(v.restart_point),
        v.spinner_yaw ? fmt::format("{:.4f}", finite_or_largest(*v.spinner_yaw)) : std::string("-"),
        v.shootables_running, v.ammo_pickups_running, v.pickups_collected, v.pickup_rounds,
        v.lock ? fmt::format("{} tint {:#010x} quads {}{}", v.lock->state, v.lock->tint, v.lock->quads,
                             lock_rings_text(v.lock->rings))
               : "-",
        trace_place(v.wreck),
        v.vazera_lift ? fmt::format("{:.4f} st {} on {}", finite_or_largest(v.vazera_lift->height), v.vazera_lift->state,
                                    v.vazera_lift->ridden ? 1 : 0)
                      : std::string("-"),
        v.toad ? fmt::format("{} st {}", trace_list(v.toad->place, 3), v.toad->state) : std::string("-"),
        v.fire_guard ? fmt::format("{} st {}", trace_list(v.fire_guard->place, 3), v.fire_guard->state) : std::string("-"),
        (v.sand_shark ? fmt::format("{} st {}", trace_list(v.sand_shark->place, 3), v.sand_shark->state) : std::string("-")) +
            (v.sand_nest ? fmt::format(" nest {} st {} hp {:.2f}", trace_list(v.sand_nest->place, 3), v.sand_nest->state,
                                       finite_or_largest(v.sand_nest->health))
                         : std::string()) +
            (v.nest_debris ? fmt::format(" debris {}", v.nest_debris) : std::string()),
        v.fire_cells, finite_or_largest(v.fire_scroll),
        v.pose ? fmt::format("{} hold {}", v.pose->sequence, v.pose->hold) : std::string("-"),
        v.ship ? fmt::format("{} near {} box {} text {}", v.ship->moby, v.ship->near, v.ship->box_owner, v.ship->box_text)
               : std::string("-"),
        (v.flame ? fmt::format("mode {} moby {} slots {} light {} ammo {} shots {}", v.flame->mode, v.flame->moby,
                               v.flame->slots, v.flame->light, v.flame->ammo, v.flame->shots)
                 : std::string("-")) +
            (v.detector ? fmt::format(" detector mode {} colour {:#010x} beep {} near {} treasure {}", v.detector->mode,
                                      v.detector->colour, v.detector->beep,
                                      v.detector->near ? fmt::format("{:.3f}", finite_or_largest(*v.detector->near))
                                                       : std::string("-"),
                                      v.detector->treasures)
                        : std::string()) +
            (v.morph ? fmt::format(" morph fire {} target {} beam {} light {} fade {} done {}", v.morph->firing,
                                   v.morph->target, v.morph->beam, v.morph->light, v.morph->light_timer, v.morph->morphs)
                     : std::string()) +
            (v.terminal ? fmt::format(" terminal st {} size {:.2f}", v.terminal->state,
                                      finite_or_largest(v.terminal->size))
                        : std::string()) +
            (v.missile ? fmt::format(" missile {} at {} impacts {} life {}", v.missile->count,
                                     trace_list(v.missile->place, 3), v.missile->impacts, v.missile->life)
                       : std::string()) +
            (v.flyer ? fmt::format(" flyer at {} st {} yaw {:.4f}", trace_list(v.flyer->place, 3), v.flyer->state,
                                   finite_or_largest(v.flyer->yaw))
                     : std::string()) +
            (v.trooper_shot ? fmt::format(" trooper shot at {} warned {} life {}", trace_list(v.trooper_shot->place, 3),
                                          v.trooper_shot->warned, v.trooper_shot->life)
                            : std::string()) +
            (v.path_flyer ? fmt::format(" pflyer at {} st {} par {:.4f} col {:#010x}", trace_list(v.path_flyer->place, 3),
                                        v.path_flyer->state, finite_or_largest(v.path_flyer->parameter),
                                        v.path_flyer->colour)
                          : std::string()) +
            (v.dropship ? fmt::format(" dropship at {} ph {} landed {} seats {} hidden {} freed {}",
                                      trace_list(v.dropship->place, 3), v.dropship->phase, v.dropship->landed,
                                      v.dropship->seated, v.dropship->hidden, v.dropship_freed)
                        : std::string()) +
            (v.bomb ? fmt::format(" bomb {} at {} st {} fuse {} aim {}", v.bomb->count, trace_list(v.bomb->place, 3),
                                  v.bomb->state, v.bomb->fuse, trace_list(v.bomb->aim, 3))
                    : std::string()) +
            (v.bomb_blast ? fmt::format(" blast r {}", *v.bomb_blast) : std::string()) +
            (v.mine ? fmt::format(" mine {} at {} st {}", v.mine->count, trace_list(v.mine->place, 3), v.mine->state)
                    : std::string()) +
            (v.drifter ? fmt::format(" drifters {} alive {} at {} st {} sc {:.4f}", v.drifter->count,
                                     v.drifter->alive, trace_list(v.drifter->place, 3), v.drifter->state,
                                     finite_or_largest(v.drifter->scale))
                       : std::string()) +
            (v.dispenser || v.doom_bots != 0
                 ? fmt::format(" dispenser {} at {} st {} bots {}", v.dispenser ? v.dispenser->count : 0,
                               v.dispenser ? trace_list(v.dispenser->place, 3) : std::string("-"),
                               v.dispenser ? int64_t{v.dispenser->state} : int64_t{-1}, v.doom_bots)
                 : std::string()) +
            (v.zevi ? fmt::format(" zevi mode {} fired {} missiles {} at {}", v.zevi->mode, v.zevi->fired,
                                  v.zevi->missiles,
                                  v.zevi->missiles != 0 ? trace_list(v.zevi->place, 3) : std::string("-"))
                    : std::string()) +
            (v.whistle ? fmt::format(" whistle mode {} playing {} loop {} rings {} calls {} lured {}",
                                     v.whistle->mode, v.whistle->playing, v.whistle->loop, v.whistle->rings,
                                     v.whistle->calls, v.whistle->lured)
                       : std::string()) +
            chickens_text(v.chickens) +
            (v.cannon ? fmt::format(" cannon st {} yaw {:.4f} front {:.4f} reports {} shells {}", v.cannon->state,
                                    finite_or_largest(v.cannon->yaw), finite_or_largest(v.cannon->front),
                                    v.cannon->reports, v.cannon->shells)
                      : std::string()) +
            (v.beamer ? fmt::format(" beamer at {} st {} seq {} slot {} beams {} groups {}",
                                    trace_list(v.beamer->place, 3), v.beamer->state, v.beamer->sequence,
                                    v.beamer->slot_state, v.beamer->beams, v.beamer->groups)
                      : std::string()) +
            (v.booth_states.empty() ? std::string() : fmt::format(" booths st {}", fmt::join(v.booth_states, " "))) +
            carrier_text(v.carrier) +
            (v.escape ? fmt::format(" escape st {} left {} countdown [{}]", v.escape->state, v.escape->left,
                                    v.escape->countdown)
                      : std::string()) +
            (v.help ? fmt::format(" help m {} s {} q {}", v.help->message, v.help->slot, v.help->queued)
                    : std::string()) +
            (v.scene_trigger ? fmt::format(" scene trigger st {} left {} flag {}", v.scene_trigger->state,
                                           v.scene_trigger->left, v.scene_trigger->scene_flag)
                             : std::string()) +
            (v.scene_actors ? fmt::format(" scene {} actors {}", v.scene_actors->scene, scene_rows_text(v.scene_actors->rows))
                            : std::string()) +
            (v.mission_npc ? fmt::format(" npc at {} st {} hidden {}", trace_list(v.mission_npc->place, 3),
                                         v.mission_npc->state, v.mission_npc->hidden)
                           : std::string()) +
            (v.talker ? fmt::format(" talker at {} yaw {:.4f} st {} box {} log {} last {}", trace_list(v.talker->place, 3),
                                    finite_or_largest(v.talker->yaw), v.talker->state, v.talker->box,
                                    v.talker->sequence, v.talker->last_kind)
                      : std::string()) +
            (v.drones ? fmt::format(" drones {} at {} st {} squad {}", v.drones->count,
                                    trace_list(v.drones->place, 3), v.drones->state, v.drones->squad)
                      : std::string()) +
            (v.beast ? fmt::format(" beast at {} st {} phase {} hp {:.2f}", trace_list(v.beast->place, 3),
                                   v.beast->state, v.beast->phase, finite_or_largest(v.beast->health))
                     : std::string()) +
            (v.swamp_creature ? fmt::format(" swamp at {} st {}", trace_list(v.swamp_creature->place, 3),
                                            v.swamp_creature->state)
                              : std::string()) +
            (v.manned_turret ? fmt::format(" turret st {} seat {} hp {} quads {} gunships {} drones {}", v.manned_turret->state,
                                    v.manned_turret->seat, v.manned_turret->health, v.manned_turret->hud_quads, v.manned_turret->gunships,
                                    v.manned_turret->drones)
                      : std::string()) +
            (v.boss_ship ? fmt::format(" boss st {} phase {} hp {:.2f} escorts {}", v.boss_ship->state,
                                       v.boss_ship->phase, finite_or_largest(v.boss_ship->health), v.boss_ship->escorts)
                         : std::string()) +
            (v.flow_flag_events != 0 || v.flow_scene_ends != 0
                 ? fmt::format(" flow24 {} flow25 {}", v.flow_flag_events, v.flow_scene_ends)
                 : std::string()) +
            (v.brawler ? fmt::format(" brawler at {} st {} hp {:.2f}", trace_list(v.brawler->place, 3),
                                     v.brawler->state, finite_or_largest(v.brawler->health))
                       : std::string()) +
            (v.path_slider ? fmt::format(" slider at {}", trace_list(*v.path_slider, 3)) : std::string()) +
            (v.logger ? fmt::format(" logger at {} st {}", trace_list(v.logger->place, 3), v.logger->state)
                      : std::string()) +
            (v.splashes != 0 ? fmt::format(" splashes {}", v.splashes) : std::string()) +
            (v.unit_fx_quads != 0 ? fmt::format(" unit fx quads {}", v.unit_fx_quads) : std::string()) +
            (v.seller ? fmt::format(" seller st {} item {} owned {} {} prompt {}", v.seller->state, v.seller->item,
                                    v.seller->owned, v.seller->hero_owned, v.seller->prompt)
                      : std::string()) +
            (v.message_box ? fmt::format(" msgbox {} n {} show {}", v.message_box->owner, v.message_box->count,
                                         v.message_box->showing)
                           : std::string()) +
            (v.infobot ? fmt::format(" infobot at {} st {}", trace_list(v.infobot->place, 3), v.infobot->state)
                       : std::string()) +
            rail_bots_text(v.rail_bots) +
            (v.rarovi_guard ? fmt::format(" guard st {} alert {} timer {} glow {:#010x}", v.rarovi_guard->state,
                                          v.rarovi_guard->alert, v.rarovi_guard->timer, v.rarovi_guard->glow)
                            : std::string()) +
            (v.rarovi_alarm ? fmt::format(" alarm st {} level {:.4f} waiting {}", v.rarovi_alarm->state,
                                          finite_or_largest(v.rarovi_alarm->level), v.rarovi_alarm->waiting)
                            : std::string()) +
            (v.zapper ? fmt::format(" zapper st {} beam {} at {} yaw {:.4f} arc {}", v.zapper->state, v.zapper->beam,
                                    trace_list(v.zapper->place, 3), finite_or_largest(v.zapper->heading),
                                    trace_list(v.zapper->arc_end, 3))
                      : std::string()) +
            (v.drone ? fmt::format(" drone row {} st {} hidden {} at {} bombs {}", v.drone->row, v.drone->state,
                                   v.drone->hidden ? 1 : 0, trace_list(v.drone->place, 3), v.drone_bombs)
                     : std::string()) +
            (v.drone_pieces != 0 ? fmt::format(" drone pieces {}", v.drone_pieces) : std::string()) +
            (v.lightning ? fmt::format(" lightning on {} left {} fade {} at {} prims {}", v.lightning->active,
                                       v.lightning->countdown, v.lightning->fade, trace_list(v.lightning->strike, 3),
                                       v.lightning->prims)
                         : std::string()) +
            (v.bolt ? fmt::format(" bolt st {} flash {} colour {:#010x}", v.bolt->state, v.bolt->flash, v.bolt->colour)
                    : std::string()) +
            (v.rarovi_bomb ? fmt::format(" bomb at {} st {} carrier {} at {}", trace_list(v.rarovi_bomb->place, 3),
                                         v.rarovi_bomb->state, v.rarovi_bomb->carrier,
                                         trace_place(v.rarovi_bomb->carrier_place))
                           : std::string()) +
            (v.blast_shells != 0 ? fmt::format(" blast shells {}", v.blast_shells) : std::string()) +
            (v.rarovi_pool ? fmt::format(" pool st {} countdown {} texts {} {}", v.rarovi_pool->state,
                                         v.rarovi_pool->countdown, v.rarovi_pool->texts, v.rarovi_pool->text)
                           : std::string()) +
            (v.rarovi_story ? fmt::format(" story st {}", *v.rarovi_story) : std::string()) +
            (v.rarovi_caption ? fmt::format(" caption {} \"{}\"", v.rarovi_caption->count, v.rarovi_caption->shown)
                              : std::string()) +
            (v.zuvovuzaz_host ? fmt::format(" host st {} item31 {}", v.zuvovuzaz_host->state, v.zuvovuzaz_host->item)
                              : std::string()) +
            (v.vazida_lift ? fmt::format(" vzlift {:.4f} st {} on {}", finite_or_largest(v.vazida_lift->height),
                                         v.vazida_lift->state, v.vazida_lift->ridden ? 1 : 0)
                           : std::string()) +
            (v.vazida_belt ? fmt::format(" belt st {} speed {:.4f}", v.vazida_belt->state,
                                         finite_or_largest(v.vazida_belt->speed))
                           : std::string()) +
            (v.vazida_field ? fmt::format(" field on {} partner {} switch st {} on {}", v.vazida_field->on,
                                          v.vazida_field->partner, v.vazida_field->switch_state,
                                          v.vazida_field->switch_on)
                            : std::string()) +
            (v.vazida_drone ? fmt::format(" vzdrone st {} at {} mines {}", v.vazida_drone->state,
                                          trace_list(v.vazida_drone->place, 3), v.vazida_drone->mines) +
                                  (v.vazida_drone->mines != 0
                                       ? fmt::format(" first st {} at {}", v.vazida_drone->mine_state,
                                                     trace_list(v.vazida_drone->mine_place, 3))
                                       : std::string())
                            : std::string()) +
            (v.vazida_cars ? fmt::format(" vzcars st {} station {} first at {} on {}",
                                         fmt::join(v.vazida_cars->states, ","),
                                         fmt::join(v.vazida_cars->stations, ","), trace_list(v.vazida_cars->place, 3),
                                         v.vazida_cars->ridden ? 1 : 0)
                           : std::string()) +
            (v.zideva_tank ? fmt::format(" tank at {} wp {}", trace_list(v.zideva_tank->place, 3),
                                         v.zideva_tank->waypoint)
                           : std::string()) +
            (v.zideva_dropship ? fmt::format(" dropship st {} at {}", v.zideva_dropship->state,
                                             trace_list(v.zideva_dropship->place, 3))
                               : std::string()) +
            (v.zideva_bots.empty() ? std::string() : fmt::format(" bots {}", fmt::join(v.zideva_bots, ","))) +
            (v.zideva_boss ? fmt::format(" boss st {} hp {} z {:.4f}", v.zideva_boss->state, v.zideva_boss->health,
                                         finite_or_largest(v.zideva_boss->z))
                           : std::string()) +
            (v.vazida_racer ? fmt::format(" racer st {} at {:.4f},{:.4f},{:.4f}", v.vazida_racer->state,
                                          finite_or_largest(v.vazida_racer->position[0]),
                                          finite_or_largest(v.vazida_racer->position[1]),
                                          finite_or_largest(v.vazida_racer->position[2]))
                            : std::string()) +
            (v.vazida_arena ? fmt::format(" arena st {} blocks {:.4f} guards {}", v.vazida_arena->state,
                                          fmt::join(v.vazida_arena->blocks, ","),
                                          v.vazida_arena->guards.empty()
                                              ? std::string("-")
                                              : fmt::format("{}", fmt::join(v.vazida_arena->guards, ",")))
                            : std::string()) +
            (v.rarovi_panels ? fmt::format(" tpanels st {} left {} pressed {}", fmt::join(v.rarovi_panels->states, ","),
                                           v.rarovi_panels->left, v.rarovi_panels->pressed)
                             : std::string()) +
            (v.rarovi_door ? fmt::format(" sdoor st {} offset {:.4f}", v.rarovi_door->state,
                                         finite_or_largest(v.rarovi_door->offset))
                           : std::string()) +
            (v.rarovi_giant_pad ? fmt::format(" gpad st {} giant {} body={}", v.rarovi_giant_pad->state,
                                              v.rarovi_giant_pad->giant_shown ? 'v' : 'x', v.rarovi_giant_pad->body)
                                : std::string()) +
            (v.rarovi_hover ? fmt::format(" gship st {} pos {} hp {:.4f} shot {} out {}", v.rarovi_hover->state,
                                          trace_list(v.rarovi_hover->position, 3),
                                          finite_or_largest(v.rarovi_hover->health), v.rarovi_hover->shots,
                                          v.rarovi_hover_shots_out)
                            : std::string()) +
            (v.rarovi_jet_bot ? fmt::format(" jbot st {} pos {} hp {:.4f} salvo {} out {}", v.rarovi_jet_bot->state,
                                            trace_list(v.rarovi_jet_bot->position, 3),
                                            finite_or_largest(v.rarovi_jet_bot->health), v.rarovi_jet_bot->shots,
                                            v.rarovi_jet_bot_shots_out)
                              : std::string()) +
            (v.rarovi_swing_door ? fmt::format(" swdoor st {} swing {:.4f} yaw {:+.4f}", v.rarovi_swing_door->state,
                                               finite_or_largest(v.rarovi_swing_door->swing),
                                               finite_or_largest(v.rarovi_swing_door->yaw))
                                 : std::string()) +
            (v.rarovi_wave_pool ? fmt::format(" wpool st {} angle {:+.4f} scroll {:.4f}", v.rarovi_wave_pool->state,
                                              finite_or_largest(v.rarovi_wave_pool->angle),
                                              finite_or_largest(v.rarovi_wave_pool->scroll))
                                : std::string()) +
            (v.panel_door ? fmt::format(" pdoor st {} fade {:.4f} open {:.4f} panels {}", v.panel_door->state,
                                        finite_or_largest(v.panel_door->fade),
                                        finite_or_largest(v.panel_door->progress), v.panel_door->panels)
                          : std::string()) +
            (v.checkpoint_box
                 ? fmt::format(" ckbox st {} entry {} mark {} spot {} {} yaw {:.4f}", v.checkpoint_box->state,
                               v.checkpoint_box->entry, v.checkpoint_box->mark, v.checkpoint_box->spot_flag,
                               trace_list(v.checkpoint_box->spot, 3), finite_or_largest(v.checkpoint_box->heading))
                 : std::string()) +
            (v.hidden_pickup ? fmt::format(" hpick st {} hidden {} z {:.4f} item {}", v.hidden_pickup->state,
                                           v.hidden_pickup->hidden ? 1 : 0,
                                           finite_or_largest(v.hidden_pickup->height), v.hidden_pickup->owned)
                             : std::string()) +
            (v.voruziz_pad ? fmt::format(" vpad st {} col {:#010x}", v.voruziz_pad->state, v.voruziz_pad->colour)
                           : std::string()) +
            (v.voruziz_lift ? fmt::format(" vlift st {} z {} hidden {}", v.voruziz_lift->state,
                                          v.voruziz_lift->height
                                              ? fmt::format("{:.4f}", finite_or_largest(*v.voruziz_lift->height))
                                              : std::string("-"),
                                          v.voruziz_lift->hidden ? 1 : 0)
                            : std::string()) +
            zidedi_arena_text(v),
        v.menu, v.digest);
    // The text already ends with its newline, so it can be written out as it stands.
    return line;
}

// Inserts an empty set of readers the first time and then returns a reference to the one kept in
// the world, so a caller can set one callback without disturbing the other. play_trace_values only
// looks the resource up and leaves it absent if nobody came through here.
PlayTraceReaders& play_trace_readers(platform::World& w) {
    if (!w.has_resource<PlayTraceReaders>()) w.insert_resource(PlayTraceReaders{});
    return w.res_mut<PlayTraceReaders>();
}

// Takes the world and the play state as const and hands back a record of its own, so collecting a
// trace line does not write to either. A field for which nothing is found keeps the default of
// PlayTraceValues, which is what the formatter tests to print "-" or drop the piece.
PlayTraceValues play_trace_values(const platform::World& w, const Play& play) {
    const game::TickState& t = play.game.tick;
    const game::HeroRecord& hero = t.hero;
    PlayTraceValues v;
    v.tick = play.tick();
    v.state = hero.state;
    v.position = trace_xyz(hero.position);
    v.yaw = hero.rotation.z.to_host();
    v.airborne = hero.airborne_frames;
    // The hero's row is checked against the table before it is used. Without a valid row the
    // animation values stay at their defaults while the rest of the hero, which comes from the
    // hero record, is still shown.
    if (play.hero_moby < t.mobys.size()) {
        const formats::MobyAnimState& a = t.mobys[play.hero_moby].anim;
        // The order matters to the formatter, which prints the four as "current sequence:current
        // frame -> target sequence:next frame".
        v.anim = {a.current_sequence, a.current_frame, a.target_sequence, a.next_frame};
        v.anim_time = a.phase.to_host();
    }
    v.camera = {t.camera.view.eye[0].to_host(), t.camera.view.eye[1].to_host(), t.camera.view.eye[2].to_host()};
    // Set only while the hero record names a body moby; otherwise the column keeps the default
    // text of the field.
    if (hero.body_moby) v.body = fmt::format("body moby {}", *hero.body_moby);
    v.seed = t.seed;
    // Rows are visited from 0 upward, so "first" in the tests below means the lowest row of that
    // class. The row number is kept as slot because the ground hit, the arcs, the beams and the
    // moby events refer to mobys by it.
    for (uint64_t slot = 0; slot < t.mobys.size(); ++slot) {
        const game::MobyRecord& m = t.mobys.records[slot];
        // States from kDormant on do not count as running. Nearly every test below starts with
        // this flag; the checkpoint box, the hidden pickup and the fire pod use looser state tests
        // of their own, and the dynamic slot count at the end of the loop has another limit.
        const bool running = m.state < game::moby_state::kDormant;
        if (running) ++v.mobys_running;
        if (running && m.class_id == 724) ++v.grass_running;
        // Classes 500 to 511 count as crates, both ends included, and only while flag bit 0x1 is
        // clear. A running crate with that bit set is left out, as is a class 754 moby in the next
        // test.
        if (running && m.class_id >= 500 && m.class_id <= 511 && (m.flags & 0x1) == 0) ++v.crates_standing;
        if (running && m.class_id == 754 && (m.flags & 0x1) == 0) ++v.breakables_standing;
        // Two classes can supply the lift height. Whichever has the lower row wins, and the test
        // for an empty value keeps later rows from replacing it.
        if (running && !v.lift_height && (m.class_id == 703 || m.class_id == 715)) v.lift_height = m.position.z.to_host();
        if (running && !v.door_place && (m.class_id == 768 || m.class_id == 769))
            v.door_place = std::array<float, 2>{m.position.x.to_host(), m.position.y.to_host()};
        if (running && !v.spinner_yaw && m.class_id == 705) v.spinner_yaw = m.rotation.z.to_host();
        if (running && m.class_id == 1042) ++v.shootables_running;
        if (running && m.class_id == 204) ++v.ammo_pickups_running;
        // Takes the first running moby of class 457 whatever its private variables say. The zevi
        // block further down reads the same class but keeps only the rows whose firer word names
        // the hero.
        if (running && !v.wreck && m.class_id == 457) v.wreck = trace_xyz(m.position);
        // The first missile supplies the place and the two words, and every missile raises the
        // count, including the first, which starts from 0. The same pattern of describing one and
        // counting all returns for the bombs, mines, drones and dispensers.
        if (running && m.class_id == 153) {
            if (!v.missile) {
                // This reader stops at the end of the block, so a missile with a short block is
                // still shown, with the missing bytes read as zero.
                const auto word = [&](size_t at) {
                    uint32_t w = 0;
                    for (size_t k = 0; k < 4 && at + k < m.pvars.size(); ++k) w |= uint32_t{m.pvars[at + k]} << (8 * k);
                    return std::bit_cast<int32_t>(w);
                };
                v.missile = PlayTraceValues::MissileShown{trace_xyz(m.position), word(64), word(20), 0};
            }
            ++v.missile->count;
        }
        // The size is part of the test here, so the lambda can read without bounds. Words 16 and
        // 20 end at byte 23, inside the 28 bytes asked for. A shot with a shorter block is passed
        // over and a later one can take its place.
        if (running && !v.trooper_shot && m.class_id == 49 && m.pvars.size() >= 28) {
            const auto word = [&](size_t at) {
                uint32_t w = 0;
                for (size_t k = 0; k < 4; ++k) w |= uint32_t{m.pvars[at + k]} << (8 * k);
                return w;
            };
            v.trooper_shot = PlayTraceValues::TrooperShotShown{trace_xyz(m.position), word(16),
                                                               std::bit_cast<int32_t>(word(20))};
        }
        // All rail bots are listed and not just the first, with one entry in each of the three
        // lists per bot.
        if (running && m.class_id == game::kRailBotClass) {
            // The arcs in use and the camera belong to the game as a whole, so they are taken
            // once, with the first bot. Doing it for each bot would add the same arcs again. The
            // camera is the class id of the active class camera, or 0 when none is active.
            if (!v.rail_bots) {
                v.rail_bots = PlayTraceValues::RailBotsShown{};
                for (const game::ArcSlot& a : play.game.game.arc_records.slots) v.rail_bots->arcs += a.used != 0;
                v.rail_bots->camera = t.camera.class_active ? t.camera.class_id : 0;
            }
            v.rail_bots->states.push_back(m.state);
            v.rail_bots->modes.push_back(m.scene_state);
            v.rail_bots->places.push_back(trace_xyz(m.position));
        }
        if (running && !v.infobot && m.class_id == 750)
            v.infobot = PlayTraceValues::InfobotShown{trace_xyz(m.position), m.state};
        if (running && !v.rarovi_guard && m.class_id == 44 && m.pvars.size() >= 736) {
            // Alerted while its alert timer runs; else 1 when it has no
            // target and has seen the disguise.
            const uint32_t timer = block_word(m.pvars, 340) >> 16;
            // The timer decides first, so a running timer gives 2 whatever the other two words
            // hold. Only with a timer of 0 are the word at 276 (which must be 2) and the low half
            // of the word at 344 (which must not be 0) looked at.
            const int32_t alert = timer != 0 ? 2 : block_word(m.pvars, 276) == 2 && (block_word(m.pvars, 344) & 0xFFFFu) != 0 ? 1 : 0;
            v.rarovi_guard = PlayTraceValues::RaroviGuardShown{m.state, alert, timer, m.colour_override};
        }
        // The beam value is the upper half of the word at 608, so the 16 bits at 610. The arc's
        // end starts as zeros and keeps them when no arc belongs to this moby.
        if (running && !v.zapper && m.class_id == 28 && m.pvars.size() >= 672) {
            v.zapper = PlayTraceValues::ZapperShown{m.state, block_word(m.pvars, 608) >> 16, trace_xyz(m.position),
                                                    m.rotation.z.to_host(), {}};
            // There is no early exit, so with several arcs owned by this row the last one in slot
            // order gives the end point. Unused slots are skipped because their owner and target
            // need not mean anything.
            for (const game::ArcSlot& a : play.game.game.arc_records.slots)
                if (a.used != 0 && a.owner == slot) v.zapper->arc_end = {a.target[0], a.target[1], a.target[2]};
        }
        if (running && !v.drone && m.class_id == 31 && m.pvars.size() >= 400)
            v.drone = PlayTraceValues::DroneShown{slot, m.state, (m.flags & 0x1) != 0, trace_xyz(m.position)};
        // Counted in every case but printed only within the drone's piece, so the bombs do not
        // show on a tick without a drone. The pieces counted in the next test have a label of
        // their own and show by themselves.
        if (running && m.class_id == 1193 && m.pvars.size() >= 48) ++v.drone_bombs;
        if (running && m.class_id == 81 && m.pvars.size() >= 40) ++v.drone_pieces;
        // The moby only decides whether the column appears; its own data is not read. The values
        // come from the lightning records of the game state, and the primitives are summed over
        // all batches.
        if (running && !v.lightning && m.class_id == 684) {
            const game::LightningRecords& l = play.game.game.lightning_records;
            v.lightning = PlayTraceValues::LightningShown{l.record.strike_active, l.record.bolt_countdown, l.record.fade,
                                                          {l.record.strike_point[0], l.record.strike_point[1],
                                                           l.record.strike_point[2]},
                                                          0};
            for (const game::FxPrimBatch& b : l.batches) v.lightning->prims += b.prims.size();
        }
        // The flash is the signed upper half of the word at 16, so the 16 bits at 18; a stored
        // 0xFFFF shows as -1. The colour is the whole word at 20.
        if (running && !v.bolt && m.class_id == 1224 && m.pvars.size() >= 1632)
            v.bolt = PlayTraceValues::BoltShown{m.state, std::bit_cast<int16_t>(uint16_t(block_word(m.pvars, 16) >> 16)),
                                                block_word(m.pvars, 20)};
        if (running && !v.rarovi_bomb && m.class_id == 1257 && m.pvars.size() >= 32) {
            // The carrier is stored as its row plus one, and 0 means nobody carries the bomb. A
            // word of 5 means row 4. The test for 0 has to come before the subtraction, which
            // would otherwise wrap. The raw word is what the trace prints.
            const uint32_t carrier = block_word(m.pvars, 16);
            v.rarovi_bomb = PlayTraceValues::RaroviBombShown{trace_xyz(m.position), m.state, carrier, std::nullopt};
            if (carrier != 0 && carrier - 1 < t.mobys.size())
                v.rarovi_bomb->carrier_place = trace_xyz(t.mobys[carrier - 1].position);
        }
        if (running && m.class_id == 112) ++v.blast_shells;
        // Shows the moby's state and the 16 bits at 18 of its block next to the game state's
        // countdown texts: how many there are, and up to eight characters of the first, cut at a
        // zero byte as in escape_of.
        if (running && !v.rarovi_pool && m.class_id == 655 && m.pvars.size() >= 300) {
            const game::GameState& g = play.game.game;
            v.rarovi_pool = PlayTraceValues::RaroviPoolShown{m.state, block_word(m.pvars, 16) >> 16,
                                                             g.countdown_texts.size(), {}};
            if (!g.countdown_texts.empty()) {
                const std::vector<uint8_t>& text = g.countdown_texts.front();
                for (size_t k = 0; k < 8 && k < text.size() && text[k] != 0; ++k) v.rarovi_pool->text.push_back(char(text[k]));
            }
            // A dash stands in for an empty text, so the piece always ends in a visible word.
            if (v.rarovi_pool->text.empty()) v.rarovi_pool->text = "-";
        }
        if (running && !v.rarovi_story && m.class_id == 1419 && m.pvars.size() >= 16) {
            v.rarovi_story = m.state;
            // The caption is not linked to the moby, so it is looked for among the HUD text
            // requests by its position and colour. All three have to match, and the first match
            // ends the search.
            for (const game::HudTextRequest& text : play.game.game.hud_asks.texts) {
                if (text.x != game::kRaroviCaptionAt || text.y != game::kRaroviCaptionAt ||
                    text.colour != game::kRaroviCaptionColour)
                    continue;
                // The count can come out negative, so it is raised to at least 0 and then held to
                // the length of the text before it is used to cut. With 20 characters and a count
                // of 7 the first 7 are shown; with a count of -1 none are. The trace prints the
                // count itself uncut.
                const int32_t count = game::wrapping_cast<int32_t>(text.max_chars);
                const size_t shown = std::min(text.text.size(), size_t(std::max(count, 0)));
                v.rarovi_caption = PlayTraceValues::RaroviCaptionShown{
                    count, std::string(text.text.begin(), text.text.begin() + static_cast<ptrdiff_t>(shown))};
                break;
            }
        }
        // The lift counts as ridden when the hero's ground hit has a nonzero kind and names this
        // row. The row alone is not enough, since with kind 0 the hero record reports no ground
        // hit.
        if (running && !v.vazida_lift && m.class_id == game::kVazidaLiftClass &&
            m.pvars.size() >= game::vazida_lift_pvar::kBlock)
            v.vazida_lift = PlayTraceValues::RiddenLift{m.position.z.to_host(), m.state,
                                                        hero.ground_hit_kind != 0 && hero.ground_hit_moby == slot};
        // The mines' count, state and place are set to zero here and filled by a pass of their own
        // after the loop, because mines may stand in rows before the drone as well as after it.
        if (running && !v.vazida_drone && m.class_id == game::kVazidaMineDrone1401Class &&
            m.pvars.size() >= game::vazida_mine_drone_pvar::kBlock)
            v.vazida_drone = PlayTraceValues::MineDroneShown{m.state, trace_xyz(m.position), 0, 0, {}};
        // Every hover car adds a state and a station, in row order, while the place and the ridden
        // mark are those of the first car only. The size is tested against the end of the
        // acceleration field, so the read of the station relies on that field lying lower in the
        // block.
        if (running && m.class_id == game::kVazidaHoverCarClass &&
            m.pvars.size() >= game::kVazidaHoverCarConfig.acceleration + 4) {
            const uint64_t at = game::kVazidaHoverCarConfig.station;
            if (!v.vazida_cars)
                v.vazida_cars = PlayTraceValues::HoverCarsShown{
                    {}, {}, trace_xyz(m.position), hero.ground_hit_kind != 0 && hero.ground_hit_moby == slot};
            v.vazida_cars->states.push_back(m.state);
            // The station is a signed 16-bit value, low byte first. The shift binds tighter than
            // the "|", so only the second byte is moved up: bytes 0x02 and 0x01 give 0x0102, which
            // is 258.
            v.vazida_cars->stations.push_back(std::bit_cast<int16_t>(uint16_t(m.pvars[at] | m.pvars[at + 1] << 8)));
        }
        // Only the state is taken here. The lists of blocks and guards start empty and are filled
        // after the loop, once it is known that there is an arena to show.
        if (running && m.class_id == game::kVazidaArenaClass && m.pvars.size() >= game::vazida_arena_pvar::kBlock &&
            !v.vazida_arena)
            v.vazida_arena = PlayTraceValues::ArenaShown{m.state, {}, {}};
        if (running && !v.vazida_belt && m.class_id == game::kVazidaConveyorClass &&
            m.pvars.size() >= game::vazida_conveyor_pvar::kBlock) {
            const uint64_t at = game::vazida_conveyor_pvar::kSpeed;
            uint32_t w = 0;
            for (size_t k = 0; k < 4; ++k) w |= uint32_t{m.pvars[at + k]} << (8 * k);
            v.vazida_belt = PlayTraceValues::ConveyorShown{m.state, std::bit_cast<float>(w)};
        }
        if (running && !v.vazida_racer && m.class_id == game::kVazidaRacerClass &&
            m.pvars.size() >= game::vazida_racer_pvar::kBlock)
            v.vazida_racer = PlayTraceValues::RacerShown{m.state, trace_xyz(m.position)};
        // The item count is read from the game state's list, entry 31, and is 0 when the list has
        // 31 entries or fewer.
        if (running && !v.zuvovuzaz_host && m.class_id == 1455 && m.pvars.size() >= 480) {
            const std::vector<uint8_t>& owned = play.game.game.owned_items;
            v.zuvovuzaz_host = PlayTraceValues::ZuvovuzazHostShown{m.state, owned.size() > 31 ? uint32_t{owned[31]} : 0};
        }
        if (running && m.class_id == game::kRaroviTimedPanelClass && m.pvars.size() >= game::rarovi_timed_panel_pvar::kBlock) {
            namespace tp = game::rarovi_timed_panel_pvar;
            // Remembered before the value is created, because afterwards the test would be false
            // for the first panel too. The time left is taken from that first panel only, while
            // the states and the number pressed cover all panels.
            const bool first = !v.rarovi_panels;
            if (first) v.rarovi_panels = PlayTraceValues::RaroviPanelsShown{};
            v.rarovi_panels->states.push_back(m.state);
            if (first)
                v.rarovi_panels->left = std::bit_cast<int16_t>(uint16_t(block_word(m.pvars, tp::kTimeLeft) & 0xFFFF));
            // Only the low half of the word is tested, so whatever lies in the neighbouring 16
            // bits does not make a panel count as pressed.
            v.rarovi_panels->pressed += (block_word(m.pvars, tp::kPressed) & 0xFFFF) != 0 ? 1u : 0u;
        }
        if (running && !v.rarovi_door && m.class_id == game::kRaroviDoorClass &&
            m.pvars.size() >= game::rarovi_door_pvar::kBlock)
            v.rarovi_door = PlayTraceValues::RaroviDoorShown{
                m.state, std::bit_cast<float>(block_word(m.pvars, game::rarovi_door_pvar::kOffset))};
        if (running && !v.rarovi_giant_pad &&
            (m.class_id == game::kRaroviGiantPadClass || m.class_id == game::kRaroviGiantPadSecondClass) &&
            m.pvars.size() >= game::rarovi_giant_pad_pvar::kBlock)
        {
            // The row stays unsigned, so a stored -1 becomes 0xFFFFFFFF and fails the comparison
            // with the table's size; the giant then prints as 'x'. A valid row prints 'v' only
            // while its flag bit 0x1 is clear. The body comes from the hero record and not from
            // the pad.
            const uint32_t giant = block_word(m.pvars, game::rarovi_giant_pad_pvar::kGiant);
            const bool shown = giant < t.mobys.size() && (t.mobys.records[giant].flags & 0x1) == 0;
            v.rarovi_giant_pad = PlayTraceValues::RaroviGiantPadShown{m.state, shown, hero.active_body};
        }
        // These two counts run apart from the fighters they belong to, as a shot may come in a
        // lower row than its fighter. They are printed only within the fighter's piece.
        if (running && m.class_id == game::kRaroviHoverShotClass) ++v.rarovi_hover_shots_out;
        if (running && m.class_id == game::kClass819) ++v.rarovi_jet_bot_shots_out;
        // The hover ship and the jet bot share one shown type, and each reads the hit points and
        // the shot word through its own set of offsets, which the local namespace alias keeps
        // apart.
        if (running && !v.rarovi_hover && m.class_id == game::kRaroviHoverClass &&
            m.pvars.size() >= game::rarovi_hover_pvar::kBlock) {
            namespace hp = game::rarovi_hover_pvar;
            v.rarovi_hover = PlayTraceValues::RaroviFighterShown{m.state, trace_xyz(m.position),
                                                                 std::bit_cast<float>(block_word(m.pvars, hp::kHitPoints)),
                                                                 block_word(m.pvars, hp::kShot)};
        }
        if (running && !v.rarovi_jet_bot && m.class_id == game::kRaroviJetBotClass &&
            m.pvars.size() >= game::rarovi_jet_bot_pvar::kBlock) {
            namespace jp = game::rarovi_jet_bot_pvar;
            v.rarovi_jet_bot = PlayTraceValues::RaroviFighterShown{m.state, trace_xyz(m.position),
                                                                   std::bit_cast<float>(block_word(m.pvars, jp::kHitPoints)),
                                                                   block_word(m.pvars, jp::kShots)};
        }
        if (running && !v.rarovi_swing_door && m.class_id == game::kRaroviSwingDoorClass &&
            m.pvars.size() >= game::rarovi_swing_door_pvar::kBlock)
            v.rarovi_swing_door = PlayTraceValues::RaroviSwingDoorShown{
                m.state, std::bit_cast<float>(block_word(m.pvars, game::rarovi_swing_door_pvar::kSwing)),
                m.rotation.z.to_host()};
        // The class is matched by number while the offsets come from the wave mesh's own names.
        // Angle and scroll are stored as float bits and are cast back, not converted.
        if (running && !v.rarovi_wave_pool && m.class_id == 1565 && m.pvars.size() >= game::wave_mesh_pvar::kBlock) {
            namespace wp = game::wave_mesh_pvar;
            v.rarovi_wave_pool = PlayTraceValues::RaroviWavePoolShown{
                m.state, std::bit_cast<float>(block_word(m.pvars, wp::kAngle)),
                std::bit_cast<float>(block_word(m.pvars, wp::kScroll))};
        }
        if (running && !v.panel_door && m.class_id == game::kDadurudePanelDoorClass &&
            m.pvars.size() >= game::dadurude_panel_door_pvar::kBlock) {
            namespace dp = game::dadurude_panel_door_pvar;
            PlayTraceValues::PanelDoorShown d{m.state, std::bit_cast<float>(block_word(m.pvars, dp::kFade)),
                                              std::bit_cast<float>(block_word(m.pvars, dp::kProgress)), 0};
            // Counts the panel words that name a row of the table. Negative rows and rows past the
            // end are left out, so the number tells how many panels the door has linked, not what
            // state they are in.
            for (uint64_t k = 0; k < game::kDadurudeDoorPanels; ++k) {
                const int32_t row = std::bit_cast<int32_t>(block_word(m.pvars, dp::kPanels + 4 * k));
                d.panels += row >= 0 && uint64_t(row) < t.mobys.size() ? 1u : 0u;
            }
            v.panel_door = d;
        }
        // Not bound to the running test: any state but kFree will do, so a box that has gone
        // dormant is still shown.
        if (!v.checkpoint_box && m.class_id == game::kRererCheckpointClass && m.state != game::moby_state::kFree &&
            m.pvars.size() >= game::rerer_checkpoint_pvar::kBlock) {
            const game::GameState& g = play.game.game;
            // Widened to 64 bits before the addition, so a large stored number cannot overflow,
            // and signed, so a negative result can be told from a valid index by the test below.
            const int64_t entry =
                int64_t{std::bit_cast<int32_t>(block_word(m.pvars, game::rerer_checkpoint_pvar::kNumber))} +
                game::kRererCheckpointFirstEntry;
            const bool inside = entry >= 0 && uint64_t(entry) < g.level_bytes.size();
            const game::InteractionSpot& spot = g.interaction_spot;
            v.checkpoint_box = PlayTraceValues::CheckpointShown{
                m.state,
                entry,
                inside ? int32_t{qz::at(g.level_bytes, uint64_t(entry))} : -1,
                spot.flag,
                {spot.position[0].to_host(), spot.position[1].to_host(), spot.position[2].to_host()},
                spot.heading.to_host()};
        }
        // Limited to level 11, and like the checkpoint box it accepts every state but kFree. The
        // item is read from the game state's list, with -1 for a list too short to have it.
        if (!v.hidden_pickup && play.level == 11 && m.class_id == game::kDadurudeHiddenPickupClass &&
            m.state != game::moby_state::kFree) {
            const std::vector<uint8_t>& owned = play.game.game.owned_items;
            constexpr uint32_t item = game::kDadurudeHiddenPickupItem;
            v.hidden_pickup = PlayTraceValues::HiddenPickupShown{
                m.state, (m.flags & 0x1u) != 0, m.position.z.to_host(),
                item < owned.size() ? int32_t{qz::at(owned, item)} : -1};
        }
        if (running && !v.voruziz_pad && m.class_id == game::kVoruzizPadClass &&
            m.pvars.size() >= game::voruziz_pad_pvar::kBlock) {
            uint32_t colour = 0;
            // Packs the four colour bytes with the first in the lowest place: 0x10, 0x20, 0x30,
            // 0x40 give 0x40302010. The lock's tint further down is packed the same way, so the
            // two can be compared as text.
            for (size_t k = 0; k < 4; ++k) colour |= uint32_t{qz::at(m.colour, k)} << (8 * k);
            v.voruziz_pad = PlayTraceValues::VoruzizPadShown{m.state, colour};
        }
        if (running && !v.voruziz_lift && m.class_id == game::kVoruzizLiftClass &&
            m.pvars.size() >= game::voruziz_lift_pvar::kBlock) {
            const game::GameState& g = play.game.game;
            PlayTraceValues::VoruzizLiftShown shown{m.state, std::nullopt, false};
            const uint32_t group = block_word(m.pvars, game::voruziz_lift_pvar::kGroup);
            // Three things are checked in turn before the group's first entry is read: the group
            // number is within the table, that group is present, and it has at least one member.
            // If one fails, the height stays empty and prints as "-".
            if (group < g.groups.groups.size() && g.groups.groups[group] && !g.groups.groups[group]->empty()) {
                // The low 15 bits of a group entry are the moby row, so bit 0x8000 is masked off:
                // 0x8005 means row 5.
                const size_t row = g.groups.groups[group]->front() & 0x7FFFu;
                if (row < t.mobys.size()) {
                    // Height and hidden flag are those of the group's first moby, while the state
                    // shown beside them is that of the lift's own row.
                    shown.height = t.mobys[row].position.z.to_host();
                    shown.hidden = (t.mobys[row].flags & 0x1u) != 0;
                }
            }
            v.voruziz_lift = shown;
        }
        if (play.level == 13 && running && !v.zidedi_arena && m.class_id == game::kZidediArenaDirectorClass &&
            m.pvars.size() >= game::zidedi_arena_director_pvar::kBlock) {
            const game::GameState& g = play.game.game;
            PlayTraceValues::ArenaDirectorShown shown;
            shown.state = m.state;
            // Reads a run of consecutive level bytes starting at kZidediOpeningByte, as many as
            // the shown array holds. A byte past the end of the list reads -1, tested for each
            // byte by itself.
            for (size_t k = 0; k < shown.bytes.size(); ++k) {
                const uint64_t n = game::kZidediOpeningByte + k;
                shown.bytes[k] = n < g.level_bytes.size() ? int32_t{qz::at(g.level_bytes, n)} : -1;
            }
            shown.flow_mode = g.flow_mode;
            // The extra value is cast bit by bit so it fits the signed triple; an extra with its
            // top bit set therefore prints as a negative number.
            for (const game::FlowRequest& r : g.flow_requests)
                shown.flow.push_back({int64_t{r.kind}, int64_t{r.value}, std::bit_cast<int64_t>(r.extra)});
            shown.cinematics = g.cinematic_request.counter;
            shown.cinematic = g.cinematic_request.code;
            shown.controlled = g.controlled.flag;
            shown.controlled_row = g.controlled.row;
            v.zidedi_arena = shown;
        }
        // A dormant pod is still shown here, since only free and removed states are refused. The
        // fireballs start at 0 and are counted after the loop.
        if (play.level == 13 && !v.zidedi_pod && m.state != game::moby_state::kFree &&
            !game::moby_state::is_removed(m.state) && m.class_id == game::kZidediFirePodClass &&
            m.pvars.size() >= game::zidedi_fire_pod_pvar::kBlock)
            v.zidedi_pod = PlayTraceValues::FirePodShown{
                slot, m.state, std::bit_cast<float>(block_word(m.pvars, game::zidedi_fire_pod_pvar::kHealth)), 0};
        // Two classes of lift feed the same column, and the lower row wins. Level 13 is part of
        // the test, as for the arena and the pod printed beside it.
        if (play.level == 13 && running && !v.zidedi_lift &&
            (m.class_id == game::kZidediLiftClass || m.class_id == game::kZidediLargeLiftClass) &&
            m.pvars.size() >= game::zidedi_lift_pvar::kBlock)
            v.zidedi_lift = PlayTraceValues::RiddenLift{m.position.z.to_host(), m.state,
                                                        hero.ground_hit_kind != 0 && hero.ground_hit_moby == slot};
        if (running && !v.rarovi_alarm && m.class_id == 408 && m.pvars.size() >= 28) {
            const game::GameState& g = play.game.game;
            // The level is not in the moby's block: it is read from the console globals by its
            // address and cast from its bits to a float.
            PlayTraceValues::RaroviAlarmShown shown{
                m.state, std::bit_cast<float>(game::ps2_global_read(g.console_globals, 0x161ABC)), 0};
            // The group number is the word at 4. Of the group's members, only those whose row is
            // within the table and whose state is exactly 1 count as waiting; a missing group
            // leaves the count at 0.
            const uint32_t group = block_word(m.pvars, 4);
            if (group < g.groups.groups.size() && g.groups.groups[group])
                for (const uint16_t entry : *g.groups.groups[group]) {
                    const size_t row = entry & 0x7FFFu;
                    if (row < t.mobys.size() && t.mobys[row].state == 1) ++shown.waiting;
                }
            v.rarovi_alarm = shown;
        }
        if (running && !v.flyer && m.class_id == 660)
            v.flyer = PlayTraceValues::FlyerShown{trace_xyz(m.position), m.state, m.rotation.z.to_host()};
        // The parameter is the float at 100. The read stops at the block's end, so a flyer with a
        // shorter block is shown with 0 in its place and is not dropped.
        if (running && !v.path_flyer && m.class_id == 1212) {
            uint32_t w = 0;
            for (size_t k = 0; k < 4 && 100 + k < m.pvars.size(); ++k) w |= uint32_t{m.pvars[100 + k]} << (8 * k);
            v.path_flyer =
                PlayTraceValues::PathFlyerShown{trace_xyz(m.position), m.state, std::bit_cast<float>(w), m.colour_override};
        }
        // The eight seat words fill bytes 336 to 367, and the highest read, the word at 376, ends
        // at 379, inside the 408 bytes asked for.
        if (running && !v.dropship && m.class_id == 666 && m.pvars.size() >= 408) {
            const auto word = [&](size_t at) {
                uint32_t w = 0;
                for (size_t k = 0; k < 4; ++k) w |= uint32_t{m.pvars[at + k]} << (8 * k);
                return w;
            };
            uint32_t seated = 0;
            for (size_t seat = 0; seat < 8; ++seat) {
                // A seat counts as taken when its word names a row of the table. The cast to
                // signed turns 0xFFFFFFFF into -1, which is refused.
                const int32_t row = std::bit_cast<int32_t>(word(336 + 4 * seat));
                seated += row >= 0 && uint64_t(row) < t.mobys.size() ? 1u : 0u;
            }
            v.dropship = PlayTraceValues::DropshipShown{trace_xyz(m.position), word(372) & 0xffffu, word(376), seated,
                                                        (m.flags & 0x41) == 0x41 ? 1u : 0u};
        }
        // Two classes, each with its own state, make up this count. It runs on every tick but is
        // printed only within the dropship's piece. Class 340 is also the one the brawler column
        // takes its first row from.
        if (running && ((m.class_id == 340 && m.state == 2) || (m.class_id == 427 && m.state == 4))) ++v.dropship_freed;
        if (running && m.class_id == 121) {
            if (!v.bomb) {
                // The fuse is a signed 16-bit value in bytes 84 and 85, so 86 bytes are enough; a
                // shorter block shows 0. The aim point has its own size test, so a block of 40
                // bytes gives an aim but no fuse.
                const int16_t fuse = m.pvars.size() >= 86 ? std::bit_cast<int16_t>(static_cast<uint16_t>(
                                                                m.pvars[84] | uint32_t{m.pvars[85]} << 8))
                                                          : int16_t{0};
                v.bomb = PlayTraceValues::BombShown{trace_xyz(m.position), m.state, fuse, 0, {}};
                // The aim point the bomb keeps at 16..27.
                if (m.pvars.size() >= 28)
                    for (size_t i = 0; i < 3; ++i) {
                        uint32_t w = 0;
                        for (size_t k = 0; k < 4; ++k) w |= uint32_t{m.pvars[16 + 4 * i + k]} << (8 * k);
                        v.bomb->aim[i] = finite_or_largest(std::bit_cast<float>(w));
                    }
            }
            ++v.bomb->count;
            // The radius is taken from the first bomb in state 2, which need not be the bomb whose
            // place is shown. It depends on that bomb's scene state and on whether the hero has
            // the upgrade.
            if (m.state == 2 && !v.bomb_blast)
                v.bomb_blast = game::bomb_blast_radius(m.scene_state, game::bomb_blast_upgraded(hero));
        }
        if (running && m.class_id == 1135) v.booth_states.push_back(m.state);
        if (running && m.class_id == 74) {
            if (!v.mine) v.mine = PlayTraceValues::MineShown{trace_xyz(m.position), m.state, 0};
            ++v.mine->count;
        }
        if (running && m.class_id == 642 && m.pvars.size() >= 80) {
            const bool alive = m.state == 2;
            const PlayTraceValues::DrifterShown shown{0, 0, trace_xyz(m.position), m.state, m.scale.to_host()};
            // A drifter in state 2 is preferred for display. The first row is taken in any case,
            // and the first live one replaces it while none has been counted alive, keeping the
            // count reached so far. With states 5, 2, 2 the second row is shown, with count 3 and
            // alive 2.
            if (!v.drifter) v.drifter = shown;
            else if (alive && v.drifter->alive == 0) v.drifter = PlayTraceValues::DrifterShown{
                v.drifter->count, 0, shown.place, shown.state, shown.scale};
            ++v.drifter->count;
            if (alive) ++v.drifter->alive;
        }
        if (running && !v.cannon && m.class_id == 733) {
            float front = 0;
            if (m.pvars.size() >= 20) {
                uint32_t w = 0;
                for (size_t k = 0; k < 4; ++k) w |= uint32_t{m.pvars[16 + k]} << (8 * k);
                front = std::bit_cast<float>(w);
            }
            uint64_t reports = 0;
            // Counts this tick's view of the event list: events raised by this row with sound 0
            // and kind 0x10. The shells are another class and are counted after the loop.
            for (const game::MobyEvent& e : play.game.game.moby_events)
                if (e.slot == slot && e.sound == 0 && e.kind == 0x10) ++reports;
            v.cannon = PlayTraceValues::CannonShown{m.state, m.rotation.z.to_host(), front, reports, 0};
        }
        if (running && !v.beamer && m.class_id == 1440) {
            v.beamer = PlayTraceValues::BeamerShown{trace_xyz(m.position), m.state, m.anim.target_sequence, -1, 0, 0};
            const game::BeamRecords& beams = play.game.game.beam_records;
            for (const game::BeamSlot& b : beams.slots) {
                // Beams in use are counted whoever owns them, while the slot state is taken only
                // from a beam of this row. It stays at -1 when the row owns none, and with several
                // the last in slot order stands.
                if (b.in_use != 1) continue;
                ++v.beamer->beams;
                if (b.owner == slot) v.beamer->slot_state = b.state;
            }
            v.beamer->groups = beams.batches.size();
        }
        if (running && !v.carrier && m.class_id == 1274) v.carrier = carrier_of(t.mobys, m);
        if (running && !v.escape && m.class_id == 1108) v.escape = escape_of(play.game.game, m);
        if (running && m.class_id == 230) {
            // A thrown one (state 2 and on) is shown ahead of the one in the hand.
            const uint64_t count = v.dispenser ? v.dispenser->count : 0;
            // The shown one is replaced only while it is below state 2 and the new one is not, so
            // the first thrown one stays. The count is carried over through the local copy: a held
            // one in state 1 followed by one in state 2 ends as the second one's place with a
            // count of 2.
            if (!v.dispenser || (v.dispenser->state < 2 && m.state >= 2))
                v.dispenser = PlayTraceValues::DispenserShown{trace_xyz(m.position), m.state, count};
            ++v.dispenser->count;
        }
        // Either class makes the column appear, but the three values are the game's help state and
        // not the moby's own.
        if (running && !v.help && (m.class_id == 1341 || m.class_id == 1324)) {
            const game::HelpState& h = play.game.game.help_state;
            v.help = PlayTraceValues::HelpShown{h.reset_word, h.pending_index, h.queue.count};
        }
        if (running && !v.seller && m.class_id == game::kSellerClass) {
            const game::GameState& g = play.game.game;
            PlayTraceValues::SellerShown shown{m.state, -1, 0, 0, g.prompt_shown};
            if (m.pvars.size() >= game::seller_pvar::kSize) {
                uint32_t offer = 0;
                for (size_t k = 0; k < 4; ++k) offer |= uint32_t{m.pvars[game::seller_pvar::kOffer + k]} << (8 * k);
                // The offer word is turned into an item number by the game logic. If it yields
                // none, the item stays at -1 and both owned values at 0.
                if (const std::optional<uint8_t> item = game::item_seller_offer_item(offer)) {
                    shown.item = *item;
                    // The same item is looked up in two lists, the game state's and the hero
                    // record's, and both are printed, so a difference between them can be seen in
                    // the trace. Each list has its own length test.
                    shown.owned = *item < g.owned_items.size() ? g.owned_items[*item] : 0;
                    shown.hero_owned = *item < hero.owned_items.size() ? hero.owned_items[*item] : 0;
                }
            }
            v.seller = shown;
        }
        if (running && m.class_id == 186) ++v.doom_bots;
        if (running && !v.scene_trigger && m.class_id == 737 && m.pvars.size() >= 56)
            v.scene_trigger = PlayTraceValues::SceneTriggerShown{m.state, std::bit_cast<int32_t>(block_word(m.pvars, 44)),
                                                                 play.game.game.scene_flag};
        // Printed as hidden only when both bits 0x01 and 0x40 are set, the same pair tested for
        // the turrets and the dropship.
        if (running && !v.mission_npc && (m.class_id == 730 || m.class_id == 790))
            v.mission_npc = PlayTraceValues::MissionNpcShown{trace_xyz(m.position), m.state, (m.flags & 0x41) == 0x41 ? 1u : 0u};
        if (running && !v.talker && m.class_id == 788 && m.pvars.size() >= 400) {
            const game::EventLog& log = play.game.game.event_log;
            // The sequence and the last kind come from the game's event log, so they also move for
            // events that have nothing to do with this moby. An empty log gives -1 as the last
            // kind.
            v.talker = PlayTraceValues::TalkerShown{
                trace_xyz(m.position), m.rotation.z.to_host(), m.state, block_word(m.pvars, 384), log.sequence,
                log.entries.empty() ? int64_t{-1} : int64_t{log.entries.back().kind}};
        }
        if (running && m.class_id == 479) {
            if (!v.drones)
                v.drones = PlayTraceValues::DronesShown{0, trace_xyz(m.position), m.state, play.game.game.drone_slots.period};
            ++v.drones->count;
        }
        if (running && !v.beast && m.class_id == 1106 && m.pvars.size() >= 800)
            v.beast = PlayTraceValues::BeastShown{trace_xyz(m.position), m.state, m.scene_state,
                                                  std::bit_cast<float>(block_word(m.pvars, 32))};
        if (running && !v.swamp_creature && m.class_id == 1059)
            v.swamp_creature = PlayTraceValues::CreatureShown{trace_xyz(m.position), m.state};
        // Gunships and drones start at 0 and are counted in a pass after the loop. The quads are
        // all HUD quads of the frame, the same number the lock column prints.
        if (running && !v.manned_turret && m.class_id == 440 && m.pvars.size() >= 176)
            v.manned_turret = PlayTraceValues::MannedTurretShown{m.state, m.scene_state,
                                                    std::bit_cast<int32_t>(block_word(m.pvars, 88)),
                                                    play.game.game.hud_quads.size(), 0, 0};
        if (running && !v.boss_ship && m.class_id == 388 && m.pvars.size() >= 368)
            v.boss_ship = PlayTraceValues::BossShipShown{m.state, m.scene_state,
                                                         std::bit_cast<float>(block_word(m.pvars, 32)), m.pvars[270]};
        // Uses the beast's shown type, whose phase has no counterpart here; it is set to 0 and the
        // brawler's piece does not print it. The size in the test also keeps smaller class 340
        // blocks out.
        if (running && !v.brawler && m.class_id == 340 && m.pvars.size() >= 688)
            v.brawler = PlayTraceValues::BeastShown{trace_xyz(m.position), m.state, 0,
                                                    std::bit_cast<float>(block_word(m.pvars, 32))};
        if (running && !v.path_slider && m.class_id == 617 && m.pvars.size() >= 12) v.path_slider = trace_xyz(m.position);
        if (running && !v.logger && m.class_id == 217 && m.pvars.size() >= 1104)
            v.logger = PlayTraceValues::CreatureShown{trace_xyz(m.position), m.state};
        if (running && m.class_id == 775) ++v.splashes;
        // At most four chickens are listed, the ones with the lowest rows, which keeps the line's
        // length within bounds.
        if (running && m.class_id == 270 && v.chickens.size() < 4)
            v.chickens.push_back(PlayTraceValues::CreatureShown{trace_xyz(m.position), m.state});
        if (running && !v.toad && m.class_id == 749) v.toad = PlayTraceValues::CreatureShown{trace_xyz(m.position), m.state};
        if (running && !v.sand_shark && m.class_id == 580)
            v.sand_shark = PlayTraceValues::CreatureShown{trace_xyz(m.position), m.state};
        if (running && !v.sand_nest && m.class_id == 668) {
            // A block shorter than 36 bytes leaves the health at 0 and the nest is shown all the
            // same, so a 0.00 does not by itself mean a destroyed nest.
            float health = 0;
            if (m.pvars.size() >= 36) {
                uint32_t w = 0;
                for (size_t k = 0; k < 4; ++k) w |= uint32_t{m.pvars[32 + k]} << (8 * k);
                health = std::bit_cast<float>(w);
            }
            v.sand_nest = PlayTraceValues::NestShown{trace_xyz(m.position), m.state, health};
        }
        if (running && (m.class_id == 1764 || m.class_id == 1765)) ++v.nest_debris;
        if (running && !v.fire_guard && m.class_id == 612)
            v.fire_guard = PlayTraceValues::CreatureShown{trace_xyz(m.position), m.state};
        if (running && !v.vazera_lift && m.class_id == 651)
            v.vazera_lift = PlayTraceValues::RiddenLift{m.position.z.to_host(), m.state,
                                                        hero.ground_hit_kind != 0 && hero.ground_hit_moby == slot};
        if (running && !v.terminal && m.class_id == 11) {
            float size = 0;
            if (m.pvars.size() >= 148) {
                uint32_t w = 0;
                for (size_t k = 0; k < 4; ++k) w |= uint32_t{m.pvars[144 + k]} << (8 * k);
                size = std::bit_cast<float>(w);
            }
            v.terminal = PlayTraceValues::TerminalShown{m.state, size};
        }
        // Any of three classes supplies the pose. The second value is the moby's scene state,
        // printed after "hold".
        if (running && !v.pose && (m.class_id == 656 || m.class_id == 675 || m.class_id == 732))
            v.pose = PlayTraceValues::PoseShown{m.anim.current_sequence, m.scene_state};
        if (running && !v.lock && m.class_id == 615) {
            uint32_t tint = 0;
            for (size_t i = 0; i < 4; ++i) tint |= uint32_t{m.colour[i]} << (8 * i);
            // The rings are worked out by lock_rings_of and may be empty for a short block, while
            // the state, tint and quads are there for every lock.
            v.lock = PlayTraceValues::LockShown{m.state, tint, play.game.game.hud_quads.size(), lock_rings_of(m)};
        }
        // Here the limit is kRemovedStatic and not kDormant, so this is a count of occupied slots
        // and not of running mobys. Only rows from first_dynamic on belong to the dynamic part of
        // the table.
        if (slot >= t.mobys.first_dynamic && m.state < game::moby_state::kRemovedStatic) ++v.dynamic_used;
    }
    // A pass of its own, since a shell can stand in a lower row than the cannon and the cannon is
    // not known until the loop has ended. The carrier's shots, the pod's fireballs and the
    // turret's targets are counted after the loop for the same reason.
    if (v.cannon)
        for (const game::MobyRecord& m : t.mobys.records)
            if (m.state < game::moby_state::kDormant && m.class_id == 1208) ++v.cannon->shells;
    if (v.carrier) {
        for (const game::MobyRecord& m : t.mobys.records)
            if (m.state < game::moby_state::kDormant && m.class_id == 184) ++v.carrier->shots;
        // Seventeen words of the console globals, four bytes apart, are tested, and each that is
        // not 0 counts one. carrier_of accepts as many part numbers, 0 to 16.
        for (uint32_t j = 0; j < 17; ++j)
            if (game::ps2_global_read(play.game.game.console_globals, 0x1FB688 + 4 * j) != 0) ++v.carrier->falling;
    }
    // Compared before subtracting, as the values are unsigned: a table of 200 rows with
    // first_dynamic at 256 gives 0 and not a huge number.
    v.dynamic_slots = t.mobys.size() > t.mobys.first_dynamic ? t.mobys.size() - t.mobys.first_dynamic : 0;
    if (const game::RestartRecord& r = play.game.game.restart_record; r.set != 0)
        v.restart_point = std::array<float, 3>{r.position[0].to_host(), r.position[1].to_host(), r.position[2].to_host()};
    // Actors without a moby, or with a row outside the table, are left out, so the printed list
    // can be shorter than the scene's list of actors and a position in it does not name an actor.
    if (const std::optional<game::PendingScene>& scene = play.game.game.pending_scene) {
        PlayTraceValues::SceneActorsShown shown{scene->scene, {}};
        for (const game::SceneActor& a : scene->actors)
            if (a.moby && *a.moby < t.mobys.size()) shown.rows.push_back(trace_xyz(t.mobys[*a.moby].position));
        v.scene_actors = std::move(shown);
    }
    v.bolts = play.game.game.bolts;
    v.pickups_collected = play.game.game.pickup_block.words[0];
    v.fire_cells = play.game.game.fire_cells.cells.size();
    v.fire_scroll = play.game.game.fire_cells.fire_scroll;
    v.pickup_rounds = play.game.game.pickup_block.words[2];
    v.gold_bolts = play.game.game.gold_bolt_count;
    v.free_slots = t.mobys.free_count;
    // Without a particle simulation in the world the count keeps its default. The live count is
    // signed, so it is held to at least 0 before it is narrowed to an unsigned value.
    if (const ParticleSim* particles = w.resource<ParticleSim>())
        v.particles = game::narrow<uint64_t>(std::max(particles->system.live_count, 0));
    v.effect_requests = play.effect_requests.last_tick;
    v.hand = {hero.current_item_id, hero.held_item_id, hero.held_item_tag};
    v.combo = hero.wrench_combo_step;
    v.hit = static_cast<int32_t>(hero.equipment.swing_hit);
    v.tip = {hero.equipment.reach_end.x.to_host(), hero.equipment.reach_end.y.to_host(),
             hero.equipment.reach_end.z.to_host()};
    const std::array<game::Ps2Float, 3>& aim = hero.equipment.aim.aim_vector;
    v.aim = {aim[0].to_host(), aim[1].to_host(), aim[2].to_host()};
    v.health = hero.health;
    // The camera's two shake channels: their offsets of the last step.
    v.shake = {t.camera.shakes[0].offset.to_host(), t.camera.shakes[1].offset.to_host()};
    if (const MobyAttach* attach = w.resource<MobyAttach>()) {
        // All attached items make the second number of the "worn" column; the first counts those
        // whose shown value is exactly 1. The places of the wrench and the pack are taken from the
        // first matching item even if it is not shown.
        v.worn_items = attach->items.size();
        for (const AttachedItem& item : attach->items) {
            if (item.shown == 1) ++v.worn_shown;
            if (!v.worn_wrench && item.kind == ItemKind::Hand && item.class_id == kWrenchClass)
                v.worn_wrench = trace_xyz(item.position);
            // The companion class is also of the back kind, so it is excluded by its class to keep
            // its place from being printed as the pack's.
            if (!v.worn_pack && item.kind == ItemKind::Back && item.class_id != kZinkoClass)
                v.worn_pack = trace_xyz(item.position);
        }
    }
    v.fade = play.game.game.fade_level.to_host();
    // The lookup gives null when nobody has asked for the readers, and either callback can be
    // unset, so both are tested before the call. The HUD reader gets the world, the menu reader
    // further down gets the play state.
    const PlayTraceReaders* readers = w.resource<PlayTraceReaders>();
    if (readers && readers->hud) v.hud = readers->hud(w);
    // Counted only while the map has its file, so "-" means no map and "fog 0" means a map with no
    // bit set.
    if (const game::MapState& map = play.game.game.map_state; map.map_file) v.map_fogged = count_set_bits(map.fog);
    if (const game::ShipRecord& ship = play.game.game.ship; ship.present == 1 && ship.slot < t.mobys.size()) {
        // The near word: 16 bits at byte 12 of the ship's private variables.
        const std::vector<uint8_t>& pv = t.mobys.records[ship.slot].pvars;
        // Two bytes from 12 on are read, so 14 bytes have to be there; otherwise the near word is
        // 0. The message box owner and text are the game's, whether or not the ship opened the
        // box.
        const uint32_t near = pv.size() >= 14 ? uint32_t{pv[12]} | uint32_t{pv[13]} << 8 : 0;
        v.ship = PlayTraceValues::ShipShown{ship.slot, near, play.game.game.message_box_owner,
                                            play.game.game.message_box_text_id};
    }
    if (readers && readers->menu) v.menu = readers->menu(play);
    {
        // The Z.E.V.I.'s missiles name the hero moby + 1 as their firer.
        PlayTraceValues::ZeviShown z;
        for (const game::MobyRecord& m : t.mobys.records) {
            if (m.state >= 128 || m.class_id != 457 || m.pvars.size() < 36) continue;
            uint32_t firer = 0;
            for (size_t k = 0; k < 4; ++k) firer |= uint32_t{m.pvars[32 + k]} << (8 * k);
            // The firer is stored as row plus one, so for a hero in row 4 the word is 5. Both
            // sides are widened to 64 bits before the comparison, so the addition cannot wrap.
            if (uint64_t{firer} != uint64_t{play.hero_moby} + 1) continue;
            if (z.missiles == 0) z.place = trace_xyz(m.position);
            ++z.missiles;
        }
        // Shown while the item is in the hand or while one of its missiles is still in flight, so
        // the column outlasts a change of item. With only missiles left the mode is 0, as the held
        // model is then another item's or none.
        if (hero.held_item_id == game::kZeviItem || z.missiles != 0) {
            z.mode = hero.held_item && hero.held_item_id == game::kZeviItem ? uint32_t{hero.held_item->held_item_mode} : 0u;
            z.fired = hero.equipment.zevi.rockets_fired;
            v.zevi = z;
        }
    }
    // Unlike the zevi, this column is bound to the item in the hand alone. The mode falls back to
    // 0 when the held model is missing though the item id is set.
    if (hero.held_item_id == game::kZazarozItem) {
        const game::ZazarozState& z = hero.equipment.zazaroz;
        PlayTraceValues::WhistleShown w;
        w.mode = hero.held_item ? uint32_t{hero.held_item->held_item_mode} : 0u;
        w.playing = z.taunt_playing;
        w.loop = qz::at(hero.equipment.gadget_loop_playing, 4) != 0 ? 1u : 0u;
        for (const game::TauntRing& r : z.taunt_rings) w.rings += r.active != 0 ? 1u : 0u;
        w.calls = z.taunt_calls;
        w.lured = z.taunt_count;
        v.whistle = w;
    }
    // Also shown when the state differs from a freshly made one, so flames or a light that remain
    // after the item was put away still appear in the trace.
    if (const game::DodirudidState& f = hero.equipment.dodirudid;
        hero.held_item_id == game::kDodirudidItem || f != game::DodirudidState{}) {
        uint32_t live = 0;
        // A flame slot in state 2 counts as not burning; each other state adds one.
        for (const game::FlameSlot& slot : f.flame_slots) live += slot.state != 2 ? 1 : 0;
        // The use state is the held model's; with nothing in hand it reads 0.
        const uint32_t mode = hero.held_item ? uint32_t{hero.held_item->held_item_mode} : 0u;
        v.flame = PlayTraceValues::FlameShown{mode, f.flame_moby_present, live,
                                              f.light_slot != 0xffffffffu ? 1u : 0u,
                                              hero.item_counts[game::kDodirudidItem],
                                              hero.equipment.shots[game::kDodirudidItem]};
    }
    if (hero.held_item_id == game::kDezuzUraradorItem) {
        const game::GameState& g = play.game.game;
        PlayTraceValues::DetectorShown d;
        d.mode = hero.held_item ? uint32_t{hero.held_item->held_item_mode} : 0u;
        d.colour = hero.equipment.detector.beam_colour;
        d.beep = hero.equipment.gadget_loops[4].active;
        // The distance is taken only when the game state marks it as published; otherwise it stays
        // empty and prints as "-", which cannot be confused with a distance of 0.
        if (g.nearest_published == 1) d.near = g.nearest_published_distance.to_host();
        // Counts the running treasure mobys of the whole table, however far they are from the
        // hero.
        for (const game::MobyRecord& m : t.mobys.records)
            if (m.state < game::moby_state::kDormant && m.class_id == game::kTreasureClass) ++d.treasures;
        v.detector = d;
    }
    // Besides the item in the hand, an active beam or a light slot still in use keeps the column
    // alive, so the fading of the light can be followed after the hero has changed items.
    if (const game::MorphState& m = hero.equipment.morph;
        hero.held_item_id == game::kMorphRayItem || m.morph_beam.active != 0 || m.morph_light_slot != 0xffffffffu) {
        v.morph = PlayTraceValues::MorphShown{m.morph_firing, m.target_held, m.morph_beam.active,
                                              m.morph_light_slot != 0xffffffffu ? 1u : 0u, m.morph_light_timer,
                                              m.morph_results.size()};
    }
    const game::DeferredBlock& deferred = play.game.game.deferred;
    // Both queues of deferred calls are walked through pointers, so one loop serves the two
    // without copying them. Only calls of the batch kind are looked at.
    for (const std::vector<game::DeferredCall>* queue : {&deferred.calls, &deferred.second})
        for (const game::DeferredCall& call : *queue)
            if (call.kind == game::deferred_kind::kBatches)
                for (const game::FxPrimBatch& b :
                     game::unit_fx_hooks_b(t.mobys, play.game.game, call.value, call.argument))
                    v.unit_fx_quads += b.prims.size();
    {
        const game::GameState& g = play.game.game;
        // One counter is applied to two lists, the requests still waiting and the history, so an
        // event is seen whether or not it was already served. Codes 24 and 25 are the numbers in
        // the labels "flow24" and "flow25".
        const auto count = [&v](const game::SceneRequest& r) {
            v.flow_flag_events += r.code == 24 ? 1 : 0;
            v.flow_scene_ends += r.code == 25 ? 1 : 0;
        };
        for (const game::SceneRequest& r : g.scene_requests) count(r);
        for (const game::SceneRequest& r : g.request_history) count(r);
    }
    if (v.zidedi_pod)
        for (const game::MobyRecord& m : t.mobys.records)
            v.zidedi_pod->fireballs += m.state < game::moby_state::kDormant && m.class_id == game::kZidediFireballClass;
    if (v.manned_turret)
        for (const game::MobyRecord& m : t.mobys.records) {
            if (m.state >= game::moby_state::kDormant) continue;
            v.manned_turret->gunships += m.class_id == 444 || m.class_id == 462 || m.class_id == 463;
            // A drone counts only in state 1 or 2, while the gunships of the three classes count
            // in any running state.
            v.manned_turret->drones += m.class_id == 435 && (m.state == 1 || m.state == 2);
        }
    {
        namespace ep = game::vazida_field_emitter_pvar;
        namespace sp = game::vazida_field_switch_pvar;
        const auto word = [](const game::MobyRecord& m, uint64_t at) {
            uint32_t w = 0;
            for (size_t k = 0; k < 4; ++k) w |= uint32_t{m.pvars[at + k]} << (8 * k);
            return w;
        };
        // Counts the emitters met, so that the values can be taken from different ones: the on
        // word from the first and the partner from the second. With a single emitter the partner
        // keeps its default.
        size_t emitters = 0;
        for (const game::MobyRecord& m : t.mobys.records) {
            if (m.state >= game::moby_state::kDormant) continue;
            if (m.class_id == game::kVazidaFieldEmitterClass && m.pvars.size() >= ep::kBlock) {
                if (!v.vazida_field) v.vazida_field = PlayTraceValues::FieldShown{};
                if (emitters == 0) v.vazida_field->on = word(m, ep::kOn);
                if (emitters == 1) v.vazida_field->partner = std::bit_cast<int32_t>(word(m, ep::kPartner));
                ++emitters;
            }
        }
        // The switch is looked for only when a field was found, and the first running one ends the
        // search. Its on value is the moby's scene state and not a word of its block.
        if (v.vazida_field)
            for (const game::MobyRecord& m : t.mobys.records) {
                if (m.state >= game::moby_state::kDormant || m.class_id != game::kVazidaFieldSwitchClass ||
                    m.pvars.size() < sp::kBlock)
                    continue;
                v.vazida_field->switch_state = m.state;
                v.vazida_field->switch_on = m.scene_state;
                break;
            }
    }
    if (v.vazida_drone)
        for (const game::MobyRecord& m : t.mobys.records) {
            if (m.state >= game::moby_state::kDormant || m.class_id != game::kVazidaMineClass) continue;
            // The count is raised before its old value is tested. The first mine sees 0 and goes
            // on to give its state and place; each later one is counted and skipped.
            if (v.vazida_drone->mines++ != 0) continue;
            v.vazida_drone->mine_state = m.state;
            v.vazida_drone->mine_place = trace_xyz(m.position);
        }
    // These columns need nothing from the main loop, so they have one pass of their own. Tank,
    // dropship and boss take the first running row with a large enough block, while the patrol
    // bots each add their state to a list.
    for (const game::MobyRecord& m : t.mobys.records) {
        if (m.state >= game::moby_state::kDormant) continue;
        if (!v.zideva_tank && m.class_id == game::kVuduzaTankClass && m.pvars.size() >= game::vuduza_tank_pvar::kBlock) {
            const uint64_t at = game::vuduza_tank_pvar::kWaypoint;
            uint32_t w = 0;
            for (size_t k = 0; k < 4; ++k) w |= uint32_t{m.pvars[at + k]} << (8 * k);
            v.zideva_tank = PlayTraceValues::ZidevaTankShown{trace_xyz(m.position), std::bit_cast<int32_t>(w)};
        }
        if (!v.zideva_dropship && m.class_id == game::kVuduzaDropshipClass &&
            m.pvars.size() >= game::vuduza_dropship_pvar::kBlock)
            v.zideva_dropship = PlayTraceValues::ZidevaDropshipShown{m.state, trace_xyz(m.position)};
        if (m.class_id == game::kVuduzaPatrolBotClass && m.pvars.size() >= game::vuduza_patrol_bot_pvar::kBlock)
            v.zideva_bots.push_back(m.state);
        // The health is read as an integer here and the height comes from the moby's position,
        // where other bosses of the trace show a float health from their block.
        if (!v.zideva_boss && m.class_id == kZidevaBossClass && m.pvars.size() >= game::vuduza_boss_pvar::kMinBlock) {
            const uint64_t at = game::vuduza_boss_pvar::kHealthInt;
            uint32_t w = 0;
            for (size_t k = 0; k < 4; ++k) w |= uint32_t{m.pvars[at + k]} << (8 * k);
            v.zideva_boss = PlayTraceValues::ZidevaBossShown{m.state, std::bit_cast<int32_t>(w), m.position.z.to_host()};
        }
    }
    if (v.vazida_arena)
        for (const game::MobyRecord& m : t.mobys.records) {
            if (m.state >= game::moby_state::kDormant) continue;
            // The offset of each slide block passes through finite_or_largest as it is stored,
            // because the formatter joins the list directly and has no place to treat each value.
            // Guards add only their state and need no size test.
            if (m.class_id == game::kVazidaSlideBlockClass && m.pvars.size() >= game::vazida_slide_block_pvar::kBlock) {
                const uint64_t at = game::vazida_slide_block_pvar::kOffset;
                uint32_t w = 0;
                for (size_t k = 0; k < 4; ++k) w |= uint32_t{m.pvars[at + k]} << (8 * k);
                v.vazida_arena->blocks.push_back(finite_or_largest(std::bit_cast<float>(w)));
            }
            if (m.class_id == game::kVazidaArenaGuardClass) v.vazida_arena->guards.push_back(m.state);
        }
    // Taken over play.game alone, so the engine's working data beside it, such as the overlay or
    // the hero's meshes, has no part in the digest. Two runs whose game parts match give the same
    // number even if those differ.
    game::Digest digest;
    game::digest_fields(digest, play.game);
    {
        const game::GameState& g = play.game.game;
        // Either a set owner or a showing message is enough, so a box that has an owner but is not
        // on screen yet is still traced.
        if (g.message_box_owner != 0 || g.message_showing != 0)
            v.message_box = PlayTraceValues::MessageBoxShown{g.message_box_owner, g.message_box_state, g.message_showing};
    }
    // Finishing closes the digest, so any further field that should count has to be fed to it
    // before this line.
    v.digest = digest.finish();
    return v;
}

}  // namespace qz::engine::gameplay
