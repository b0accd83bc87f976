// The level-10 spark emitter and help trigger (see spark_emitter.hpp).
#include "qz-game/src/moby_update/classes/units/dodiv/spark_emitter.hpp"

#include <array>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dsparks_pv = dodiv_sparks_pvar;
namespace dhelp_pv = dodiv_help_pvar;
using formats::ps2_add;
using formats::ps2_mul;
using formats::ps2_neg;
using formats::ps2_sub;

Ps2Float dodiv_sparks_w(float v) { return Ps2Float::from_host(v); }
Ps2Float dodiv_sparks_rand(uint32_t& seed, float a, float b) {
    return ps2_rand_float(seed, dodiv_sparks_w(a), dodiv_sparks_w(b));
}
// A colour byte: toward zero, NaN 0, beyond the range its limit.
uint32_t dodiv_sparks_byte(Ps2Float v) { return saturating_cast<uint8_t>(formats::ps2_to_ieee(v).to_host()); }
// Packs red into the lowest byte and alpha into the highest, so the word reads 0xAABBGGRR. Each
// channel is limited to 0..255 before the shift, so one channel cannot spill into the next.
uint32_t dodiv_sparks_colour(Ps2Float r, Ps2Float g, Ps2Float b, Ps2Float a) {
    return dodiv_sparks_byte(r) | dodiv_sparks_byte(g) << 8 | dodiv_sparks_byte(b) << 16 | dodiv_sparks_byte(a) << 24;
}

// Builds and spawns one spark. Each draw advances the seed shared through the context, so adding,
// dropping or reordering a draw changes this spark and whatever is drawn from that seed
// afterwards. A small spark takes one draw more than a large one.
void dodiv_sparks_one(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    uint32_t& seed = ctx.seed;
    const MobyRecord& m = t[row];
    const Ps2Float h = m.rotation.z, p = m.rotation.y;
    const Ps2Float s = pvar_read_word(t, row, dsparks_pv::kSideSpread);
    const Ps2Float ht = pvar_read_word(t, row, dsparks_pv::kHeightSpread);
    const uint32_t k = rand_field15(rand_next(seed)) % 100u;
    // Two separate sideways draws: u moves the spark in x and w in y. At a slanted heading the
    // start points therefore fill a rectangle around the emitter and not a single line across it.
    const Ps2Float u = ps2_rand_float(seed, ps2_neg(s), s);
    const Ps2Float w = ps2_rand_float(seed, ps2_neg(s), s);
    const Ps2Float dz = ps2_rand_float(seed, ps2_neg(ht), ht);
    // Keeps the largest of three draws from 0.5 to 2.0, which makes fast sparks more common than a
    // single even draw would.
    Ps2Float fastest = dodiv_sparks_rand(seed, 0.5f, 2.0f);
    for (int i = 0; i < 2; ++i) {
        const Ps2Float d = dodiv_sparks_rand(seed, 0.5f, 2.0f);
        if (formats::ps2_to_ieee(d).to_host() > formats::ps2_to_ieee(fastest).to_host()) fastest = d;
    }
    // Multiplies by 1/60, so a drawn 1.5 becomes a velocity of 0.025.
    const Ps2Float speed = ps2_mul(fastest, dodiv_sparks_w(0.016666668f));
    const formats::Ps2SinCos hs = formats::ps2_sincos(h), ps = formats::ps2_sincos(p);
    // The three sine and cosine factors form a unit vector from heading and pitch, so the
    // velocity's length is the speed. A positive pitch points the spark downwards, because z takes
    // the negated sine.
    std::array<Ps2Float, 3> v = {ps2_mul(speed, ps2_mul(hs.cos, ps.cos)), ps2_mul(speed, ps2_mul(hs.sin, ps.cos)),
                                 ps2_mul(speed, ps2_neg(ps.sin))};
    const bool small = k < 30u;
    if (small) {
        // One factor scales all three components, which keeps the direction. It runs from 0.5 to
        // 1.5, so it can shorten or lengthen the velocity.
        const Ps2Float slow = dodiv_sparks_rand(seed, 0.5f, 1.5f);
        for (Ps2Float& c : v) c = ps2_mul(c, slow);
    }
    const Ps2Float drawn = small ? dodiv_sparks_rand(seed, 0.24f, 0.36f) : dodiv_sparks_rand(seed, 0.8f, 1.2f);
    const Ps2Float size = ps2_mul(drawn, pvar_read_word(t, row, dsparks_pv::kSizeFactor));
    const Ps2Float mix = dodiv_sparks_rand(seed, 0.5f, 1.0f);
    const Ps2Float fade = dodiv_sparks_rand(seed, 0.25f, 0.5f);
    // A quarter turn from the heading gives the sideways direction used for the start position.
    const formats::Ps2SinCos side = formats::ps2_sincos(ps2_add(h, dodiv_sparks_w(1.57079637f)));
    const Ps2Float one = formats::ps2::kOne;
    const Ps2Float rest = ps2_sub(one, mix), gone = ps2_sub(one, fade);
    Type64Record r;
    r.size = size;
    // The level's word is passed on bit for bit, with no integer to float conversion.
    r.height = Ps2Float::from_bits(pvar_read_u32(t, row, dsparks_pv::kFloorWord));
    r.fade = dodiv_sparks_w(0.003472222f);
    r.position = {ps2_add(m.position.x, ps2_mul(side.cos, u)), ps2_add(m.position.y, ps2_mul(side.sin, w)),
                  ps2_add(m.position.z, dz), m.position.w};
    r.velocity = v;
    r.velocity_w = formats::ps2::kZero;
    // Blends red from 64 to 192 and alpha from 128 to 96 as mix rises, with green and blue fixed.
    // With mix 0.5, red is 96 + 32 = 128 and alpha 48 + 64 = 112, which packs to 0x7020FF80.
    r.colour_a = dodiv_sparks_colour(ps2_add(ps2_mul(dodiv_sparks_w(192.0f), mix), ps2_mul(dodiv_sparks_w(64.0f), rest)),
                                     dodiv_sparks_w(255.0f), dodiv_sparks_w(32.0f),
                                     ps2_add(ps2_mul(dodiv_sparks_w(96.0f), mix), ps2_mul(dodiv_sparks_w(128.0f), rest)));
    // The second colour is darkened by 1 - fade while its alpha stays 96. With fade 0.25 the
    // channels are 144, 191 (from 191.25) and 24, which packs to 0x6018BF90.
    r.colour_b = dodiv_sparks_colour(ps2_mul(dodiv_sparks_w(192.0f), gone), ps2_mul(dodiv_sparks_w(255.0f), gone),
                                     ps2_mul(dodiv_sparks_w(32.0f), gone), dodiv_sparks_w(96.0f));
    // Seconds times 60 times the frame factor: 2 seconds at factor 1 give a counter of 120. The
    // cast below holds longer lives at 65535 instead of wrapping them to a short one.
    const Ps2Float life = ps2_mul(ps2_mul(pvar_read_word(t, row, dsparks_pv::kLifeSeconds), dodiv_sparks_w(60.0f)),
                                  ctx.game.frame_time_factor);
    r.counter = saturating_cast<uint16_t>(formats::ps2_to_ieee(life).to_host());
    r.flag = small ? 1 : 0;
    spawn_particle_type64(ctx, r);
}

