// The settings the page refuses, playing with the keyboard alone, and a
// phone-sized window.
import { expect, test } from '@playwright/test';
import { engineMoves, moveString, newGame, openPage, readBoard, screenshot, settled, statusState } from './helpers.mjs';

test('board shapes the page cannot show are refused beside the field at fault; the game stays', async ({ page }, testInfo) => {
    await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 1, budget: 5 });
    await page.keyboard.press('4');
    await expect.poll(async () => (await engineMoves(page)).length).toBe(1);
    await settled(page);
    const board = await readBoard(page);
    const moves = await moveString(page);
    const cases = [
        { width: 13, height: 6, num: 4, field: 'width', message: 'The page plays 4 to 12 columns; "13" is not among them.' },
        { width: 3, height: 6, num: 4, field: 'width', message: 'The page plays 4 to 12 columns; "3" is not among them.' },
        { width: '', height: 6, num: 4, field: 'width', message: 'Enter the number of columns, 4 to 12.' },
        // A number as a person would not type it is not read as one.
        { width: '1e1', height: 6, num: 4, field: 'width', message: 'Enter the number of columns, 4 to 12.' },
        { width: 7, height: 11, num: 4, field: 'height', message: 'The page plays 4 to 10 rows; "11" is not among them.' },
        { width: 7, height: 6, num: 7, field: 'num', message: 'The page plays 3 to 6 in a row; "7" is not among them.' },
        { width: 7, height: 6, num: 2, field: 'num', message: 'The page plays 3 to 6 in a row; "2" is not among them.' },
        { width: 4, height: 4, num: 5, field: 'num', message: '5 in a row does not fit on a board of 4 × 4.' },
    ];
    for (const { message, field, ...shape } of cases) {
        await newGame(page, shape);
        await expect(page.locator('#board-error')).toHaveText(message);
        // Only the field at fault is marked, and the board's message line is left alone.
        for (const each of ['width', 'height', 'num']) {
            const marked = expect(page.locator(`#${each}`));
            await (each === field ? marked : marked.not).toHaveAttribute('aria-invalid', 'true');
        }
        await expect(page.locator('#message')).toHaveText('');
        expect(await readBoard(page)).toEqual(board);
        expect(await moveString(page)).toBe(moves);
    }
    await page.fill('#num', '4');
    await expect(page.locator('#board-error')).toHaveText('');
    await expect(page.locator('#num')).not.toHaveAttribute('aria-invalid', 'true');

    // Only vertical lines fit, which is a game the engine can play.
    await newGame(page, { width: 4, height: 6, num: 5 });
    await expect(page.locator('#board-error')).toHaveText('');
    await expect(page.locator('#board button.column')).toHaveCount(4);
});

test('a time budget out of range is refused as it is typed; the engine waits and its pieces cannot be played', async ({
    page,
}, testInfo) => {
    await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 1, budget: 5 });
    for (const typed of ['0', '60.5', '']) {
        await page.fill('#budget', typed);
        await expect(page.locator('#engine-error')).toHaveText('The time per move is 0.1 to 60 seconds.');
        await expect(page.locator('#budget')).toHaveAttribute('aria-invalid', 'true');
    }
    await page.fill('#budget', '0');

    // Your move is played; the engine waits, and a click on its turn plays nothing.
    await page.locator('#board button.column[data-column="3"]').click();
    await expect(page.locator('#status')).toHaveAttribute('data-state', 'waiting');
    const board = await readBoard(page);
    expect(board[3][0]).toBe(0);
    await page.locator('#board button.column[data-column="2"]').click();
    await page.keyboard.press('3');
    await expect(page.locator('#message')).toHaveText("It is the engine's move: it waits for a time per move it can use.");
    expect(await readBoard(page)).toEqual(board);
    expect(await engineMoves(page)).toHaveLength(0);

    await page.fill('#budget', '1');
    await expect(page.locator('#engine-error')).toHaveText('');
    await page.locator('#budget').dispatchEvent('change');
    await expect.poll(async () => (await engineMoves(page)).length).toBe(1);
    await settled(page);
    expect((await moveString(page)).length).toBe(2);
});

test('a game with the keyboard alone: Tab to the board, arrows to a column, Enter to drop', async ({ page }, testInfo) => {
    await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 1, budget: 5 });
    await page.locator('#new-game').focus();
    // Backwards from New game: the board's focused column comes before it.
    await page.keyboard.press('Shift+Tab');
    await expect(page.locator('#board button.column[data-column="0"]')).toBeFocused();
    for (const key of ['ArrowRight', 'ArrowRight', 'End', 'ArrowLeft', 'Home', 'ArrowRight', 'ArrowRight']) {
        await page.keyboard.press(key);
    }
    await expect(page.locator('#board button.column[data-column="2"]')).toBeFocused();
    await page.keyboard.press('Enter');
    await expect.poll(async () => (await engineMoves(page)).length).toBe(1);
    await settled(page);
    expect((await readBoard(page))[2][0]).toBe(0);
    // The focus stays on the column, so Space drops another piece there.
    await expect(page.locator('#board button.column[data-column="2"]')).toBeFocused();
    await page.keyboard.press(' ');
    await expect.poll(async () => (await engineMoves(page)).length).toBe(2);
    await settled(page);
    const column2 = (await readBoard(page))[2];
    expect(column2.filter((player) => player === 0)).toHaveLength(2);
    // Tab reaches take back, which answers Enter.
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await expect(page.locator('#take-back')).toBeFocused();
    await page.keyboard.press('Enter');
    await expect(page.locator('#move-string')).toHaveValue(/^3\d$/);
});

test('on a phone-sized window the largest board fits without scrolling sideways', async ({ page }, testInfo) => {
    await page.setViewportSize({ width: 360, height: 640 });
    await openPage(page, testInfo);
    await newGame(page, { width: 12, height: 10, num: 4, first: 'human', level: 1, budget: 5 });
    await expect(page.locator('#board button.column')).toHaveCount(12);
    await page.locator('#board button.column[data-column="11"]').click();
    await expect.poll(async () => (await engineMoves(page)).length).toBe(1);
    await settled(page);
    const sizes = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        window: window.innerWidth,
        board: document.getElementById('board').getBoundingClientRect(),
        cell: document.querySelector('#board .cell').getBoundingClientRect(),
    }));
    expect(sizes.page).toBeLessThanOrEqual(sizes.window);
    expect(sizes.board.right).toBeLessThanOrEqual(sizes.window);
    expect(sizes.board.bottom).toBeLessThanOrEqual(640);
    expect(sizes.cell.width).toBeGreaterThanOrEqual(18);
    await screenshot(page, testInfo, 'phone-12x10.png', { fullPage: true });
});
