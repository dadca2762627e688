// The page: one list of moves, from which the board and everything around it
// are drawn again after every change. The list holds every move played; the
// board shows the first `at` of them, fewer while you step back. The engine
// runs in two workers and is asked about every new position: one sets up
// positions, searches the engine's moves and estimates the hints; the other
// only solves, and plays Perfect's moves, so that its table of what
// earlier solves learned outlives the requests a new position cancels. The
// page never calls the engine directly.

/* global ZEL_WORKER_SOURCE */
import { formatAddress, parseAddress } from './address.js';
import { BoardView } from './board_view.js';
import { Controls } from './controls.js';
import { Cancelled, EngineClient } from './engine_client.js';
import { columnIsFull, enginePlays, isOver, lengthAfterTakeBack, PLAYER_NAMES, playerToMove } from './game.js';
import { bestColumns, describeValue } from './hints.js';
import { formatMoves, parseMoves } from './move_string.js';
import { MoveListView } from './move_list.js';
import { loadPreferences, savePreferences } from './preferences.js';
import { columnOfKey, MAX_LEVEL, PERFECT_LEVEL } from './settings.js';

const engine = new EngineClient(ZEL_WORKER_SOURCE);
// Its requests are dropped, not ended with the worker (see EngineClient).
const solver = new EngineClient(ZEL_WORKER_SOURCE, { keepOnCancel: true });
// Perfect's move while it is asked of the solver's worker (see dropPerfectMove).
let perfectMove = null;
const controls = new Controls(document);
const $ = (id) => document.getElementById(id);
const board = new BoardView($('rack'), $('column-labels'), $('column-hints'), $('board'), humanMove);
const moveList = new MoveListView($('move-list'), (at) => goTo(at));

const state = {
    game: null,      // { width, height, num, mode, human }: see game.js
    line: [],        // every move of the game, 0-based columns, player 0 first
    at: 0,           // how many of them are on the board
    position: null,  // the engine's reply for the moves on the board
    waiting: null,   // the { line, at } asked for while a position request is out
    thinking: null,  // the engine's search: { level, budgetMs, started, stopping }
    search: null,    // the engine's last move: { index, column, elapsedMs, stoppedBy, perfect }
    hints: null,     // for a person's move: { pending }, { error }, { values, exact: true } or
                     // { values, level, solving, tooLarge } (the engine's estimate)
    hintsAsked: 0,   // counts hint requests, so that stale replies are dropped
    change: 0,       // counts changes of the game, so that stale replies are dropped
    messageLasts: null,  // the status state a message is about, which ends it
    keepAddress: false,  // an address that could not be opened stays for correcting
};

const shown = () => state.line.slice(0, state.at);
const reviewing = () => state.at < state.line.length;
const enginesTurn = () => enginePlays(state.game, playerToMove(shown()));
const hintsWanted = () => state.game.mode === 'analysis' || controls.hintsOn();

function gameRequest(moves) {
    const { width, height, num } = state.game;
    return { game: { width, height, num, moves } };
}

// The position shown with the level and budget of `search` (controls.readSearch).
// At Perfect the engine's estimates are those of its deepest level.
const searchRequest = (search, budgetMs = search.budgetMs) => ({
    ...gameRequest(shown()),
    level: Math.min(search.level, MAX_LEVEL),
    perfect: search.level === PERFECT_LEVEL,
    budget_ms: budgetMs,
});

// Per column what the board shows above it, or null for no row of hints.
function hintCells() {
    if (!hintsWanted()) return null;
    const values = state.hints && state.hints.values;
    if (!values) return Array(state.game.width).fill(null);
    const best = bestColumns(values);
    const exact = state.hints.exact === true;
    return values.map((value, column) => ({ ...describeValue(value, exact), best: best.has(column), exact }));
}

// The address of the game and the position shown.
const currentAddress = () => formatAddress(state.game, state.line, state.at);

// The address holds the game; replacing it adds no entry to the history.
// One that could not be opened stays until you play or change something.
function saveAddress() {
    const address = currentAddress();
    if (!state.keepAddress && location.hash !== address) history.replaceState(null, '', address);
}

// A message about the game (see Controls.showMessage); `lasts`, a status
// state, ends it when the status leaves that state (a wait for the engine's
// move, once it has moved).
function say(text, tone = 'error', lasts = null) {
    controls.showMessage(text, tone);
    state.messageLasts = text ? lasts : null;
}

// What a person does to the game: the address follows it again.
function personActs() {
    state.keepAddress = false;
}

