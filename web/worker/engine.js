// The engine's exports as plain functions on positions of the page. A game
// is never kept between requests: each request sets up a fresh game and
// replays its moves, so any list of moves the page holds can be asked about.
// The exact solver's table is kept, for the worker's life: what one solve
// learned serves the next on the same board shape.
import { EXPORTED_NAMES } from '../engine/exports.js';

const NONE = 2;  // ZEL_NONE: an empty cell, nobody has won

// What zel_read_value makes of a value, by its ZEL_READ_ number.
const VALUE_KINDS = ['score', 'win', 'loss', 'full', 'not-known'];

// The exported functions by name, refusing a module that lacks one.
function exportedFunctions(module) {
    const functions = {};
    for (const name of EXPORTED_NAMES) {
        const exported = module[`_zelweb_${name}`];
        if (typeof exported !== 'function') throw new Error(`the engine does not export zelweb_${name}`);
        functions[name] = exported;
    }
    return functions;
}

export function openEngine(module) {
    const {
        start_game: start, play_move: play, choose_move: choose, chosen_row: chosenRow,
        budget_ran_out: budgetRanOut, cell, score, winner, board_full: boardFull, winning_line: winningLine,
        value_columns: valueColumns, column_value: columnValue, read_value: readValue, read_amount: readAmount,
        solve_columns: solveColumns, solver_takes_board: solverTakesBoard,
        read_exact_value: readExactValue, read_exact_amount: readExactAmount,
        choose_perfect_move: choosePerfect, perfect_level: perfectLevel,
    } = exportedFunctions(module);

    // Sets up game.moves on a fresh board of game's shape, player 0 first.
    // Stops at the first move the engine refuses (a full or missing column)
    // and at a move made after somebody has won; the engine itself would
    // still place that one. Returns which move was refused, or null.
    function setUp(game) {
        if (!start(game.width, game.height, game.num)) {
            throw new Error(`the engine refuses a ${game.width} x ${game.height} board with ${game.num} in a row`);
        }
        for (const [index, column] of game.moves.entries()) {
            if (winner() !== NONE) return { index, reason: 'over' };
            if (!Number.isInteger(column) || play(index % 2, column) < 0) return { index, reason: 'column' };
        }
        return null;
    }

    // The position the engine now holds, on a board of game's shape.
    function position(game, refused = null) {
        const cells = [];
        for (let c = 0; c < game.width; ++c) {
            const column = [];
            for (let r = 0; r < game.height; ++r) {
                const player = cell(c, r);
                column.push(player === NONE ? null : player);
            }
            cells.push(column);
        }
        const won = winner();
        const ends = [0, 1, 2, 3].map(winningLine);
        return {
            cells,
            scores: [score(0), score(1)],
            winner: won === NONE ? null : won,
            line: won === NONE ? null : [[ends[0], ends[1]], [ends[2], ends[3]]],
            full: boardFull() === 1,
            refused,
        };
    }

    // Plays the move of the player to move; column -1 when none is free.
    function chooseMove(player, level, budgetMs) {
        const column = choose(player, level, budgetMs);
        return { column, row: column < 0 ? -1 : chosenRow(), budgetRanOut: budgetRanOut() === 1 };
    }

    // The best move with perfect play, or of the deepest level searched
    // when the solve did not finish (see zelweb_choose_perfect_move); ties
    // at random. perfect: { exact: true } or { exact: false, level, too_large },
    // as the worker replies it.
    function choosePerfectMove(player, budgetMs) {
        const column = choosePerfect(player, budgetMs, Math.floor(Math.random() * 2 ** 31));
        const level = perfectLevel();
        const searched = { exact: false, level, too_large: solverTakesBoard() === 0 };
        return {
            column,
            row: column < 0 ? -1 : chosenRow(),
            budgetRanOut: budgetRanOut() === 1,
            perfect: column < 0 ? null : level === 0 ? { exact: true } : searched,
        };
    }

    // Each column's kept value read as a person reads it: the search's, or
    // the solver's, whose wins come at any ply and whose 0 is a draw.
    function columnValues(game, exact) {
        const [read, amountOf] = exact ? [readExactValue, readExactAmount] : [readValue, readAmount];
        const values = [];
        for (let c = 0; c < game.width; ++c) {
            const value = columnValue(c), kind = VALUE_KINDS[read(value)];
            if (kind === 'full' || kind === 'not-known') values.push({ kind });
            else if (exact && kind === 'score') values.push({ kind: 'draw', value });
            else values.push({ kind, amount: amountOf(value), value });
        }
        return values;
    }

    // The value of every column for the player to move, searched level by
    // level up to `level` within the budget: the deepest level done (0 when
    // none was) and each column's value read as a person reads it.
    function hints(game, player, level, budgetMs) {
        const done = valueColumns(player, level, budgetMs);
        return { level: done, values: columnValues(game, false), budgetRanOut: budgetRanOut() === 1 };
    }

    // The exact value of every column for the player to move, when the
    // solver finishes within the budget; else values is null, and tooLarge
    // tells whether the board is beyond the solver.
    function exactHints(game, player, budgetMs) {
        const solved = solveColumns(player, budgetMs) === 1;
        return {
            values: solved ? columnValues(game, true) : null,
            tooLarge: solverTakesBoard() === 0,
            budgetRanOut: budgetRanOut() === 1,
        };
    }

    return { setUp, position, chooseMove, choosePerfectMove, hints, exactHints, winner, boardFull, NONE };
}
