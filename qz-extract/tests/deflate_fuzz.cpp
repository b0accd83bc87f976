// The compressor on any bytes: zlib inflates its stream back to the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "qz-extract/src/export/png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> z = qz::extract::zlib_stream({data, size});
    std::vector<uint8_t> back(size + 1);
    uLongf n = static_cast<uLongf>(back.size());
    if (uncompress(back.data(), &n, z.data(), static_cast<uLong>(z.size())) != Z_OK) std::abort();
    if (n != size || (size != 0 && std::memcmp(back.data(), data, size) != 0)) std::abort();
    return 0;
}
