// Text blocks and the language table of a gameplay file, of any shape.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/ui/text_block.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes all(data, size);
    if (auto m = read_text_block(all); m.ok()) {
        for (const auto& msg : *m) (void)escape_text(message_text(*m, msg.id));
    }
    for (uint64_t slot = 0; slot <= kLanguageSlots; ++slot) (void)read_language_text(all, slot);
    return 0;
}
