/*
 * Turns lists of HUD quads into vertex streams and packs the images they sample. pack_hud_atlas
 * comes first, as its rectangles are the tables A and B in which build_hud_mesh looks up each
 * quad's texture; table C is handed in by the caller. hud_mesh_inputs_changed is the test to make
 * before a rebuild, and it remembers the inputs it was last given. The overrides and additive
 * indices must ascend, because the build walks them beside the quads with cursors that never go
 * back.
 */
#include "qz-engine/src/hud_render/hud_prims.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include <fmt/format.h>

#include "core/src/checked.hpp"

namespace qz::engine {

namespace {

// HudTex's origin and size words and the texture bit of a primitive.
struct HudPrimTexel {
    uint32_t origin = 0;
    // Width 1 and height 1 in the two halves; an untextured primitive keeps this value.
    uint32_t size = 0x00010001;
    bool textured = false;
};

// The low half takes lo and the high half hi: (3, 2) becomes 0x00020003. lo must lie in 0 to
// 65535, or its upper bits would mix into hi.
uint32_t hud_pack_pair(int32_t lo, int32_t hi) {
    return static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16);
}

HudPrimTexel hud_prim_texel(const HudPrim& p, const std::vector<HudRect>& a, const std::vector<HudSlotRect>& b,
                            const HudTableC& c) {
    // Stays empty for a flat or unknown kind, an index past its table or an absent slot; the
    // primitive is then drawn untextured.
    std::optional<HudRect> rect;
    if (p.kind == uint64_t(HudPrimKind::Image) && p.index < a.size()) {
        rect = qz::at(a, p.index);
    } else if (p.kind == uint64_t(HudPrimKind::Slot) && p.index < b.size() && qz::at(b, p.index).present != 0) {
        rect = qz::at(b, p.index).rect;
    } else if (p.kind == uint64_t(HudPrimKind::FixedSlot) && p.index < c.size() && qz::at(c, p.index).present != 0) {
        rect = qz::at(c, p.index).rect;
    }
    if (!rect) return {};
    return {hud_pack_pair(rect->x, rect->y), hud_pack_pair(rect->w, rect->h), true};
}

uint32_t hud_scissor_lane(int32_t v) { return static_cast<uint32_t>(std::min<int32_t>(v, 65535)); }

}  // namespace

HudMeshData empty_hud_mesh() {
    HudMeshData m;
    m.positions.assign(3, {0.0f, 0.0f, 0.0f});
    m.uvs.assign(3, {0.0f, 0.0f});
    m.rgba.assign(3, 0);
    m.tex.assign(3, {0, 0, 0, 0});
    // Left 1 lies beyond right 0, and the bounds are inclusive, so no pixel is inside. The streams
    // still hold a whole triangle, so none of them is empty.
    m.scissor.assign(3, {1, 0, 1, 0});
    m.indices = {0, 1, 2};
    return m;
}

