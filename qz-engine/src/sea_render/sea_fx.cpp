/*
 * At level load the sea records are turned into texture keys, and the pictures each key names are
 * copied out of the FX bank into a map. During a draw run, update_fx_texture looks a key up in
 * that map, picks two neighbouring pictures from the frame counter and blends them into the key's
 * image. The run's list of finished keys limits this to one blend per key, so it has to start
 * empty for a new frame or the picture stays still. Images and the scratch buffer live in
 * SeaFxImages and outlast the run.
 */
#include "qz-engine/src/sea_render/sea_fx.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-formats/src/world/effect_banks.hpp"
#include "qz-formats/src/world/texture.hpp"
#include "qz-game/src/core/convert.hpp"

namespace qz::engine {

using formats::Bytes;
using formats::FormatError;
using formats::FResult;
using formats::Record16;

namespace {

void sea_fx_add_strip_keys(uint64_t row, const game::StripMesh& group,
                           std::vector<std::pair<uint64_t, FxAnimKey>>& out) {
    for (const game::SeaLayer& pass : group.layers)
        if (pass.a == 1) out.emplace_back(row, strip_pass_fx_key(pass));
}

// The pictures of `key`, or none when one of them is missing, not 64 x 64
// or not wholly inside the bank.
std::optional<std::vector<FxFrame>> sea_fx_key_frames(FxAnimKey key, std::span<const Record16> table, Bytes bank) {
    // A key with a count of 0 gives an empty list, not a failure: it enters the bank, and its
    // image is later made but never blended.
    std::vector<FxFrame> frames;
    frames.reserve(key.count());
    for (uint32_t i = 0; i < key.count(); ++i) {
        // The sum may pass 65535 (first 65535 with 2 pictures asks for record 65536), so it is
        // kept wide and tested against the table instead of wrapping to record 0.
        const uint64_t n = uint64_t{key.first()} + i;
        if (n >= table.size()) return std::nullopt;
        const Record16& r = table[n];
        if (r.i32(8) != int32_t(kFxFrameSide) || r.i32(12) != int32_t(kFxFrameSide)) return std::nullopt;
        auto raw = formats::read_bank_texture(bank, r.i32(0), r.i32(4), r.i32(8), r.i32(12));
        // The copies below have fixed lengths, so a shorter pixel or palette buffer must be
        // refused here or they would read past its end.
        if (!raw.ok() || raw->pixels.size() != kFxFramePixels || raw->palette.size() != kFxPaletteBytes)
            return std::nullopt;
        FxFrame& f = frames.emplace_back();
        std::memcpy(f.pixels.data(), raw->pixels.data(), kFxFramePixels);
        std::memcpy(f.palette.data(), raw->palette.data(), kFxPaletteBytes);
    }
    return frames;
}

}  // namespace

FxAnimKey liquid_grid_fx_key(const formats::LiquidGrid& grid) {
    return FxAnimKey::of(grid.half_60, grid.byte_62, grid.bytes_48[3]);
}

FxAnimKey strip_pass_fx_key(const game::SeaLayer& pass) {
    // For example texture 0x0010 with b 0x0204 makes the word 0x02040010: first picture 16, 4
    // pictures, 2 ticks each.
    return FxAnimKey{uint32_t{pass.texture} | uint32_t{pass.b} << 16};
}

FxAnimKey grid_set_fx_key(const game::SeaVazeraLiquids& set) {
    const auto& b = set.bytes;
    return FxAnimKey{uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24};
}

std::vector<std::pair<uint64_t, FxAnimKey>> sea_fx_keys(std::span<const game::SeaRecord> records) {
    // Repeated keys are kept, since each pair also carries the row that a log line names;
    // sea_fx_bank_from drops the repeats. Records with another payload add nothing.
    std::vector<std::pair<uint64_t, FxAnimKey>> out;
    for (const game::SeaRecord& r : records) {
        if (const auto* grid = std::get_if<game::SeaGrid>(&r.payload)) {
            out.emplace_back(r.kind_index, liquid_grid_fx_key(grid->state));
            for (const game::StripMesh& group : grid->lava) sea_fx_add_strip_keys(r.kind_index, group, out);
        } else if (const auto* set = std::get_if<game::SeaVazeraLiquids>(&r.payload)) {
            out.emplace_back(r.kind_index, grid_set_fx_key(*set));
        } else if (const auto* group = std::get_if<game::StripMesh>(&r.payload)) {
            sea_fx_add_strip_keys(r.kind_index, *group, out);
        }
    }
    return out;
}

FResult<std::vector<Record16>> read_fx_texture_table(Bytes data, uint64_t offset, uint64_t count, const char* name) {
    // count x 16 cannot wrap: the count of a header word is below 2^32.
    if (count > (UINT64_MAX >> 4)) return FormatError::range(name, offset, UINT64_MAX, data.size());
    const uint64_t length = count * 16;
    // Testing the offset first keeps the subtraction from going below zero, and comparing with the
    // remaining bytes avoids offset + length, which could wrap. A count of 0 at the very end of
    // the data passes and gives an empty table.
    if (offset > data.size() || length > data.size() - offset)
        return FormatError::range(name, offset, length, data.size());
    std::vector<Record16> out(static_cast<size_t>(count));
    for (size_t k = 0; k < out.size(); ++k) {
        auto& bytes = out[k].bytes;
        std::memcpy(bytes.data(), data.data() + offset + bytes.size() * k, bytes.size());
    }
    return out;
}

SeaFxBank sea_fx_bank_from(const formats::CoreHeader& header, Bytes tables, Bytes core,
                           std::span<const game::SeaRecord> records,
                           const std::function<void(const std::string&)>& log) {
    SeaFxBank out;
    const auto pairs = sea_fx_keys(records);
    // Without animated textures neither the table nor the bank is looked up, so a missing bank is
    // not logged.
    if (pairs.empty()) return out;

    const formats::ParticleBankTables t = formats::particle_bank_tables(header);
    std::vector<Record16> table;
    // Both values are tested before the casts to unsigned. If the table is left empty, any key
    // with pictures fails in sea_fx_key_frames and is logged there.
    if (t.fx_count >= 1 && t.fx_offset >= 1) {
        auto read = read_fx_texture_table(tables, static_cast<uint64_t>(t.fx_offset), static_cast<uint64_t>(t.fx_count),
                                          "fx_textures");
        if (read.ok()) table = std::move(read).value();
    }
    auto block = formats::find_core_block(header.blocks, core, "fx_bank");
    if (!block.ok() || !block->has_value()) {
        log("sea: no FX bank: the liquid grids are not drawn");
        return out;
    }
    const Bytes bank = **block;

    // Failed keys are remembered too, so a texture shared by several records is logged once, under
    // the row of the first record naming it.
    std::vector<FxAnimKey> tried;
    for (const auto& [row, key] : pairs) {
        if (std::find(tried.begin(), tried.end(), key) != tried.end()) continue;
        tried.push_back(key);
        auto frames = sea_fx_key_frames(key, table, bank);
        if (!frames) {
            const auto& kinds = game::sea_kinds();
            const std::string_view name = row < kinds.size() ? kinds[row].name : std::string_view{"sea"};
            log(fmt::format("sea: {}: FX frames {}..+{} are not all 64\u00d764: not drawn", name, key.first(),
                            key.count()));
            continue;
        }
        out.emplace(key, std::move(*frames));
    }
    return out;
}

std::optional<FxBlendStep> fx_blend_step(uint64_t frame, uint8_t ticks, size_t pictures) {
    if (ticks == 0 || pictures == 0) return std::nullopt;
    // With frame 10, 4 ticks and 3 pictures, step is 2, a is 2, b wraps to 0 and k is 2.5 - 2 =
    // 0.5. A single picture is blended with itself.
    const uint64_t step = frame / ticks;
    FxBlendStep s;
    s.a = static_cast<size_t>(step % pictures);
    s.b = static_cast<size_t>((step + 1) % pictures);
    s.k = static_cast<float>(frame) / static_cast<float>(ticks) - static_cast<float>(step);
    return s;
}

void blend_fx_frames(const FxFrame& a, const FxFrame& b, float k, std::vector<uint8_t>& out) {
    // Each palette's channels weighted once: a pixel's value is then one sum
    // of the same two products the blend takes.
    const float rest = 1.0f - k;
    std::array<float, kFxPaletteBytes> wa{}, wb{};
    for (size_t i = 0; i < kFxPaletteBytes; ++i) {
        wb[i] = float(b.palette[i]) * k;
        wa[i] = float(a.palette[i]) * rest;
    }
    // The picture goes after whatever `out` already holds. The span is taken only after the
    // resize, which may move the storage.
    const size_t start = out.size();
    out.resize(start + 4 * kFxFramePixels);
    const std::span<uint8_t> image(out.data() + start, 4 * kFxFramePixels);
    for (size_t j = 0; j < kFxFramePixels; ++j) {
        // A pixel is a palette number and an entry takes 4 bytes, so pixel 5 reads its channels
        // from byte 20 on. With A at 100, B at 200 and k 0.25 a channel becomes 50 + 75 = 125.
        const size_t ea = 4 * size_t{qz::at(a.pixels, j)}, eb = 4 * size_t{qz::at(b.pixels, j)};
        for (size_t c = 0; c < 3; ++c)
            qz::at(image, 4 * j + c) = game::saturating_cast<uint8_t>(qz::at(wb, eb + c) + qz::at(wa, ea + c));
        // The palettes' own alpha is not used.
        qz::at(image, 4 * j + 3) = 128;
    }
}

bool update_fx_texture(SeaFxRun& run, FxAnimKey key, SeaFxImages& state, platform::Images& images) {
    if (std::find(run.done.begin(), run.done.end(), key) != run.done.end()) return true;
    if (run.bank == nullptr) return false;
    const auto found = run.bank->find(key);
    if (found == run.bank->end()) return false;
    const std::vector<FxFrame>& frames = found->second;

    // Clearing keeps the capacity gained from the last swap. An empty buffer after the next step
    // also means that nothing was blended, which the swap below tests.
    state.pixel_scratch.clear();
    if (const auto step = fx_blend_step(run.frame, key.ticks(), frames.size()))
        blend_fx_frames(qz::at(frames, step->a), qz::at(frames, step->b), step->k, state.pixel_scratch);

    auto image = state.fx_images.find(key);
    // The image is made even if no blend took place, so a key of 0 ticks still gets a full-size
    // image, with all its bytes 0.
    if (image == state.fx_images.end()) {
        platform::Image made;
        made.width = kFxFrameSide;
        made.height = kFxFrameSide;
        made.pixels.assign(4 * kFxFramePixels, 0);
        made.copy_source = true;
        image = state.fx_images.emplace(key, images.add(std::move(made))).first;
    }
    // The blended picture and the image's old pixels trade places: no copy,
    // and the old buffer is the next blend's work space.
    if (!state.pixel_scratch.empty())
        if (platform::Image* target = images.get_mut(image->second)) std::swap(target->pixels, state.pixel_scratch);
    // Marked even when no blend was possible, so later draws of this run return at the top.
    run.done.push_back(key);
    return true;
}

}  // namespace qz::engine
