// The folding structure of level 6 (see folding_structure.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/folding_structure.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace fold_pv = folding_structure_pvar;
namespace fold_w = folding_structure_word;
namespace fold_st = folding_structure_state;
using host_words::f;
using host_words::h;

constexpr float kFoldDegree = 0.017453292f;
constexpr float kFoldEighth = 0.7853982f;
constexpr float kFoldQuarter = 1.5707964f;
constexpr uint32_t kFoldHeldHero = 114;
constexpr uint8_t kFoldClosingOverride = 7;
constexpr int32_t kFoldHelpText = 6006;
constexpr uint32_t kFoldHelpTag = 45;
constexpr uint32_t kFoldNoticeText = 6012;
constexpr uint8_t kFoldNoVoice = 255;
constexpr uint8_t kFoldNoGroup = 255;

// The word is read as signed, so a stored cuboid number with its top bit set comes out negative,
// which fold_cuboid turns into null.
int32_t fold_i32(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
}

float fold_word(const ServicesContext& ctx, uint32_t address) {
    return h(Ps2Float{ps2_global_read(ctx.game.console_globals, address)});
}
void fold_put_word(ServicesContext& ctx, uint32_t address, float v) { ctx.game.console_globals[address] = f(v).bits; }

// The piece kept as row + 1 at the offset, when it names a row of the table.
std::optional<uint64_t> fold_piece(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    // Rows are stored plus one, so a stored 5 names row 4 and 0 means no piece. The value is
    // widened to 64 bits before the compare, and a row past the end of the table counts as no
    // piece.
    const uint32_t v = pvar_read_u32(ctx.table, row, at);
    if (v == 0 || uint64_t{v} - 1 >= ctx.table.size()) return std::nullopt;
    return uint64_t{v} - 1;
}

// Null when the number is negative or no level record is loaded, so every caller tests the pointer
// before reading the shape.
const formats::LevelShape* fold_cuboid(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || !ctx.game.shared_level_record) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}
std::array<float, 3> fold_cuboid_at(const formats::LevelShape& c) {
    return {formats::shape_float(c, 48), formats::shape_float(c, 52), formats::shape_float(c, 56)};
}
std::array<float, 3> fold_cuboid_angles(const formats::LevelShape& c) {
    return {formats::shape_float(c, 112), formats::shape_float(c, 116), formats::shape_float(c, 120)};
}
std::array<Ps2Float, 3> fold_words3(const std::array<float, 3>& v) { return {f(v[0]), f(v[1]), f(v[2])}; }
// Packs a camera command of four 32-bit words: a leading 1, then x, y and z as float bits.
// fold_pan sends one such record for the place and one for the angles.
std::array<uint8_t, 16> fold_record(const std::array<float, 3>& v) {
    std::array<uint8_t, 16> out{};
    const uint32_t words[4] = {1u, f(v[0]).bits, f(v[1]).bits, f(v[2]).bits};
    std::memcpy(out.data(), words, sizeof(words));
    return out;
}

// A piece dressed as the structure's: its flags, place and rotation, aux word
// 64, the shadow flag and the given lighting bytes.
void fold_dress(ServicesContext& ctx, uint64_t row, uint64_t piece, uint32_t light, std::array<uint8_t, 4> colour) {
    MobyArray& t = ctx.table;
    const MobyRecord& s = t[row];
    MobyRecord& p = t[piece];
    p.spawn_mark = 64;
    p.always_active = 1;
    p.render_word = light;
    p.colour = colour;
    p.flags = s.flags;
    p.position = s.position;
    p.rotation = s.rotation;
}

bool fold_group_done(const ServicesContext& ctx, uint64_t row) {
    return level_request_pending(ctx, ctx.table[row].respawn_group);
}

// Limits a tilt to [0, a quarter turn]; NaN gives 0.
float fold_clamp(float a) {
    if (a > kFoldQuarter) return kFoldQuarter;
    return a > 0.0f ? a : 0.0f;
}
// The larger of v and the floor; the floor for NaN.
float fold_floor(float v, float floor) { return v > floor ? v : floor; }

