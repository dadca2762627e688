/*
 * Writes game records as JSON lines, reads them back with messages of its own, and tests them by
 * playing their moves. Parsing covers the shape of a line, field by field through read_field;
 * check_record then covers its meaning, deriving the outcome from the board and comparing it with
 * what the record states. Games that the moves leave open are accepted only as adjudicated or as a
 * forfeit with its failed check. replay_text shares the parsing of moves but only prints, so it
 * can also show a record that check_record turns down.
 */
#include "referee/records/record.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "referee/rules/board.h"

namespace referee {

std::string record_line(const GameRecord &record) {
    nlohmann::ordered_json line = {{"game", record.game},       {"x", record.x},          {"o", record.o},
                                   {"opening", record.opening}, {"moves", record.moves},  {"times", record.times},
                                   {"result", record.result},   {"reason", record.reason}};
    // Left out when empty, which the parser matches by treating both fields as optional; a written
    // line reads back with the same empty strings.
    if (!record.check.empty()) line["check"] = record.check;
    if (!record.shard.empty()) line["shard"] = record.shard;
    // Names come from the command line and may be any bytes.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// The field `key` of a record, or what is wrong with it; the messages are
// ours, not the JSON library's.
template <typename Value>
bool read_field(const nlohmann::json &json, const char *key, Value &value, std::string &problem) {
    // find is used because at() would throw the library's own message for a missing key.
    const auto field = json.find(key);
    if (field == json.end()) {
        problem = std::string("no \"") + key + "\"";
        return false;
    }
    bool fits = false;
    if constexpr (std::is_same_v<Value, int>) {
        // The type test comes first, so 4.0 is refused as a floating-point number. The bounds then
        // stop a value such as 3000000000 from being cut down to an int.
        fits = field->is_number_integer() && *field >= std::numeric_limits<int>::min() &&
               *field <= std::numeric_limits<int>::max();
    } else if constexpr (std::is_same_v<Value, std::string>) {
        fits = field->is_string();
    } else {
        // An empty list passes, as a game may have no moves after its opening. Whole numbers are
        // accepted too and become doubles.
        fits = field->is_array() &&
               std::all_of(field->begin(), field->end(), [](const nlohmann::json &item) { return item.is_number(); });
    }
    if (!fits) {
        problem = std::string("\"") + key + "\" is not " +
                  (std::is_same_v<Value, int>           ? "a whole number"
                   : std::is_same_v<Value, std::string> ? "a string"
                                                        : "a list of numbers");
        return false;
    }
    // The type was settled above, so this conversion does not throw; the caller catches parse
    // errors only.
    value = field->get<Value>();
    return true;
}

}  // namespace

std::optional<GameRecord> parse_record_line(const std::string &line, std::string *problem) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(line);
    } catch (const nlohmann::json::parse_error &error) {
        if (problem) *problem = "not JSON, at character " + std::to_string(error.byte);
        return std::nullopt;
    }
    std::string why;
    GameRecord record;
    // The chain stops at the first field that fails, so `why` describes that one. An absent check
    // or shard passes and stays empty, but one that is present with another type, even null, fails
    // the line.
    const bool read =
        json.is_object() && read_field(json, "game", record.game, why) && read_field(json, "x", record.x, why) &&
        read_field(json, "o", record.o, why) && read_field(json, "opening", record.opening, why) &&
        read_field(json, "moves", record.moves, why) && read_field(json, "times", record.times, why) &&
        read_field(json, "result", record.result, why) && read_field(json, "reason", record.reason, why) &&
        (!json.contains("check") || read_field(json, "check", record.check, why)) &&
        (!json.contains("shard") || read_field(json, "shard", record.shard, why));
    if (read) return record;
    // For a line such as [1] no field was looked at and `why` is empty, hence the separate
    // message.
    if (problem) *problem = json.is_object() ? why : "not a JSON object";
    return std::nullopt;
}

namespace {

// The record's moves, opening first, or the problem with them.
struct Replay {
    std::vector<int> opening, moves;
    std::string problem;
};

// A problem is prefixed with the part it came from. Callers must look at it before using the
// moves, since a bad opening position still leaves both lists filled.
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
    // Only the opening is played here; an illegal later move is found during the replay, where its
    // number is known.
    if (!position_after(*opening, &problem)) replay.problem = "opening: " + problem;
    replay.opening = *opening;
    replay.moves = *moves;
    return replay;
}

}  // namespace

