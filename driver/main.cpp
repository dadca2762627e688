// mirtal: plays one move of four in a row per run (see turn.h).
#include "turn.h"

int main() { return play_turn(); }
