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

/* The value of dropping into each column, for `player` as the one to move:
 * zel_value_columns fills values[c] for every column c of the board (room
 * for its width) with what the search finds for that move at `level`, each
 * column searched with a full window so that every value is exact. No move
 * is played and no random number is drawn; the game position stays as it
 * was. The poll callback is called every poll interval over the whole
 * analysis, and zel_stop_search ends it: the column then in progress and
 * those not yet searched get ZEL_COLUMN_NOT_KNOWN, while a full column, or
 * one that completes a line at once, needs no search and is still marked.
 * Returns 1 when every value is known, 0 when a stop cut the analysis short.
 *
 * Values are seen by the player: larger is better. A line that the player
 * completes at ply d (the move itself being ply 1) is worth
 * ZEL_WIN_VALUE - d, one that the opponent completes at ply d
 * -(ZEL_WIN_VALUE - d). Any other value is a heuristic score, the player's
 * zel_player_score minus the opponent's where the search ended (ply `level`,
 * or a full board), which lies strictly between the losses and the wins.
 * The two markers lie below every value the search gives, so the best known
 * column is the one of the largest value. */
#define ZEL_WIN_VALUE 2147483647
#define ZEL_COLUMN_FULL (-2147483647 - 1)
#define ZEL_COLUMN_NOT_KNOWN (-2147483647)

ZEL_API int zel_value_columns(int player, int level, int *values);

/* What a value means to a person: returns one of the ZEL_READ_ kinds and, when
 * amount is given, stores in it the number of moves of the winner up to and
 * including the winning one (the player's for a win, the opponent's for a
 * loss), or the heuristic score, or 0 for a marker. */
#define ZEL_READ_SCORE 0
#define ZEL_READ_WIN 1
#define ZEL_READ_LOSS 2
#define ZEL_READ_FULL 3
#define ZEL_READ_NOT_KNOWN 4

ZEL_API int zel_read_value(int value, int *amount); /* amount may be null */

/* Exact analysis: values with perfect play from both sides, on the scale of
 * zel_value_columns, for `player` as the one to move in the game in
 * progress. ZEL_WIN_VALUE - d when the player can force a line completed at
 * ply d (the move itself being ply 1, d as small as the opponent cannot
 * prevent), -(ZEL_WIN_VALUE - d) when the opponent can force one at ply d
 * (d as large as the player can hold out), 0 for a draw (the board fills
 * with no line).
 *
 * zel_solve_columns fills values[c] for every column c with the value of
 * dropping there (ZEL_COLUMN_FULL for a full column); zel_solve_position
 * gives the value of the position itself, the best column's (0 for a full
 * board), and is much faster than every column. Both return 1 when every
 * value is known. No move is played, no random number is drawn and the game
 * is left exactly as it was.
 *
 * The poll callback is called every poll interval over the whole solve and
 * zel_stop_search ends it: the values not yet found (the columns not
 * finished, or the position's) are ZEL_COLUMN_NOT_KNOWN and the call
 * returns 0. A board whose width * (height + 1) exceeds
 * ZEL_SOLVER_MAX_BOARD_BITS (128), or a game in which a line is already
 * completed, is refused at once in the same way: every value that is not a
 * full column ZEL_COLUMN_NOT_KNOWN, and 0.
 *
 * The solver keeps what it learns in a table of zel_set_solver_memory
 * megabytes (at least 1; 64 unless set), allocated at the first solve and
 * kept for later solves on the same shape and winning length, in this game
 * or another; a solve on another shape starts it afresh, a new size takes
 * effect at the next solve, and zel_reset_engine releases it.
 * zel_solver_nodes gives the number of positions the last solve searched.
 * A solve's ply d goes up to the board's cells, beyond the ZEL_MAX_LEVEL
 * plies that zel_read_value reads as a win or a loss: d is
 * ZEL_WIN_VALUE - value for a win, ZEL_WIN_VALUE + value for a loss.
 *
 * zel_solve_outcome gives only who wins the position with perfect play: 1
 * when `player` can force a line, -1 when the opponent can, 0 for a draw
 * (and 0 for a full board); much faster than the value, whose distance it
 * leaves out. It returns 1 when found, 0 when stopped or refused as above
 * (the outcome then 0).
 *
 * zel_set_solver_threads sets the threads of every later solve (at least 1;
 * 1 unless set, and always 1 in a build without threads): the calling
 * thread and helpers, started once a solve has run a millisecond or so,
 * that search the same position and share the one table, and end with the
 * solve (each helper also has a table of 1 MB of its own, for positions
 * near the end, on top of zel_set_solver_memory). The values are the same
 * for any number of threads; the poll callback still runs on the calling
 * thread alone, and zel_stop_search ends every thread within a few
 * milliseconds. zel_solver_nodes then counts the nodes of all of them. */
