// The worker's message protocol. Every request names its kind and carries
// the whole game, so the worker keeps no game between requests (only the
// exact solver's table, which makes the next solve faster):
//
//   { id, kind, game: { width, height, num, moves: [column, ...] }, ...fields }
//
// moves are 0-based columns, player 0 first. Each request gets one reply with
// the same id and kind, or { id, kind: 'error', message }. A position in a
// reply is
//
//   { cells: [[player or null, ... by row from the bottom], ... by column],
//     scores: [score0, score1], winner: 0, 1 or null,
//     line: [[column, row], [column, row]] (ends of the winning line) or null,
//     full, refused: null or { index, reason: 'column' or 'over' } }
//
// where refused names the first move that could not be played; the position
// is then the one before it. A new kind of request is one more handler here.

// Whether the side to move can still play: the moves were all played and
// nobody has won on a board with room.
const playable = (engine, refused) => !refused && engine.winner() === engine.NONE && !engine.boardFull();

export const handlers = {
    // { } -> { position }
    position(engine, request) {
        const refused = engine.setUp(request.game);
        return { position: engine.position(request.game, refused) };
    },

    // { level, perfect, budget_ms } -> { column, row, budget_ran_out, elapsed_ms, perfect, position }
    // The player to move chooses and plays; column -1 when the game is over
    // (or a move was refused) and nothing was played. With perfect true it
    // plays with perfect play when the solver finishes within half the
    // budget, and perfect is then { exact: true }; else it plays the best
    // move of the deepest level searched in the rest, { exact: false, level,
    // too_large } (too_large when the board is beyond the solver).
    // perfect is null for a move at `level`.
    move(engine, request) {
        const { game, level, perfect, budget_ms } = request;
        const refused = engine.setUp(game);
        let result = { column: -1, row: -1, budgetRanOut: false, perfect: null }, elapsed = 0;
        if (playable(engine, refused)) {
            const started = performance.now();
            const player = game.moves.length % 2;
            result = perfect ? engine.choosePerfectMove(player, budget_ms)
                : { ...engine.chooseMove(player, level, budget_ms), perfect: null };
            elapsed = performance.now() - started;
        }
        return {
            column: result.column,
            row: result.row,
            budget_ran_out: result.budgetRanOut,
            elapsed_ms: elapsed,
            perfect: result.perfect,
            position: engine.position(game, refused),
        };
    },

    // { level, budget_ms } -> { values, level, budget_ran_out, elapsed_ms }
    // The value of every column for the player to move, by column, each
    // { kind: 'win' or 'loss', amount: moves of the winner up to the winning
    // one, value } or { kind: 'score', amount, value } or { kind: 'full' or
    // 'not-known' }; value is the engine's, larger the better for the player.
    // The columns are valued level by level up to `level` within the budget;
    // level is the deepest one done, 0 when none was. values is null when
    // the game is over or a move was refused.
    hint(engine, request) {
        const { game, level, budget_ms } = request;
        const refused = engine.setUp(game);
        if (!playable(engine, refused)) {
            return { values: null, level: 0, budget_ran_out: false, elapsed_ms: 0 };
        }
        const started = performance.now();
        const hints = engine.hints(game, game.moves.length % 2, level, budget_ms);
        return {
            values: hints.values,
            level: hints.level,
            budget_ran_out: hints.budgetRanOut,
            elapsed_ms: performance.now() - started,
        };
    },

    // { budget_ms } -> { values, too_large, budget_ran_out, elapsed_ms }
    // The exact value of every column for the player to move, with perfect
    // play from both sides, as for a hint ({ kind: 'draw', value } for a
    // draw), when the solver finishes within the budget; else values is
    // null, and too_large tells whether the board is beyond the solver
    // (width × (height + 1) above 128). values is null as well when the game
    // is over or a move was refused.
    exact(engine, request) {
        const { game, budget_ms } = request;
        const refused = engine.setUp(game);
        if (!playable(engine, refused)) {
            return { values: null, too_large: false, budget_ran_out: false, elapsed_ms: 0 };
        }
        const started = performance.now();
        const exact = engine.exactHints(game, game.moves.length % 2, budget_ms);
        return {
            values: exact.values,
            too_large: exact.tooLarge,
            budget_ran_out: exact.budgetRanOut,
            elapsed_ms: performance.now() - started,
        };
    },
};

export function handle(engine, request) {
    const handler = Object.hasOwn(handlers, request.kind) ? handlers[request.kind] : null;
    if (!handler) throw new Error(`unknown request "${request.kind}"`);
    return { id: request.id, kind: request.kind, ...handler(engine, request) };
}
