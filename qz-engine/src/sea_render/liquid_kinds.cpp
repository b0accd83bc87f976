/*
 * Turns one sea request into draw items. build_sea_items picks a builder by the row's draw kind
 * and hands it the matching payload; the builder fills vertex buffers and sets texture, blend
 * mode, fog and order key. Animated textures are brought up to date in the shared context before
 * an item names their key. The builders read scroll phases, heights and alphas from the request's
 * sea slot, and ocean_view prepares the camera geometry that the ocean builder needs. An item may
 * leave with empty buffers, which the drawing side has to expect.
 */
#include "qz-engine/src/sea_render/liquid_kinds.hpp"

#include <bit>
#include <cmath>
#include <optional>

#include "core/src/checked.hpp"
#include "qz-engine/src/sea_render/liquid_grid.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/water/sea/liquid_tests.hpp"

namespace qz::engine {

using formats::Ps2Float;

namespace {

// The far limit handed to the sections' view test: none in practice, the
// record's cone alone decides.
constexpr float kSeaSectionFar = 1.0e30f;

float lk_bits(uint32_t w) { return std::bit_cast<float>(w); }

uint8_t lk_byte_of(uint32_t word, unsigned k) { return static_cast<uint8_t>(word >> (8 * k)); }

// Each byte of `word` times g, truncated and clamped to a byte.
uint32_t lk_scale_colour(uint32_t word, float g) {
    uint32_t out = 0;
    // With g = 0.5 a byte of 101 becomes 50, with g = 1.5 a byte of 200 becomes 255; the top byte
    // is scaled like the others.
    for (unsigned k = 0; k < 4; ++k)
        out |= uint32_t{game::saturating_cast<uint8_t>(float(lk_byte_of(word, k)) * g)} << (8 * k);
    return out;
}

// (1 - t) x a + t x b byte by byte, truncated and clamped.
uint32_t lk_blend_colour(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const float v = (1.0f - t) * float(lk_byte_of(a, k)) + t * float(lk_byte_of(b, k));
        out |= uint32_t{game::saturating_cast<uint8_t>(v)} << (8 * k);
    }
    return out;
}

std::array<float, 2> lk_pair(const std::array<float, 2>& v) { return v; }
std::array<float, 2> lk_pair(float a, float b) { return {a, b}; }

// The slot's three texture-offset pairs: the phases two by two, then pair B.
std::array<float, 2> lk_base_offset(const game::SeaSlot& s, size_t k) {
    if (k == 0) return {s.phases[0], s.phases[1]};
    if (k == 1) return {s.phases[2], s.phases[3]};
    return s.phase_pair_b;
}
// The pool overlay's six: the two phase pairs, pair 1, the wobble offsets,
// pair 2, pair 3.
std::array<float, 2> lk_overlay_offset(const game::SeaSlot& s, size_t k) {
    switch (k) {
        case 0: return lk_pair(s.pool_phases[0], s.pool_phases[1]);
        case 1: return lk_pair(s.pool_phases[2], s.pool_phases[3]);
        case 2: return lk_pair(s.pool_pair_1);
        case 3: return lk_pair(s.pool_offsets);
        case 4: return lk_pair(s.pool_pair_2);
        default: return lk_pair(s.pool_pair_3);
    }
}

FogUniform lk_record_fog(const formats::LiquidGrid& g) {
    LevelFog f;
    f.near = g.floats_32[0].to_host();
    f.far = g.floats_32[1].to_host();
    f.near_value = g.floats_32[2].to_host();
    f.far_value = g.floats_32[3].to_host();
    f.colour = {g.bytes_48[0], g.bytes_48[1], g.bytes_48[2]};
    return fog_uniform_from_level(f);
}

// The fourth value is the bit pattern of the word `zero`, and the colour is not set, so it keeps
// LevelFog's default.
FogUniform lk_set_fog(const game::SeaVazeraLiquids& set) {
    LevelFog f;
    f.near = set.values[0].to_host();
    f.far = set.values[1].to_host();
    f.near_value = set.values[2].to_host();
    f.far_value = lk_bits(set.zero);
    return fog_uniform_from_level(f);
}

// Alpha and blend of a pass's alpha byte: bit 7 set is opaque.
std::pair<uint8_t, int8_t> lk_pass_alpha(uint8_t byte) {
    // 0x40 gives alpha 64 with mode 0; 0xC0 gives 128 with mode -1, its low bits being dropped.
    if (byte & 0x80u) return {uint8_t{128}, int8_t{-1}};
    return {byte, int8_t{0}};
}

// What a pass takes when its `a` is neither 0 nor 1. lk_liquid_grid passes its own texture, alpha,
// blend and fog here, so such passes of its lava groups match its surface.
struct LkGroupDefaults {
    FxAnimKey key;
    uint8_t alpha = 128;
    int8_t mode = -1;
    FogUniform fog;
};

// The items of one strip group: pass n at base + 0.25 n.
void lk_strip_group(const SeaRequest& r, SeaBuildContext& c, const game::StripMesh& group, float base,
                    const std::array<float, 2>& offset, const std::optional<LkGroupDefaults>& grid,
                    std::vector<SeaDrawItem>& out) {
    // Falls from 1 towards 0 over 2048 frames and starts again: 0.75 at frame 512, 1 at frame
    // 2048. Taking the remainder first keeps the division exact however high the frame count gets.
    const float phase = 1.0f - static_cast<float>(r.frame % 2048) / 2048.0f;
    for (size_t n = 0; n < group.layers.size(); ++n) {
        const game::SeaLayer& pass = group.layers[n];
        SeaDrawItem item;
        uint8_t alpha = 128;
        if (pass.a == 1) {
            const FxAnimKey key = strip_pass_fx_key(pass);
            if (!update_fx_texture(c.fx, key, c.fx_images, c.images)) continue;
            item.animated = true;
            item.fx_key = key;
            std::tie(alpha, item.mode) = lk_pass_alpha(pass.fixed_alpha);
            item.fog = r.frame_fog;
        } else if (pass.a == 0) {
            item.texture = pass.texture;
            // A blended pass takes the image with its alphas forced to 128, so the texture's own
            // alphas play no part in it; an opaque pass keeps them.
            item.opaque_texture = (pass.fixed_alpha & 0x80u) == 0;
            std::tie(alpha, item.mode) = lk_pass_alpha(pass.fixed_alpha);
            item.fog = r.frame_fog;
        } else if (grid) {
            item.animated = true;
            item.fx_key = grid->key;
            alpha = grid->alpha;
            item.mode = grid->mode;
            item.fog = grid->fog;
        } else {
            continue;
        }
        for (const game::SeaStrip& section : group.strips) {
            // The group's texture_scale serves as the radius of the bounding sphere. A section
            // without bounds, or a request without a view, skips the test and is drawn.
            if (section.has_bounds && r.view != nullptr) {
                const game::Ps2Vec sphere{Ps2Float::from_host(section.centre[0]), Ps2Float::from_host(section.centre[1]),
                                          Ps2Float::from_host(section.centre[2]), group.texture_scale};
                if (game::sphere_outside_view(*r.view, Ps2Float::from_host(kSeaSectionFar), sphere)) continue;
            }
            const formats::LiquidMesh& mesh = section.mesh;
            // Strips and their normals are matched by index, so a strip without a normal list is
            // not drawn.
            const size_t count = std::min(mesh.strips.size(), mesh.extra.size());
            for (size_t m = 0; m < count; ++m)
                sea_strip_pass(item.buffers, mesh.strips[m], mesh.extra[m], pass, phase, r.eye, offset, group, alpha,
                               c.sphere_uv);
        }
        // With base 8, pass 2 gets 8.5 even when pass 1 was skipped. The item is added even if its
        // sections all fell outside the view.
        item.order = base + 0.25f * static_cast<float>(n);
        out.push_back(std::move(item));
    }
}

void lk_liquid_grid(const SeaRequest& r, SeaBuildContext& c, const game::SeaGrid& grid,
                    std::vector<SeaDrawItem>& out) {
    static const formats::SharedLevelShapes kNoShapes;
    const formats::SharedLevelShapes& shapes = r.shapes ? *r.shapes : kNoShapes;
    if (!game::sea_exclusion_test(r.row, r.pvars, shapes, r.eye)) return;
    const FxAnimKey key = liquid_grid_fx_key(grid.state);
    if (!update_fx_texture(c.fx, key, c.fx_images, c.images)) return;
    const FogUniform fog = r.fog_notice ? r.frame_fog : lk_record_fog(grid.state);
    const uint8_t style = r.state->style;
    // Below 97 the style byte is the alpha itself: 64 blends at 64, while 97 and above draw opaque
    // at 128.
    const uint8_t alpha = style < 97 ? style : uint8_t{128};
    const int8_t mode = style < 97 ? int8_t{0} : int8_t{-1};
    const auto& kinds = game::sea_kinds();
    float scale = 1.0f;
    if (r.row < kinds.size())
        if (const auto* p = std::get_if<game::SeaGridPayload>(&kinds[r.row].payload)) scale = p->texture_scale;

    SeaDrawItem item;
    push_liquid_grid_blocks(item.buffers, grid.state, grid.tables, scale, r.state->height, alpha, r.eye);
    item.animated = true;
    item.fx_key = key;
    item.fog = fog;
    item.order = r.order;
    item.mode = mode;
    out.push_back(std::move(item));

    const LkGroupDefaults defaults{key, alpha, mode, fog};
    for (size_t j = 0; j < grid.lava.size(); ++j) {
        const game::StripMesh& group = grid.lava[j];
        // A non-zero byte places the group before the surface, otherwise after it, later groups
        // further away. With order 100, group 1 gets 98 or 102.
        const float base = group.byte != 0 ? r.order - 1.0f - static_cast<float>(j) : r.order + 1.0f + static_cast<float>(j);
        lk_strip_group(r, c, group, base, {0.0f, 0.0f}, defaults, out);
    }
}

void lk_grid_set(const SeaRequest& r, SeaBuildContext& c, const game::SeaVazeraLiquids& set,
                 std::vector<SeaDrawItem>& out) {
    static const formats::SharedLevelShapes kNoShapes;
    const formats::SharedLevelShapes& shapes = r.shapes ? *r.shapes : kNoShapes;
    const FxAnimKey key = grid_set_fx_key(set);
    if (!update_fx_texture(c.fx, key, c.fx_images, c.images)) return;
    const uint8_t byte = set.last[1];
    SeaDrawItem item;
    const uint8_t alpha = byte < 97 ? byte : uint8_t{128};
    item.mode = byte < 97 ? int8_t{0} : int8_t{-1};
    // The grids share one item, so one texture, alpha and fog hold for the set, while each grid is
    // tested on its own and lies at its own height. If none passes, the item goes out empty.
    for (const auto& [grid, entry] : set.records)
        if (game::grid_cuboid_test(entry, r.pvars, shapes, r.eye, r.cut_notice))
            push_liquid_grid_blocks(item.buffers, grid, set.tables, 0.16666667f, grid.float_8.to_host(), alpha, r.eye);
    item.animated = true;
    item.fx_key = key;
    item.fog = lk_set_fog(set);
    item.order = r.order;
    out.push_back(std::move(item));
}

SeaDrawItem lk_set_item(std::span<const formats::LiquidStrip> set, const std::array<float, 2>& offset,
                        std::optional<uint8_t> alpha, uint64_t texture, bool opaque, int8_t mode, float order,
                        const FogUniform& fog) {
    SeaDrawItem item;
    sea_offset_set(item.buffers, set, offset, alpha);
    item.texture = texture;
    item.opaque_texture = opaque;
    item.mode = mode;
    item.order = order;
    item.fog = fog;
    return item;
}

void lk_pool(const SeaRequest& r, const game::SeaRererLiquid& pool, std::vector<SeaDrawItem>& out) {
    static const formats::SharedLevelShapes kNoShapes;
    const formats::SharedLevelShapes& shapes = r.shapes ? *r.shapes : kNoShapes;
    const game::SeaSlot& s = *r.state;
    // Only set A depends on the eye's position. The order keys are fixed, so set B stays at +1 and
    // +2 when set A is left out.
    if (game::first_cuboid_test(r.pvars, shapes, r.eye))
        out.push_back(lk_set_item(pool.set_a, lk_base_offset(s, 2), std::nullopt, 44, false, -1, r.order, r.frame_fog));
    out.push_back(lk_set_item(pool.set_b, lk_base_offset(s, 0), std::nullopt, 47, false, -1, r.order + 1.0f, r.frame_fog));
    out.push_back(lk_set_item(pool.set_b, lk_base_offset(s, 1), pool.byte, 48, true, 1, r.order + 2.0f, r.frame_fog));
}

void lk_pool_overlay(const SeaRequest& r, const game::SeaPoolOverlay& o, std::vector<SeaDrawItem>& out) {
    const auto& kinds = game::sea_kinds();
    if (r.row >= kinds.size()) return;
    const auto* row = std::get_if<game::SeaPoolDescriptor>(&kinds[r.row].payload);
    if (row == nullptr) return;
    static const formats::SharedLevelShapes kNoShapes;
    const formats::SharedLevelShapes& shapes = r.shapes ? *r.shapes : kNoShapes;
    const game::SeaSlot& s = *r.state;
    const bool v = game::overlay_inclusion_test(row->volume_mode, r.pvars, shapes, r.eye);
    size_t j = 0;
    // j counts only the layers really added, so the order keys have no gaps: when the test fails,
    // set 1 starts at the request's own key.
    const auto layer = [&](size_t set, size_t offset, std::optional<uint8_t> alpha, uint16_t texture, bool opaque,
                           int8_t mode) {
        out.push_back(lk_set_item(qz::at(o.sets, set), lk_overlay_offset(s, offset), alpha, texture, opaque, mode,
                                  r.order + 0.25f * static_cast<float>(j), r.frame_fog));
        ++j;
    };
    const uint8_t first_alpha = o.flag ? uint8_t{1} : uint8_t{0};
    // Two alphas packed in one value: 0x4020 gives 0x20 for the third and 0x40 for the fourth.
    const uint8_t third_alpha = static_cast<uint8_t>(o.half & 0xFFu), fourth_alpha = static_cast<uint8_t>(o.half >> 8);
    if (v) {
        const bool replace = first_alpha == 1;
        layer(0, 2, replace ? std::optional<uint8_t>(o.byte) : std::nullopt, row->values[0], replace, 0);
    }
    const uint16_t scale = s.pool_alpha;
    if (v && scale != 0) {
        // The slot's scale works in 256ths: 128 turns an alpha of 64 into 32, and 256 leaves it at
        // 64.
        const auto scaled = [&](uint8_t a) { return static_cast<uint8_t>(static_cast<uint16_t>(scale * a) >> 8); };
        // The low byte of the flag picks the mode: 0 gives 2, 1 gives 1, 2 gives 0.
        layer(0, 3, scaled(third_alpha), row->values[1], true, static_cast<int8_t>(2 - static_cast<int>(row->flag_b & 0xFFu)));
        layer(0, 4, scaled(fourth_alpha), row->values[1], true, static_cast<int8_t>(2 - static_cast<int>(row->flag_c & 0xFFu)));
    }
    layer(1, 0, std::nullopt, row->values[2], false, 1);
    layer(1, 1, std::nullopt, row->values[2], false, 1);
    if (v) layer(2, 5, std::nullopt, row->values[3], false, 1);
}

void lk_ocean(const SeaRequest& r, const game::SeaOcean& ocean, std::vector<SeaDrawItem>& out) {
    // Words 0 to 11 are read below, 48 bytes in all; a shorter block would put those reads past
    // its end.
    if (r.pvars.size() < 48) return;
    const auto w = [&](size_t i) { return formats::load_le32(r.pvars.subspan(4 * i, 4).data()); };
    const auto wf = [&](size_t i) { return lk_bits(w(i)); };
    const float h = r.state->wobble;
    const float d = wf(10);
    const OceanView& v = r.ocean;
    const std::array<float, 2> ahead{r.eye[0] + d * v.forward[0], r.eye[1] + d * v.forward[1]};
    const std::array<std::array<float, 2>, 2> far{{{ahead[0] - v.half_span[0], ahead[1] - v.half_span[1]},
                                                   {ahead[0] + v.half_span[0], ahead[1] + v.half_span[1]}}};
    // Parts are collected first and get their order and fog at the end, so a missing wall or ring
    // leaves no gap in the keys.
    std::vector<SeaDrawItem> parts;
    {
        SeaDrawItem floor;
        // Edge A from the near point with -87 s to P - half span, edge B from
        // the other to P + half span; the colours are w0 and w1, the first 8
        // bytes of the private variables.
        const SeaRibbon ribbon{{v.near[0][0], v.near[0][1], h}, {far[0][0], far[0][1], h},
                               {v.near[1][0], v.near[1][1], h}, {far[1][0], far[1][1], h}, r.pvars, {0, 6}};
        sea_ribbon_strip(floor.buffers, ribbon, std::nullopt);
        floor.texture = 22;
        floor.mode = 0;
        parts.push_back(std::move(floor));
    }
    const float top = r.eye[2] - wf(9);
    // The wall stands on the ribbon's far edge, from the water height h up to w9 below the eye,
    // and only appears when that top is above w5. Its texture coordinates are all zero, so the
    // look across it comes from the colours, w1 at h and w2 at the top.
    if (top > wf(5)) {
        SeaDrawItem wall;
        push_quad(wall.buffers, {{{far[0][0], far[0][1], h}, {far[0][0], far[0][1], top}, {far[1][0], far[1][1], h},
                                  {far[1][0], far[1][1], top}}},
                  {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}, {w(1), w(2), w(1), w(2)});
        wall.texture = 22;
        wall.mode = 0;
        parts.push_back(std::move(wall));
    }
    // Fades the rings as the eye rises. With w11 = 200, an eye 50 above the water gives 0.75; past
    // 200 the value is negative and the rings are left out. At or below the surface it is held at
    // 1.
    const float g = std::min(1.0f, 1.0f - (r.eye[2] - h) / wf(11));
    if (g >= 0.0f) {
        const uint32_t near_colour = lk_scale_colour(w(3), g), far_colour = lk_scale_colour(w(4), g);
        const float s = wf(6), span = 2.0f * s;
        const std::vector<float> steps = ocean_ring_offsets(s);
        for (size_t pass = 0; pass < 2; ++pass) {
            // Summed in 64 bits, so it cannot overflow. A word of 3 gives textures 43 and 44; a
            // negative sum is skipped, as the number is stored unsigned.
            const int64_t texture = int64_t{static_cast<int32_t>(w(7))} + 40 + static_cast<int64_t>(pass);
            if (texture < 0) continue;
            const float k = lk_bits(ocean.words[4 + pass]);
            const std::array<float, 2> o = lk_base_offset(*r.state, pass);
            SeaDrawItem ring;
            for (float b : steps)
                for (float a : steps) {
                    // One quad: a strip of its four corners. Corner (ka, kb): the
                    // offsets a + ka s and b + kb s; the position adds them to the
                    // eye term by term.
                    std::vector<SeaVertex> quad;
                    quad.reserve(4);
                    const std::array<std::array<int, 2>, 4> corners{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
                    for (const auto& [ka, kb] : corners) {
                        // Texture coordinates are taken from the offset to the eye, not from the
                        // world position: over the span from -2s to 2s they run from -k to k, plus
                        // the slot's scroll offset.
                        const std::array<float, 2> q{ka ? a + s : a, kb ? b + s : b};
                        const float x = ka ? r.eye[0] + a + s + 1.0f : r.eye[0] + a + 1.0f;
                        const float y = kb ? r.eye[1] + b + s + 1.0f : r.eye[1] + b + 1.0f;
                        const float ez = h - r.eye[2], ex = x - r.eye[0], ey = y - r.eye[1];
                        // Share of the far colour by distance: with s = 100 a corner 50 away gets
                        // 0.25, and from 200 on it is the far colour alone.
                        const float t = std::min(1.0f, game::host::sqrt_f32(ez * ez + ex * ex + ey * ey) / span);
                        quad.push_back({q[0] / span * k + o[0], q[1] / span * k + o[1], x, y, h,
                                        lk_blend_colour(near_colour, far_colour, t)});
                    }
                    sea_strip_from_vertices(ring.buffers, std::move(quad));
                }
            ring.texture = static_cast<uint64_t>(texture);
            ring.mode = 1;
            parts.push_back(std::move(ring));
        }
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        parts[i].order = r.order + 0.25f * static_cast<float>(i);
        parts[i].fog = r.frame_fog;
        out.push_back(std::move(parts[i]));
    }
}

}  // namespace

OceanView ocean_view(const std::array<float, 3>& eye, const std::array<float, 3>& forward,
                     const std::array<float, 3>& side) {
    const auto unit = [](const std::array<float, 3>& v) -> std::array<float, 2> {
        const float l = game::host::sqrt_f32(v[0] * v[0] + v[1] * v[1]);
        // A camera looking straight up or down has no ground direction; zeros here avoid a
        // division by zero.
        if (l == 0.0f) return {0.0f, 0.0f};
        return {v[0] / l, v[1] / l};
    };
    OceanView o;
    o.forward = unit(forward);
    o.side = unit(side);
    for (size_t k = 0; k < 2; ++k) {
        const float sign = k == 0 ? -87.0f : 87.0f;
        // For an eye at the origin looking along +y, the near points are (-87, -75) and (87, -75),
        // so the ribbon starts behind the eye.
        o.near[k] = {eye[0] - 75.0f * o.forward[0] + sign * o.side[0], eye[1] - 75.0f * o.forward[1] + sign * o.side[1]};
    }
    o.half_span = {750.0f * o.side[0], 750.0f * o.side[1]};
    return o;
}

void sea_strip_pass(MeshBuffers& buffers, const formats::LiquidStrip& mesh,
                    std::span<const std::array<uint32_t, 3>> normals, const game::SeaLayer& pass, float phase,
                    const std::array<float, 3>& eye, const std::array<float, 2>& offset, const game::StripMesh& group,
                    uint8_t alpha, const SeaSphereUv& sphere_uv) {
    const size_t count = std::min(mesh.positions.size(), mesh.pairs.size());
    sea_strip_animated(buffers, mesh.positions, mesh.pairs, {0, count}, 0,
                       {pass.mode, pass.parameter_1.to_host(), pass.parameter_2.to_host()}, phase, normals, eye, offset,
                       {group.shading, group.colour}, mesh.colours, alpha, sphere_uv);
}

void sea_offset_set(MeshBuffers& buffers, std::span<const formats::LiquidStrip> set, const std::array<float, 2>& offset,
                    std::optional<uint8_t> alpha) {
    const StripAlphaOverride override{alpha ? uint8_t{1} : uint8_t{0}, alpha.value_or(0)};
    // Declared outside the loop because `colours` may point into it until the strip has been
    // built; it is refilled for each strip that needs it.
    std::vector<uint32_t> padded;
    for (const formats::LiquidStrip& strip : set) {
        const size_t count = std::min(strip.positions.size(), strip.pairs.size());
        std::span<const uint32_t> colours = strip.colours;
        if (colours.size() < count) {
            padded.assign(strip.colours.begin(), strip.colours.end());
            // Ten vertices with six colours get 0x80808080 for the last four.
            padded.resize(count, 0x80808080u);
            colours = padded;
        }
        sea_strip_from_grid(buffers, strip.positions, strip.pairs, 0, colours, {0, count}, override, offset);
    }
}

std::vector<float> ocean_ring_offsets(float step) {
    std::vector<float> out;
    const float bound = 2.0f * step;
    // A step of 100 gives -200, -100, 0 and 100, so an ocean ring is 4 x 4 quads. A zero, negative
    // or NaN step gives an empty list, and lk_ocean then never divides by its span.
    float b = -2.0f * step;
    // A finite step takes at most four steps to pass 2s; one whose double
    // overflows starts at -infinity and would never get there.
    while (b < bound && out.size() < 4) {
        out.push_back(b);
        b += step;
    }
    return out;
}

void build_sea_items(const SeaRequest& r, SeaBuildContext& c, std::vector<SeaDrawItem>& out) {
    const auto& kinds = game::sea_kinds();
    if (r.entry == nullptr || r.state == nullptr || r.row >= kinds.size()) return;
    uint8_t kind = kinds[r.row].draw_kind;
    // Rows 9 and 10 take the strip branch whatever the kind table says.
    if (r.row == 9 || r.row == 10) kind = 6;
    const game::SeaRecord& e = *r.entry;
    // The payload is checked as well as the kind, so a record whose payload does not match draws
    // nothing instead of being misread.
    switch (kind) {
        case 2:
            if (const auto* g = std::get_if<game::SeaGrid>(&e.payload)) lk_liquid_grid(r, c, *g, out);
            return;
        case 3:
            if (const auto* o = std::get_if<game::SeaOcean>(&e.payload)) lk_ocean(r, *o, out);
            return;
        case 4:
            if (const auto* p = std::get_if<game::SeaRererLiquid>(&e.payload)) lk_pool(r, *p, out);
            return;
        case 5:
            if (const auto* s = std::get_if<game::SeaVazeraLiquids>(&e.payload)) lk_grid_set(r, c, *s, out);
            return;
        case 8:
            if (const auto* o = std::get_if<game::SeaPoolOverlay>(&e.payload)) lk_pool_overlay(r, *o, out);
            return;
        case 6:
        case 7:
        case 9:
            // These kinds share one builder, scroll with the slot's first phase pair and give no
            // defaults, so a pass whose `a` is neither 0 nor 1 is skipped.
            if (const auto* g = std::get_if<game::StripMesh>(&e.payload))
                lk_strip_group(r, c, *g, r.order, lk_base_offset(*r.state, 0), std::nullopt, out);
            return;
        default: return;
    }
}

}  // namespace qz::engine
