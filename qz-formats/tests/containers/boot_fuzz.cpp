// Boot executables and level headers of any shape.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/containers/boot_elf.hpp"
#include "qz-formats/src/level/level_header.hpp"

using namespace qz::formats;

// Results are dropped, as the run looks just for faults. At 0xFFFFFFF0 a read of 0x40 bytes ends
// beyond the 32-bit address range.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes buf(data, size);
    for (uint32_t address : {0u, 0x100000u, 0x165500u, 0xFFFFFFF0u}) {
        (void)read_elf_at(buf, address, 4);
        (void)read_elf_at(buf, address, 0x40);
    }
    (void)parse_level_header(buf);
    (void)read_full_level_header(buf);
    return 0;
}
