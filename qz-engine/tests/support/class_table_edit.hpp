// A level program of a written demo folder with one class table entry
// taken out: the entry of `class_id` (its routine at `routine`) in
// `levels/NN/overlay.bin` names no class, so the level start gives that class
// no routine. The entry must be there once.
#pragma once

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace qz::engine::test_support {

inline void leave_out_level_class(const std::filesystem::path& data, uint32_t level, uint32_t class_id,
                                  uint32_t routine) {
    const std::filesystem::path file = data / fmt::format("levels/{:02}/overlay.bin", level);
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const uint32_t entry[3] = {class_id, routine, 0};
    size_t found = 0;
    for (size_t at = 0; at + sizeof(entry) <= bytes.size(); at += 4)
        if (std::memcmp(bytes.data() + at, entry, sizeof(entry)) == 0) {
            const uint32_t none = 0xFFFF;
            std::memcpy(bytes.data() + at, &none, 4);
            ++found;
        }
    ASSERT_EQ(found, 1u) << "one class table entry of class " << class_id << " in " << file;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace qz::engine::test_support
