// The console's "WAD" packet format: a 16-byte header ("WAD", then the packed
// size as a u32 at byte 3) followed by packets that either copy literal bytes
// or repeat bytes already produced. The system only ever unpacks it.
#pragma once

#include <cstdint>
#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats {

// At least 16 bytes that begin with "WAD".
bool is_wad(Bytes buf);

// The unpacked bytes, or a FormatError of the message form ("not a WAD stream",
// "WAD: ..."). Holds no state between calls; safe on any thread.
FResult<ByteBuffer> wad_decompress(Bytes buf);

// A buffer that is not a WAD stream (shorter than 16 bytes or without the
// magic) is copied as it stands; otherwise it is unpacked.
FResult<ByteBuffer> wad_decompress_if_packed(Bytes buf);

}  // namespace qz::formats
