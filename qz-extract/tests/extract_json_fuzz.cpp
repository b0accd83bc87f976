// The flat JSON reader on any text: it never fails other than by saying no,
// and whatever it accepts is written back to text that it reads the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qz-extract/src/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto fields = qz::extract::json_parse(text);
    if (!fields) return 0;
    const std::string again = qz::extract::fields_to_json(*fields);
    if (qz::extract::json_parse(again) != fields) std::abort();
    return 0;
}
