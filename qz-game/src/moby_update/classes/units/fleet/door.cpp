// The level-17 sliding doors (see door.hpp).
#include "qz-game/src/moby_update/classes/units/fleet/door.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace fd_pv = fleet_door_pvar;
namespace fd_st = fleet_door_state;
using host_words::f;
using host_words::h;

// Half a turn; fd_wrap uses it as both the upper and the lower limit of its range.
constexpr float kFdPi = 3.1415927f;
constexpr float kFdStep = 0.05f;
// Doors of these classes get template_byte 1 in the start state, which makes fd_step positive, so
// they slide the opposite way to a door whose byte is 0.
constexpr std::array<uint16_t, 5> kFdFlagClasses{1360, 1361, 1363, 1367, 1373};
// These classes slide along an axis a quarter turn from their own heading.
constexpr std::array<uint16_t, 4> kFdCrossClasses{1367, 1369, 1372, 1373};

bool fd_listed(std::span<const uint16_t> list, uint16_t c) { return std::find(list.begin(), list.end(), c) != list.end(); }

float fd_f32(const ServicesContext& ctx, uint64_t row, uint64_t at) { return h(pvar_read_word(ctx.table, row, at)); }
int32_t fd_i32(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
}
void fd_put_i(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, wrapping_cast<uint32_t>(v));
}

// Brings an angle back into the range from -pi up to but not including pi, by one turn at most, so
// the input may not be further out than that. For example 3.0 plus a quarter turn gives 4.571,
// which comes back as -1.712. A NaN takes the first branch and stays NaN.
float fd_wrap(float a) {
    if (a >= kFdPi || std::isnan(a)) return a - kFdPi - kFdPi;
    if (a < -kFdPi) return a + kFdPi + kFdPi;
    return a;
}

// A negative matrix number, or a level without its shared record, counts as outside, so callers
// need no check of their own.
bool fd_inside(const ServicesContext& ctx, int32_t n, const std::array<float, 3>& p) {
    if (n < 0 || ctx.game.shared_level_record == nullptr) return false;
    return point_in_level_cuboid(ctx, n, p);
}
std::array<float, 3> fd_point(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z)}; }
bool fd_hero_in(const ServicesContext& ctx, int32_t n) { return fd_inside(ctx, n, fd_point(ctx.hero.position)); }
bool fd_view_in(const ServicesContext& ctx, int32_t n) {
    const std::array<float, 4> v = vec4_sanitize_ps2(ctx.view_position);
    return fd_inside(ctx, n, {v[0], v[1], v[2]});
}
// The link is a row number in the moby table. A value of -1, or one past the table's end, means no
// linked moby and counts as outside.
bool fd_link_in(const ServicesContext& ctx, uint64_t row, int32_t n) {
    const int32_t link = fd_i32(ctx, row, fd_pv::kLinked);
    if (link == -1 || link < 0 || uint64_t(link) >= ctx.table.size()) return false;
    return fd_inside(ctx, n, fd_point(ctx.table[uint64_t(link)].position));
}

// The spawn template's byte that enables the travel sound.
bool fd_sound_enabled(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(class_id);
    return t.has_value() && t->priority != 0;
}

// Can be called every tick. With a sound service the test is whether this row still owns the
// voice, so a lost voice is started anew; without one, only a stored -1 lets an event be pushed.
void fd_start_sound(ServicesContext& ctx, uint64_t row) {
    if (!fd_sound_enabled(ctx, ctx.table[row].class_id)) return;
    const int32_t v = fd_i32(ctx, row, fd_pv::kVoice);
    if (ctx.sound != nullptr) {
        if (ctx.sound->voice_owned(wrapping_cast<uint32_t>(v), wrapping_cast<uint32_t>(row))) return;
    } else if (v != -1) {
        return;
    }
    fd_put_i(ctx, row, fd_pv::kVoice, push_moby_event(ctx, 0, 4, row));
}

// Releases the voice only while this row still owns it, so a voice that has passed to another
// owner is left alone. The stored number goes back to -1 either way, which makes repeated calls
// harmless.
void fd_stop_sound(ServicesContext& ctx, uint64_t row) {
    const int32_t v = fd_i32(ctx, row, fd_pv::kVoice);
    const uint32_t owner = wrapping_cast<uint32_t>(row);
    if (v != -1 && ctx.sound != nullptr && ctx.sound->voice_owned(wrapping_cast<uint32_t>(v), owner))
        ctx.sound->release_voice(wrapping_cast<uint32_t>(v), owner);
    fd_put_i(ctx, row, fd_pv::kVoice, -1);
}

