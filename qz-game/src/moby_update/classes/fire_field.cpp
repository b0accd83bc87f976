/*
 * Runs areas of fire: each field moby claims a run of cells in one shared table and fills it with
 * flames and embers. fire_field_update sets a field up once, then throws rising particles and
 * queues a deferred entry while the field is in view. fire_field_cells_step takes the claimed
 * flames through fade-in, hold and fade-out and calls fire_cell_place to start them again. The
 * manager's first update has to come before the fields set up, since it resets the cursor they
 * claim from and writes the fade and hold lengths they copy.
 */
#include "qz-game/src/moby_update/classes/fire_field.hpp"

#include <algorithm>
#include <array>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

constexpr float kScrollWrap = -8.0f;
constexpr float kManagerScroll = 0.0025f;
constexpr float kDriftSpeed = 0.004166667f;  // 0.25 a second

int16_t ff_i16(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int16_t>(pvar_read_u16(t, slot, offset));
}
int32_t ff_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
Ps2Float ff_word(const MobyArray& t, uint64_t slot, uint64_t offset) { return pvar_read_word(t, slot, offset); }

// A scroll one step back by its speed, gaining 8 once it reaches -8.
float scroll_step(float scroll, float speed) {
    // The overshoot is carried over: from -7.998 at speed 0.005 the step gives -8.003, which
    // becomes -0.003.
    const float s = scroll - speed;
    return s <= kScrollWrap ? s + 8.0f : s;
}

// A counter one tick on: v - 1 from 2 up, else 0.
int16_t count_down(int16_t v) { return v >= 2 ? static_cast<int16_t>(v - 1) : int16_t{0}; }

// The gate in front of cell_grown, which casts the index to size_t: a negative one would ask for a
// huge table.
bool cell_stored(int32_t cell) { return cell >= 0 && cell < kFireCellCount; }

// Cell `cell` (0..1199) of the table, grown with zero cells to hold it.
FireCell& cell_grown(GameState& game, int32_t cell) {
    std::vector<FireCell>& cells = game.fire_cells.cells;
    const size_t index = static_cast<size_t>(cell);
    // Growing can move the whole vector, so a FireCell reference taken earlier must not be used
    // after a call for a higher cell.
    if (cells.size() <= index) cells.resize(index + 1);
    return at(cells, index);
}

