#include "qz-engine/src/start.hpp"

int main(int argc, char** argv) { return qz::engine::quelm_main(argc, argv); }