function render() {
    if (!state.position) return;
    const { width, height } = state.game;
    const moves = shown();
    board.render(width, height, moves, state.position, hintCells());
    moveList.render(state.line, state.at);
    const status = controls.render({
        game: state.game,
        position: state.position,
        toMove: playerToMove(moves),
        thinking: state.thinking,
        reviewing: reviewing(),
        line: state.line,
        at: state.at,
        canTakeBack: lengthAfterTakeBack(moves, state.game) !== null,
        search: state.search,
        hints: state.hints,
        moveString: formatMoves(moves, width),
    });
    if (state.messageLasts && state.messageLasts !== status) say('');
}

// The time used is shown as it goes while the engine searches.
let ticker = null;
function tick() {
    if (!state.thinking) {
        clearInterval(ticker);
        ticker = null;
    }
    controls.renderThinking(state.thinking);
}
function startTicker() {
    if (ticker === null) ticker = setInterval(tick, 100);
}

function reportFailure(error) {
    if (error instanceof Cancelled) return;
    state.waiting = null;
    state.thinking = null;
    say(`Something went wrong: ${error.message}`);
    render();
}

// Makes `line` the game with its first `at` moves on the board, after the
// engine has checked them; returns the refusal of the engine, or null. Ends
// any search of the engine first. With `check`, every move of the line is
// checked, not only those shown.
async function show(line, at, { check = false } = {}) {
    const change = ++state.change;
    engine.cancel();
    dropPerfectMove();
    dropHints();
    state.thinking = null;
    state.waiting = { line, at };
    const ask = async (moves) => (await engine.request('position', gameRequest(moves))).position;
    if (check && at < line.length) {
        const whole = await ask(line);
        if (change !== state.change) return null;
        if (whole.refused) {
            state.waiting = null;
            return whole.refused;
        }
    }
    const position = await ask(line.slice(0, at));
    if (change !== state.change) return null;
    state.waiting = null;
    if (position.refused) return position.refused;
    state.line = line;
    state.at = at;
    state.position = position;
    // The line about the engine's move goes with the move.
    const search = state.search;
    if (search && !(search.index < at && line[search.index] === search.column)) state.search = null;
    saveAddress();
    render();
    nextTurn(change).catch(reportFailure);
    return null;
}

// After every change of the position: the engine's move when it is its turn
// in the game as played, or else the hints for a person's move.
function nextTurn(change) {
    return !isOver(state.position) && !reviewing() && enginesTurn() ? engineTurn(change) : hintTurn();
}

async function engineTurn(change) {
    // A budget out of range is marked at its field; the status says the
    // engine waits for one it can use.
    const search = controls.readSearch();
    if (search.error) return render();
    state.thinking = { level: search.level, budgetMs: search.budgetMs, started: performance.now() };
    render();
    startTicker();
    // Perfect's moves are the solver's worker's, whose table keeps what the
    // hints' solves and its own earlier moves learned: one piece past the
    // book, a fresh table's proof of the win may take most of the time.
    const perfect = search.level === PERFECT_LEVEL;
    const asked = perfect ? solver.request('move', searchRequest(search)) : engine.request('move', searchRequest(search));
    perfectMove = perfect ? asked : null;
    const reply = await asked.finally(() => {
        if (perfectMove === asked) perfectMove = null;
    });
    if (change !== state.change) return;
    await playEngineMove(reply, reply.elapsed_ms, reply.budget_ran_out && !reply.perfect ? 'budget' : 'none');
}

// Dropping Perfect's move ends the solver's worker and its table: that
// worker reads no message until the move is made, and the next hints
// would wait for the move's time.
function dropPerfectMove() {
    if (!perfectMove) return;
    perfectMove = null;
    solver.restart(new Cancelled('cancelled'));
}

// Move now: nothing reaches the worker while the engine searches, so the
// search is ended with the worker and asked again where it finishes at once:
// at most at MOVE_NOW_LEVEL, and within MOVE_NOW_MS, after which the
// engine's budget stops it as when its time per move runs out. What the
// search cut short had found is lost.
const MOVE_NOW_LEVEL = 8;  // a few milliseconds on 7 x 6
const MOVE_NOW_MS = 100;

async function moveNow() {
    if (!state.thinking || state.thinking.stopping) return;
    const { level, started } = state.thinking;
    const change = ++state.change;
    engine.cancel();
    dropPerfectMove();
    state.thinking = { ...state.thinking, stopping: true };
    render();
    const reply = await engine.request('move', searchRequest({ level: Math.min(level, MOVE_NOW_LEVEL) }, MOVE_NOW_MS));
    if (change !== state.change) return;
    await playEngineMove(reply, performance.now() - started, 'you');
}