// The field's cuboid, none when its index is negative or past the level's.
const formats::LevelShape* field_cuboid(const ServicesContext& ctx, int32_t index) {
    if (index < 0 || !ctx.game.shared_level_record) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

using Axis = std::array<float, 3>;
Axis cuboid_row(const formats::LevelShape& s, size_t row) {
    return {formats::shape_float(s, 16 * row), formats::shape_float(s, 16 * row + 4),
            formats::shape_float(s, 16 * row + 8)};
}
float axis_length(const Axis& a) { return host::sqrt_f32(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// The start bit of a cell from a console draw.
uint8_t flip_of(uint32_t draw) { return static_cast<uint8_t>((draw >> 16) & 1u); }

// The three jitter draws of a cell.
std::array<float, 3> jitter_draws(ServicesContext& ctx) {
    std::array<float, 3> j{};
    for (float& v : j) v = h(ps2_rand_signed(ctx.seed, ps2::kZero, ps2::kOne));
    return j;
}

// The order of the steps matters: fire_cell_place reads kFirstCell and fire_cell_ember reads
// kEmberA, and both are written here before the loops that call them.
void field_set_up(ServicesContext& ctx, uint64_t slot) {
    namespace fp = fire_field_pvar;
    MobyArray& t = ctx.table;
    t[slot].state = 1;
    t[slot].spawn_mark = 255;
    const int32_t shape = ff_i32(t, slot, fp::kCuboid);
    // Index -1 removes the moby. Another index with no cuboid leaves it in state 1 without cells,
    // and field_tick then stops on the same lookup.
    if (shape == -1) {
        despawn_moby(ctx, slot);
        return;
    }
    const formats::LevelShape* box = field_cuboid(ctx, shape);
    if (box == nullptr) return;
    const int16_t embers = ff_i16(t, slot, fp::kEmbers);
    const float half_extent = std::max(axis_length(cuboid_row(*box, 0)), axis_length(cuboid_row(*box, 1)));
    pvar_write_f32(t, slot, fp::kHalfExtent, f(half_extent));
    // With embers, the half extent becomes the lower bound of their size_a in fire_cell_ember, so
    // a wider field gets larger ones.
    pvar_write_f32(t, slot, fp::kEmberA, f(embers != 0 ? half_extent : 3.0f));
    pvar_write_f32(t, slot, fp::kHalfHeight, f(0.5f * axis_length(cuboid_row(*box, 2))));

    FireCellTable& table = ctx.game.fire_cells;
    const int16_t flames = ff_i16(t, slot, fp::kFlames);
    // The run starts at the cursor, which then moves past it: from 40 with 6 flames and 2 embers,
    // the flames take cells 40 to 45, the embers 46 and 47, and the next field starts at 48.
    pvar_write_u16(t, slot, fp::kFirstCell, wrapping_cast<uint16_t>(table.fire_cursor));
    table.fire_cursor = strict_add(table.fire_cursor, int32_t{flames} + int32_t{embers});
    // The run starts at the 16-bit first cell: a cursor past 32,767 or a
    // negative count gives negative indexes, drawn for but never stored.
    const int32_t first = ff_i16(t, slot, fp::kFirstCell);
    const int32_t flames_end = first + flames;
    for (int32_t j = first; j < flames_end; ++j) {
        // Drawn before the range test, so a cell outside the table uses the same generator steps
        // as a stored one.
        const uint32_t s = rand_next(ctx.seed);
        if (cell_stored(j)) {
            FireCell& c = cell_grown(ctx.game, j);
            c.weight = 1.0f;
            c.flip = flip_of(s);
        }
        fire_cell_place(ctx, slot, j);
        // fire_cell_place has just loaded the fade-in count. Clearing it makes the first flames
        // begin in their hold at full strength; flames placed again later do fade in.
        if (cell_stored(j)) cell_grown(ctx.game, j).fade_in = 0;
    }
    for (int32_t i = flames_end; i < flames_end + embers; ++i) {
        const uint32_t s = rand_next(ctx.seed);
        if (cell_stored(i)) {
            FireCell& c = cell_grown(ctx.game, i);
            c.weight = 1.0f;
            c.flip = flip_of(s);
        }
        fire_cell_ember(ctx, slot, i);
    }
    const std::vector<uint8_t>& p = t[slot].pvars;
    const uint32_t colour = uint32_t{at(p, fp::kColourBytes)} | uint32_t{at(p, fp::kColourBytes + 1)} << 8 |
                            uint32_t{at(p, fp::kColourBytes + 2)} << 16;
    pvar_write_u32(t, slot, fp::kColour, colour);
}

// The flame's alpha and life ranges come with the level's moby data. A
// range whose least value is one past its greatest (in the console's
// wrapping sums) leaves the range draw nothing to divide by; the draw still
// steps the generator and takes the least value, so the random sequence and
// every valid range stay as they are.
int32_t field_range_draw(uint32_t& seed, int32_t least, int32_t most) {
    if (wrapping_add(wrapping_sub(most, least), 1) == 0) {
        rand_next(seed);
        return least;
    }
    return ps2_rand_range(seed, least, most);
}

// One rising flame particle at a random point of the cuboid's top.
void field_particle(ServicesContext& ctx, uint64_t slot, const formats::LevelShape& box) {
    namespace fp = fire_field_pvar;
    MobyArray& t = ctx.table;
    const Axis a0 = cuboid_row(box, 0), a1 = cuboid_row(box, 1), a2 = cuboid_row(box, 2);
    const Axis c = formats::shape_centre(box);
    const float u = h(ps2_rand_signed(ctx.seed, ps2::kZero, ps2::kOne));
    const float v = h(ps2_rand_signed(ctx.seed, ps2::kZero, ps2::kOne));
    Axis point{};
    // The centre plus the third row lies on the top face, and u and v move the point along the
    // other two rows, so a turned cuboid keeps its particles within its own outline.
    for (size_t k = 0; k < 3; ++k) point[k] = c[k] + a2[k] + u * a0[k] + v * a1[k];
    const Ps2Vec at_point{f(point[0]), f(point[1]), f(point[2] + 0.5f), ps2::kOne};
    const Ps2Float vx = ps2_rand_signed(ctx.seed, ps2::kZero, f(kDriftSpeed));
    const Ps2Float vy = ps2_rand_signed(ctx.seed, ps2::kZero, f(kDriftSpeed));
    const Ps2Vec velocity{vx, vy, f(h(ff_word(t, slot, fp::kRise)) * host_words::kSixtieth), ps2::kZero};
    const Ps2Float size =
        ps2_rand_float(ctx.seed, ff_word(t, slot, fp::kParticleSize), ff_word(t, slot, fp::kParticleSize + 4));
    const int32_t alpha =
        field_range_draw(ctx.seed, ff_i16(t, slot, fp::kParticleAlpha), ff_i16(t, slot, fp::kParticleAlpha + 2));
    const uint32_t g = rand_next(ctx.seed);
    const int32_t spin = static_cast<int32_t>(rand_field15(g) % 3u);
    const uint32_t colour = 0x606060u | wrapping_cast<uint32_t>(alpha) << 24;
    std::pair<bool, uint32_t> spawned{false, 0};
    if (ctx.particles != nullptr) {
        const Type23Words shape{f(0.5f), ps2::kOne, f(1.01f), size};
        spawned = spawn_particle_type23(ctx, shape, at_point, spin, velocity, colour);
        // A refused spawn leaves without the life and blend draws below, while the branch without
        // a particle system goes on to make them.
        if (!spawned.first) return;
    } else {
        // With no particle system the type is still counted and five draws stand in for the spawn,
        // so the seed moves on.
        particle_type_count(ctx.game, 23);
        for (int k = 0; k < 3; ++k) (void)ps2_rand_signed(ctx.seed, ps2::kZero, f(0.5f));
        (void)rand_next(ctx.seed);
        (void)ps2_rand_float(ctx.seed, ps2::kOne, f(1.01f));
    }
    const int32_t life = formats::ps2_scale_frames(
        ctx.game.frame_time_factor,
        field_range_draw(ctx.seed, ff_i32(t, slot, fp::kParticleLife), ff_i32(t, slot, fp::kParticleLife + 4)));
    const uint32_t j = rand_next(ctx.seed);
    if (!spawned.first) return;
    Particle& p = at(ctx.particles->particles, spawned.second);
    p.set_frames_u16(wrapping_cast<uint16_t>(life));
    p.set_puff_phase(3);
    p.set_puff_peak_alpha(wrapping_cast<uint8_t>(alpha));
    p.set_puff_fade_frames(wrapping_cast<uint8_t>(life));
    if (rand_bit16(j)) p.set_blend(68);
}

void field_tick(ServicesContext& ctx, uint64_t slot) {
    namespace fp = fire_field_pvar;
    MobyArray& t = ctx.table;
    const formats::LevelShape* box = field_cuboid(ctx, ff_i32(t, slot, fp::kCuboid));
    if (box == nullptr) return;
    const Axis c = formats::shape_centre(*box);
    // Out of view the whole tick ends: no particle, no draws and no deferred entry. The test
    // sphere has radius 10 and sits 9 above the cuboid's centre; with no view the field counts as
    // visible.
    if (ctx.view != nullptr && sphere_outside_view(*ctx.view, f(255.0f), {f(c[0]), f(c[1]), f(c[2] + 9.0f), f(10.0f)}))
        return;
    // Height is left out, so a viewer far above the field still counts as near.
    const float dx = h(ctx.view_position.x) - h(t[slot].position.x);
    const float dy = h(ctx.view_position.y) - h(t[slot].position.y);
    if (host::sqrt_f32(dx * dx + dy * dy) < kFireParticleReach && ff_i16(t, slot, fp::kParticlesOn) != 0)
        field_particle(ctx, slot, *box);
    // Pushed whatever the distance or the particle switch; those two limit only the particle.
    deferred_push_second(ctx.game.deferred, {deferred_kind::kFireField, 0, 0, 0, slot});
}

}  // namespace

// The draws and the placement count come before the range test, so they also happen for a cell
// that is not stored. weight, flip and intensity are left as they are for the caller to set.
void fire_cell_place(ServicesContext& ctx, uint64_t field, int32_t cell) {
    namespace fp = fire_field_pvar;
    const MobyArray& t = ctx.table;
    const std::array<float, 3> jitter = jitter_draws(ctx);
    const float size_a = h(ps2_rand_float(ctx.seed, ff_word(t, field, fp::kSizeARange), ff_word(t, field, fp::kSizeARange + 4)));
    const float size_b = h(ps2_rand_float(ctx.seed, ff_word(t, field, fp::kSizeBRange), ff_word(t, field, fp::kSizeBRange + 4)));
    const float speed = h(ps2_rand_float(ctx.seed, ff_word(t, field, fp::kScrollRange), ff_word(t, field, fp::kScrollRange + 4)));
    FireCellTable& table = ctx.game.fire_cells;
    table.fire_placements = wrapping_add(table.fire_placements, uint64_t{1});
    if (!cell_stored(cell)) return;
    // The place in the run, counted from 1. With first cell 40 and a hold step of 60, cell 42 has
    // k = 3 and holds for 180 steps, so the flames of a run fade out one after another.
    const int32_t k = strict_add(strict_sub(cell, int32_t{ff_i16(t, field, fp::kFirstCell)}), 1);
    FireCell& c = cell_grown(ctx.game, cell);
    c.jitter = jitter;
    c.size_a = size_a;
    c.size_b = size_b;
    c.scroll = 0.0f;
    c.scroll_speed = speed;
    c.fade_in = wrapping_cast<int16_t>(table.fire_fade_in);
    c.fade_out = 0;
    c.ember = 0;
    c.hold = wrapping_cast<int16_t>(wrapping_mul(table.fire_hold_step, k));
}

// Sizes are drawn over fixed widths, 2 above kEmberA and 4 above kEmberB. The fade and hold counts
// are not touched, since ember = 1 makes fire_field_cells_step pass over them.
void fire_cell_ember(ServicesContext& ctx, uint64_t field, int32_t cell) {
    namespace fp = fire_field_pvar;
    const MobyArray& t = ctx.table;
    const std::array<float, 3> jitter = jitter_draws(ctx);
    const float a = h(ff_word(t, field, fp::kEmberA));
    const float b = h(ff_word(t, field, fp::kEmberB));
    const float size_a = rand_float_host(ctx.seed, a, a + 2.0f);
    const float size_b = rand_float_host(ctx.seed, b, b + 4.0f);
    const float speed = rand_float_host(ctx.seed, 0.003f, 0.005f);
    if (!cell_stored(cell)) return;
    FireCell& c = cell_grown(ctx.game, cell);
    c.jitter = jitter;
    c.size_a = size_a;
    c.size_b = size_b;
    c.scroll = 0.0f;
    c.scroll_speed = speed;
    c.ember = 1;
}

void fire_field_update(ServicesContext& ctx, uint64_t slot) {
    // The reads further on use fixed offsets into the block, so a moby with a shorter one is left
    // alone.
    if (ctx.table[slot].pvars.size() < fire_field_pvar::kBlock) return;
    switch (ctx.table[slot].state) {
        case 0: field_set_up(ctx, slot); break;
        case 1: field_tick(ctx, slot); break;
        default: break;
    }
}

// kept_in_grid serves as the manager's state: 0 sets the shared values, 1 moves the common scroll,
// and other values do nothing.
void fire_field_manager_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    FireCellTable& table = ctx.game.fire_cells;
    if (m.kept_in_grid == 0) {
        m.alpha = 255;
        m.kept_in_grid = 1;
        // Fields that set up after this claim from cell 0; one that had set up earlier would share
        // its cells with them.
        table.fire_cursor = 0;
        const Ps2Float factor = ctx.game.frame_time_factor;
        table.fire_hold_step = formats::ps2_scale_frames(factor, 60);
        table.fire_fade_in = formats::ps2_scale_frames(factor, 60);
        table.fire_fade_out = formats::ps2_scale_frames(factor, 60);
        table.fire_fade_in_rate = 1.0f / static_cast<float>(table.fire_fade_in);
        table.fire_fade_out_rate = 1.0f / static_cast<float>(table.fire_fade_out);
    } else if (m.kept_in_grid == 1) {
        table.fire_scroll = scroll_step(table.fire_scroll, kManagerScroll);
    }
}

// Advances each cell of this field's run by one step, so a second call in the same frame would
// double its speed.
void fire_field_cells_step(ServicesContext& ctx, uint64_t slot) {
    namespace fp = fire_field_pvar;
    const MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < fp::kBlock) return;
    const int32_t first = ff_i16(t, slot, fp::kFirstCell);
    const int32_t end = first + ff_i16(t, slot, fp::kFlames) + ff_i16(t, slot, fp::kEmbers);
    // Cuts the run to the table: cells 1195 to 1204 stop after 1199, and a negative end gives an
    // empty loop.
    const int32_t stop = std::min(std::max(end, 0), kFireCellCount);
    for (int32_t i = std::max(first, 0); i < stop; ++i) {
        FireCellTable& table = ctx.game.fire_cells;
        // The table is only as long as the highest cell placed so far, so the rest of the run has
        // nothing to step.
        if (static_cast<size_t>(i) >= table.cells.size()) break;
        FireCell& c = at(table.cells, static_cast<size_t>(i));
        c.scroll = scroll_step(c.scroll, c.scroll_speed);
        // Embers scroll like flames but skip the fade cycle, so their intensity is not changed
        // here.
        if (c.ember != 0) continue;
        // The count drops first, so the ramp ends at exactly 127: with 60 frames the first step
        // gives (1 - 59/60) * 127, cut to 2, and the last has a count of 0.
        if (c.fade_in > 0) {
            c.fade_in = count_down(c.fade_in);
            c.intensity =
                saturating_cast<int32_t>((1.0f - table.fire_fade_in_rate * static_cast<float>(c.fade_in)) * 127.0f);
        } else if (c.fade_out > 0) {
            // Read before the count drops, so the step that uses up the fade places the flame
            // again instead of writing an intensity. With 60 frames the first step gives 59/60 *
            // 127, cut to 124.
            const bool last = c.fade_out <= 1;
            c.fade_out = count_down(c.fade_out);
            if (last) {
                // Placing loads fade_in and hold again, which restarts the cycle with new sizes
                // and speed. The flip is drawn after the placement's own draws, and the intensity
                // starts from 0.
                fire_cell_place(ctx, slot, i);
                FireCell& placed = at(ctx.game.fire_cells.cells, static_cast<size_t>(i));
                placed.flip = flip_of(rand_next(ctx.seed));
                placed.intensity = 0;
            } else {
                c.intensity =
                    saturating_cast<int32_t>(table.fire_fade_out_rate * static_cast<float>(c.fade_out) * 127.0f);
            }
        } else {
            // The flame stays at 127 while it holds. The step that uses up the hold loads
            // fade_out, and the fade begins on the next one; a hold of 0 loads it at once.
            if (c.hold != 0) {
                const bool last = c.hold <= 1;
                c.hold = count_down(c.hold);
                if (last) c.fade_out = wrapping_cast<int16_t>(table.fire_fade_out);
            } else {
                c.fade_out = wrapping_cast<int16_t>(table.fire_fade_out);
            }
            c.intensity = 127;
        }
    }
}

}  // namespace qz::game
