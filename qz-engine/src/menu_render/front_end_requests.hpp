// The process-wide channel from the game's media requests (and travel and
// the scene system) to the menus: a queue of front-end requests, oldest
// first, and the end page's one-byte slot. Each operation holds its lock for
// one push, one pop or one store and takes no other lock meanwhile, so any
// thread may use them.
#pragma once

#include <cstdint>
#include <optional>

namespace qz::engine {

// Kind 0 enters the slideshow (`value`: its black-start byte), kind 1 a
// menu mode (`value`: the mode).
struct FrontEndRequest {
    uint8_t kind = 0;
    uint32_t value = 0;
    friend bool operator==(const FrontEndRequest&, const FrontEndRequest&) = default;
};

// Appends a request of kind 1 carrying `mode`.
void push_menu_mode_request(uint32_t mode);
// Appends a request of kind 0 carrying `black_start`.
void push_slideshow_request(uint8_t black_start);
// Removes and returns the oldest request; none when the queue is empty.
std::optional<FrontEndRequest> pop_front_end_request();

// Prints "media: end page: V (the saves lane's restore / challenge mode)"
// and stores `choice`, replacing a choice not taken yet.
void set_end_page(uint8_t choice);
// The stored choice, emptying the slot; none when it is empty.
std::optional<uint8_t> take_end_page();

}  // namespace qz::engine
