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
//
//   { id, kind: 'cancel' }
//
// gets no reply: it ends every earlier request that is worked in slices at
// its next look between them (see exact), which replies cancelled true.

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
    // plays with perfect play when the solver (or a proof that a column
    // keeps the position's outcome) finishes within the budget, and perfect
    // is then { exact: true }; else it plays the best move of the deepest
    // level searched in the rest, { exact: false, level, too_large }
    // (too_large when the board is beyond the solver).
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

    // { budget_ms } -> { values, too_large, budget_ran_out, elapsed_ms, slices, cancelled }
    // The exact value of every column for the player to move, with perfect
    // play from both sides, as for a hint ({ kind: 'draw', value } for a
    // draw), when the solver finishes within the budget; else values is
    // null, and too_large tells whether the board is beyond the solver
    // (width × (height + 1) above 128). values is null as well when the game
    // is over or a move was refused.
    //
    // The solve goes in slices, each a solve cut short by its own budget
    // (the first SLICE_MS, each next one twice as long, up to MAX_SLICE_MS);
    // what a slice found stays in the solver's table, so the next one goes
    // on from there. Between slices the worker reads its messages: a cancel
    // or a newer exact request ends this one with cancelled true, and the
    // table stays for the next.
    async exact(engine, request, dropped) {
        const { game, budget_ms } = request;
        const refused = engine.setUp(game);
        if (!playable(engine, refused)) {
            return { values: null, too_large: false, budget_ran_out: false, elapsed_ms: 0, slices: 0, cancelled: false };
        }
        const started = performance.now();
        const player = game.moves.length % 2;
        let slice = SLICE_MS, slices = 0, exact;
        for (;;) {
            const left = Math.round(budget_ms - (performance.now() - started));
            exact = engine.exactHints(game, player, Math.max(1, Math.min(slice, left)));
            ++slices;
            if (exact.values || exact.tooLarge || slice >= left) break;
            slice = Math.min(2 * slice, MAX_SLICE_MS);
            await new Promise((resolve) => setTimeout(resolve, 0));
            if (dropped()) break;
        }
        const cancelled = !exact.values && !exact.tooLarge && dropped();
        return {
            values: exact.values,
            too_large: exact.tooLarge,
            budget_ran_out: !exact.values && !exact.tooLarge && !cancelled,
            elapsed_ms: performance.now() - started,
            slices,
            cancelled,
        };
    },
};

// The slices of an exact solve: short at first, so that a request dropped
// soon after it was made (a quick next move) gives way soon; longer later,
// so that a long solve loses little to starting again at the root.
const SLICE_MS = 50;
const MAX_SLICE_MS = 400;

// The reply to `request`, or a promise of it; dropped() tells a handler
// that works in slices whether the request is still wanted.
export async function handle(engine, request, dropped = () => false) {
    const handler = Object.hasOwn(handlers, request.kind) ? handlers[request.kind] : null;
    if (!handler) throw new Error(`unknown request "${request.kind}"`);
    return { id: request.id, kind: request.kind, ...(await handler(engine, request, dropped)) };
}
