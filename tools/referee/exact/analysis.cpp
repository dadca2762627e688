/*
 * Compares each move of a recorded game with the best exact value of the position it was played
 * in. analysis_text first replays the game to collect the positions, then solves them from last to
 * first through exact_columns, and finally writes the report from first to last. The values,
 * indexed by move, link the last two passes. A position not solved in time has no value and is
 * counted apart.
 */
#include "analysis.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "engine_solve.h"
#include "referee/rules/board.h"
#include "solver_pool.h"
#include "zel.h"

namespace referee {
namespace {

// Expects played <= best, best being the maximum over the columns. On the engine's scale a quicker
// win is higher and a quicker loss lower, so a smaller value that is still positive is a slower
// win, and anything below a losing best is a quicker loss.
std::string verdict(int best, int played) {
    if (played == best) return "kept";
    if (best > 0) return played > 0 ? "a slower win" : "the win thrown away";
    if (best == 0) return "the draw thrown away";
    return "a quicker loss";
}

}  // namespace

std::optional<std::array<int, COLUMNS>> exact_columns(const Cells &cells, Side side, std::chrono::milliseconds budget) {
    // The engine answers from its opening book at once, even with no time.
    const ColumnValues solved = solve_columns(cells, side, std::max(budget, std::chrono::milliseconds(0)));
    if (!solved.complete) return std::nullopt;
    return solved.values;
}

std::string exact_value_words(int value) {
    const int plies = signed_plies(value);
    if (plies == 0) return "draw";
    return (plies > 0 ? "win in " : "loss in ") + std::to_string(winner_moves(plies));
}

std::string analysis_text(const GameRecord &record, std::chrono::milliseconds time) {
    // Both parses are dereferenced unchecked, which is why the record must already have been
    // checked.
    const auto opening = *parse_moves(record.opening);
    const auto moves = *parse_moves(record.moves);
    // The positions before each move, solved from the last: what a late
    // position's solve leaves in the table makes the earlier ones faster.
    std::vector<Cells> positions;
    Position position = *position_after(opening);
    // References into position: drop and the change of side advance the position itself. push_back
    // copies the cells before the drop, so entry i is the board that move i was played on.
    Cells &cells = position.cells;
    Side &side = position.side_to_move;
    const Side first_side = side;
    for (int column : moves) {
        positions.push_back(cells);
        drop(cells, column, side);
        side = opponent(side);
    }
    zel_set_solver_memory(SOLVER_PROCESS_MEGABYTES);
    std::vector<std::optional<std::array<int, COLUMNS>>> values(moves.size());
    // Counts an unsigned index down to 0: three moves give 2, 1, 0, and no moves skip the loop.
    for (std::size_t i = moves.size(); i-- > 0;) {
        const Side mover = (i % 2 == 0) ? first_side : opponent(first_side);
        values[i] = exact_columns(positions[i], mover, time);
    }

    std::string text = "analysis with perfect play, for the side to move (win or loss in n moves of the winner):\n";
    BySide<int> kept, lost, unknown;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const Side mover = (i % 2 == 0) ? first_side : opponent(first_side);
        // Numbers count from the empty board: after an opening of 3 moves the first recorded move
        // is move 4.
        text += "move " + std::to_string(opening.size() + i + 1) + ": " + piece_symbol(mover) + " column " +
                column_digit(moves[i]) + ": ";
        if (!values[i]) {
            ++unknown[mover];
            text += "not solved within " + std::to_string(time.count() / 1000) + " s\n";
            continue;
        }
        const int best = *std::max_element(values[i]->begin(), values[i]->end());
        const int played = (*values[i])[static_cast<std::size_t>(moves[i])];
        text += exact_value_words(best);
        if (played == best) {
            ++kept[mover];
            text += ", kept\n";
        } else {
            ++lost[mover];
            text += " -> " + exact_value_words(played) + ", " + verdict(best, played) + "\n";
        }
    }
    for (const Side s : {Side::x, Side::o})
        text += std::string(1, piece_symbol(s)) + " " + record.player(s) + ": " + std::to_string(kept[s]) +
                " kept the value, " + std::to_string(lost[s]) + " threw some away, " + std::to_string(unknown[s]) +
                " not solved in time\n";
    return text;
}

}  // namespace referee