// Works the position out from home and the slide each time instead of adding to the last position,
// so rounding does not pile up and slide 0 puts the door exactly back home. With heading 0 and
// slide 1 the door stands at home x + 1; for a cross class it stands at home y + 1.
void fd_place(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    float theta = h(m.rotation.z);
    if (fd_listed(kFdCrossClasses, m.class_id)) theta = fd_wrap(theta + kFdPi / 2.0f);
    const float s = fd_f32(ctx, row, fd_pv::kSlide);
    m.position = {f(fd_f32(ctx, row, fd_pv::kHome) + host::cos_f32(theta) * s),
                  f(fd_f32(ctx, row, fd_pv::kHome + 4) + host::sin_f32(theta) * s),
                  f(fd_f32(ctx, row, fd_pv::kHome + 8) + 0.0f), f(fd_f32(ctx, row, fd_pv::kHome + 12) + 0.0f)};
}

// The sign gives the direction of opening: the slide runs from 0 towards +2 or towards -2. Closing
// subtracts the same step.
float fd_step(const MobyRecord& m) { return m.template_byte != 0 ? kFdStep : -kFdStep; }

}  // namespace

void fleet_door_update(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    if (m.pvars.size() < fd_pv::kBlock) return;
    const int32_t open = fd_i32(ctx, row, fd_pv::kOpenMatrix), hold = fd_i32(ctx, row, fd_pv::kHoldMatrix);
    // Both matrices must be given in the level data; a door lacking either one is removed.
    if (open == -1 || hold == -1) {
        despawn_moby(ctx, row);
        return;
    }
    // In this mode the door freezes as it is: state, slide and voice all stay.
    if (ctx.game.flow_mode == 2) return;
    switch (m.state) {
        case fd_st::kStart:
            if (fd_listed(kFdFlagClasses, m.class_id)) m.template_byte = 1;
            // Home must be taken before the first slide, since fd_place measures from it.
            pvar_write_vec4(ctx.table, row, fd_pv::kHome, m.position);
            m.state = fd_st::kClosed;
            break;
        case fd_st::kClosed:
            pvar_write_f32(ctx.table, row, fd_pv::kSlide, f(0.0f));
            fd_stop_sound(ctx, row);
            // This return comes before both area tests, so a linked moby cannot open a tilted door
            // either while the hero's word is 0.
            if (std::fabs(h(m.rotation.x)) >= 0.7853982f && ctx.hero.has_reradazozi == 0) return;
            if (fd_hero_in(ctx, open) || fd_link_in(ctx, row, open)) {
                fd_start_sound(ctx, row);
                m.state = fd_st::kOpening;
            }
            break;
        case fd_st::kOpening: {
            fd_start_sound(ctx, row);
            const float s = fd_f32(ctx, row, fd_pv::kSlide) + fd_step(m);
            pvar_write_f32(ctx.table, row, fd_pv::kSlide, f(s));
            fd_place(ctx, row);
            // At 0.05 a tick the door needs about 40 ticks to pass 2 units. The absolute value
            // serves both directions.
            if (std::fabs(s) > 2.0f) {
                fd_stop_sound(ctx, row);
                m.state = fd_st::kOpen;
            }
            break;
        }
        case fd_st::kOpen:
            fd_stop_sound(ctx, row);
            // The hero and the view are tested against the hold matrix, the linked moby against
            // the open one.
            if (fd_hero_in(ctx, hold) || fd_view_in(ctx, hold) || fd_link_in(ctx, row, open)) return;
            fd_start_sound(ctx, row);
            m.state = fd_st::kClosing;
            break;
        case fd_st::kClosing: {
            fd_start_sound(ctx, row);
            // The slide is left as it is, so opening goes on from where the door stands. Here the
            // view counts too, though it cannot open a closed door.
            if (fd_hero_in(ctx, open) || fd_view_in(ctx, open) || fd_link_in(ctx, row, open)) {
                m.state = fd_st::kOpening;
                return;
            }
            const float s = fd_f32(ctx, row, fd_pv::kSlide);
            // The last step snaps to exactly 0, which the comparison below relies on. A slide of
            // -1.0 with step -0.05 goes to -0.95, and one of 0.03 goes straight to 0.
            const float next = std::fabs(s) > kFdStep ? s - fd_step(m) : 0.0f;
            pvar_write_f32(ctx.table, row, fd_pv::kSlide, f(next));
            fd_place(ctx, row);
            if (next == 0.0f) {
                fd_stop_sound(ctx, row);
                m.state = fd_st::kClosed;
            }
            break;
        }
        default: break;
    }
}

}  // namespace qz::game