// The two starting points of the pieces, one on either side of the structure, and the forward axis
// they slide along. The axis keeps the matrix's scale, so its length is stored beside it for
// fold_place to divide by.
struct FoldFrame {
    std::array<float, 4> left{}, right{};
    std::array<float, 3> axis{};
    float length = 0.0f;
};

FoldFrame fold_frame(const MobyRecord& m) {
    FoldFrame fr;
    const float px = h(m.position.x), py = h(m.position.y), pz = h(m.position.z);
    const float xx = h(m.matrix[0]), xy = h(m.matrix[1]), xz = h(m.matrix[2]);
    const float yx = h(m.matrix[4]), yy = h(m.matrix[5]), yz = h(m.matrix[6]);
    fr.axis = {xx, xy, xz};
    fr.length = host::sqrt_f32(xx * xx + xy * xy + xz * xz);
    fr.left = {px - 0.49f * xx + 2.0f * yx, py - 0.49f * xy + 2.0f * yy, pz - 0.49f * xz + 2.0f * yz, h(m.position.w)};
    fr.right = {px - 0.49f * xx - 2.0f * yx, py - 0.49f * xy - 2.0f * yy, pz - 0.49f * xz - 2.0f * yz, h(m.position.w)};
    return fr;
}

// Moves the piece e world units from its base along the forward axis. Dividing by the axis length
// takes the structure's scale out of the slide. A zero axis leaves the piece at the base instead
// of dividing by zero.
void fold_place(ServicesContext& ctx, uint64_t piece, const FoldFrame& fr, const std::array<float, 4>& base, float e) {
    MobyRecord& p = ctx.table[piece];
    if (fr.length == 0.0f) {
        p.position = {f(base[0]), f(base[1]), f(base[2]), f(base[3])};
    } else {
        p.position = {f(base[0] + fr.axis[0] * e / fr.length), f(base[1] + fr.axis[1] * e / fr.length),
                      f(base[2] + fr.axis[2] * e / fr.length), f(base[3])};
    }
}

// A piece's class sound when its tilt leaves 0 this tick: nonzero now, 0 one
// speed step back.
void fold_tilt_sound(ServicesContext& ctx, uint64_t piece, float now, float before, int32_t sound) {
    // Only the step from 0 to nonzero sounds, so a piece that goes on tilting or rests at its
    // limit stays silent. With a speed word of 0 both tilts are equal and nothing sounds.
    if (now != 0.0f && before == 0.0f) push_moby_event(ctx, sound, 0, piece);
}

// Hands back the ramp before (g) and after (d) this tick's step, so a caller can spot the one tick
// that crosses 0. The fade level is 1 - |d|: ramp -1 gives 0, ramp 0 gives 1 and ramp 1 gives 0
// again. If the scaled count is 20, the step is 0.05.
void fold_scene_ramp(ServicesContext& ctx, uint64_t row, float& g, float& d) {
    g = h(pvar_read_word(ctx.table, row, fold_pv::kRamp));
    const float step = 1.0f / float(formats::ps2_scale_frames(ctx.game.frame_time_factor, 20));
    // Within one step of the goal the ramp lands on exactly 1, which is what the callers' d >= 1
    // tests wait for.
    if (step >= std::fabs(1.0f - g)) d = 1.0f;
    else if (1.0f - g > 0.0f) d = g + step;
    else d = g - step;
    pvar_write_f32(ctx.table, row, fold_pv::kRamp, f(d));
    ctx.game.fade_level = f(1.0f - std::fabs(d));
}

// True only if no help is open, busy or waiting in either word and the help table has entries.
// fold_closing skips its help message otherwise.
bool fold_help_idle(const GameState& g) {
    const HelpState& help = g.help_state;
    return help.open == 0 && help.reset_word == -1 && help.busy == 0 && help.second_word == -1 &&
           !help.help_table->empty();
}

