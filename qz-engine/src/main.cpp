/*
 * Hands the command line to quelm_main and exits with its result.
 */
#include "qz-engine/src/app/start.hpp"

int main(int argc, char** argv) { return qz::engine::quelm_main(argc, argv); }
