import assert from 'node:assert/strict';
import { test } from 'node:test';
import { columnIsFull, enginePlays, lastMoveCell, lengthAfterTakeBack, winningCells } from '../../page/game.js';
import { checkBudget, checkShape, columnOfKey, readNumber } from '../../page/settings.js';

test('take back goes back to before your last move; between people, one move', () => {
    const cases = [
        { moves: [], human: 0, length: null },
        { moves: [3], human: 1, length: null },  // only the engine's opening move
        { moves: [3], human: 0, length: 0 },  // the engine is thinking about its answer
        { moves: [3, 4], human: 0, length: 0 },
        { moves: [3, 4, 2], human: 1, length: 1 },
        { moves: [3, 4, 2, 2], human: 1, length: 3 },  // your winning move, unanswered
        { moves: [3, 4, 2, 2, 5], human: 0, length: 4 },
        { moves: [], mode: 'two', length: null },
        { moves: [3, 4], mode: 'two', length: 1 },
        { moves: [3], mode: 'analysis', length: 0 },
    ];
    for (const { moves, human = 0, mode = 'engine', length } of cases) {
        assert.equal(lengthAfterTakeBack(moves, { mode, human }), length, JSON.stringify({ moves, human, mode }));
    }
});

test('only against the engine does a side move by itself', () => {
    assert.deepEqual([0, 1].map((player) => enginePlays({ mode: 'engine', human: 0 }, player)), [false, true]);
    assert.deepEqual([0, 1].map((player) => enginePlays({ mode: 'engine', human: 1 }, player)), [true, false]);
    for (const mode of ['two', 'analysis']) {
        assert.deepEqual([0, 1].map((player) => enginePlays({ mode, human: 0 }, player)), [false, false], mode);
    }
});

test('the last move is the top piece of its column; a full column has its top cell taken', () => {
    const position = { cells: [[0, 1, null], [1, 0, 1], [null, null, null]] };
    assert.deepEqual(lastMoveCell([0, 1, 0], position), { column: 0, row: 1 });
    assert.deepEqual(lastMoveCell([1], position), { column: 1, row: 2 });
    assert.equal(lastMoveCell([], position), null);
    assert.deepEqual([0, 1, 2].map((c) => columnIsFull(position, c)), [false, true, false]);
});

test('the winning line runs over every cell from one end to the other', () => {
    const cases = [
        { line: [[0, 0], [3, 0]], cells: [[0, 0], [1, 0], [2, 0], [3, 0]] },
        { line: [[2, 1], [2, 4]], cells: [[2, 1], [2, 2], [2, 3], [2, 4]] },
        { line: [[1, 0], [3, 2]], cells: [[1, 0], [2, 1], [3, 2]] },
        { line: [[3, 0], [0, 3]], cells: [[3, 0], [2, 1], [1, 2], [0, 3]] },
        { line: null, cells: [] },
    ];
    for (const { line, cells } of cases) {
        assert.deepEqual(winningCells(line).map(({ column, row }) => [column, row]), cells);
    }
});

test('board shapes and budgets outside what the page plays are refused', () => {
    assert.equal(checkShape({ width: 4, height: 4, num: 3 }), null);
    assert.equal(checkShape({ width: 12, height: 10, num: 6 }), null);
    assert.equal(checkShape({ width: 4, height: 6, num: 5 }), null);  // vertical lines only
    const cases = [
        { shape: { width: 7.5, height: 6, num: 4 }, field: 'width', message: /4 to 12 columns; "7.5"/ },
        { shape: { width: 7, height: NaN, num: 4 }, field: 'height', message: /^Enter the number of rows, 4 to 10\.$/ },
        { shape: { width: 5, height: 5, num: 6 }, field: 'num', message: /6 in a row does not fit on a board of 5 × 5/ },
    ];
    for (const { shape, field, message } of cases) {
        const problem = checkShape(shape);
        assert.equal(problem.field, field, JSON.stringify(shape));
        assert.match(problem.message, message);
    }
    assert.deepEqual(checkBudget(0.1), { budgetMs: 100 });
    assert.deepEqual(checkBudget(60), { budgetMs: 60000 });
    for (const seconds of [0.09, 60.1, NaN]) assert.ok(checkBudget(seconds).error, String(seconds));
});

test('a field is read as a number only when written as one is typed: digits, and a point for seconds', () => {
    const cases = [
        { text: '7', whole: 7, decimal: 7 },
        { text: ' 12 ', whole: 12, decimal: 12 },
        { text: '0.5', whole: NaN, decimal: 0.5 },
        { text: '.5', whole: NaN, decimal: 0.5 },
        { text: '2.', whole: NaN, decimal: 2 },
        { text: '1e1', whole: NaN, decimal: NaN },
        { text: '0x10', whole: NaN, decimal: NaN },
        { text: '-3', whole: NaN, decimal: NaN },
        { text: '', whole: NaN, decimal: NaN },
        { text: 'Infinity', whole: NaN, decimal: NaN },
    ];
    for (const { text, whole, decimal } of cases) {
        assert.equal(readNumber(text), whole, JSON.stringify(text));
        assert.equal(readNumber(text, { decimal: true }), decimal, JSON.stringify(text));
    }
    // The budget's text, as typed or as saved.
    assert.deepEqual(checkBudget('2.5'), { budgetMs: 2500 });
    for (const text of ['-3', '1e1', '', '61']) assert.ok(checkBudget(text).error, text);
});

test('the keyboard top row names columns 1 to 12', () => {
    assert.deepEqual([...'1234567890-='].map(columnOfKey), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]);
    for (const key of ['a', 'Enter', '+', '', 'F1']) assert.equal(columnOfKey(key), null, key);
});
