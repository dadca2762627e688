// The turn: the program's whole run, in the order its steps must happen.
#include "turn.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board_file.h"
#include "join.h"
#include "regular_file.h"
#include "zel.h"

std::int32_t own_side;
std::int32_t opponent_side;
std::int32_t poll_count;

namespace {

const char AUX_FILE[] = "mirtal.dat";

constexpr int GAME_NUM = 4;
constexpr int SEARCH_LEVEL = 10;
constexpr int POLL_INTERVAL_MS = 250;
constexpr int POLLS_BEFORE_STOP = 24;
constexpr int NEW_GAME_PIECES = 2;  // fewer pieces than this: a new game has begun

int count_pieces() {
    int pieces = 0;
    for (unsigned char cell : board_cells) pieces += cell != 0;
    return pieces;
}

// Only games that this program stored are taken back: the board translation
// would read outside a board of another size, and a side other than 1 or 2
// would be stored again unchanged.
int restored_game_is_own() {
    int width, height, num;
    zel_game_shape(&width, &height, &num);
    return width == BOARD_COLUMNS && height == BOARD_ROWS && num == GAME_NUM && (own_side == 1 || own_side == 2);
}

}  // namespace

void check_or_exit(int ok) {
    if (!ok) std::exit(255);
}

int aux_file_exists() {
    const int fd = open_regular_file(AUX_FILE, O_RDONLY);
    if (fd < 0) return 0;
    close(fd);
    return 1;
}

int delete_aux_file() { return std::remove(AUX_FILE) == 0; }

void budget_poll() {
    ++poll_count;
    if (poll_count > POLLS_BEFORE_STOP) zel_stop_search();
}

int play_turn() {
    own_side = 0;
    bool opponent_move_pending = true;

    // The first read only decides whether a new game has begun; a game left
    // from an earlier one is then discarded. Something other than a file in
    // place of the saved game is neither waited on nor deleted.
    check_or_exit(read_board_file());
    check_or_exit(!is_special_file(AUX_FILE));
    if (count_pieces() < NEW_GAME_PIECES && aux_file_exists()) check_or_exit(delete_aux_file());

    // The second read is the board that the turn works on.
    if (aux_file_exists()) {
        check_or_exit(zel_restore_game(AUX_FILE, &own_side, sizeof own_side) && restored_game_is_own());
        check_or_exit(read_board_file());
    } else {
        zel_start_game(BOARD_COLUMNS, BOARD_ROWS, GAME_NUM);
        check_or_exit(read_board_file());
        const int pieces = count_pieces();
        if (pieces >= NEW_GAME_PIECES) {
            // A game in progress without its saved game, lost or never made
            // (a game started from an opening): the board holds every move,
            // the opponent's last one included.
            own_side = join_game(board_cells);
            check_or_exit(own_side != 0);
            opponent_move_pending = false;
        } else {
            own_side = pieces == 0 ? 1 : 2;
            if (own_side == 1) opponent_move_pending = false;  // the program opens the game
        }
    }

    zel_set_poll(budget_poll, POLL_INTERVAL_MS);
    opponent_side = own_side == 1 ? 2 : 1;

    if (opponent_move_pending) {
        unsigned char engine_cells[BOARD_CELLS];
        board_to_cells(zel_current_board(), engine_cells);

        // A run that stored its game but died before its board reached the
        // referee, or could not write it, leaves the referee's board without
        // the program's last piece: that reply is written again, as it was
        // stored.
        if (lacks_only_top_piece(engine_cells, board_cells, own_side)) {
            std::memcpy(board_cells, engine_cells, BOARD_CELLS);
            check_or_exit(write_board_file());
            zel_finish_game();
            return 0;
        }

        // Only the column of the first differing cell counts; the engine drops
        // the piece to the bottom of it and refuses a column of -1 or a full one.
        int column, row;
        find_changed_cell(engine_cells, board_cells, &column, &row);
        zel_play_move(opponent_side - 1, column, nullptr);
    }

    // On a full board nothing is played, and the turn still completes.
    int column, row;
    zel_choose_move(own_side - 1, SEARCH_LEVEL, &column, &row);

    // The game is stored before the board is written: a run that fails or
    // dies in between leaves the referee's position with the game after the
    // move kept, and a run on that position again writes the same reply.
    board_to_cells(zel_current_board(), board_cells);
    check_or_exit(zel_store_game(AUX_FILE, &own_side, sizeof own_side));
    check_or_exit(write_board_file());
    zel_finish_game();
    return 0;
}
