// The extra animation sequences the menus' models take from the global
// folder: numbered sets of one-sequence files ("global/brannik_seqs/000.bin"
// ...), and the Helpdesk girl's three sequences packed in one file behind a
// table of offsets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"

namespace qz::engine::menu_models {

using MenuSequenceList = std::vector<std::optional<formats::MobySequence>>;

inline constexpr uint16_t kHelpdeskGirlClass = 1957;
inline constexpr const char* kHelpdeskGirlFile = "global/post_credits_helpdesk_girl_seq.bin";

// One file of a set: its sequence (index 0), unpacked first when WAD-packed;
// none when the unpacking fails, and when the sequence does not read, with
// "menu models: SET N: error" in `log`.
std::optional<formats::MobySequence> sequence_file_sequence(formats::Bytes file, std::string_view set, uint32_t n,
                                                            std::vector<std::string>& log);
// "global/SET/NNN.bin" for n in [first, end); a file that cannot be read is
// an empty slot, without a message.
MenuSequenceList load_sequence_set(const std::filesystem::path& root, std::string_view set, uint32_t first,
                                   uint32_t end, std::vector<std::string>& log);

// The class's own list with the girl's three sequences in slots 1 to 3 (the
// list grown to 4); none when the file is not WAD-unpackable, its table or
// an offset lies past its end, or a sequence does not read ("menu models:
// Helpdesk girl sequence S: error").
std::optional<MenuSequenceList> helpdesk_girl_seqs_from(formats::Bytes file, MenuSequenceList own,
                                                        std::vector<std::string>& log);
// The same from the data folder's file; a file that cannot be read logs
// "menu models: no Helpdesk girl sequences (error)".
std::optional<MenuSequenceList> load_helpdesk_girl_seqs(const std::filesystem::path& root, MenuSequenceList own,
                                                        std::vector<std::string>& log);

}  // namespace qz::engine::menu_models
