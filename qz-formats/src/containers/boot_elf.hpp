// The console game's boot executable (a 32-bit little-endian MIPS ELF file),
// read by console address through its loadable program headers.
#pragma once

#include <cstdint>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats {

// The `length` bytes that the program would hold at console address `address`,
// as a view of the file. Only loadable segments are consulted, in header order.
FResult<Bytes> read_elf_at(Bytes elf, uint32_t address, uint64_t length);

}  // namespace qz::formats
