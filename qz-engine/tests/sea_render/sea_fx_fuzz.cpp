// The sea's FX bank on random cores: the input's first 24 bytes give the FX
// table's count and offset, the "fx_bank" block's offset and size and two
// animated keys; the whole input is both the core index and the core data.
// The read never faults, keeps only keys whose every picture it copied, and
// each kept key blends into a 64 x 64 image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qz-engine/src/sea_render/sea_fx.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

uint32_t sfz_word(const uint8_t* data, size_t size, size_t at) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4; ++k) w |= uint32_t{at + k < size ? data[at + k] : uint8_t{0}} << (8 * k);
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const formats::Bytes bytes{data, size};
    formats::CoreHeader header;
    header.raw.fill(0);
    for (size_t k = 0; k < 8; ++k) header.raw[88 + k] = k < size ? data[k] : 0;
    header.blocks.push_back({"fx_bank", sfz_word(data, size, 8), sfz_word(data, size, 12)});
    std::vector<game::SeaRecord> records;
    for (size_t r = 0; r < 2; ++r) {
        const uint32_t key = sfz_word(data, size, 16 + 4 * r);
        game::SeaGrid g;
        g.state.half_60 = static_cast<uint16_t>(key & 0xFFFF);
        g.state.byte_62 = static_cast<uint8_t>(key >> 16);
        g.state.bytes_48[3] = static_cast<uint8_t>(key >> 24);
        game::StripMesh lava;
        game::SeaLayer pass;
        pass.a = 1;
        pass.texture = static_cast<uint16_t>(key >> 3);
        pass.b = static_cast<uint16_t>(key >> 11);
        lava.layers.push_back(pass);
        g.lava.push_back(lava);
        records.push_back(game::SeaRecord{0, std::move(g), r * 13});
    }
    size_t lines = 0;
    const SeaFxBank bank = sea_fx_bank_from(header, bytes, bytes, records, [&](const std::string& line) {
        if (line.rfind("sea: ", 0) != 0) std::abort();
        ++lines;
    });
    if (lines > 4) std::abort();  // one line for the bank, or one per distinct key
    SeaFxImages state;
    platform::Images images;
    SeaFxRun run{{}, &bank, sfz_word(data, size, 4)};
    for (const auto& [key, frames] : bank) {
        if (frames.size() != key.count()) std::abort();
        if (!update_fx_texture(run, key, state, images)) std::abort();
        const platform::Image* image = images.get(state.fx_images.at(key));
        if (image == nullptr || image->pixels.size() != 4 * kFxFramePixels) std::abort();
    }
    return 0;
}
