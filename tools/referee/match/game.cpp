#include "referee/match/game.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <utility>

#include "referee/exact/adjudicate.h"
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
        for (const Player &player : context.settings.players)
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

// One game's moves as they are played: the programs in their seats (by
// side, none for the other kinds of player), the worker's solver process in
// `slot`, and the text still to print.
class GamePlay {
public:
    GamePlay(const GameSetup &setup, const GameContext &context, const BySide<Seat *> &seats, int slot)
        : setup_(setup),
          context_(context),
          seats_(seats),
          slot_(slot),
          by_side_{&context.settings.players[setup.x], &context.settings.players[setup.o]},
          game_("game " + std::to_string(setup.number)),
          // The random player's moves depend on the seed and the game's number only.
          seeds_{context.settings.seed, static_cast<unsigned>(setup.number)},
          generator_(seeds_),
          position_(*position_after(setup.opening)) {}

    GameOutcome play();

private:
    void flush() {
        if (context_.live && !text_.empty()) context_.console.print(std::exchange(text_, std::string()));
    }
    std::size_t move_number() const { return setup_.opening.size() + outcome_.record.moves.size() + 1; }
    std::string move_name(Side side) const {
        return game_ + ", move " + std::to_string(move_number()) + " (" + piece_symbol(side) + " " +
               by_side_[side]->name + ")";
    }
    // Who makes the side's moves, whatever kind of player it is.
    std::unique_ptr<Mover> mover(Side side);
    // Whether the move ends the game without a result (a stop, the
    // referee's failure, the person's input ended), which `outcome_.end` says.
    bool ends_without_result(const Move &move, Side side);
    // Plays the move; whether it ends the game with a result.
    bool play(const Move &move, Side side);
    // After a move: whether the solver ends the game, or a stop or failure
    // ends it without a result (`stopped`).
    bool adjudicated(Side side, bool &stopped);

    const GameSetup &setup_;
    const GameContext &context_;
    BySide<Seat *> seats_;
    int slot_;
    BySide<const Player *> by_side_;
    std::string game_;
    std::seed_seq seeds_;
    std::mt19937 generator_;
    Position position_;
    GameOutcome outcome_;
    std::string text_;
};

std::unique_ptr<Mover> GamePlay::mover(Side side) {
    const Player &player = *by_side_[side];
    const int stop_fd = context_.stop_fd;
    switch (player.kind) {
        case PlayerKind::random:
            return std::make_unique<RandomMover>(generator_);
        case PlayerKind::perfect:
            return std::make_unique<PerfectMover>(*context_.settings.solvers, slot_, generator_, stop_fd);
        case PlayerKind::program:
            return std::make_unique<ProgramMover>(*seats_[side]->runner, setup_.player(side), seats_[side]->dir->fd(),
                                                  stop_fd);
        case PlayerKind::human:
            break;
    }
    return std::make_unique<HumanMover>(
        stop_fd,
        [this] {
            if (context_.settings.quiet) text_ += board_text(position_.cells);
            flush();
        },
        [this](const std::string &shown) { context_.console.print(shown); });
}

bool GamePlay::ends_without_result(const Move &move, Side side) {
    switch (move.end) {
        case MoveEnd::stopped:
            outcome_.end = GameEnd::stopped;
            return true;
        case MoveEnd::referee_failure:
            outcome_.end = GameEnd::stopped;
            outcome_.problem = move_name(side) + ": " + move.why + "; the match stops, and no one forfeits";
            return true;
        case MoveEnd::input_ended:
        case MoveEnd::quit:
            context_.console.print(
                game_ + (move.end == MoveEnd::quit ? ": abandoned, quit\n" : ": abandoned at end of input\n"));
            outcome_.end = GameEnd::abandoned;
            return true;
        case MoveEnd::played:
        case MoveEnd::failed:
        case MoveEnd::timed_out:
            break;
    }
    return false;
}