void fold_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (fold_group_done(ctx, row)) {
        t[row].state = fold_st::kDone;
        // These are the end values of the unfolding, and the arrange call below turns them into
        // the open pose. At 1000 degrees even the last class-1030 piece, which starts to tilt at
        // 855, is past its quarter turn.
        fold_put_word(ctx, fold_w::kExtension, 20.0f);
        fold_put_word(ctx, fold_w::kTiltB, 1000.0f);
        fold_put_word(ctx, fold_w::kTiltA, 1000.0f);
    } else {
        t[row].state = fold_st::kWaiting;
    }
    // Spawns both pieces of a pair. The first takes the hero's lighting through
    // folding_structure_spawn_piece, the second the structure's own. If the second finds no slot,
    // its word is left unwritten and the loop goes on with the next pair.
    const auto pair = [&](uint16_t class_id, uint64_t first, uint64_t second) {
        folding_structure_spawn_piece(ctx, row, class_id, first);
        const SlotSpawn s = spawn_moby(ctx, class_id);
        if (!s.taken) return;
        pvar_write_u32(t, row, second, narrow<uint32_t>(s.slot + 1));
        const MobyRecord& me = t[row];
        fold_dress(ctx, row, s.slot, me.render_word, me.colour);
    };
    // The four lists lie end to end in the block: 20 words from 0x70 reach 0xc0, 20 more reach
    // 0x110, then 10 and 10 reach 0x160, the block's size. A changed count would run into the next
    // list.
    for (uint64_t i = 0; i < 20; ++i) pair(kFoldingPieceA, fold_pv::kFirst1029 + 4 * i, fold_pv::kSecond1029 + 4 * i);
    for (uint64_t i = 0; i < 10; ++i) pair(kFoldingPieceB, fold_pv::kFirst1030 + 4 * i, fold_pv::kSecond1030 + 4 * i);
    // fold_dress puts each new piece at the structure's own position, so they are spread to their
    // places in the same tick.
    folding_structure_arrange(ctx, row);
}

void fold_wait(ServicesContext& ctx, uint64_t row) {
    // All three must hold in the same tick: body override 1, a nonzero body flag and flow mode 0.
    if (hero_body_override(ctx) != 1 || ctx.hero.body_flag == 0 || ctx.game.flow_mode != 0) return;
    ctx.game.fade_level = f(1.0f);
    ctx.table[row].state = fold_st::kOpening;
    // Starting just below 0 with the fade level already at 1 makes the ramp cross 0 almost at
    // once. With a step of 0.05 the first opening tick goes from -0.01 to 0.04, which triggers the
    // camera cut.
    pvar_write_f32(ctx.table, row, fold_pv::kRamp, f(-0.01f));
}

void fold_opening(ServicesContext& ctx, uint64_t row) {
    float g = 0.0f, d = 0.0f;
    fold_scene_ramp(ctx, row, g, d);
    // True in the single tick where the ramp crosses 0, with the fade level near 1. The hero is
    // placed and the camera cut there, so neither jump shows. Without the first cuboid only the
    // camera request is skipped.
    if (g < 0.0f && d >= 0.0f) {
        const Ps2Vec& p = ctx.hero.position;
        hero_snapshot_place(ctx, {p.x, p.y, p.z}, Ps2Vec{Ps2Float{}, Ps2Float{}, ctx.hero.rotation.z, Ps2Float{}},
                            kFoldHeldHero, true);
        if (const formats::LevelShape* c = fold_cuboid(ctx, fold_i32(ctx, row, fold_pv::kCuboidA)))
            scene_request_0(ctx, fold_words3(fold_cuboid_at(*c)), fold_words3(fold_cuboid_angles(*c)), 1, 0, 0);
        return;
    }
    // Written as a negated test so that a NaN ramp also waits here.
    if (!(d >= 1.0f)) return;
    MobyArray& t = ctx.table;
    t[row].state = fold_st::kUnfolding;
    // The low byte of the event's result is kept in scene_state as the voice number that
    // fold_stop_loop checks and releases later.
    if (const std::optional<uint64_t> e = fold_piece(ctx, row, fold_pv::kSoundPiece))
        t[row].scene_state = static_cast<uint8_t>(wrapping_cast<uint32_t>(push_moby_event(ctx, 0, 4, *e)) & 0xFFu);
}

// Advances one console word toward its target and stores both the value and its speed, so the
// motion carries over between ticks. The same rate serves both rate arguments.
// folding_structure_arrange later reads the stored tilt speeds to find the tilt one step back.
void fold_seek(ServicesContext& ctx, uint32_t word, uint32_t speed_word, float target, float rate, float top) {
    float value = fold_word(ctx, word), speed = fold_word(ctx, speed_word);
    seek_with_braking(target, rate, rate, top, value, speed);
    fold_put_word(ctx, word, value);
    fold_put_word(ctx, speed_word, speed);
}

