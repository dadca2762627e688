// Everything around the board: the settings, the move string, the buttons,
// the status lines and the score bar.

import { enginePlays, PLAYER_NAMES } from './game.js';
import { exactOutcome, hintSummary } from './hints.js';
import { checkBudget, checkShape, MAX_LEVEL, PERFECT_LEVEL, readNumber } from './settings.js';

const duration = (ms) =>
    ms < 1 ? 'under 1 ms' : ms < 1000 ? `${Math.round(ms)} ms` : `${(ms / 1000).toFixed(2)} s`;
const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

// Live regions are read out at every change, some screen readers even when
// the same text is written again: each is written only when its text changes.
function setText(element, text) {
    if (element.textContent !== text) element.textContent = text;
}

// Why the engine's search ended, for the line about its move.
const STOPPED = { budget: ', stopped by the time budget.', you: ', stopped by Move now.', none: '.' };

// How the engine found its move: at its level, or at Perfect with perfect
// play or, when the solver could not give it, by its deepest search.
function howFound({ stoppedBy, perfect }) {
    if (!perfect) return STOPPED[stoppedBy];
    if (perfect.exact) return ', with perfect play.';
    const why = perfect.too_large ? 'board too large to solve' : 'not solved in time';
    return `, best at level ${perfect.level} (${why}).`;
}

export class Controls {
    constructor(document) {
        const $ = (id) => document.getElementById(id);
        this.element = {
            status: $('status'), message: $('message'), announcement: $('announcement'), searchInfo: $('search-info'), hintInfo: $('hint-info'),
            scores: [$('score-0'), $('score-1')], scoreBar: $('score-bar'),
            thinking: $('thinking'), thinkingProgress: $('thinking-progress'), thinkingTime: $('thinking-time'),
            moveNow: $('move-now'),
            newGame: $('new-game'), takeBack: $('take-back'), mode: $('mode'),
            stepBack: $('step-back'), stepForward: $('step-forward'), playOn: $('play-on'),
            moveForm: $('move-form'), moveString: $('move-string'), copy: $('copy'), copyLink: $('copy-link'),
            width: $('width'), height: $('height'), num: $('num'), first: $('first'),
            level: $('level'), budget: $('budget'), hints: $('hints'),
            boardError: $('board-error'), engineError: $('engine-error'),
        };
        for (let level = 1; level <= MAX_LEVEL; ++level) {
            this.element.level.add(new Option(String(level), String(level), level === 8, level === 8));
        }
        this.element.level.add(new Option('Perfect', String(PERFECT_LEVEL)));
        this.hintsChoice = this.element.hints.checked;
    }

    // Handlers: { newGame(), takeBack(), moveNow(), modeChanged(), step(delta), playOn(),
    // setUp(text), copy(text), copyLink(), budgetChanged(), levelChanged(), hintsChanged() }.
    // The level and the budget serve the engine's moves and the hints.
    connect(handlers) {
        const e = this.element;
        e.newGame.addEventListener('click', () => handlers.newGame());
        e.takeBack.addEventListener('click', () => handlers.takeBack());
        e.moveNow.addEventListener('click', () => handlers.moveNow());
        e.mode.addEventListener('change', () => handlers.modeChanged());
        e.stepBack.addEventListener('click', () => handlers.step(-1));
        e.stepForward.addEventListener('click', () => handlers.step(1));
        e.playOn.addEventListener('click', () => handlers.playOn());
        e.moveForm.addEventListener('submit', (event) => {
            event.preventDefault();
            handlers.setUp(e.moveString.value);
        });
        e.copy.addEventListener('click', () => handlers.copy(e.moveString.value));
        e.copyLink.addEventListener('click', () => handlers.copyLink());
        // A budget out of range is refused as it is typed, beside its field.
        e.budget.addEventListener('input', () => this.checkBudgetField());
        e.budget.addEventListener('change', () => {
            if (this.checkBudgetField()) handlers.budgetChanged();
        });
        for (const field of this.boardFields()) {
            field.addEventListener('input', () => this.markField(e.boardError, this.boardFields(), null, ''));
        }
        e.level.addEventListener('change', () => handlers.levelChanged());
        e.hints.addEventListener('change', () => {
            this.hintsChoice = e.hints.checked;
            handlers.hintsChanged();
        });
    }

