import assert from 'node:assert/strict';
import { test } from 'node:test';
import { formatMoves, parseMoves } from '../../page/move_string.js';

test('moves are written as 1-based columns, digits alone up to 9 columns, numbers apart beyond', () => {
    const cases = [
        { moves: [], width: 7, text: '' },
        { moves: [3, 3, 0, 6], width: 7, text: '4417' },
        { moves: [8, 0], width: 9, text: '91' },
        { moves: [9, 0, 11], width: 12, text: '10 1 12' },
    ];
    for (const { moves, width, text } of cases) {
        assert.equal(formatMoves(moves, width), text);
        assert.deepEqual(parseMoves(text, width), { moves });
    }
});

test('spaces and commas between moves are allowed', () => {
    const cases = [
        { text: ' 4 4, 1\t7 ', width: 7, moves: [3, 3, 0, 6] },
        { text: '10,1  12', width: 12, moves: [9, 0, 11] },
        { text: '   ', width: 7, moves: [] },
    ];
    for (const { text, width, moves } of cases) assert.deepEqual(parseMoves(text, width), { moves }, text);
});

test('a move that is not a column of the board is named', () => {
    const cases = [
        { text: '408', width: 7, error: 'Move 2 ("0") is not a column from 1 to 7.' },
        { text: '48', width: 7, error: 'Move 2 ("8") is not a column from 1 to 7.' },
        { text: '4-1', width: 7, error: 'Move 2 ("-") is not a column from 1 to 7.' },
        { text: '4 13', width: 12, error: 'Move 2 ("13") is not a column from 1 to 12.' },
        { text: '3 0', width: 10, error: 'Move 2 ("0") is not a column from 1 to 10.' },
        { text: '1011', width: 10, error: 'Move 1 ("1011") is not a column from 1 to 10.' },
        { text: '2 1.5', width: 10, error: 'Move 2 ("1.5") is not a column from 1 to 10.' },
        { text: '٣', width: 7, error: 'Move 1 ("٣") is not a column from 1 to 7.' },
        // A long one is cut, so that the message stays short.
        { text: '1 12345678901234567890', width: 12, error: 'Move 2 ("12345…") is not a column from 1 to 12.' },
    ];
    for (const { text, width, error } of cases) assert.deepEqual(parseMoves(text, width), { error }, text);
});