HudMeshData build_hud_mesh(const std::vector<HudPrim>& prims, const std::vector<HudOverride>& overrides,
                           const std::vector<uint64_t>& additive, const std::vector<HudRect>& table_a,
                           const std::vector<HudSlotRect>& table_b, const HudTableC& table_c, int32_t pad) {
    if (prims.empty()) return empty_hud_mesh();
    HudMeshData m;
    const size_t n = prims.size();
    m.positions.reserve(4 * n);
    m.uvs.reserve(4 * n);
    m.rgba.reserve(4 * n);
    m.tex.reserve(4 * n);
    m.scissor.reserve(4 * n);
    m.indices.reserve(6 * n);
    const float pad_f = static_cast<float>(pad);
    // The width in HUD pixels with the pad on both sides: a pad of 64 gives 640.
    const float widened = 512.0f + 2.0f * pad_f;
    // Both cursors only move forward. With overrides for primitives 5 and then 2, the cursor would
    // wait at 5 and the one for 2 would be missed; of two entries for one primitive the first is
    // used.
    size_t next_override = 0, next_additive = 0;
    for (size_t k = 0; k < n; ++k) {
        const HudPrim& p = prims[k];
        const uint64_t m_index = k;
        while (next_override < overrides.size() && qz::at(overrides, next_override).prim < m_index) ++next_override;
        while (next_additive < additive.size() && qz::at(additive, next_additive) < m_index) ++next_additive;
        const HudOverride* over = next_override < overrides.size() && qz::at(overrides, next_override).prim == m_index
                                      ? &qz::at(overrides, next_override)
                                      : nullptr;
        const bool is_additive = next_additive < additive.size() && qz::at(additive, next_additive) == m_index;

        // (1) Texture.
        const HudPrimTexel texel = hud_prim_texel(p, table_a, table_b, table_c);
        // Flags A and B count only with a texture, the additive bit with or without one: textured,
        // flag B and additive make 1 + 4 + 8 = 13.
        uint32_t flags = 0;
        if (texel.textured) {
            flags |= kHudTexTextured;
            if (p.flag_a != 0) flags |= kHudTexFlagA;
            if (p.flag_b != 0) flags |= kHudTexFlagB;
        }
        if (is_additive) flags |= kHudTexAdditive;
        const std::array<uint32_t, 4> tex = {texel.origin, texel.size, flags, 0};

        // (2) Full width.
        bool spans = false;
        if (pad > 0) {
            int32_t lo = p.corners[0][0], hi = p.corners[0][0];
            for (const auto& c : p.corners) {
                lo = std::min(lo, c[0]);
                hi = std::max(hi, c[0]);
            }
            // Judged by the whole-pixel corners even when an override exists. Corners from 0 to
            // 512 span the screen; 0 to 511 do not.
            spans = lo < 1 && hi > 511;
        }

        // (3) Scissor.
        std::array<int32_t, 4> s = p.scissor;
        if (pad > 0) {
            // A scissor open at the left edge is widened, and its right edge with it if that
            // reaches 511. With pad 64, (0, 511) becomes (-64, 575) and, after the shift below,
            // (0, 639); (100, 511) is only shifted, to (164, 575). keep_scissor holds a quad that
            // does not span to the middle: (0, 511) becomes (64, 575).
            if (s[0] < 1 && (spans || p.keep_scissor == 0)) {
                if (s[1] >= 511) s[1] = 511 + pad;
                s[0] = -pad;
            }
            s[0] += pad;
            s[1] += pad;
        }
        const std::array<uint32_t, 4> scissor = {hud_scissor_lane(s[0]), hud_scissor_lane(s[1]),
                                                 hud_scissor_lane(s[2]), hud_scissor_lane(s[3])};

        // (4) to (5) Vertices.
        for (size_t c = 0; c < 4; ++c) {
            float x = 0.0f, y = 0.0f;
            if (over != nullptr) {
                x = static_cast<float>(over->corners[c][0]) * 0.0625f;
                y = static_cast<float>(over->corners[c][1]) * 0.0625f;
                // Only a spanning quad has its outer corners pushed out by the pad; others keep
                // their size and place in the middle of the widened screen.
                if (pad > 0 && spans) {
                    if (x <= 0.0f) x -= pad_f;
                    else if (x >= 512.0f) x += pad_f;
                }
            } else {
                x = static_cast<float>(p.corners[c][0]);
                y = static_cast<float>(p.corners[c][1]);
                if (pad > 0 && spans) {
                    if (x < 1.0f) x -= pad_f;
                    else if (x > 511.0f) x += pad_f;
                }
            }
            // Squeezes the widened range back into 0 to 512: with pad 64, -64 goes to 0, 256 stays
            // 256 and 576 goes to 512. The scissor is not squeezed and stays in widened pixels.
            if (pad > 0) x = (x + pad_f) * 512.0f / widened;
            m.positions.push_back({x, y, 0.0f});
            float u = static_cast<float>(p.uvs[c][0]), v = static_cast<float>(p.uvs[c][1]);
            if (p.fine_uv != 0) {
                u *= 0.0625f;
                v *= 0.0625f;
            }
            m.uvs.push_back({u, v});
            m.rgba.push_back(p.colour);
            m.tex.push_back(tex);
            m.scissor.push_back(scissor);
        }
        // (6)
        const uint32_t base = static_cast<uint32_t>(4 * k);
        // Two triangles that share the edge from top-right to bottom-left and wind the same way;
        // the third primitive uses vertices 8 to 11.
        for (const uint32_t i : {0u, 1u, 2u, 1u, 3u, 2u}) m.indices.push_back(base + i);
    }
    return m;
}

