/*
 * Turns game records into JSON lines and back, and replays their moves on a board. Reading a line
 * only establishes that the fields exist with usable types; whether the game makes sense is left
 * to check_record, which plays it through and compares the outcome with the stated one.
 * replay_text walks the same moves but prints the boards and the result as recorded, without
 * judging it. Both start from parse_replay, whose problem must be empty before the opening's
 * position is used.
 */
#include "record.h"

#include <nlohmann/json.hpp>

#include "board.h"

namespace referee {

// Points for X: 1 for a win, 0 for a loss, and 0.5 for a result that is neither "1-0" nor "0-1".
double GameRecord::x_score() const { return result == "1-0" ? 1 : result == "0-1" ? 0 : 0.5; }

std::string record_line(const GameRecord &record) {
    // The ordered type keeps the fields in the order given here; the plain json type would sort
    // them by key.
    nlohmann::ordered_json line = {{"game", record.game},       {"x", record.x},          {"o", record.o},
                                   {"opening", record.opening}, {"moves", record.moves},  {"times", record.times},
                                   {"result", record.result},   {"reason", record.reason}};
    if (!record.check.empty()) line["check"] = record.check;
    if (!record.shard.empty()) line["shard"] = record.shard;
    // Names come from the command line and may be any bytes.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<GameRecord> parse_record_line(const std::string &line, std::string *problem) {
    // A missing field, a wrong type and broken syntax all throw from the library under one base
    // class, so a single catch turns each into nullopt. Only check and shard may be absent, and
    // then read as empty.
    try {
        const nlohmann::json json = nlohmann::json::parse(line);
        GameRecord record;
        record.game = json.at("game").get<int>();
        record.x = json.at("x").get<std::string>();
        record.o = json.at("o").get<std::string>();
        record.opening = json.at("opening").get<std::string>();
        record.moves = json.at("moves").get<std::string>();
        record.times = json.at("times").get<std::vector<double>>();
        record.result = json.at("result").get<std::string>();
        record.reason = json.at("reason").get<std::string>();
        record.check = json.value("check", "");
        record.shard = json.value("shard", "");
        return record;
    } catch (const nlohmann::json::exception &error) {
        if (problem) *problem = error.what();
        return std::nullopt;
    }
}

namespace {

// The record's moves, opening first, or the problem with them.
struct Replay {
    std::vector<int> opening, moves;
    std::string problem;
};

Replay parse_replay(const GameRecord &record) {
    Replay replay;
    std::string problem;
    const auto opening = parse_moves(record.opening, &problem);
    if (!opening) {
        replay.problem = "opening: " + problem;
        return replay;
    }
    const auto moves = parse_moves(record.moves, &problem);
    if (!moves) {
        replay.problem = "moves: " + problem;
        return replay;
    }
    // The opening must also lead to a playable position, not just parse. The later moves are not
    // tried here: the callers find a full column themselves, and so can name the move.
    if (!position_after(*opening, &problem)) replay.problem = "opening: " + problem;
    replay.opening = *opening;
    replay.moves = *moves;
    return replay;
}

}  // namespace

std::string check_record(const GameRecord &record) {
    const Replay replay = parse_replay(record);
    if (!replay.problem.empty()) return replay.problem;
    if (record.times.size() != replay.moves.size())
        return std::to_string(record.times.size()) + " times for " + std::to_string(replay.moves.size()) + " moves";
    // Dereferenced without a test because parse_replay has already made this position once and
    // reported no problem.
    Position position = *position_after(replay.opening);
    Cells &cells = position.cells;
    int &side = position.side_to_move;
    // What the moves lead to: the winner (0 for a draw), or none while the game is open.
    std::optional<int> winner;
    std::string reason;
    for (std::size_t i = 0; i < replay.moves.size(); ++i) {
        const int column = replay.moves[i];
        // Numbered from the start of the game: after an opening of 4 moves, the first recorded
        // move is move 5.
        const std::string move = "move " + std::to_string(replay.opening.size() + i + 1);
        if (winner) return move + " comes after the end of the game";
        if (landing_row(cells, column) < 0) return move + " drops into the full column " + column_digit(column);
        const int row = drop(cells, column, side);
        // The line is looked for before the full board, so a last piece that does both counts as a
        // win and not a draw.
        if (completes_line(cells, column, row)) {
            winner = side;
            reason = FOUR_IN_A_ROW;
        } else if (board_full(cells)) {
            winner = 0;
            reason = FULL_BOARD;
        }
        // Sides are 1 and 2, so 3 - side swaps them. After the loop, side is the one that still
        // had to move.
        side = 3 - side;
    }
    if (!winner) {
        // The game is open: the side to move lost by its reply.
        if (record.reason != FAILED_REPLY && record.reason != TIMEOUT)
            return "the game is not over, yet the reason is \"" + record.reason + "\"";
        if (record.check.empty()) return "a forfeit without the check that failed";
        // If X (1) moved last, side is 2, the winner is 3 - 2 = 1, and the record must say "1-0".
        winner = 3 - side;
        reason = record.reason;
    }
    const std::string result = *winner == 1 ? "1-0" : *winner == 2 ? "0-1" : "1/2-1/2";
    if (record.result != result || record.reason != reason)
        return "the result is " + result + " (" + reason + "), not " + record.result + " (" + record.reason + ")";
    return "";
}

std::string replay_text(const GameRecord &record) {
    const Replay replay = parse_replay(record);
    std::string text = "game " + std::to_string(record.game) + ": X " + record.x + ", O " + record.o;
    if (!record.opening.empty()) text += ", opening " + record.opening;
    text += "\n";
    if (!replay.problem.empty()) return text + replay.problem + "\n";
    Position position = *position_after(replay.opening);
    Cells &cells = position.cells;
    int &side = position.side_to_move;
    text += board_text(cells);
    for (std::size_t i = 0; i < replay.moves.size(); ++i) {
        const int column = replay.moves[i];
        text += "move " + std::to_string(replay.opening.size() + i + 1) + ": " + piece_symbol(side) + " " +
                (side == 1 ? record.x : record.o) + " column " + column_digit(column) + "\n";
        // A move that cannot land ends the text here, after the boards that led up to it and
        // without the result line.
        if (landing_row(cells, column) < 0) return text + "column " + column_digit(column) + " is full\n";
        const int row = drop(cells, column, side);
        text += board_text(cells, offset(column, row));
        side = 3 - side;
    }
    text += "result: " + record.result + " (" + record.reason;
    if (!record.check.empty()) text += ": " + record.check;
    return text + ")\n";
}

}  // namespace referee
