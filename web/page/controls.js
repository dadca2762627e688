// Everything around the board: the settings, the move string, the buttons,
// the status lines and the score bar.

import { PLAYER_NAMES } from './game.js';
import { hintSummary } from './hints.js';
import { checkBudget, checkShape, MAX_LEVEL } from './settings.js';

const duration = (ms) =>
    ms < 1 ? 'under 1 ms' : ms < 1000 ? `${Math.round(ms)} ms` : `${(ms / 1000).toFixed(2)} s`;

export class Controls {
    constructor(document) {
        const $ = (id) => document.getElementById(id);
        this.element = {
            status: $('status'), message: $('message'), searchInfo: $('search-info'), hintInfo: $('hint-info'),
            scores: [$('score-0'), $('score-1')], scoreBar: $('score-bar'),
            newGame: $('new-game'), takeBack: $('take-back'),
            moveForm: $('move-form'), moveString: $('move-string'), copy: $('copy'),
            width: $('width'), height: $('height'), num: $('num'), first: $('first'),
            level: $('level'), budget: $('budget'), hints: $('hints'),
            boardError: $('board-error'), engineError: $('engine-error'),
        };
        for (let level = 1; level <= MAX_LEVEL; ++level) {
            this.element.level.add(new Option(String(level), String(level), level === 8, level === 8));
        }
    }

    // Handlers: { newGame(), takeBack(), setUp(text), copy(text), budgetChanged(), levelChanged(),
    // hintsChanged() }. The level and the budget serve the engine's moves and the hints.
    connect(handlers) {
        const e = this.element;
        e.newGame.addEventListener('click', () => handlers.newGame());
        e.takeBack.addEventListener('click', () => handlers.takeBack());
        e.moveForm.addEventListener('submit', (event) => {
            event.preventDefault();
            handlers.setUp(e.moveString.value);
        });
        e.copy.addEventListener('click', () => handlers.copy(e.moveString.value));
        // A budget out of range is refused as it is typed, beside its field.
        e.budget.addEventListener('input', () => this.checkBudgetField());
        e.budget.addEventListener('change', () => {
            if (this.checkBudgetField()) handlers.budgetChanged();
        });
        for (const field of [e.width, e.height, e.num]) {
            field.addEventListener('input', () => this.markField(e.boardError, [e.width, e.height, e.num], null, ''));
        }
        e.level.addEventListener('change', () => handlers.levelChanged());
        e.hints.addEventListener('change', () => handlers.hintsChanged());
    }

    hintsOn() {
        return this.element.hints.checked;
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
        const { error } = checkBudget(Number(this.element.budget.value));
        const e = this.element;
        this.markField(e.engineError, [e.budget], error ? e.budget : null, error || '');
        return !error;
    }

    // The shape and who moves first for a new game, or { error } after
    // marking the field at fault.
    readNewGame() {
        const e = this.element;
        const number = (input) => (input.value.trim() === '' ? NaN : Number(input.value));
        const shape = { width: number(e.width), height: number(e.height), num: number(e.num) };
        const problem = checkShape(shape);
        const fields = [e.width, e.height, e.num];
        this.markField(e.boardError, fields, problem && e[problem.field], problem ? problem.message : '');
        if (problem) return { error: problem.message };
        return { ...shape, human: e.first.value === 'human' ? 0 : 1 };
    }

    // The level and time budget for the engine's next move, or { error }.
    readSearch() {
        const budget = checkBudget(Number(this.element.budget.value));
        if (budget.error) return budget;
        return { level: Number(this.element.level.value), budgetMs: budget.budgetMs };
    }

    // A message about the game: tone 'error' for what was refused, 'note'
    // for what was done.
    showMessage(text, tone = 'error') {
        this.element.message.textContent = text;
        this.element.message.dataset.tone = tone;
    }

    // view: { game, position, thinking, enginesTurn, canTakeBack, search, hints, moveString }
    render(view) {
        const e = this.element;
        const { game, position } = view;
        const who = (player) => (player === game.human ? 'you' : 'engine');
        const name = (player) => `${PLAYER_NAMES[player]} (${who(player)})`;

        const state =
            position.winner !== null ? 'won'
            : position.full ? 'draw'
            : view.thinking ? 'thinking'
            : view.enginesTurn ? 'waiting'
            : 'your-move';
        const colour = (player) => PLAYER_NAMES[player].toLowerCase();
        e.status.textContent = {
            won: position.winner === game.human ? 'You win.' : 'The engine wins.',
            draw: 'Draw: the board is full.',
            thinking: `The engine (${colour(1 - game.human)}) is thinking…`,
            waiting: 'The engine waits for a time per move it can use (0.1 to 60 seconds).',
            'your-move': `Your move (${colour(game.human)}).`,
        }[state];
        e.status.dataset.state = state;

        const [s0, s1] = position.scores;
        const share = s0 + s1 > 0 ? (100 * s0) / (s0 + s1) : 50;
        e.scores[0].textContent = `${name(0)} ${s0}`;
        e.scores[1].textContent = `${s1} ${name(1)}`;
        e.scoreBar.style.setProperty('--share', `${share}%`);
        const ahead = s0 === s1 ? 'Both stand equal' : `${PLAYER_NAMES[s0 > s1 ? 0 : 1]} stands better`;
        e.scoreBar.setAttribute('aria-label', `${ahead}: ${s0} to ${s1}`);

        const search = view.search;
        e.searchInfo.textContent = search
            ? `Engine played column ${search.column + 1} in ${duration(search.elapsedMs)}` +
              (search.budgetRanOut ? ', stopped by the time budget.' : '.')
            : '';

        e.hintInfo.textContent = hintSummary(view.hints);

        e.takeBack.disabled = !view.canTakeBack;
        // Not while you type in it; a refused string is replaced by showMoveString.
        if (document.activeElement !== e.moveString) e.moveString.value = view.moveString;
    }

    showMoveString(text) {
        this.element.moveString.value = text;
    }
}