async function playEngineMove(reply, elapsedMs, stoppedBy) {
    state.thinking = null;
    if (reply.column >= 0) {
        state.line = [...shown(), reply.column];
        state.at = state.line.length;
        state.search = { index: state.at - 1, column: reply.column, elapsedMs, stoppedBy, perfect: reply.perfect };
        const colour = PLAYER_NAMES[(state.at - 1) % 2];
        controls.announce(`${colour} (the engine) played column ${reply.column + 1}, row ${reply.row + 1}.`);
    }
    state.position = reply.position;
    saveAddress();
    render();
    await hintTurn();
}

// Ends the requests for the hints shown, and the hints with them.
function dropHints() {
    ++state.hintsAsked;
    engine.cancel();
    solver.cancel();
    state.hints = null;
}

// The hints' own depth: the deepest search that finishes in the time per
// move, whatever the engine's level.
const HINT_LEVEL = MAX_LEVEL;

// Asks for the hints of a person's move when they are wanted, ending any
// request for earlier ones; a reply is shown only while it is the latest
// asked. The exact values and the engine's estimate are looked for at once,
// each within the time per move, in their two workers, the exact ones asked
// first: the estimate is shown when it comes, unless the exact values came
// first; they replace it.
async function hintTurn() {
    dropHints();
    const asked = state.hintsAsked;
    if (!hintsWanted() || isOver(state.position) || enginesTurn()) return render();
    const search = controls.readSearch();
    if (search.error) {
        state.hints = { error: search.error };
        return render();
    }
    state.hints = { pending: true };
    render();
    const current = () => asked === state.hintsAsked;
    const budget = { budget_ms: search.budgetMs };
    // The solver is asked first: from the book it answers at once.
    const solved = solver.request('exact', { ...gameRequest(shown()), ...budget });
    let estimate = null;
    const estimated = engine.request('hint', { ...gameRequest(shown()), level: HINT_LEVEL, ...budget }).then((reply) => {
        if (!current() || state.hints.exact) return;
        estimate = { values: reply.values, level: reply.level };
        state.hints = { ...estimate, solving: true };
        render();
    }, reportFailure);
    const exact = await solved;
    if (!current()) return;
    if (exact.values) {
        // The search has nothing to add: it ends, and the worker is free.
        engine.cancel();
        state.hints = { values: exact.values, exact: true };
        controls.announce('Exact hints are in.');
        return render();
    }
    await estimated;
    if (!current() || !estimate) return;
    state.hints = { ...estimate, tooLarge: exact.too_large };
    controls.announce(estimate.level > 0 ? `Hints are in: the engine's estimate at level ${estimate.level}.` : 'No hints in the time per move.');
    render();
}

// The workers are free for hints: no position asked and no move searched.
const idle = () => state.position && !state.waiting && !state.thinking;

// A person's move. After stepping back it plays on from there: the later
// moves go, unless it is the move that was played next, which keeps them.
function humanMove(column) {
    if (!state.position || state.waiting || column >= state.game.width) return;
    if (state.thinking) return say('The engine is thinking: wait for its move, or press Move now.', 'error', 'thinking');
    if (isOver(state.position)) return say('The game is over: start a new game or take back.');
    if (enginesTurn()) {
        return reviewing() ? say('It is the engine\'s move here: press Play on from here, or step on.', 'error', 'paused')
            : say('It is the engine\'s move: it waits for a time per move it can use.', 'error', 'waiting');
    }
    if (columnIsFull(state.position, column)) return say(`Column ${column + 1} is full.`);
    say('');
    personActs();
    const line = state.line[state.at] === column ? state.line : [...shown(), column];
    show(line, state.at + 1).catch(reportFailure);
}

function newGame() {
    const game = controls.readNewGame();
    if (game.error) return;  // shown beside the field at fault
    say('');
    personActs();
    state.game = game;
    state.search = null;
    show([], 0).catch(reportFailure);
}

function takeBack() {
    const length = lengthAfterTakeBack(shown(), state.game);
    if (length === null) return;
    say('');
    personActs();
    show(state.line, length).catch(reportFailure);
}

// Shows the position after `at` of the moves played. While one is on its
// way, its game is the one stepped through, so that quick steps add up.
function goTo(at) {
    if (!state.position) return;
    const from = state.waiting || state;
    if (at < 0 || at > from.line.length || at === from.at) return;
    say('');
    personActs();
    show(from.line, at).catch(reportFailure);
}

const step = (delta) => goTo((state.waiting || state).at + delta);

// The moves after the position shown go, and the game goes on from it.
function playOn() {
    if (!reviewing()) return;
    say('');
    personActs();
    show(shown(), state.at).catch(reportFailure);
}

