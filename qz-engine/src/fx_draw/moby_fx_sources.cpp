/*
 * Works out where the renderer placed a moby row and turns that into a world matrix. The refresh
 * lists map the row to an instance record, the record's slot gives position, rotation and scale,
 * and the animation palette adds the matrix of joint 0 when a pose exists. MobyFxSources offers
 * this to the effect lists; it keeps pointers and no copies, so each call sees the renderer's
 * present state and the objects pointed to must outlive it.
 */
#include "qz-engine/src/fx_draw/moby_fx_sources.hpp"

#include <cstring>

#include "core/src/checked.hpp"
#include "qz-engine/src/gameplay/instance_refresh.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/thruster_render/flame_prims.hpp"

namespace qz::engine {

namespace {

// The instance record that draws `row`: the refreshed mobys first, then those
// still waiting for their first change (a row is in one list at most).
std::optional<uint64_t> moby_fx_instance_of(const gameplay::InstanceRefresh& refresh, uint64_t row) {
    for (const gameplay::RefreshedMoby& e : refresh.dynamic)
        if (e.slot == row) return e.instance;
    for (const gameplay::TrackedMoby& e : refresh.tracker)
        if (e.slot == row) return e.instance;
    return std::nullopt;
}

// Joint 0 of the instance's animation entry, when that entry holds an
// evaluated pose inside the palette; the words as host floats.
std::optional<FxMatrix> moby_fx_joint0(const MobyAnim& anim, const MobyOcclusion& store, uint64_t instance) {
    if (instance >= store.anim_links.size() || !at(store.anim_links, instance)) return std::nullopt;
    const uint64_t entry = *at(store.anim_links, instance);
    // A written mark of 0 means that no pose was evaluated for the entry, so its palette bytes
    // must not be used.
    if (entry >= anim.instances.size() || entry >= anim.written.size() || at(anim.written, entry) == 0)
        return std::nullopt;
    const MobyAnimInstance& a = at(anim.instances, entry);
    if (a.matrix_count == 0) return std::nullopt;
    // A matrix is 16 words of 4 bytes, so first_matrix 3 starts at byte 192 and needs a palette of
    // at least 256 bytes. The index is widened first so that the product cannot wrap. From here on
    // the name hides the accessor at().
    const uint64_t at = uint64_t{a.first_matrix} * 64;
    if (at + 64 > anim.palette.size()) return std::nullopt;
    std::array<uint32_t, 16> words{};
    std::memcpy(words.data(), anim.palette.data() + at, 64);
    FxMatrix out{};
    for (size_t k = 0; k < 16; ++k) out[k] = formats::ps2_to_ieee(formats::Ps2Float::from_bits(words[k])).to_host();
    return out;
}

}  // namespace

std::optional<MobyDrawRecord> moby_draw_transform(const MobyDrawSource& source, uint64_t row) {
    if (source.refresh == nullptr || source.store == nullptr) return std::nullopt;
    const std::optional<uint64_t> instance = moby_fx_instance_of(*source.refresh, row);
    if (!instance || *instance >= source.store->slots.size()) return std::nullopt;
    const MobySlot& slot = source.store->slots[*instance];
    if (!slot.occupied) return std::nullopt;
    MobyDrawRecord out;
    out.instance = *instance;
    out.position = slot.lod.position;
    out.rotation = slot.lod.rotation;
    out.scale = slot.lod.scale;
    // A missing animation store is no failure: joint0 stays empty and the world matrix falls back
    // to the moby's own placement.
    if (source.anim != nullptr) out.joint0 = moby_fx_joint0(*source.anim, *source.store, *instance);
    return out;
}

FxMatrix moby_draw_world_matrix(const MobyDrawRecord& record) {
    const std::array<float, 9>& r = record.rotation;
    FxMatrix out{};
    if (!record.joint0) {
        // Spreads the packed 3x3 rows over rows of four, so r[3] lands in out[4]; the fourth
        // column stays 0 down to row 3. The scale plays no part here.
        for (size_t row = 0; row < 3; ++row)
            for (size_t c = 0; c < 3; ++c) out[4 * row + c] = r[3 * row + c];
        for (size_t c = 0; c < 3; ++c) out[12 + c] = record.position[c];
        out[15] = 1.0f;
        return out;
    }
    const FxMatrix& p = *record.joint0;
    for (size_t row = 0; row < 3; ++row)
        for (size_t c = 0; c < 3; ++c)
            out[4 * row + c] = p[4 * row] * r[c] + p[4 * row + 1] * r[3 + c] + p[4 * row + 2] * r[6 + c];
    // Only the translation is scaled: with scale 512, a joint offset of 4 model units along x
    // moves the point 2 world units along rotation row 0.
    const float s = record.scale / 1024.0f;
    const std::array<float, 3> o{p[12] * s, p[13] * s, p[14] * s};
    for (size_t c = 0; c < 3; ++c)
        out[12 + c] = at(record.position, c) + o[0] * r[c] + o[1] * r[3 + c] + o[2] * r[6 + c];
    out[15] = 1.0f;
    return out;
}

uint16_t moby_glow_ring_colour(const game::MobyRecord& moby) {
    // The shift binds before the or: bytes 0x12 and 0x80 give 0x8012.
    return static_cast<uint16_t>(uint16_t{moby.colour[2]} | uint16_t{moby.colour[3]} << 8);
}

std::optional<FxMatrix> MobyFxSources::live_matrix(uint64_t row) {
    const std::optional<MobyDrawRecord> record = moby_draw_transform(source_, row);
    if (!record) return std::nullopt;
    return moby_draw_world_matrix(*record);
}

std::vector<FxPrimGroup> MobyFxSources::thruster_flame_prims(const ThrusterFlameView& view, uint64_t row,
                                                             const FxPoint3& camera) {
    // The qualifier is needed: the bare name would find this member function and not the free
    // builder.
    return engine::thruster_flame_prims(flame_table_cell(view.level), view, row, camera);
}

std::optional<uint16_t> MobyFxSources::glow_ring_colour(const game::MobyRecord& moby) {
    return moby_glow_ring_colour(moby);
}

}  // namespace qz::engine
