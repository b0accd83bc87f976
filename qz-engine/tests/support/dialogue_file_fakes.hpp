// The recording fake of the dialogue line files: the files by relative
// name, every name asked for kept in order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qz-engine/src/menu_render/pause_frame.hpp"

namespace qz::engine::menu_render {

struct RecordingDialogueFiles final : DialogueLineFiles {
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> asked;
    std::optional<std::vector<uint8_t>> read(const std::string& relative) override {
        asked.push_back(relative);
        const auto it = files.find(relative);
        return it == files.end() ? std::nullopt : std::optional(it->second);
    }
};

}  // namespace qz::engine::menu_render
