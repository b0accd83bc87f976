/*
 * Builds the boot screen in one pass: the card check picks the starting phase, then the title lump
 * and the IRX lump fill in their pictures independently of each other. A lump that cannot be read
 * ends its own helper alone, so the screen still comes back with whatever the other one gave.
 * Messages are appended to the caller's BootPictureLines, and nothing is printed here.
 */
#include "qz-engine/src/menu_render/boot_pictures.hpp"

#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-formats/src/level/title_world.hpp"
#include "qz-formats/src/level/transition.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/memcard/state_task.hpp"

namespace qz::engine::menu_render {

namespace {

// Moves the pixels into one shared read-only picture, so copies of the returned pointer share them
// instead of copying the image.
game::BootPicture boot_shared(formats::RgbaPicture picture) {
    return std::make_shared<const formats::RgbaPicture>(std::move(picture));
}

// The mutex stays held across make_card_dir, because both of its arguments are taken from the
// slot's state. An empty slot answers 0, the same as a usable folder.
int32_t boot_card_check() {
    saves::MemcardSlot& slot = saves::memcard_slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.state) return 0;
    return saves::make_card_dir(*slot.state, slot.state->folder_name);
}

void boot_title_pictures(const std::filesystem::path& root, uint32_t index, game::BootScreen& screen,
                         BootPictureLines& lines) {
    const auto file = read_data_file(root, root / "global" / "unknown_14e8.bin");
    if (!file.ok()) {
        lines.err += fmt::format("saves: the title world lump not read ({}): no logo / PRESS START\n",
                                 file.error().message());
        return;
    }
    auto title = formats::read_title_logo(*file);
    if (!title.ok()) {
        lines.err += fmt::format("saves: the title world lump not read ({}): no logo / PRESS START\n",
                                 title.error().message());
        return;
    }
    screen.logo = boot_shared(std::move(title->logo));
    // Indices 0 and 1 both give texture 4, and index 2 gives 5. The sum is done in 64 bits, so
    // even the largest 32-bit index reaches the bounds check below without wrapping.
    const uint64_t effect = index == 0 ? 4 : game::strict_add(uint64_t{index}, uint64_t{3});
    const std::optional<formats::RgbaPicture>* found =
        effect < title->effects.size() ? &at(title->effects, static_cast<size_t>(effect)) : nullptr;
    // An index past the list and a texture slot without a picture both leave the prompt empty,
    // with no line in `err`.
    if (found != nullptr && found->has_value()) screen.prompt = boot_shared(**found);
}

void boot_irx_pictures(const std::filesystem::path& root, uint32_t index, game::BootScreen& screen,
                       BootPictureLines& lines) {
    const auto file = read_data_file(root, root / "global" / "irx.bin");
    if (!file.ok()) {
        lines.err += fmt::format("saves: the boot pictures not read ({})\n", file.error().message());
        return;
    }
    const auto irx = formats::read_irx_lump(*file);
    if (!irx.ok()) {
        lines.err += fmt::format("saves: the boot pictures not read ({})\n", irx.error().message());
        return;
    }
    // The first picture is read with a fixed 0, the second with the language index. The two
    // results are tested separately, and a failed one leaves its field empty without a message.
    if (auto first = formats::read_boot_picture(*irx, {formats::BootPictureKind::First, 0}); first.ok())
        screen.first_picture = boot_shared(std::move(*first));
    if (auto second = formats::read_boot_picture(*irx, {formats::BootPictureKind::Second, index}); second.ok())
        screen.second_picture = boot_shared(std::move(*second));
}

}  // namespace

game::BootScreen load_boot_pictures(const std::filesystem::path& root, uint32_t index, int32_t value,
                                    BootPictureLines& lines) {
    // Has to come before the screen is made, since the answer chooses its phase.
    const int32_t check = boot_card_check();
    game::BootScreen screen = game::boot_screen_new(check == 0 ? 1 : 0, value);
    boot_title_pictures(root, index, screen, lines);
    boot_irx_pictures(root, index, screen, lines);
    lines.out += fmt::format("saves: front end: card check {}, first attract movie {}\n", check, screen.attract_index);
    return screen;
}

}  // namespace qz::engine::menu_render