std::string check_record(const GameRecord &record) {
    const Replay replay = parse_replay(record);
    if (!replay.problem.empty()) return replay.problem;
    // Times cover the recorded moves alone: with 4 opening moves and 10 more, 10 times are
    // expected, not 14.
    if (record.times.size() != replay.moves.size())
        return std::to_string(record.times.size()) + " times for " + std::to_string(replay.moves.size()) + " moves";
    Position position = *position_after(replay.opening);
    Cells &cells = position.cells;
    // A reference into position, so each swap of sides below updates the position itself.
    Side &side = position.side_to_move;
    // What the moves lead to, or none while the game is open.
    std::optional<GameResult> moves_result;
    std::string reason;
    for (std::size_t i = 0; i < replay.moves.size(); ++i) {
        const int column = replay.moves[i];
        const std::string move = "move " + std::to_string(replay.opening.size() + i + 1);
        // The result set by an earlier round is tested before the piece is dropped: moves may end
        // the game, but none may follow.
        if (moves_result) return move + " comes after the end of the game";
        if (landing_row(cells, column) < 0) return move + " drops into the full column " + column_digit(column);
        const int row = drop(cells, column, side);
        // Tested ahead of the full board, so a piece that fills the last cell and completes a line
        // is a win.
        if (completes_line(cells, column, row)) {
            moves_result = win_for(side);
            reason = FOUR_IN_A_ROW;
        } else if (board_full(cells)) {
            moves_result = GameResult::draw;
            reason = FULL_BOARD;
        }
        side = opponent(side);
    }
    // Applies only while the moves leave the game open. If they ended it, the reason is compared
    // below with the one found on the board.
    if (!moves_result && record.reason == ADJUDICATED) {
        // Stopped early with the result of perfect play, which is taken as stated.
        if (!parse_result(record.result)) return "an adjudicated game with the result \"" + record.result + "\"";
        return "";
    }
    if (!moves_result) {
        // The game is open: the side to move lost by its reply.
        if (!is_forfeit(record.reason)) return "the game is not over, yet the reason is \"" + record.reason + "\"";
        if (record.check.empty()) return "a forfeit without the check that failed";
        // The loop has already passed the turn, so `side` owed the reply: if X made the last move,
        // O forfeits and X wins.
        moves_result = win_for(opponent(side));
        reason = record.reason;
    }
    // Both result and reason must agree; a right result with the wrong reason is reported as well.
    const std::string &result = result_text(*moves_result);
    if (record.result != result || record.reason != reason)
        return "the result is " + result + " (" + reason + "), not " + record.result + " (" + record.reason + ")";
    return "";
}

std::string replay_text(const GameRecord &record) {
    const Replay replay = parse_replay(record);
    std::string text = "game " + std::to_string(record.game) + ": X " + record.x + ", O " + record.o;
    if (!record.opening.empty()) text += ", opening " + record.opening;
    text += "\n";
    // The heading is kept in front of the problem, so the reader still sees which game and players
    // it concerns.
    if (!replay.problem.empty()) return text + replay.problem + "\n";
    Position position = *position_after(replay.opening);
    Cells &cells = position.cells;
    Side &side = position.side_to_move;
    text += board_text(cells);
    for (std::size_t i = 0; i < replay.moves.size(); ++i) {
        const int column = replay.moves[i];
        text += "move " + std::to_string(replay.opening.size() + i + 1) + ": " + piece_symbol(side) + " " +
                record.player(side) + " column " + column_digit(column) + "\n";
        // Tested before drop, which needs a free cell; the text then stops at the move that
        // failed, with the boards before it intact.
        if (landing_row(cells, column) < 0) return text + "column " + column_digit(column) + " is full\n";
        const int row = drop(cells, column, side);
        text += board_text(cells, offset(column, row));
        side = opponent(side);
    }
    // Printed as the record states it, not as the board shows it, with the failed check added when
    // there is one.
    text += "result: " + record.result + " (" + record.reason;
    if (!record.check.empty()) text += ": " + record.check;
    return text + ")\n";
}

}  // namespace referee