bool GamePlay::play(const Move &move, Side side) {
    GameRecord &record = outcome_.record;
    Cells &cells = position_.cells;
    const Player &mover = *by_side_[side];
    const std::size_t number = move_number();
    if (move.forfeits()) {
        record.set_end(win_for(opponent(side)),
                       move.end == MoveEnd::timed_out ? EndReason::timeout : EndReason::failed_reply);
        record.check = move.why;
        text_ += move_name(side) + ": " + move.why + "; " + piece_symbol(opponent(side)) + " wins by forfeit\n";
        return true;
    }
    const int row = drop(cells, move.column, side);
    record.moves += column_digit(move.column);
    record.times.push_back(recorded_seconds(move.seconds));
    if (!context_.settings.quiet) {
        text_ += "move " + std::to_string(number) + ": " + piece_symbol(side) + " " + mover.name + " column " +
                 column_digit(move.column);
        if (has_move_times(mover)) text_ += " in " + seconds_text(move.seconds);
        if (!move.note.empty()) text_ += " (" + move.note + ")";
        text_ += "\n" + board_text(cells, offset(move.column, row));
    }
    if (completes_line(cells, move.column, row)) {
        record.set_end(win_for(side), EndReason::four_in_a_row);
        text_ +=
            game_ + ": " + piece_symbol(side) + " " + mover.name + " wins in move " + std::to_string(number) + "\n";
        return true;
    }
    return false;
}

bool GamePlay::adjudicated(Side side, bool &stopped) {
    if (context_.settings.adjudicate <= 0 || board_full(position_.cells)) return false;
    // The move just played is counted in the record.
    const std::string after = std::to_string(move_number() - 1);
    const Adjudication verdict = adjudicate(*context_.settings.solvers, slot_, position_.cells, opponent(side),
                                            context_.settings.adjudicate, context_.stop_fd);
    if (verdict.stopped || !verdict.failure.empty()) {
        outcome_.end = GameEnd::stopped;
        if (!verdict.failure.empty())
            outcome_.problem = game_ + ", adjudication after move " + after + ": " + verdict.failure +
                               "; the match stops, and no one forfeits";
        stopped = true;
        return false;
    }
    if (!verdict.decided) return false;
    outcome_.record.set_end(verdict.result, EndReason::adjudicated);
    text_ += game_ + ": adjudicated after move " + after + ", " + adjudication_text(verdict) + "\n";
    return true;
}

GameOutcome GamePlay::play() {
    GameRecord &record = outcome_.record;
    record.game = setup_.number;
    record.x = by_side_[Side::x]->name;
    record.o = by_side_[Side::o]->name;
    record.opening = moves_text(setup_.opening);
    record.shard = setup_.shard;
    Side &side = position_.side_to_move;
    const BySide<std::unique_ptr<Mover>> movers = {mover(Side::x), mover(Side::o)};
    if (!context_.settings.quiet)
        text_ += game_ + ": X " + record.x + ", O " + record.o + "\n" + board_text(position_.cells);
    for (;;) {
        flush();
        if (board_full(position_.cells)) {
            record.set_end(GameResult::draw, EndReason::full_board);
            text_ += game_ + ": draw\n";
            break;
        }
        const Move move = movers[side]->next_move(position_, context_.settings.timeout);
        if (ends_without_result(move, side)) return std::move(outcome_);
        if (play(move, side)) break;
        bool stopped = false;
        if (adjudicated(side, stopped)) break;
        if (stopped) return std::move(outcome_);
        side = opponent(side);
    }
    outcome_.text = std::move(text_);
    return std::move(outcome_);
}

}  // namespace

GameOutcome play_game(const GameSetup &setup, const GameContext &context, Seats &seats) {
    BySide<Seat *> by_side;
    std::string problem;
    for (const Side side : {Side::x, Side::o}) {
        const int player = setup.player(side);
        if (context.settings.players[static_cast<std::size_t>(player)].kind != PlayerKind::program) continue;
        by_side[side] = &seat_of(seats, player, setup.player(opponent(side)));
        const auto index = static_cast<std::size_t>(by_side[side] - seats.seats.data());
        if (problem.empty())
            problem = take_seat(*by_side[side], "worker-" + std::to_string(seats.worker) + "-" + std::to_string(index),
                                context);
    }
    GameOutcome outcome;
    if (problem.empty()) outcome = GamePlay(setup, context, by_side, seats.worker - 1).play();
    // Nothing of a game is left for the next one in the same seat: its
    // scratch directory goes, and the next game has a new one.
    for (Seat *seat : {by_side.x, by_side.o}) {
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
