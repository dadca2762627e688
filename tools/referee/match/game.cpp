#include "referee/match/game.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <utility>

#include "referee/exact/adjudicate.h"
#include "referee/exact/perfect.h"
#include "referee/process/scratch.h"
#include "referee/types/text.h"

namespace fs = std::filesystem;

namespace referee {
namespace {

// Seconds as recorded: to the millisecond, which is all a move time is good for.
double recorded_seconds(double seconds) { return std::round(seconds * 1000) / 1000; }

// The seat of a program, made ready: its directory made and its runner set up.
std::string take_seat(Seat &seat, const std::string &name, const GameContext &context) {
    try {
        if (!seat.dir) seat.dir.emplace(context.scratch_root / name);
    } catch (const fs::filesystem_error &error) {
        return error.what();
    }
    if (!seat.runner) {
        RunnerSetup setup;
        setup.referee_program = context.referee_program;
        for (const Player &player : context.players)
            setup.programs.push_back(player.kind == PlayerKind::program ? player.program : "-");
        setup.work_dir = seat.dir->path().string();
        setup.sandbox = context.sandbox;
        setup.groups = context.groups;
        setup.group_name = "referee-" + std::to_string(getpid()) + "-" + name;
        seat.runner.emplace(std::move(setup));
    }
    return "";
}

// The player's seat: its own from an earlier game, or one that neither
// player of this game has, emptied of its runner.
Seat &seat_of(Seats &seats, int player, int opponent) {
    for (Seat &seat : seats.seats)
        if (seat.player == player) return seat;
    for (Seat &seat : seats.seats) {
        if (seat.player == opponent) continue;
        seat.runner.reset();
        seat.player = player;
        return seat;
    }
    return seats.seats[0];  // not reached: a game has two players and there are two seats
}

// The moves of the game, the programs in their seats (by side, none for
// the other kinds of player), the worker's solver process in `slot`.
GameOutcome play_moves(const GameSetup &setup, const GameContext &context, Seat *seats[3], int slot) {
    GameOutcome outcome;
    GameRecord &record = outcome.record;
    const Player *by_side[3] = {nullptr, &context.players[setup.x], &context.players[setup.o]};
    record.game = setup.number;
    record.x = by_side[1]->name;
    record.o = by_side[2]->name;
    record.opening = moves_text(setup.opening);
    record.shard = setup.shard;

    // The random player's moves depend on the seed and the game's number only.
    std::seed_seq seeds{context.seed, static_cast<unsigned>(setup.number)};
    std::mt19937 generator(seeds);

    std::string text;
    const auto flush = [&] {
        if (context.live && !text.empty()) context.console.print(std::exchange(text, std::string()));
    };
    const std::string game = "game " + std::to_string(setup.number);
    Position position = *position_after(setup.opening);
    Cells &cells = position.cells;
    int &side = position.side_to_move;
    if (!context.quiet) text += game + ": X " + record.x + ", O " + record.o + "\n" + board_text(cells);
    for (;;) {
        flush();
        if (board_full(cells)) {
            record.result = "1/2-1/2";
            record.reason = FULL_BOARD;
            text += game + ": draw\n";
            break;
        }
        const Player &mover = *by_side[side];
        const std::size_t move_number = setup.opening.size() + record.moves.size() + 1;
        Move move;
        std::string note;  // how the perfect player found its move, when not by a finished solve
        if (mover.kind == PlayerKind::random) {
            move = random_move(cells, generator);
        } else if (mover.kind == PlayerKind::perfect) {
            move =
                perfect_move(*context.solvers, slot, cells, side, context.timeout, generator, context.stop_fd, &note);
        } else if (mover.kind == PlayerKind::program) {
            const int index = side == 1 ? setup.x : setup.o;
            move = program_move(*seats[side]->runner, index, seats[side]->dir->fd(), cells, side, context.timeout,
                                context.stop_fd);
        } else {
            if (context.quiet) text += board_text(cells);
            flush();
            move = human_move(cells, side, context.stop_fd,
                              [&](const std::string &shown) { context.console.print(shown); });
        }
        if (move.stopped) {
            outcome.end = GameEnd::stopped;
            return outcome;
        }
        if (!move.referee_failure.empty()) {
            outcome.end = GameEnd::stopped;
            outcome.problem = game + ", move " + std::to_string(move_number) + " (" + piece_symbol(side) + " " +
                              mover.name + "): " + move.referee_failure + "; the match stops, and no one forfeits";
            return outcome;
        }
        if (move.end_of_input) {
            context.console.print(game + (move.quit ? ": abandoned, quit\n" : ": abandoned at end of input\n"));
            outcome.end = GameEnd::abandoned;
            return outcome;
        }
        if (!move.failure.empty()) {
            record.result = side == 1 ? "0-1" : "1-0";
            record.reason = move.timed_out ? TIMEOUT : FAILED_REPLY;
            record.check = move.failure;
            text += game + ", move " + std::to_string(move_number) + " (" + piece_symbol(side) + " " + mover.name +
                    "): " + move.failure + "; " + piece_symbol(3 - side) + " wins by forfeit\n";
            break;
        }
        const int row = drop(cells, move.column, side);
        record.moves += column_digit(move.column);
        record.times.push_back(recorded_seconds(move.seconds));
        if (!context.quiet) {
            text += "move " + std::to_string(move_number) + ": " + piece_symbol(side) + " " + mover.name + " column " +
                    column_digit(move.column);
            if (has_move_times(mover)) text += " in " + seconds_text(move.seconds);
            if (!note.empty()) text += " (" + note + ")";
            text += "\n" + board_text(cells, offset(move.column, row));
        }
        if (completes_line(cells, move.column, row)) {
            record.result = side == 1 ? "1-0" : "0-1";
            record.reason = FOUR_IN_A_ROW;
            text += game + ": " + piece_symbol(side) + " " + mover.name + " wins in move " +
                    std::to_string(move_number) + "\n";
            break;
        }
        if (context.adjudicate > 0 && !board_full(cells)) {
            const Adjudication verdict =
                adjudicate(*context.solvers, slot, cells, 3 - side, context.adjudicate, context.stop_fd);
            if (verdict.stopped || !verdict.failure.empty()) {
                outcome.end = GameEnd::stopped;
                if (!verdict.failure.empty())
                    outcome.problem = game + ", adjudication after move " + std::to_string(move_number) + ": " +
                                      verdict.failure + "; the match stops, and no one forfeits";
                return outcome;
            }
            if (verdict.decided) {
                record.result = verdict.result;
                record.reason = ADJUDICATED;
                text += game + ": adjudicated after move " + std::to_string(move_number) + ", " +
                        adjudication_text(verdict) + "\n";
                break;
            }
        }
        side = 3 - side;
    }
    outcome.text = std::move(text);
    return outcome;
}

}  // namespace

GameOutcome play_game(const GameSetup &setup, const GameContext &context, Seats &seats) {
    Seat *by_side[3] = {nullptr, nullptr, nullptr};
    std::string problem;
    for (int side : {1, 2}) {
        const int player = side == 1 ? setup.x : setup.o, opponent = side == 1 ? setup.o : setup.x;
        if (context.players[static_cast<std::size_t>(player)].kind != PlayerKind::program) continue;
        by_side[side] = &seat_of(seats, player, opponent);
        const auto index = static_cast<std::size_t>(by_side[side] - seats.seats.data());
        if (problem.empty())
            problem = take_seat(*by_side[side], "worker-" + std::to_string(seats.worker) + "-" + std::to_string(index),
                                context);
    }
    GameOutcome outcome;
    if (problem.empty()) outcome = play_moves(setup, context, by_side, seats.worker - 1);
    // Nothing of a game is left for the next one in the same seat: its
    // scratch directory goes, and the next game has a new one.
    for (Seat *seat : by_side) {
        if (!seat || !seat->dir) continue;
        if (seat->runner) seat->runner->clean();
        if (!seat->dir->remove(&problem) && outcome.problem.empty()) outcome.problem = problem;
        seat->dir.reset();
    }
    if (!problem.empty() && outcome.problem.empty()) outcome.problem = problem;
    if (!outcome.problem.empty()) outcome.end = GameEnd::stopped;
    return outcome;
}

}  // namespace referee
