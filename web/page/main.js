// The page: one list of moves, from which the board and everything around it
// are drawn again after every change. The engine runs in its worker and is
// asked about every new list of moves, for its move or, with hints on, for
// the value of each column for yours; the page never calls it directly.

/* global ZEL_WORKER_SOURCE */
import { BoardView } from './board_view.js';
import { Controls } from './controls.js';
import { Cancelled, EngineClient } from './engine_client.js';
import { columnIsFull, isOver, lengthAfterTakeBack, playerToMove } from './game.js';
import { bestColumns, describeValue } from './hints.js';
import { formatMoves, parseMoves } from './move_string.js';
import { columnOfKey } from './settings.js';

const engine = new EngineClient(ZEL_WORKER_SOURCE);
const controls = new Controls(document);
const $ = (id) => document.getElementById(id);
const board = new BoardView($('rack'), $('column-labels'), $('column-hints'), $('board'), humanMove);

const state = {
    game: null,      // { width, height, num, human }: human is the player (0 or 1) you play
    moves: [],       // 0-based columns, player 0 first
    position: null,  // the engine's reply for `moves`
    waiting: false,  // a position request is out
    thinking: false, // the engine is choosing its move
    search: null,    // the engine's last move: { index, column, elapsedMs, budgetRanOut }
    hints: null,     // for your move: { pending }, { error } or { values, level, wanted }
    hintsAsked: 0,   // counts hint requests, so that stale replies are dropped
    change: 0,       // counts changes of the game, so that stale replies are dropped
};

function gameRequest(moves) {
    const { width, height, num } = state.game;
    return { game: { width, height, num, moves } };
}

// The current game with the level and budget of `search` (controls.readSearch).
const searchRequest = (search) => ({ ...gameRequest(state.moves), level: search.level, budget_ms: search.budgetMs });

// Per column what the board shows above it, or null for no row of hints.
function hintCells() {
    if (!controls.hintsOn()) return null;
    const values = state.hints && state.hints.values;
    if (!values) return Array(state.game.width).fill(null);
    const best = bestColumns(values);
    return values.map((value, column) => ({ ...describeValue(value), best: best.has(column) }));
}

function render() {
    if (!state.position) return;
    const { width, height } = state.game;
    board.render(width, height, state.moves, state.position, hintCells());
    controls.render({
        game: state.game,
        position: state.position,
        thinking: state.thinking,
        enginesTurn: playerToMove(state.moves) !== state.game.human,
        canTakeBack: lengthAfterTakeBack(state.moves, state.game.human) !== null,
        search: state.search,
        hints: state.hints,
        moveString: formatMoves(state.moves, width),
    });
}

function reportFailure(error) {
    if (error instanceof Cancelled) return;
    state.waiting = state.thinking = false;
    controls.showMessage(`Something went wrong: ${error.message}`);
    render();
}

// Makes `moves` the game, after the engine has checked them; returns the
// refusal of the engine, or null. Ends any search of the engine first.
async function setMoves(moves) {
    const change = ++state.change;
    engine.cancel();
    state.thinking = false;
    state.hints = null;
    state.waiting = true;
    const reply = await engine.request('position', gameRequest(moves));
    if (change !== state.change) return null;
    state.waiting = false;
    if (reply.position.refused) return reply.position.refused;
    state.moves = moves;
    state.position = reply.position;
    // The line about the engine's move goes with the move.
    if (state.search && state.search.index >= moves.length) state.search = null;
    render();
    nextTurn(change).catch(reportFailure);
    return null;
}

// After every change of the position: the engine's move, or the hints for yours.
function nextTurn(change) {
    return playerToMove(state.moves) === state.game.human ? hintTurn() : engineTurn(change);
}

async function engineTurn(change) {
    if (isOver(state.position)) return;
    // A budget out of range is marked at its field; the status says the
    // engine waits for one it can use.
    const search = controls.readSearch();
    if (search.error) return render();
    state.thinking = true;
    render();
    const reply = await engine.request('move', searchRequest(search));
    if (change !== state.change) return;
    state.thinking = false;
    if (reply.column >= 0) {
        state.moves = [...state.moves, reply.column];
        state.search = {
            index: state.moves.length - 1, column: reply.column, elapsedMs: reply.elapsed_ms, budgetRanOut: reply.budget_ran_out,
        };
    }
    state.position = reply.position;
    render();
    await hintTurn();
}

