// The page's entry points into the engine, exported from the WebAssembly
// build to its worker. Plain C functions over the public zel interface, each
// safe to call with any arguments: what the engine would assert on is
// refused here with a result of -1 (or 0) instead, since an assertion would
// end the worker.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The largest board side and winning length accepted; beyond them a game's
// tables would outgrow what a page can use.
#define ZELWEB_MAX_SIDE 64
#define ZELWEB_MAX_NUM 30

// Ends any game and starts an empty one; 1 when set up, 0 when a size is
// outside 1 to ZELWEB_MAX_SIDE or num outside 1 to ZELWEB_MAX_NUM, and no
// game is set up then. The exact solver's table outlives the game, so that a
// later solve on the same shape reuses what earlier ones learned. Nothing
// but these functions may use the engine.
int zelweb_start_game(int width, int height, int num);

// Drops a piece of player (0 or 1) into column; the row it landed in, or -1
// when the column is full or does not exist, or no game is set up.
int zelweb_play_move(int player, int column);

// Chooses and plays player's move at level 1 to ZEL_MAX_LEVEL, the search
// stopped once budget_ms milliseconds (at least 1) have passed; the column
// played, or -1 when no column is free or an argument is refused.
int zelweb_choose_move(int player, int level, int budget_ms);
int zelweb_chosen_row(void);      // row of the last chosen move
int zelweb_budget_ran_out(void);  // 1 when the budget stopped the last search

// The value of every column for player, the player to move, as the page
// shows it: the columns are valued at level 1, 2, ... up to `level`, all
// within one budget of budget_ms milliseconds (at least 1), and the values of
// the deepest level whose columns were all valued are kept. Returns that
// level, 0 when the budget ran out before level 1 was done, or -1 when an
// argument is refused; zelweb_budget_ran_out tells whether the budget
// stopped it below `level`. Nothing is played.
int zelweb_value_columns(int player, int level, int budget_ms);
// The kept value of a column (see zel_value_columns), ZEL_COLUMN_NOT_KNOWN
// when no level was done or the column is off the board.
int zelweb_column_value(int column);
// The exact value of every column for player, the player to move, within
// budget_ms milliseconds (at least 1): 1 when the solver found every value
// (kept as the column values, read by zelweb_column_value), 0 when the
// budget ran out first or the board is too large for the solver (no value is
// kept then; zelweb_solver_takes_board tells which), -1 when an argument is
// refused. Nothing is played.
int zelweb_solve_columns(int player, int budget_ms);
// A value of the solver read as zelweb_read_value reads the search's:
// ZEL_READ_WIN or ZEL_READ_LOSS with the moves of the winner at any ply, or
// ZEL_READ_SCORE with 0 for a draw, or a marker. (zel_read_value reads a
// win beyond the deepest level as a score, as no search could find one.)
int zelweb_read_exact_value(int value);
int zelweb_read_exact_amount(int value);
// Has the engine hold the page's opening book (books/7x6.book, built in),
// from which the solver answers every position of its first moves at
// once: ZEL_BOOK_LOADED, or the engine's refusal (zel.h). Called once, at
// the worker's start; the solver then uses it in every solve of its shape.
int zelweb_load_book(void);
// 1 when the game's board is one the exact solver takes (width * (height + 1)
// at most ZEL_SOLVER_MAX_BOARD_BITS), else 0.
int zelweb_solver_takes_board(void);

// Plays player's best move with perfect play (the quickest win, else a draw,
// else the longest defence) from the opening book at once, or when the
// solver finishes within budget_ms. Beyond the book a column proved to keep
// the position's outcome comes first: the columns' own outcomes, solved one
// after another until one keeps the book's outcome or, with none in the
// book, until one wins (or every column's outcome is known), up to seven
// eighths of the budget. The solve of every column has the rest (up to the
// seven eighths when nothing was proved): when that is cut short, a column
// proved to keep the outcome is played, one the solve finished or the one
// proved first, so that a won or drawn position is not let go, though a
// win may be slower than the quickest; in a lost position, a finished
// column worth the position's value. Else the best move of the deepest
// level (up to ZEL_MAX_LEVEL) whose columns were all valued within the
// rest of the budget. Among equally good columns `random` (any number at
// least 0) picks one. The column played, or -1 when no column is free or an
// argument is refused; zelweb_perfect_level then tells how the move was
// found.
int zelweb_choose_perfect_move(int player, int budget_ms, int random);
// 0 when the last perfect move was the solver's, else the level whose best
// column was played.
int zelweb_perfect_level(void);

// A value read as zel_read_value reads it: the kind, and the amount.
int zelweb_read_value(int value);
int zelweb_read_amount(int value);

// Queries on the game: the cell's player, or 2 (ZEL_NONE) when empty or off
// the board; a player's score; the winner (0, 1 or 2 for nobody); 1 when the
// board is full; one coordinate of the winning line's ends, index 0 to 3 for
// first column, first row, second column, second row, or -1 without a winner.
int zelweb_cell(int column, int row);
int zelweb_score(int player);
int zelweb_winner(void);
int zelweb_board_full(void);
int zelweb_winning_line(int index);

#ifdef __cplusplus
}
#endif