int32_t dodiv_help_word(const MobyArray& t, uint64_t row, uint64_t at) { return help_word(t, row, at); }

// Tests for -1 before the box lookup, so "no cuboid" is not used as an index. A word past the
// block's end reads 0 and so names cuboid 0, not "none".
bool dodiv_help_inside(const ServicesContext& ctx, const MobyArray& t, uint64_t row, uint64_t at) {
    const int32_t cuboid = dodiv_help_word(t, row, at);
    return cuboid != -1 && point_in_hero_joint_box(ctx, ctx.hero.position, cuboid);
}

bool dodiv_help_unasked(const GameState& g, uint64_t slot) { return hint_slot(g, slot).shown == 0; }

// May be called on each tick its condition holds: once the slot's shown value is nonzero, no
// further request goes out.
void dodiv_help_ask(ServicesContext& ctx, int32_t message, uint64_t slot) {
    if (dodiv_help_unasked(ctx.game, slot)) help_request(ctx.game, message, static_cast<uint32_t>(slot));
}

// The sign is tested before the cast, since a negative index would turn into a huge unsigned one.
// Callers must handle the null result.
const MobyRecord* dodiv_help_moby(const MobyArray& t, int32_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= t.records.size()) return nullptr;
    return &t[static_cast<uint64_t>(index)];
}

// Straight-line distance including height, worked out in console arithmetic and converted at the
// end for comparison with host floats.
float dodiv_help_gap(const Ps2Vec& a, const Ps2Vec& b) {
    const Ps2Float dx = ps2_sub(a.x, b.x), dy = ps2_sub(a.y, b.y), dz = ps2_sub(a.z, b.z);
    return formats::ps2_sqrt(ps2_add(ps2_add(ps2_mul(dx, dx), ps2_mul(dy, dy)), ps2_mul(dz, dz))).to_host();
}

constexpr uint16_t kDodivHelpWatchClass = 857;
constexpr uint16_t kDodivHelpTimerClass = 1015;

