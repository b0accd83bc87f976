/*
 * Decodes the tfrag textures of a level core with their mip levels into a list that follows the
 * order of the header's texture table, and keeps the block header, whose third word holds the bits
 * of the LOD scale as a float.
 */
#include "qz-engine/src/world/tfrag_textures.hpp"

#include <bit>

#include "qz-formats/src/world/tfrag.hpp"

namespace qz::engine {

float TfragMips::lod_scale() const { return std::bit_cast<float>(block_header[2]); }

Res<TfragMips> decode_tfrag_mips(const formats::CoreHeader& header, formats::Bytes core, formats::Bytes gs_ram) {
    TfragMips out;
    QZ_TRY(std::optional<formats::Bytes> block, formats::find_core_block(header.blocks, core, "tfrags"));
    if (!block) return Err{Error("level core has no tfrags block")};
    QZ_TRY(out.block_header, formats::read_tfrag_block_header(*block));
    out.textures.reserve(header.tfrag_textures.size());
    for (const formats::Record16& entry : header.tfrag_textures) {
        if (entry.i32(0) < 0 || entry.i16(4) < 1 || entry.i16(6) < 1 || entry.i16(10) < 0) {
            // The empty slot keeps later textures at their table index, because the mesh build
            // looks them up by that number and draws magenta for an empty one.
            out.textures.emplace_back();
            continue;
        }
        QZ_TRY(auto levels, with_context(formats::read_mip_textures(header.blocks, core, gs_ram, entry),
                                         "decoding tfrag mip levels"));
        out.textures.emplace_back(std::move(levels));
    }
    return out;
}

}  // namespace qz::engine