// Against the engine, after a game between people, you play the side to move.
function modeChanged() {
    const mode = controls.mode();
    if (!state.position || mode === state.game.mode) return;
    const human = mode === 'engine' && state.game.mode !== 'engine' ? playerToMove(shown()) : state.game.human;
    state.game = { ...state.game, mode, human };
    say('');
    personActs();
    show(state.line, state.at).catch(reportFailure);
}

// Plays the pasted moves from an empty board. A string that cannot be
// played is refused with a message, and the game goes on as it was.
async function setUp(text) {
    const parsed = parseMoves(text, state.game.width);
    if (parsed.error) return refuseMoveString(parsed.error);
    personActs();
    const { line, at } = state;
    const refused = await show(parsed.moves, parsed.moves.length);
    if (!refused) return say('');
    refuseMoveString(describeRefusal(refused, parsed.moves));
    // Setting up ended any search of the engine: start it again.
    await show(line, at);
}

function describeRefusal(refused, moves) {
    const move = `Move ${refused.index + 1} (column ${moves[refused.index] + 1})`;
    return refused.reason === 'over' ? `${move} comes after the end of the game.` : `${move} cannot be played: the column is full.`;
}

function refuseMoveString(message) {
    say(message);
    controls.showMoveString(formatMoves(shown(), state.game.width));
}

async function copy(text, done, field = null) {
    try {
        await navigator.clipboard.writeText(text);
    } catch {
        // Without the clipboard interface, copy the selected field.
        if (field) field.select();
        if (!field || !document.execCommand('copy')) {
            return say('Copying is not allowed here: select the text and copy it.');
        }
    }
    say(done, 'note');
}

// The game in the address, when it holds one the engine can play; else a
// new game of the board's fields. Returns a promise of the game shown.
async function openAddress() {
    state.keepAddress = false;
    const address = parseAddress(location.hash);
    if (address === null) return state.position ? undefined : newGame();
    let problem = address.error;
    if (!problem) {
        const before = state.game;
        state.game = address.game;
        state.search = null;
        const refused = await show(address.line, address.at, { check: true });
        if (!refused) {
            controls.showGame(address.game);
            return say('');
        }
        const why = refused.reason === 'over' ? 'the game is over' : 'the column is full';
        problem = `The address's game cannot be played from move ${refused.index + 1} `
            + `(column ${address.line[refused.index] + 1}): ${why}.`;
        state.game = before;
    }
    // A new game, or on with the one shown (whose search the engine's check
    // ended); the address stays as it was, to be corrected.
    if (!state.position) newGame();
    else show(state.line, state.at).catch(reportFailure);
    state.keepAddress = true;
    say(problem);
}

// Local storage may be missing, or refused when asked for.
const storage = (() => {
    try {
        return window.localStorage;
    } catch {
        return null;
    }
})();
const keepPreferences = () => savePreferences(storage, controls.preferences());

controls.connect({
    newGame,
    takeBack,
    moveNow: () => moveNow().catch(reportFailure),
    modeChanged,
    step,
    playOn,
    setUp: (text) => setUp(text).catch(reportFailure),
    copy: (text) => copy(text, 'Moves copied.', $('move-string')),
    // The game shown, also while the address holds one that could not be opened.
    copyLink: () => copy(location.href.replace(/#.*$/, '') + currentAddress(), 'Link copied.'),
    // The engine's turn may have waited for a budget it could use; the hints
    // are asked again with the new budget.
    budgetChanged: () => {
        keepPreferences();
        if (idle()) nextTurn(state.change).catch(reportFailure);
    },
    // The hints have their own depth: the level is for the engine's next move.
    levelChanged: keepPreferences,
    hintsChanged: () => {
        keepPreferences();
        if (idle()) hintTurn().catch(reportFailure);
    },
});

// Keys 1 to = drop a piece; the left and right arrows step through the
// moves, except on the board, where they choose a column.
document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.target.closest('input, select, textarea')) return;
    const steps = { ArrowLeft: -1, ArrowRight: 1 };
    if (event.key in steps) {
        if (event.target.closest('#board')) return;
        event.preventDefault();
        return step(steps[event.key]);
    }
    const column = columnOfKey(event.key);
    if (column !== null) {
        event.preventDefault();
        humanMove(column);
    }
});

// An address typed or followed while the page is open.
window.addEventListener('hashchange', () => {
    if (!state.game || location.hash !== currentAddress()) openAddress().catch(reportFailure);
});

controls.applyPreferences(loadPreferences(storage));
openAddress().catch(reportFailure);