// Both hints here depend on at least one class 857 moby in the update order whose state is not 1.
// The caller's quiet and calm tests do not apply to them.
void dodiv_help_watched(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::vector<uint64_t> order = moby_update_order(t, ctx.view_position, ctx.game.groups).order;
    bool found = false;
    for (const uint64_t s : order)
        if (t[s].class_id == kDodivHelpWatchClass && t[s].state != 1) {
            found = true;
            break;
        }
    if (!found) return;
    const MobyRecord* a = dodiv_help_moby(t, dodiv_help_word(t, row, dhelp_pv::kNearMobyA));
    const MobyRecord* b = dodiv_help_moby(t, dodiv_help_word(t, row, dhelp_pv::kNearMobyB));
    // The hero must be within 15 of both mobys at once; a missing one rules the message out.
    if (a != nullptr && b != nullptr && dodiv_help_gap(ctx.hero.position, a->position) < 15.0f &&
        dodiv_help_gap(ctx.hero.position, b->position) < 15.0f)
        dodiv_help_ask(ctx, 10007, 106);
    const MobyRecord* timer = dodiv_help_moby(t, dodiv_help_word(t, row, dhelp_pv::kTimerMoby));
    // The row named by the block must also hold the timer class, so an index that lands on another
    // kind of moby gives no hint. This path skips the shown test made by dodiv_help_ask.
    if (dodiv_help_inside(ctx, t, row, dhelp_pv::kTimerCuboid) && timer != nullptr &&
        timer->class_id == kDodivHelpTimerClass && timer->state != 4)
        trigger_help_hint(ctx, 107, 10008, 107);
}

}  // namespace

// A block that is too short returns before anything is changed, activation distance included. The
// count is signed: zero or a negative number throws nothing, while 5000 is cut to 4096 and counted
// once for that tick.
void dodiv_sparks_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < dsparks_pv::kBlock) return;
    t[row].activation_distance = 128;
    int32_t n = wrapping_cast<int32_t>(pvar_read_u32(t, row, dsparks_pv::kPerTick));
    if (n > kDodivSparksMaxPerTick) {
        bump_named_counter(ctx.game, kDodivSparksCountCut);
        n = kDodivSparksMaxPerTick;
    }
    for (int32_t i = 0; i < n; ++i) dodiv_sparks_one(ctx, row);
}

void dodiv_help_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    // Written ahead of the state checks, so the word stays current in every state, including the
    // set-up tick.
    g.console_globals[kDodivHelpInsideWord] = dodiv_help_inside(ctx, t, row, dhelp_pv::kReportCuboid) ? 1u : 0u;
    if (t[row].state == 0) {
        t[row].activation_distance = 255;
        t[row].state = 1;
        return;
    }
    if (t[row].state != 1) return;
    const HelpState& help = g.help_state;
    // Taken once per tick, so a request made further down does not hold back the later ones in the
    // same tick.
    const bool quiet = help.open == 0 && help.reset_word == -1;
    const bool calm = quiet && help_hero_calm(ctx.hero);
    if (calm && dodiv_help_inside(ctx, t, row, dhelp_pv::kFirstCuboid)) dodiv_help_ask(ctx, 10000, 53);
    if (calm && dodiv_help_inside(ctx, t, row, dhelp_pv::kSecondCuboid)) {
        // Bytes 4 and 5 choose the message, and a byte beyond the array counts as 0. Byte 4 clear
        // asks for 10002, byte 4 set with 5 clear asks for 10003, and both set ask for nothing.
        const bool opened = g.level_bytes.size() > 4 && qz::at(g.level_bytes, 4) != 0;
        if (opened) {
            if (g.level_bytes.size() <= 5 || qz::at(g.level_bytes, 5) == 0) dodiv_help_ask(ctx, 10003, 56);
        } else {
            dodiv_help_ask(ctx, 10002, 55);
        }
    }
    // This message has no cuboid and does not need a calm hero, only quiet help, item 28 and flow
    // mode 0.
    if (g.owned_items.size() > 28 && qz::at(g.owned_items, 28) != 0 && g.flow_mode == 0 && quiet)
        dodiv_help_ask(ctx, 10001, 54);
    // Without an inventory the item counts as not held, so the message can still be asked for.
    const bool item11 = ctx.inventory != nullptr && ctx.inventory->item_byte(11) != 0;
    if (calm && !item11 && dodiv_help_inside(ctx, t, row, dhelp_pv::kThirdCuboid)) dodiv_help_ask(ctx, 10005, 92);
    dodiv_help_watched(ctx, row);
}

}  // namespace qz::game