    // Your choice of the switch, which analysis (where hints are always
    // shown, and the switch shows it) leaves as it was.
    hintsOn() {
        return this.hintsChoice;
    }

    mode() {
        return this.element.mode.value;
    }

    boardFields() {
        return [this.element.width, this.element.height, this.element.num];
    }

    // The settings kept across reloads, and setting them back.
    preferences() {
        const e = this.element;
        return { level: e.level.value, budget: e.budget.value, hints: this.hintsChoice };
    }

    // A saved setting the page cannot use (edited by hand, or from another
    // version) leaves the field's default.
    applyPreferences({ level, budget, hints }) {
        const e = this.element;
        if ([...e.level.options].some((option) => option.value === level)) e.level.value = level;
        if (typeof budget === 'string' && !checkBudget(budget).error) e.budget.value = budget;
        if (typeof hints === 'boolean') e.hints.checked = hints;
        this.hintsChoice = e.hints.checked;
        this.checkBudgetField();
    }

    // The fields of the board and who plays first set to those of `game`;
    // the mode follows the game shown at every render.
    showGame(game) {
        const e = this.element;
        e.width.value = String(game.width);
        e.height.value = String(game.height);
        e.num.value = String(game.num);
        if (game.mode === 'engine') e.first.value = game.human === 0 ? 'human' : 'engine';
        this.markField(e.boardError, this.boardFields(), null, '');
    }

    // Marks `field` (one of `fields`, or null for none) as at fault, and
    // shows `message` in `line`, next to the fields.
    markField(line, fields, field, message) {
        for (const each of fields) {
            if (each === field) each.setAttribute('aria-invalid', 'true');
            else each.removeAttribute('aria-invalid');
        }
        line.textContent = message;
    }

    // True when the budget typed is one the engine can use; else says why.
    checkBudgetField() {
        const e = this.element;
        const { error } = checkBudget(e.budget.value);
        this.markField(e.engineError, [e.budget], error ? e.budget : null, error || '');
        return !error;
    }

    // The shape and the players for a new game, or { error } after marking
    // the field at fault.
    readNewGame() {
        const e = this.element;
        const number = (input) => readNumber(input.value);
        const shape = { width: number(e.width), height: number(e.height), num: number(e.num) };
        const problem = checkShape(shape);
        this.markField(e.boardError, this.boardFields(), problem && e[problem.field], problem ? problem.message : '');
        if (problem) return { error: problem.message };
        return { ...shape, mode: e.mode.value, human: e.first.value === 'human' ? 0 : 1 };
    }

    // The level and time budget for the engine's next move, or { error }.
    readSearch() {
        const budget = checkBudget(this.element.budget.value);
        if (budget.error) return budget;
        return { level: Number(this.element.level.value), budgetMs: budget.budgetMs };
    }

    // A message about the game: tone 'error' for what was refused, 'note'
    // for what was done.
    showMessage(text, tone = 'error') {
        setText(this.element.message, text);
        this.element.message.dataset.tone = tone;
    }

    // Says `text` once to a screen reader (the region is not shown): an
    // event the page shows elsewhere without words, such as the engine's
    // piece falling, or the hints changing above the columns. Each sentence
    // comes in an element of its own, which is read as new even when the
    // last event's said the same.
    announce(text) {
        this.element.announcement.replaceChildren(Object.assign(document.createElement('p'), { textContent: text }));
    }

    // The engine's search as it goes: time used against the time per move.
    // thinking: null or { started, budgetMs, stopping } (performance.now() ms).
    renderThinking(thinking) {
        const e = this.element;
        e.thinking.toggleAttribute('data-off', !thinking);
        e.moveNow.disabled = !thinking || Boolean(thinking.stopping);
        if (!thinking) return;
        const used = Math.min(performance.now() - thinking.started, thinking.budgetMs);
        e.thinkingProgress.max = thinking.budgetMs;
        e.thinkingProgress.value = used;
        e.thinkingTime.textContent = thinking.stopping ? 'Moving now…' : `${seconds(used)} of ${seconds(thinking.budgetMs)}`;
    }

