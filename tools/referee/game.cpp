/*
 * Plays one game from its opening to a result, taking each move from a random, program or human
 * player. Each turn checks for a full board, asks the side to move, ends the game on a stop, end
 * of input or failure, and otherwise drops the piece and looks for a completed line. Moves and
 * times gather in the record; printed lines gather in a text that a live game empties every turn
 * and that is otherwise handed back whole.
 */
#include "game.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <utility>

#include "sandbox.h"

namespace fs = std::filesystem;

namespace referee {
namespace {

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

// Seconds as recorded: to the millisecond, which is all a move time is good for.
double recorded_seconds(double seconds) { return std::round(seconds * 1000) / 1000; }

}  // namespace

GameOutcome play_game(const GameSetup &setup, const GameContext &context) {
    GameOutcome outcome;
    GameRecord &record = outcome.record;
    // Sides are numbered 1 and 2, so index 0 is a filler and `side` can index directly.
    const Player *by_side[3] = {nullptr, &context.players[setup.x], &context.players[setup.o]};
    record.game = setup.number;
    record.x = by_side[1]->name;
    record.o = by_side[2]->name;
    record.opening = moves_text(setup.opening);
    record.shard = setup.shard;

    // Each program gets a directory of its own; all go when the game ends.
    std::optional<ScratchDir> game_dir, side_dir[3];
    try {
        // The game's directory is made first because the sides' directories lie inside it.
        // Destruction runs in reverse, so those go before their parent.
        game_dir.emplace(context.scratch_root / ("game-" + std::to_string(setup.number)));
        for (int side : {1, 2})
            if (by_side[side]->kind == PlayerKind::program)
                side_dir[side].emplace(game_dir->path() / (side == 1 ? "x" : "o"));
    } catch (const fs::filesystem_error &error) {
        outcome.end = GameEnd::stopped;
        outcome.problem = error.what();
        return outcome;
    }
    // The random player's moves depend on the seed and the game's number only.
    std::seed_seq seeds{context.seed, static_cast<unsigned>(setup.number)};
    std::mt19937 generator(seeds);

    std::string text;
    const auto flush = [&] {
        // The exchange leaves `text` empty, so nothing is printed twice.
        if (context.live && !text.empty()) context.console.print(std::exchange(text, std::string()));
    };
    const std::string game = "game " + std::to_string(setup.number);
    // The opening must be one that gives a position, as the result is read without a test.
    Cells cells = *opening_position(setup.opening);
    if (!context.quiet) text += game + ": X " + record.x + ", O " + record.o + "\n" + board_text(cells);
    // Side 1 moves first, so after an opening of 3 moves side 2 is to move.
    int side = setup.opening.size() % 2 ? 2 : 1;
    for (;;) {
        flush();
        // A piece that fills the board and completes a line is a win: the line is looked for at
        // the end of the turn, before this test is reached again.
        if (board_full(cells)) {
            record.result = "1/2-1/2";
            record.reason = FULL_BOARD;
            text += game + ": draw\n";
            break;
        }
        const Player &mover = *by_side[side];
        // `record.moves` holds one digit per move played after the opening: with 2 opening moves
        // and 3 recorded, this is move 6.
        const std::size_t move_number = setup.opening.size() + record.moves.size() + 1;
        Move move;
        if (mover.kind == PlayerKind::random) {
            move = random_move(cells, generator);
        } else if (mover.kind == PlayerKind::program) {
            move = program_move(mover, side_dir[side]->fd(), cells, side, context.timeout, context.stop_fd);
        } else {
            if (context.quiet) text += board_text(cells);
            // The person must see the board before being asked for a column.
            flush();
            move = human_move(cells, side, context.stop_fd,
                              [&](const std::string &shown) { context.console.print(shown); });
        }
        // An interrupted game has no result, so this is tested before a failure could count as a
        // forfeit.
        if (move.stopped) {
            outcome.end = GameEnd::stopped;
            return outcome;
        }
        if (move.end_of_input) {
            context.console.print(game + ": abandoned at end of input\n");
            outcome.end = GameEnd::abandoned;
            return outcome;
        }
        if (!move.failure.empty()) {
            // The side that failed loses. Its move is not recorded, so `moves` and `times` stay
            // the same length.
            record.result = side == 1 ? "0-1" : "1-0";
            record.reason = move.timed_out ? TIMEOUT : FAILED_REPLY;
            record.check = move.failure;
            text += game + ", move " + std::to_string(move_number) + " (" + piece_symbol(side) + " " + mover.name +
                    "): " + move.failure + "; " + piece_symbol(3 - side) + " wins by forfeit\n";
            break;
        }
        // The row where the piece landed is needed twice below: to mark it on the printed board
        // and to look for a line through it.
        const int row = drop(cells, move.column, side);
        record.moves += column_digit(move.column);
        record.times.push_back(recorded_seconds(move.seconds));
        if (!context.quiet) {
            text += "move " + std::to_string(move_number) + ": " + piece_symbol(side) + " " + mover.name + " column " +
                    column_digit(move.column);
            if (mover.kind == PlayerKind::program) text += " in " + seconds_text(move.seconds);
            text += "\n" + board_text(cells, offset(move.column, row));
        }
        if (completes_line(cells, move.column, row)) {
            record.result = side == 1 ? "1-0" : "0-1";
            record.reason = FOUR_IN_A_ROW;
            text += game + ": " + piece_symbol(side) + " " + mover.name + " wins in move " +
                    std::to_string(move_number) + "\n";
            break;
        }
        // Swaps 1 and 2.
        side = 3 - side;
    }
    // In a live game this is just what was added since the last flush, such as the final move and
    // the result.
    outcome.text = std::move(text);
    return outcome;
}

}  // namespace referee
