// The global messages file over any bytes and for every language slot (and
// one past them): never a fault, and each message read keeps its text.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qz-engine/src/menu_render/menu_setup.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    for (uint32_t language = 0; language <= 8; ++language)
        for (const auto& m : qz::engine::menu_render::all_text_from_bytes(bytes, language)) (void)m.text.size();
    (void)qz::engine::menu_render::all_text_from_bytes(bytes, 0xFFFFFFFFu);
    return 0;
}
