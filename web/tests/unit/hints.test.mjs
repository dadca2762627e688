import assert from 'node:assert/strict';
import { test } from 'node:test';
import { bestColumns, describeValue, hintSummary } from '../../page/hints.js';

test('a value reads as a win, a loss or a draw in moves, a signed score, or a marker, exact or estimated', () => {
    const cases = [
        { value: { kind: 'win', amount: 1 }, lines: ['win', 'in 1'], label: 'win in 1 move (estimate)', tone: 'win' },
        { value: { kind: 'win', amount: 3 }, exact: true, lines: ['win', 'in 3'], label: 'win in 3 moves (exact)', tone: 'win' },
        { value: { kind: 'loss', amount: 2 }, lines: ['loss', 'in 2'], label: 'loss in 2 moves (estimate)', tone: 'loss' },
        { value: { kind: 'draw' }, exact: true, lines: ['draw'], label: 'draw (exact)', tone: 'draw' },
        { value: { kind: 'score', amount: 14 }, lines: ['+14'], label: 'score +14 (estimate)', tone: 'score' },
        { value: { kind: 'score', amount: -6 }, lines: ['\u22126'], label: 'score \u22126 (estimate)', tone: 'score' },
        { value: { kind: 'score', amount: 0 }, lines: ['0'], label: 'score 0 (estimate)', tone: 'score' },
        { value: { kind: 'full' }, exact: true, lines: [], label: 'full', tone: 'full' },
        { value: { kind: 'not-known' }, lines: ['?'], label: 'not known within the time per move', tone: 'not-known' },
    ];
    for (const { value, exact, ...shown } of cases) assert.deepEqual(describeValue(value, exact), shown, JSON.stringify(value));
});

test('the best columns are those of the largest known value; markers never are', () => {
    const win = (amount, value) => ({ kind: 'win', amount, value });
    const score = (amount) => ({ kind: 'score', amount, value: amount });
    const cases = [
        { values: [score(-6), win(2, 2147483644), score(8), win(2, 2147483644)], best: [1, 3] },
        { values: [score(-6), score(8), { kind: 'full' }, score(8)], best: [1, 3] },
        { values: [{ kind: 'not-known' }, score(-20), { kind: 'full' }], best: [1] },
        { values: [{ kind: 'not-known' }, { kind: 'full' }], best: [] },
    ];
    for (const { values, best } of cases) assert.deepEqual([...bestColumns(values)], best, JSON.stringify(values));
});

test('the line about the hints says whether they are exact, how deep the estimate goes and why not exact', () => {
    const estimate = { values: [], level: 8 };
    const cases = [
        { hints: null, text: '' },
        { hints: { pending: true }, text: 'Hints: the engine is looking at every column…' },
        { hints: { error: 'The time per move is 0.1 to 60 seconds.' }, text: 'The time per move is 0.1 to 60 seconds. Correct it for hints.' },
        { hints: { values: [], exact: true }, text: 'Exact hints: each column\'s value with perfect play from both sides.' },
        { hints: { ...estimate, solving: true }, text: 'Hints: the engine\'s estimate at level 8; looking for exact values…' },
        { hints: estimate, text: 'Hints: the engine\'s estimate at level 8; exact values take longer than the time per move.' },
        { hints: { ...estimate, tooLarge: true }, text: 'Hints: the engine\'s estimate at level 8; the board is too large for exact values.' },
        {
            hints: { values: [], level: 0, solving: true },
            text: 'No hints: the time per move ran out before the first level; looking for exact values…',
        },
    ];
    for (const { hints, text } of cases) assert.equal(hintSummary(hints), text, JSON.stringify(hints));
});
