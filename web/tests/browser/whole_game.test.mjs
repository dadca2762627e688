// Whole games by clicks against the engine, checked move by move against
// what the engine's worker says it played.
import { expect, test } from '@playwright/test';
import {
    addedCell, clickColumn, engineMoves, markedCells, newGame, openPage, readBoard, screenshot, statusState,
} from './helpers.mjs';

const withCell = (cells, { column, row }, player) =>
    cells.map((rows, c) => (c === column ? rows.map((p, r) => (r === row ? player : p)) : rows));

// Plays a game in which you always take the leftmost free column, which a
// searching engine punishes; checks every move. Returns the final board.
async function playLeftmostGame(page, human) {
    const engine = 1 - human;
    let board = await readBoard(page);
    while ((await statusState(page)) === 'your-move') {
        const column = board.findIndex((cells) => cells.includes(null));
        const ownCell = { column, row: board[column].indexOf(null) };
        const repliesBefore = (await engineMoves(page)).length;
        await clickColumn(page, column);
        const afterOwn = withCell(board, ownCell, human);
        const shown = await readBoard(page);
        const replies = await engineMoves(page);

        if (replies.length === repliesBefore) {
            // Your move ended the game; the engine was not asked.
            expect(shown).toEqual(afterOwn);
            expect(await markedCells(page, 'last')).toEqual([[ownCell.column, ownCell.row]]);
        } else {
            const reply = replies.at(-1);
            expect(reply.column).toBeGreaterThanOrEqual(0);
            // Legal: the lowest free cell of a column that had one, and nothing else changed.
            expect(addedCell(afterOwn, shown)).toEqual({ column: reply.column, row: reply.row, was: null, now: engine });
            expect(reply.row).toBe(afterOwn[reply.column].indexOf(null));
            expect(reply.position.cells).toEqual(shown);
            expect(await markedCells(page, 'last')).toEqual([[reply.column, reply.row]]);
        }
        board = shown;
    }
    return board;
}

async function expectEnd(page, board, num) {
    const state = await statusState(page);
    expect(['won', 'draw']).toContain(state);
    if (state === 'draw') {
        expect(board.every((cells) => !cells.includes(null))).toBe(true);
        await expect(page.locator('#status')).toHaveText('Draw: the board is full.');
        return;
    }
    // The highlighted cells are num of the winner's pieces in one straight
    // line, from one end the engine reported to the other.
    const line = (await page.evaluate(() => window.engineReplies.at(-1))).position.line;
    const winning = await markedCells(page, 'winning');
    expect(winning).toHaveLength(num);
    const [[c1, r1], [c2, r2]] = line;
    const dc = Math.sign(c2 - c1), dr = Math.sign(r2 - r1);
    const expected = Array.from({ length: num }, (_, k) => [c1 + k * dc, r1 + k * dr]);
    expect(new Set(winning.map(String))).toEqual(new Set(expected.map(String)));
    const owners = new Set(winning.map(([c, r]) => board[c][r]));
    expect(owners.size).toBe(1);
}

async function expectNoMoreMoves(page, board) {
    const replies = (await engineMoves(page)).length;
    const free = board.findIndex((cells) => cells.includes(null));
    if (free >= 0) {
        await page.locator(`#board button.column[data-column="${free}"]`).click();
        await page.keyboard.press(String(free + 1));
    }
    await expect(page.locator('#message')).toHaveText(/game is over/);
    expect(await readBoard(page)).toEqual(board);
    expect((await engineMoves(page)).length).toBe(replies);
}

test('a game by clicks at a low level ends in a win with its line highlighted; nothing is accepted after it', async ({
    page,
}, testInfo) => {
    const errors = await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 3, budget: 5 });
    const board = await playLeftmostGame(page, 0);
    await expectEnd(page, board, 4);
    expect(await statusState(page)).toBe('won');
    await expect(page.locator('#status')).toHaveText('The engine wins.');
    await screenshot(page, testInfo, 'finished-game.png');
    await expectNoMoreMoves(page, board);
    expect(errors).toEqual([]);
});

test('with the engine moving first, on a board of 9 x 7 with 5 in a row', async ({ page }, testInfo) => {
    const errors = await openPage(page, testInfo);
    await newGame(page, { width: 9, height: 7, num: 5, first: 'engine', level: 2, budget: 5 });
    await expect(page.locator('#board button.column')).toHaveCount(9);
    await expect(page.locator('#board .cell')).toHaveCount(63);
    await expect(page.locator('#column-labels span').last()).toHaveText('9');
    // The engine's opening move arrives without a click.
    await expect.poll(async () => (await engineMoves(page)).length).toBe(1);
    await expect(page.locator('#status')).toHaveAttribute('data-state', 'your-move');
    const opening = (await engineMoves(page))[0];
    expect(opening.row).toBe(0);
    expect(await markedCells(page, 'last')).toEqual([[opening.column, 0]]);

    const board = await playLeftmostGame(page, 1);
    await expectEnd(page, board, 5);
    await screenshot(page, testInfo, 'finished-game-9x7.png');
    await expectNoMoreMoves(page, board);
    expect(errors).toEqual([]);
});
