/* zel: a gravity N-in-a-row game engine, usable from C and C++.
 *
 * The engine holds one game at a time in module-wide state; operations take
 * no handle. Players are 0 and 1 (only the lowest bit of a player argument
 * counts); ZEL_NONE marks an empty cell and a game nobody has won.
 */
#ifndef ZEL_H
#define ZEL_H

/* The project's version; the build reads it from here. */
#define ZEL_VERSION_MAJOR 1
#define ZEL_VERSION_MINOR 0
#define ZEL_VERSION_PATCH 0
#define ZEL_VERSION (ZEL_VERSION_MAJOR * 10000 + ZEL_VERSION_MINOR * 100 + ZEL_VERSION_PATCH)

#define ZEL_NONE 2
#define ZEL_MAX_LEVEL 16

/* The library is built with hidden symbols; only these operations are exported. */
#if defined(__GNUC__)
#define ZEL_API __attribute__((visibility("default")))
#else
#define ZEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

ZEL_API void zel_start_game(int width, int height, int num);
ZEL_API void zel_finish_game(void);
ZEL_API void zel_reset_engine(void);
ZEL_API void zel_game_shape(int *width, int *height, int *num); /* each may be null */

ZEL_API int zel_play_move(int player, int column, int *row); /* row may be null */
ZEL_API const char *const *zel_current_board(void);          /* [column][row], row 0 bottom */
ZEL_API int zel_player_score(int player);
ZEL_API int zel_has_won(int player);
ZEL_API int zel_board_full(void);
ZEL_API void zel_winning_line(int *column1, int *row1, int *column2, int *row2);

ZEL_API int zel_choose_move(int player, int level, int *column, int *row); /* column, row may be null */
ZEL_API void zel_set_poll(void (*callback)(void), int interval);
ZEL_API void zel_stop_search(void);

ZEL_API int zel_store_game(const char *path, const void *block, int block_size); /* block may be null */
ZEL_API int zel_restore_game(const char *path, void *block, int block_size);     /* block may be null */

#ifdef __cplusplus
}
#endif

#endif /* ZEL_H */