// The camera path has two legs. While the extension is below 20 it runs from cuboid A to B by W0 /
// 20, so an extension of 5 is a quarter of the way. After that it runs from B to C by W2 / 1000.
// If either cuboid of the leg is missing, no request is sent.
void fold_pan(ServicesContext& ctx, uint64_t row) {
    const float w0 = fold_word(ctx, fold_w::kExtension);
    const bool sliding = w0 < 20.0f;
    const int32_t a = fold_i32(ctx, row, sliding ? fold_pv::kCuboidA : fold_pv::kCuboidB);
    const int32_t b = fold_i32(ctx, row, sliding ? fold_pv::kCuboidB : fold_pv::kCuboidC);
    const float k = sliding ? w0 / 20.0f : fold_word(ctx, fold_w::kTiltB) / 1000.0f;
    const formats::LevelShape* ca = fold_cuboid(ctx, a);
    const formats::LevelShape* cb = fold_cuboid(ctx, b);
    if (ca == nullptr || cb == nullptr) return;
    const std::array<float, 3> pa = fold_cuboid_at(*ca), pb = fold_cuboid_at(*cb);
    const std::array<float, 3> ra = fold_cuboid_angles(*ca), rb = fold_cuboid_angles(*cb);
    const std::array<float, 3> p = {pa[0] + k * (pb[0] - pa[0]), pa[1] + k * (pb[1] - pa[1]),
                                    pa[2] + (pb[2] - pa[2]) * k};
    std::array<float, 3> r{};
    // Wrapping the difference first turns the camera the short way round. From 170 to -170 degrees
    // the raw difference of -340 wraps to 20, so halfway is 180 and not 0.
    for (size_t i = 0; i < 3; ++i) r[i] = wrap_angle(ra[i] + wrap_angle(rb[i] - ra[i]) * k);
    scene_request_1(ctx, fold_record(p), fold_record(r));
}

void fold_stop_loop(ServicesContext& ctx, uint64_t row) {
    // The loop plays until the pieces are fully slid out, and the tilting goes on without it.
    if (!(fold_word(ctx, fold_w::kExtension) >= 20.0f)) return;
    const std::optional<uint64_t> e = fold_piece(ctx, row, fold_pv::kSoundPiece);
    if (!e) return;
    MobyRecord& m = ctx.table[row];
    const uint32_t owner = wrapping_cast<uint32_t>(*e);
    // The voice is released only while the sound piece still owns it, since the number may have
    // passed to another sound. After the release scene_state holds 255, the mark for no voice.
    if (ctx.sound != nullptr && !ctx.sound->voice_owned(m.scene_state, owner)) return;
    if (m.scene_state != kFoldNoVoice && ctx.sound != nullptr) ctx.sound->release_voice(m.scene_state, owner);
    m.scene_state = kFoldNoVoice;
}

// Runs the three motions in overlapping stages: W0 from the start, W1 once W0 passes 5, and W2
// once W1 passes 300. Each test reads the word again after the seek before it, so a threshold
// crossed in this tick starts the next stage in the same tick.
void fold_unfold(ServicesContext& ctx, uint64_t row) {
    const uint8_t group = ctx.table[row].respawn_group;
    if (group != kFoldNoGroup) level_request_2(ctx, group);
    if (fold_word(ctx, fold_w::kExtension) < 20.0f)
        fold_seek(ctx, fold_w::kExtension, fold_w::kExtensionSpeed, 20.0f, 0.004166667f, 0.16666667f);
    if (fold_word(ctx, fold_w::kExtension) > 5.0f && fold_word(ctx, fold_w::kTiltA) < 1000.0f)
        fold_seek(ctx, fold_w::kTiltA, fold_w::kTiltASpeed, 1000.0f, 0.055555563f, 5.0000005f);
    if (fold_word(ctx, fold_w::kTiltA) > 300.0f && fold_word(ctx, fold_w::kTiltB) < 1000.0f)
        fold_seek(ctx, fold_w::kTiltB, fold_w::kTiltBSpeed, 1000.0f, 0.055555563f, 5.0000005f);
    // W2 is the last word to start, and its arrival ends the unfolding. A ramp of -1 means fade
    // level 0, so the closing fades out from a clear screen.
    if (fold_word(ctx, fold_w::kTiltB) >= 1000.0f) {
        ctx.table[row].state = fold_st::kClosing;
        pvar_write_f32(ctx.table, row, fold_pv::kRamp, f(-1.0f));
    }
    fold_stop_loop(ctx, row);
    // Arranged after the seeks so that the pieces and the camera use the same new words. This also
    // runs in the tick that switches to kClosing, which sets the final pose, as no later state
    // arranges the pieces.
    folding_structure_arrange(ctx, row);
    fold_pan(ctx, row);
}