// Asks for the hints of your move when they are on, ending any request for
// earlier ones; a reply is shown only while it is the latest asked.
async function hintTurn() {
    if (state.hints && state.hints.pending) engine.cancel();
    const asked = ++state.hintsAsked;
    state.hints = null;
    const yourTurn = !isOver(state.position) && playerToMove(state.moves) === state.game.human;
    if (!controls.hintsOn() || !yourTurn) return render();
    const search = controls.readSearch();
    if (search.error) {
        state.hints = { error: search.error };
        return render();
    }
    state.hints = { pending: true };
    render();
    const reply = await engine.request('hint', searchRequest(search));
    if (asked !== state.hintsAsked) return;
    state.hints = { values: reply.values, level: reply.level, wanted: search.level };
    render();
}

// The worker is free for hints: no position asked and no move searched.
const idle = () => state.position && !state.waiting && !state.thinking;

function humanMove(column) {
    if (!state.position || state.waiting || column >= state.game.width) return;
    if (state.thinking) return controls.showMessage('The engine is thinking: wait for its move.');
    if (isOver(state.position)) return controls.showMessage('The game is over: start a new game or take back.');
    if (playerToMove(state.moves) !== state.game.human) {
        return controls.showMessage('It is the engine\'s move: it waits for a time per move it can use.');
    }
    if (columnIsFull(state.position, column)) return controls.showMessage(`Column ${column + 1} is full.`);
    controls.showMessage('');
    setMoves([...state.moves, column]).catch(reportFailure);
}

function newGame() {
    const game = controls.readNewGame();
    if (game.error) return;  // shown beside the field at fault
    controls.showMessage('');
    state.game = game;
    state.search = null;
    setMoves([]).catch(reportFailure);
}

function takeBack() {
    const length = lengthAfterTakeBack(state.moves, state.game.human);
    if (length === null) return;
    controls.showMessage('');
    setMoves(state.moves.slice(0, length)).catch(reportFailure);
}

// Plays the pasted moves from an empty board. A string that cannot be
// played is refused with a message, and the game goes on as it was.
async function setUp(text) {
    const parsed = parseMoves(text, state.game.width);
    if (parsed.error) return refuseMoveString(parsed.error);
    const before = state.moves;
    const refused = await setMoves(parsed.moves);
    if (!refused) return controls.showMessage('');
    const move = `Move ${refused.index + 1} (column ${parsed.moves[refused.index] + 1})`;
    refuseMoveString(
        refused.reason === 'over' ? `${move} comes after the end of the game.` : `${move} cannot be played: the column is full.`,
    );
    // Setting up ended any search of the engine: start it again.
    await setMoves(before);
}

function refuseMoveString(message) {
    controls.showMessage(message);
    controls.showMoveString(formatMoves(state.moves, state.game.width));
}

async function copy(text) {
    try {
        await navigator.clipboard.writeText(text);
    } catch {
        // Without the clipboard interface, copy the selected field.
        const field = document.getElementById('move-string');
        field.select();
        if (!document.execCommand('copy')) return controls.showMessage('Copying is not allowed here: select the moves and copy them.');
    }
    controls.showMessage('Moves copied.', 'note');
}

controls.connect({
    newGame,
    takeBack,
    setUp: (text) => setUp(text).catch(reportFailure),
    copy,
    // The engine's turn may have waited for a budget it could use; the hints
    // are asked again with the new budget.
    budgetChanged: () => {
        if (idle()) nextTurn(state.change).catch(reportFailure);
    },
    levelChanged: () => {
        if (idle()) hintTurn().catch(reportFailure);
    },
    hintsChanged: () => {
        if (idle()) hintTurn().catch(reportFailure);
    },
});

document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.target.closest('input, select, textarea')) return;
    const column = columnOfKey(event.key);
    if (column !== null) {
        event.preventDefault();
        humanMove(column);
    }
});

newGame();
