// Take back, and the game as a move string: copied, and pasted back to set
// up a position.
import { expect, test } from '@playwright/test';
import {
    clickColumn, engineMoves, markedCells, moveString, newGame, openPage, readBoard, settled, statusState,
} from './helpers.mjs';

// The page as a player sees it, for comparing two ways to one position.
async function snapshot(page) {
    return {
        board: await readBoard(page),
        moves: await moveString(page),
        last: await markedCells(page, 'last'),
        scores: [await page.locator('#score-0').textContent(), await page.locator('#score-1').textContent()],
        status: await page.locator('#status').textContent(),
    };
}

async function setUp(page, text) {
    await page.fill('#move-string', text);
    await page.click('#set-up');
    await settled(page);
}

test('take back restores the position before the last pair of moves, as many times as asked', async ({ page }, testInfo) => {
    await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 4, budget: 5 });
    await expect(page.locator('#take-back')).toBeDisabled();

    const positions = [await snapshot(page)];
    for (const column of [3, 2, 4]) {
        await clickColumn(page, column);
        positions.push(await snapshot(page));
    }
    expect(positions.at(-1).moves).toHaveLength(6);
    for (let pairs = 3; pairs >= 1; --pairs) {
        await page.click('#take-back');
        await expect(page.locator('#move-string')).toHaveValue(positions[pairs - 1].moves);
        expect(await statusState(page)).toBe('your-move');
        expect(await snapshot(page)).toEqual(positions[pairs - 1]);
    }
    await expect(page.locator('#take-back')).toBeDisabled();
});

test('take back with the engine moving first keeps its opening move; take back after your winning move', async ({
    page,
}, testInfo) => {
    await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'engine', level: 2, budget: 5 });
    await settled(page);
    const opening = await snapshot(page);
    expect(opening.moves).toHaveLength(1);
    await clickColumn(page, 0);
    await page.click('#take-back');
    await expect(page.locator('#move-string')).toHaveValue(opening.moves);
    expect(await snapshot(page)).toEqual(opening);

    // Your move that wins is taken back alone: no engine move came after it.
    // The engine (blue) has three in column 3 and one in 7, you three in 1.
    await setUp(page, '3131317');
    const beforeWin = await snapshot(page);
    expect(await statusState(page)).toBe('your-move');
    const replies = (await engineMoves(page)).length;
    await clickColumn(page, 0);
    await expect(page.locator('#status')).toHaveText('You win.');
    expect(await markedCells(page, 'winning')).toEqual(
        [[0, 3], [0, 2], [0, 1], [0, 0]],
    );
    expect((await engineMoves(page)).length).toBe(replies);
    await page.click('#take-back');
    await expect(page.locator('#move-string')).toHaveValue(beforeWin.moves);
    expect(await snapshot(page)).toEqual(beforeWin);
});

test('a pasted move string sets up the same position as the moves played, and the game goes on from it', async ({
    page,
}, testInfo) => {
    await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 3, budget: 5 });
    for (const column of [3, 3, 1]) await clickColumn(page, column);
    const played = await snapshot(page);

    await newGame(page);
    await expect(page.locator('#move-string')).toHaveValue('');
    await setUp(page, played.moves);
    expect(await snapshot(page)).toEqual(played);

    // Spaces and commas are allowed; a position with the engine to move
    // gets the engine's answer.
    const withoutLast = played.moves.slice(0, -1).split('').join(', ');
    const replies = (await engineMoves(page)).length;
    await setUp(page, withoutLast);
    await expect.poll(async () => (await engineMoves(page)).length).toBe(replies + 1);
    await settled(page);
    expect((await moveString(page)).length).toBe(played.moves.length);
    expect(await statusState(page)).toBe('your-move');
});

test('a move string that cannot be played is refused with a message, and the game stays as it was', async ({
    page,
}, testInfo) => {
    await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 2, budget: 5 });
    await clickColumn(page, 6);
    const before = await snapshot(page);
    const cases = [
        { text: '448', message: 'Move 3 ("8") is not a column from 1 to 7.' },
        { text: '4x', message: 'Move 2 ("x") is not a column from 1 to 7.' },
        { text: '1111111', message: 'Move 7 (column 1) cannot be played: the column is full.' },
        { text: '12121212', message: 'Move 8 (column 2) comes after the end of the game.' },
    ];
    for (const { text, message } of cases) {
        await page.fill('#move-string', text);
        await page.click('#set-up');
        await expect(page.locator('#message')).toHaveText(message);
        await settled(page);
        await expect(page.locator('#move-string')).toHaveValue(before.moves);
        expect(await snapshot(page)).toEqual(before);
    }
});

test('on a board of 12 columns the moves are numbers apart, and keys 0, - and = play columns 10 to 12', async ({
    page,
}, testInfo) => {
    await openPage(page, testInfo);
    await newGame(page, { width: 12, height: 6, num: 4, first: 'human', level: 1, budget: 5 });
    await expect(page.locator('#board button.column')).toHaveCount(12);
    for (const [key, column] of [['=', 11], ['0', 9], ['-', 10]]) {
        const before = await readBoard(page);
        const replies = (await engineMoves(page)).length;
        await page.keyboard.press(key);
        await expect.poll(async () => (await engineMoves(page)).length).toBe(replies + 1);
        await settled(page);
        expect((await readBoard(page))[column][before[column].indexOf(null)]).toBe(0);
    }
    const moves = await moveString(page);
    expect(moves).toMatch(/^12 \d+ 10 \d+ 11 \d+$/);
    const played = await snapshot(page);
    await newGame(page);
    await setUp(page, moves);
    expect(await snapshot(page)).toEqual(played);
});

test('Copy puts the move string on the clipboard, Copy link the address of the game', async ({ page, context }, testInfo) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 1, budget: 5 });
    await clickColumn(page, 4);
    await page.click('#copy');
    await expect(page.locator('#message')).toHaveText('Moves copied.');
    await expect(page.locator('#message')).toHaveAttribute('data-tone', 'note');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(await moveString(page));
    await page.click('#copy-link');
    await expect(page.locator('#message')).toHaveText('Link copied.');
    const link = await page.evaluate(() => navigator.clipboard.readText());
    expect(link).toBe(await page.evaluate(() => location.href));
    expect(link).toMatch(new RegExp(`#7x6n4:${await moveString(page)}$`));

    // While the address holds a game that could not be opened, the link is
    // the game shown, not the address.
    await page.evaluate(() => { location.hash = '#7x6n4:1111111'; });
    await expect(page.locator('#message')).toHaveText(/cannot be played/);
    await page.click('#copy-link');
    await expect(page.locator('#message')).toHaveText('Link copied.');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toMatch(new RegExp(`#7x6n4:${await moveString(page)}$`));
    expect(await page.evaluate(() => location.hash)).toBe('#7x6n4:1111111');
});