// The ramp runs from -1 through 0 to 1, fading out and then in. The hero override and the camera
// request go out in the one tick that crosses 0, and the messages wait until the ramp reaches 1.
void fold_closing(ServicesContext& ctx, uint64_t row) {
    float g = 0.0f, d = 0.0f;
    fold_scene_ramp(ctx, row, g, d);
    if (g < 0.0f && d >= 0.0f) {
        HeroOverride o;
        o.kind = kFoldClosingOverride;
        hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
        scene_request_5(ctx, 3);
        return;
    }
    if (!(d >= 1.0f)) return;
    // kDone has no case in folding_structure_update, so the messages and the level request below
    // are issued once.
    ctx.table[row].state = fold_st::kDone;
    GameState& game = ctx.game;
    // The help message gives way to one already showing or waiting, while the notice below is set
    // in either case.
    if (fold_help_idle(game)) {
        game.help_state.reset_word = kFoldHelpText;
        game.help_state.pending_index = kFoldHelpTag;
        queue_help_message(ctx, static_cast<int16_t>(kFoldHelpText));
    }
    game.timed_text.serial = strict_add(game.timed_text.serial, 1u);
    game.timed_text.text_id = kFoldNoticeText;
    game.timed_text.frames = 0xFFFFFFFFu;
    level_request_5(ctx);
}

}  // namespace

std::pair<bool, uint64_t> folding_structure_spawn_piece(ServicesContext& ctx, uint64_t row, uint16_t class_id,
                                                        uint64_t offset) {
    const SlotSpawn s = spawn_moby(ctx, class_id);
    // With no slot taken the structure's word is not written, and fold_piece passes over a word
    // that is still 0.
    if (!s.taken) return {false, 0};
    MobyArray& t = ctx.table;
    pvar_write_u32(t, row, offset, narrow<uint32_t>(s.slot + 1));
    uint32_t light = 0;
    // These lighting values stand when no hero moby is found or its slot lies outside the table.
    std::array<uint8_t, 4> colour{0x40, 0x40, 0x40, 0x40};
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        light = t[ctx.hero_slot].render_word;
        colour = t[ctx.hero_slot].colour;
    }
    fold_dress(ctx, row, s.slot, light, colour);
    return {true, s.slot};
}

