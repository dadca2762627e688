/* Plays a few moves of four in a row against the engine, keeps the game in
   a file and takes it up again. */
#include <stdio.h>
#include <zel.h>

static int polls;

/* Called every 250 ms during a search: a budget of about one second. */
static void budget(void) {
    if (++polls >= 4) zel_stop_search();
}

int main(void) {
    int column = -1, row = -1, width, height, num, moves = 0;

    zel_start_game(7, 6, 4); /* 7 columns, 6 rows, 4 in a row */
    zel_set_poll(budget, 250);
    for (int turn = 0; turn < 3; ++turn) {
        zel_play_move(0, 2 + turn, NULL); /* player 0 plays columns 2, 3, 4 */
        polls = 0;
        if (!zel_choose_move(1, 8, &column, &row)) return 1; /* player 1, 8 moves deep */
        printf("zel plays column %d, row %d\n", column, row);
        moves += 2;
    }

    /* The game goes into the file with a block of the caller's: the move count. */
    if (!zel_store_game("game.dat", &moves, sizeof moves)) return 1;
    zel_finish_game();

    moves = 0;
    if (!zel_restore_game("game.dat", &moves, sizeof moves)) return 1;
    zel_game_shape(&width, &height, &num);
    printf("restored a %d x %d game of %d in a row after %d moves\n", width, height, num, moves);
    printf("column %d, row %d holds player %d\n", column, row, zel_current_board()[column][row]);
    zel_reset_engine();
    return 0;
}