    // view: { game, position, toMove, thinking, reviewing, line, at, canTakeBack, search, hints,
    // moveString }. Returns the status state: won, draw, thinking, paused, waiting or your-move.
    render(view) {
        const e = this.element;
        const { game, position } = view;
        const againstEngine = game.mode === 'engine';
        const who = (player) => (player === game.human ? 'you' : 'engine');
        const name = (player) => (againstEngine ? `${PLAYER_NAMES[player]} (${who(player)})` : PLAYER_NAMES[player]);
        const colour = (player) => PLAYER_NAMES[player].toLowerCase();
        const enginesTurn = enginePlays(game, view.toMove);

        const state =
            position.winner !== null ? 'won'
            : position.full ? 'draw'
            : view.thinking ? 'thinking'
            : enginesTurn && view.reviewing ? 'paused'
            : enginesTurn ? 'waiting'
            : 'your-move';
        const winner =
            !againstEngine ? `${PLAYER_NAMES[position.winner]} wins.`
            : position.winner === game.human ? 'You win.'
            : 'The engine wins.';
        setText(e.status, {
            won: winner,
            draw: 'Draw: the board is full.',
            thinking: `The engine (${colour(view.toMove)}) is thinking…`,
            paused: 'The engine moves here once you play on from here.',
            waiting: 'The engine waits for a time per move it can use.',
            'your-move': againstEngine ? `Your move (${colour(view.toMove)}).` : `${PLAYER_NAMES[view.toMove]} to move.`,
        }[state]);
        e.status.dataset.state = state;
        this.renderThinking(view.thinking);

        // Exact values, when the hints have them, say who wins: the scores,
        // an estimate, give way to them rather than contradict them.
        const outcome = state === 'won' || state === 'draw' ? null : exactOutcome(view.hints, view.toMove);
        if (outcome) {
            const says = (player) => (outcome.draw ? 'draws' : outcome.winner === player ? `wins in ${outcome.moves}` : 'loses');
            // The colours alone, so that the longest ("Orange wins in 21") fits a phone's line.
            setText(e.scores[0], `${PLAYER_NAMES[0]} ${says(0)}`);
            setText(e.scores[1], `${PLAYER_NAMES[1]} ${says(1)}`);
            e.scoreBar.style.setProperty('--share', outcome.draw ? '50%' : outcome.winner === 0 ? '100%' : '0%');
            e.scoreBar.setAttribute('aria-label', outcome.draw ? 'Draw with perfect play'
                : `${PLAYER_NAMES[outcome.winner]} wins in ${outcome.moves} with perfect play`);
            e.scoreBar.dataset.exact = 'true';
        } else {
            const [s0, s1] = position.scores;
            const share = s0 + s1 > 0 ? (100 * s0) / (s0 + s1) : 50;
            setText(e.scores[0], `${name(0)} ${s0}`);
            setText(e.scores[1], `${s1} ${name(1)}`);
            e.scoreBar.style.setProperty('--share', `${share}%`);
            const ahead = s0 === s1 ? 'Both stand equal' : `${PLAYER_NAMES[s0 > s1 ? 0 : 1]} stands better`;
            e.scoreBar.setAttribute('aria-label', `${ahead}: ${s0} to ${s1}`);
            delete e.scoreBar.dataset.exact;
        }

        const search = view.search;
        setText(e.searchInfo, search
            ? `Engine played column ${search.column + 1} in ${duration(search.elapsedMs)}${howFound(search)}`
            : '');

        setText(e.hintInfo, hintSummary(view.hints));
        // Analysis always shows the hints, and the switch says so; your
        // choice comes back in the other modes.
        const analysis = game.mode === 'analysis';
        e.hints.disabled = analysis;
        e.hints.checked = analysis || this.hintsChoice;

        e.takeBack.disabled = !view.canTakeBack;
        e.stepBack.disabled = view.at === 0;
        e.stepForward.disabled = view.at === view.line.length;
        e.playOn.disabled = !view.reviewing;
        e.mode.value = game.mode;
        // Not while you type in it; a refused string is replaced by showMoveString.
        if (document.activeElement !== e.moveString) e.moveString.value = view.moveString;
        return state;
    }

    showMoveString(text) {
        this.element.moveString.value = text;
    }
}