void folding_structure_arrange(ServicesContext& ctx, uint64_t row) {
    const FoldFrame fr = fold_frame(ctx.table[row]);
    const float w0 = fold_word(ctx, fold_w::kExtension);
    // The tilt words and their speeds are in degrees and are turned to radians once here. p1 and
    // p2 are the tilts less one speed step, used only to detect the start of a tilt for the
    // sounds.
    const float w1 = fold_word(ctx, fold_w::kTiltA) * kFoldDegree;
    const float w2 = fold_word(ctx, fold_w::kTiltB) * kFoldDegree;
    const float v1 = fold_word(ctx, fold_w::kTiltASpeed) * kFoldDegree;
    const float v2 = fold_word(ctx, fold_w::kTiltBSpeed) * kFoldDegree;
    const float p1 = w1 - v1, p2 = w2 - v2;
    // Run after each piece is moved and turned, so that its grid entry follows the new place.
    const auto done = [&](uint64_t piece) { moby_refresh_grid(ctx.game, ctx.table, ctx.classes, piece); };
    for (uint64_t i = 0; i < 20; ++i) {
        // Piece i stays at its base until the extension passes i. At W0 = 5.5 piece 0 is 5.5 out,
        // piece 5 is 0.5 out and piece 6 has not moved. At 20 the pieces stand one unit apart.
        const float e = fold_floor(w0 - float(i), 0.0f);
        // Each piece starts to tilt 45 degrees of W1 after the one before. At W1 = 100 piece 0 is
        // held at 90, piece 1 is at 55, piece 2 at 10 and piece 3 at 0. The two sides turn in
        // opposite directions.
        const float t = fold_clamp(float(i) * -45.0f * kFoldDegree + w1);
        if (const std::optional<uint64_t> a = fold_piece(ctx, row, fold_pv::kFirst1029 + 4 * i)) {
            fold_place(ctx, *a, fr, fr.left, e);
            ctx.table[*a].rotation.x = f(-t);
            done(*a);
        }
        if (const std::optional<uint64_t> b = fold_piece(ctx, row, fold_pv::kSecond1029 + 4 * i)) {
            fold_place(ctx, *b, fr, fr.right, e);
            ctx.table[*b].rotation.x = f(t);
            done(*b);
        }
    }
    for (uint64_t i = 0; i < 10; ++i) {
        // Twice an eighth turn per pair: pair i starts its tilt at 90 * i degrees, and the right
        // piece 45 degrees later.
        const float q = float(i) * 2.0f * kFoldEighth;
        // The least slide of a folded pair, from 0.4 for pair 0 down by 0.25 each to -1.85 for
        // pair 9. The index is cast to signed because 4 - i goes below 0 from pair 5 on.
        const float s = float(4 - int32_t(i)) * 0.25f - 0.6f;
        if (const std::optional<uint64_t> a = fold_piece(ctx, row, fold_pv::kFirst1030 + 4 * i)) {
            // Left pieces slide at even offsets and right ones one unit behind, so at W0 = 20 they
            // alternate: 20, 19, 18 and so on down to 1.
            fold_place(ctx, *a, fr, fr.left, fold_floor(w0 - float(2 * i), s));
            // W1 turns the piece about x and W2 about y, each with its own start sound, 1 and 2.
            const float t1 = fold_clamp(w1 - q), t2 = fold_clamp(w2 - q);
            ctx.table[*a].rotation.x = f(-t1);
            ctx.table[*a].rotation.y = f(-t2);
            done(*a);
            fold_tilt_sound(ctx, *a, t1, fold_clamp(p1 - q), 1);
            fold_tilt_sound(ctx, *a, t2, fold_clamp(p2 - q), 2);
        }
        if (const std::optional<uint64_t> b = fold_piece(ctx, row, fold_pv::kSecond1030 + 4 * i)) {
            fold_place(ctx, *b, fr, fr.right, fold_floor(w0 - float(2 * i) - 1.0f, s));
            const float t1 = fold_clamp(w1 - q - kFoldEighth), t2 = fold_clamp(w2 - q - kFoldEighth);
            ctx.table[*b].rotation.x = f(t1);
            // Both sides share the sign of the y turn, and only the x turn is mirrored.
            ctx.table[*b].rotation.y = f(-t2);
            done(*b);
            fold_tilt_sound(ctx, *b, t1, fold_clamp(p1 - q - kFoldEighth), 1);
            fold_tilt_sound(ctx, *b, t2, fold_clamp(p2 - q - kFoldEighth), 2);
        }
    }
}

// The block is grown before the switch because the states read and write words up to its end. The
// state is read once per tick, so a change made by a handler takes effect at the next update.
void folding_structure_update(ServicesContext& ctx, uint64_t row) {
    pvar_extend(ctx.table, row, fold_pv::kBlock);
    switch (ctx.table[row].state) {
        case fold_st::kStart: fold_start(ctx, row); break;
        case fold_st::kWaiting: fold_wait(ctx, row); break;
        case fold_st::kOpening: fold_opening(ctx, row); break;
        case fold_st::kUnfolding: fold_unfold(ctx, row); break;
        case fold_st::kClosing: fold_closing(ctx, row); break;
        default: break;
    }
}

}  // namespace qz::game
