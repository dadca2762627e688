// zel: a gravity N-in-a-row game engine.
//
// The engine holds one game at a time in module-wide state; operations take
// no handle. Players are 0 and 1 (only the lowest bit of a player argument
// counts); ZEL_NONE marks an empty cell and a game nobody has won.
#pragma once

constexpr int ZEL_NONE = 2;
constexpr int ZEL_MAX_LEVEL = 16;

void zel_start_game(int width, int height, int num);
void zel_finish_game();
void zel_reset_engine();

int zel_play_move(int player, int column, int *row);  // row may be null
const char *const *zel_current_board();               // [column][row], row 0 bottom
int zel_player_score(int player);
int zel_has_won(int player);
int zel_board_full();
void zel_winning_line(int *column1, int *row1, int *column2, int *row2);

int zel_choose_move(int player, int level, int *column, int *row);  // column, row may be null
void zel_set_poll(void (*callback)(), int interval);
void zel_stop_search();

int zel_store_game(const char *path, const void *block, int block_size);  // block may be null
int zel_restore_game(const char *path, void *block, int block_size);      // block may be null
