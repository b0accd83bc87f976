// The front end's side of the card status machine's conversation: the main
// menu asks the waiting machine to check the save folder, a step that asks
// the player something opens the card dialog, and in the dialog Cross on
// the "no save data" notice goes on to the question whether to create it.
#pragma once

#include <cstdint>

namespace qz::game {

// The card flags with the main menu's request added: "check the folder"
// (0x4) while the machine waits in step 9 for either request.
uint32_t front_end_card_request(int32_t card_step, uint32_t card_flags);

// Whether the card dialog opens over the main menu at this step: the steps
// that wait for an answer (12, 13, 24) or for a message to be dismissed
// (18, 20, 21), unless the player closed the dialog on this same step.
bool front_end_card_prompt(int32_t card_step, int32_t closed_on_step);

// The card flags after the dialog's presses that the freeze step leaves to
// the front end: Cross on the step-12 notice answers "go on" (0x2).
uint32_t front_end_card_dialog_answer(int32_t card_step, uint32_t card_flags, uint32_t pressed);

}  // namespace qz::game
