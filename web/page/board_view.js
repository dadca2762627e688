// The board: one button per column, the cells inside it from the top row
// down, with the column numbers and the hints above. The buttons are built
// once per board shape and then only restyled, so the keyboard focus stays
// where it was while the game goes on. A piece that is the one move added
// since the last drawing falls into its cell (the style leaves the fall out
// when the system asks for less motion).

import { lastMoveCell, PLAYER_NAMES, winningCells } from './game.js';

// What a screen reader says for a column: its pieces from the bottom up,
// then the room left and the hint. cells: the column's players by row.
export function describeColumn(column, cells, marks, hint) {
    const pieces = [];
    for (const [row, player] of cells.entries()) {
        if (player === null) continue;
        const notes = [marks.last(row) && 'last move', marks.winning(row) && 'in the winning line'].filter(Boolean);
        pieces.push(`${PLAYER_NAMES[player].toLowerCase()}${notes.length ? ` (${notes.join(', ')})` : ''}`);
    }
    const free = cells.filter((player) => player === null).length;
    const room = pieces.length === 0 ? ['empty'] : [...pieces, free === 0 ? 'full' : `${free} free`];
    const said = hint && hint.tone !== 'full' ? [hint.label] : [];
    return `Column ${column + 1}: ${[...room, ...said].join(', ')}`;
}

export class BoardView {
    // onColumn(column) is called when a column is chosen by click or key.
    constructor(rack, labels, hints, board, onColumn) {
        this.rack = rack;
        this.labels = labels;
        this.hints = hints;
        this.board = board;
        this.onColumn = onColumn;
        this.shape = null;
        this.drawn = null;  // the moves last drawn
        this.landing = 0;   // when the last piece falling lands (performance.now() ms)
        this.focusColumn = 0;
        board.addEventListener('click', (event) => {
            const button = event.target.closest('button.column');
            if (button) this.onColumn(Number(button.dataset.column));
        });
        board.addEventListener('keydown', (event) => this.moveFocus(event));
        board.addEventListener('animationend', (event) => event.target.classList.remove('dropping'));
    }

    build(width, height) {
        this.shape = { width, height };
        this.drawn = null;
        this.rack.style.setProperty('--columns', width);
        this.rack.style.setProperty('--rows', height);
        for (const row of [this.labels, this.hints, this.board]) row.replaceChildren();
        this.focusColumn = Math.min(this.focusColumn, width - 1);
        for (let c = 0; c < width; ++c) {
            const label = document.createElement('span');
            label.textContent = String(c + 1);
            this.labels.append(label);
            const hint = document.createElement('span');
            hint.className = 'hint';
            hint.dataset.column = String(c);
            this.hints.append(hint);

            const button = document.createElement('button');
            button.type = 'button';
            button.className = 'column';
            button.dataset.column = String(c);
            button.tabIndex = c === this.focusColumn ? 0 : -1;
            for (let r = height - 1; r >= 0; --r) {
                const cell = document.createElement('span');
                cell.className = 'cell';
                cell.dataset.column = String(c);
                cell.dataset.row = String(r);
                cell.append(Object.assign(document.createElement('span'), { className: 'piece' }));
                button.append(cell);
            }
            this.board.append(button);
        }
    }

    // Draws `position` (a reply of the engine) after `moves`, and `hints`:
    // null for no row of hints, or per column null (nothing shown yet) or
    // { lines, label, tone, best, exact } (see hints.js).
    render(width, height, moves, position, hints) {
        if (!this.shape || this.shape.width !== width || this.shape.height !== height) this.build(width, height);
        const last = lastMoveCell(moves, position);
        this.drop(moves, last, height);
        const winning = new Set(winningCells(position.line).map(({ column, row }) => `${column},${row}`));
        for (const button of this.board.children) {
            const c = Number(button.dataset.column);
            const marks = {
                last: (r) => last !== null && last.column === c && last.row === r,
                winning: (r) => winning.has(`${c},${r}`),
            };
            for (const cell of button.children) {
                const r = Number(cell.dataset.row);
                const player = position.cells[c][r];
                cell.dataset.player = player === null ? '' : String(player);
                cell.classList.toggle('last', marks.last(r));
                cell.classList.toggle('winning', marks.winning(r));
            }
            button.setAttribute('aria-label', describeColumn(c, position.cells[c], marks, hints && hints[c]));
        }
        this.renderHints(hints);
    }

    // Starts the fall of the last piece when it is the only move added since
    // the last drawing; a drawing of the same moves leaves a fall running. A
    // piece waits for the one before to land, so that an answer that comes
    // at once is seen falling after it.
    drop(moves, last, height) {
        const drawn = this.drawn;
        this.drawn = moves;
        const startsWith = (longer, shorter) => shorter.every((column, i) => column === longer[i]);
        if (drawn && drawn.length === moves.length && startsWith(moves, drawn)) return;
        const added = drawn && moves.length === drawn.length + 1 && startsWith(moves, drawn);
        if (!added || last === null) {
            for (const piece of this.board.querySelectorAll('.piece.dropping')) piece.classList.remove('dropping');
            this.landing = 0;
            return;
        }
        const now = performance.now();
        const delay = Math.max(0, this.landing - now);
        const rows = height - last.row;
        const time = 120 + 40 * rows;
        this.landing = now + delay + time;
        const piece = this.board.querySelector(`.cell[data-column="${last.column}"][data-row="${last.row}"] .piece`);
        piece.style.setProperty('--fall', String(rows));
        piece.style.setProperty('--drop-time', `${time}ms`);
        piece.style.setProperty('--drop-delay', `${Math.round(delay)}ms`);
        piece.classList.add('dropping');
    }

    renderHints(hints) {
        this.hints.toggleAttribute('data-off', hints === null);
        for (const cell of this.hints.children) {
            const hint = hints && hints[Number(cell.dataset.column)];
            const lines = hint ? hint.lines : [];
            cell.replaceChildren(...lines.map((text) => Object.assign(document.createElement('span'), { textContent: text })));
            cell.dataset.tone = hint ? hint.tone : '';
            cell.classList.toggle('best', Boolean(hint && hint.best));
            cell.classList.toggle('exact', Boolean(hint && hint.exact));
            cell.title = hint ? hint.label : '';
        }
    }

    // Arrow keys, Home and End move between the columns; Enter or Space on a
    // column is its button's own click.
    moveFocus(event) {
        if (!this.shape) return;
        const steps = { ArrowLeft: -1, ArrowRight: 1, Home: -Infinity, End: Infinity };
        if (!(event.key in steps)) return;
        event.preventDefault();
        const target = Math.max(0, Math.min(this.shape.width - 1, this.focusColumn + steps[event.key]));
        this.focus(target);
    }

    focus(column) {
        const buttons = this.board.children;
        buttons[this.focusColumn].tabIndex = -1;
        this.focusColumn = column;
        buttons[column].tabIndex = 0;
        buttons[column].focus();
    }
}