ZEL_API int zel_solve_columns(int player, int *values);
ZEL_API int zel_solve_position(int player, int *value);
ZEL_API int zel_solve_outcome(int player, int *outcome);
ZEL_API void zel_set_solver_memory(int megabytes);
ZEL_API void zel_set_solver_threads(int threads);
ZEL_API long long zel_solver_nodes(void);

/* The largest board the exact solver takes: width * (height + 1) bits. */
#define ZEL_SOLVER_MAX_BOARD_BITS 128

/* What an exact value means: returns ZEL_READ_WIN or ZEL_READ_LOSS with the
 * ply d of the completing piece in plies (the move itself being ply 1),
 * ZEL_READ_DRAW for 0, or ZEL_READ_FULL or ZEL_READ_NOT_KNOWN for a marker
 * and for any value that is no exact one (plies then 0). Unlike
 * zel_read_value it reads a win or a loss at any ply of a board the solver
 * takes, and tells the plies rather than the winner's moves: the winner's
 * n-th move from here is ply 2n - 1 for the player, 2n for the opponent. */
#define ZEL_READ_DRAW 5

ZEL_API int zel_read_exact_value(int value, int *plies); /* plies may be null */

/* Opening books: the exact values of every position of one board shape and
 * winning length with at most a number of pieces, in the file format of
 * docs/exact-analysis.md, made by zel-book. With a book held, a solve of a
 * game of the book's shape and num answers every position in the book
 * from it, at once, and a deeper solve takes the book's values where its
 * search reaches a position in the book; the values are the solver's own.
 *
 * zel_load_book reads the book at `path`, zel_set_book takes `size` bytes
 * of one in memory (copied: the caller keeps its bytes). Either first lets
 * go of the book held before, and returns ZEL_BOOK_LOADED, or refuses the
 * file and holds no book: ZEL_BOOK_CANNOT_READ (no such file, an error
 * reading it, more than 1 GiB, or no memory for it), ZEL_BOOK_NOT_A_BOOK (no book header),
 * ZEL_BOOK_NEWER_VERSION, ZEL_BOOK_DAMAGED (a wrong size, checksum or
 * header field) or ZEL_BOOK_SHARD (a shard of one, to be merged first).
 * zel_set_book with no bytes (size 0) just lets go, returning 0. Letting
 * go of a book also starts the solver's table afresh, since what it
 * learned came with the book's values.
 * zel_book_shape gives the held book's shape and depth and returns its
 * number of positions, 0 (and depth -1) with no book. A book of another
 * shape than the game's is never consulted; zel_reset_engine lets go of
 * the book as it does of the table. Not during a solve. */
#define ZEL_BOOK_LOADED 1
#define ZEL_BOOK_CANNOT_READ (-1)
#define ZEL_BOOK_NOT_A_BOOK (-2)
#define ZEL_BOOK_NEWER_VERSION (-3)
#define ZEL_BOOK_DAMAGED (-4)
#define ZEL_BOOK_SHARD (-5)

ZEL_API int zel_load_book(const char *path);
ZEL_API int zel_set_book(const void *bytes, long long size);
ZEL_API long long zel_book_shape(int *width, int *height, int *num, int *depth); /* each may be null */

ZEL_API int zel_store_game(const char *path, const void *block, int block_size); /* block may be null */
ZEL_API int zel_restore_game(const char *path, void *block, int block_size);     /* block may be null */

#ifdef __cplusplus
}
#endif

#endif /* ZEL_H */