bool hud_mesh_inputs_changed(HudMeshCache& cache, const std::vector<HudPrim>& prims,
                             const std::vector<HudOverride>& overrides, const std::vector<uint64_t>& additive,
                             const HudTableC& table_c, int32_t pad) {
    // The filled test matters on first use: empty lists and pad 0 would equal a fresh cache and no
    // mesh would be built. Tables A and B are not compared, so a change in them alone returns
    // false.
    if (cache.filled && cache.prims == prims && cache.overrides == overrides && cache.additive == additive &&
        cache.table_c == table_c && cache.pad == pad)
        return false;
    cache.prims = prims;
    cache.overrides = overrides;
    cache.additive = additive;
    cache.table_c = table_c;
    cache.pad = pad;
    cache.filled = true;
    return true;
}

HudAtlas pack_hud_atlas(const std::vector<HudAtlasImage>& images, const std::vector<std::optional<uint64_t>>& fx) {
    HudAtlas out;
    out.images.assign(images.size(), HudRect{});
    // Tells an image that was left out from one that was packed with no size, since both can have
    // a 0 x 0 rectangle.
    std::vector<bool> packed(images.size(), false);
    std::vector<size_t> order(images.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Falling heights make the first image of a shelf its tallest, so later ones fit under it. The
    // stable sort keeps equal sizes in index order, so the same images give the same layout.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const HudAtlasImage& ia = images[a];
        const HudAtlasImage& ib = images[b];
        if (ia.h != ib.h) return ia.h > ib.h;
        return ia.w > ib.w;
    });
    uint64_t x = 0, y = 0, row = 0;
    for (const size_t i : order) {
        const HudAtlasImage& im = qz::at(images, i);
        if (im.w > kHudAtlasRowPixels) {
            std::fputs(fmt::format("hud: HUD image {} is {} pixels wide, more than the atlas's {}; not packed\n", i,
                                   im.w, kHudAtlasRowPixels)
                           .c_str(),
                       stderr);
            out.left_out += 1;
            continue;
        }
        // Starts a new shelf when the image would pass the right edge; ending exactly at 1024
        // still fits. Images of 600 x 64, 500 x 32 and 300 x 32 land at (0, 0), (0, 64) and (500,
        // 64), 96 rows in all.
        if (x + im.w > kHudAtlasRowPixels) {
            y += row;
            x = 0;
            row = 0;
        }
        qz::at(out.images, i) = HudRect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(im.w),
                                        static_cast<int32_t>(im.h)};
        packed[i] = true;
        x += im.w;
        row = std::max<uint64_t>(row, im.h);
    }
    out.height = static_cast<uint32_t>(std::max<uint64_t>(1, y + row));
    const uint64_t stride = uint64_t{kHudAtlasRowPixels} * 4;
    // Zero bytes stay wherever no image is copied, including the missing rows of a short one.
    out.rgba.assign(out.height * stride, 0);
    for (size_t i = 0; i < images.size(); ++i) {
        if (!packed[i]) continue;
        const HudAtlasImage& im = images[i];
        const HudRect& r = out.images[i];
        const uint64_t row_bytes = uint64_t{im.w} * 4;
        const uint64_t held = im.rgba == nullptr ? 0 : im.rgba->size();
        // A width of 0 is caught before the division. An image 4 wide and 4 high with 40 bytes has
        // 16 to a row, so 2 rows are copied.
        const uint64_t rows = row_bytes == 0 ? 0 : std::min<uint64_t>(im.h, held / row_bytes);
        for (uint64_t k = 0; k < rows; ++k)
            std::memcpy(out.rgba.data() + (uint64_t(r.y) + k) * stride + uint64_t(r.x) * 4,
                        im.rgba->data() + k * row_bytes, row_bytes);
    }
    out.fx.reserve(fx.size());
    for (const std::optional<uint64_t>& f : fx) {
        // The bounds test must come before packed is read; a slot that names no packed image stays
        // absent, so its primitives draw flat.
        if (f && *f < images.size() && packed[*f]) out.fx.push_back({1, out.images[*f]});
        else out.fx.push_back({});
    }
    return out;
}

}  // namespace qz::engine
