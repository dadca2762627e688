// The move list beside the board: each move shows its position, the arrow
// keys and buttons step back and forward, and play goes on from any of them.
import { expect, test } from '@playwright/test';
import { clickColumn, engineMoves, moveString, newGame, openPage, readBoard, settled, statusState } from './helpers.mjs';

const entry = (page, at) => page.locator(`#move-list button[data-at="${at}"]`);

test('the move list steps back and forward, by click, buttons and arrow keys, and the engine waits meanwhile', async ({
    page,
}, testInfo) => {
    const errors = await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 2, budget: 5 });
    const boards = [await readBoard(page)];
    for (const column of [3, 2]) {
        await clickColumn(page, column);
        boards.push(await readBoard(page));
    }
    const played = await moveString(page);
    expect(played).toHaveLength(4);
    await expect(page.locator('#move-list button')).toHaveCount(5);
    await expect(entry(page, 4)).toHaveAttribute('aria-current', 'step');
    await expect(entry(page, 1)).toHaveAccessibleName('1. 4: blue in column 4');

    // To the position after the engine's first move: nothing more is searched.
    const replies = (await engineMoves(page)).length;
    await entry(page, 2).click();
    await expect(page.locator('#move-string')).toHaveValue(played.slice(0, 2));
    expect(await readBoard(page)).toEqual(boards[1]);
    await expect(entry(page, 2)).toHaveAttribute('aria-current', 'step');
    await expect(page.locator('#step-forward')).toBeEnabled();

    // The list is one stop for Tab, at the position shown.
    await expect(entry(page, 2)).toBeFocused();
    expect(await page.locator('#move-list button[tabindex="0"]').count()).toBe(1);

    // Arrow keys from the list: back to an engine's turn, where it waits.
    await page.keyboard.press('ArrowLeft');
    await expect(page.locator('#move-string')).toHaveValue(played.slice(0, 1));
    await expect(page.locator('#status')).toHaveAttribute('data-state', 'paused');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');  // at the start: stays
    await expect(page.locator('#move-string')).toHaveValue('');
    expect(await readBoard(page)).toEqual(boards[0]);
    await expect(page.locator('#step-back')).toBeDisabled();
    for (let at = 1; at <= 4; ++at) {
        await page.keyboard.press('ArrowRight');
        await expect(page.locator('#move-string')).toHaveValue(played.slice(0, at));
    }
    expect(await readBoard(page)).toEqual(boards[2]);
    await expect(page.locator('#step-forward')).toBeDisabled();
    await expect(page.locator('#play-on')).toBeDisabled();
    expect(await engineMoves(page)).toHaveLength(replies);

    // The buttons do the same.
    await page.click('#step-back');
    await page.click('#step-back');
    await expect(page.locator('#move-string')).toHaveValue(played.slice(0, 2));
    await page.click('#step-forward');
    await expect(page.locator('#move-string')).toHaveValue(played.slice(0, 3));
    // Quick presses add up, though each position takes a moment to come.
    for (let n = 0; n < 3; ++n) await page.keyboard.press('ArrowLeft');
    await expect(page.locator('#move-string')).toHaveValue('');
    expect(errors).toEqual([]);
});

test('play goes on from a position stepped back to; the moves after it go', async ({ page }, testInfo) => {
    const errors = await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 2, budget: 5 });
    for (const column of [3, 2]) await clickColumn(page, column);
    const played = await moveString(page);

    // On the engine's turn, Play on from here lets it move: a list of four again.
    await entry(page, 3).click();
    await expect(page.locator('#status')).toHaveAttribute('data-state', 'paused');
    await page.locator('#board button.column[data-column="0"]').click();
    await expect(page.locator('#message')).toHaveText(/^It is the engine's move here/);
    const replies = (await engineMoves(page)).length;
    await page.click('#play-on');
    await expect.poll(async () => (await engineMoves(page)).length).toBe(replies + 1);
    await settled(page);
    await expect(page.locator('#move-list button')).toHaveCount(5);
    expect((await moveString(page)).slice(0, 3)).toBe(played.slice(0, 3));

    // Your move where you stepped back to: the one played then keeps the
    // moves after it, another drops them and the engine answers it.
    const now = await moveString(page);
    await entry(page, 2).click();
    await expect(page.locator('#move-string')).toHaveValue(now.slice(0, 2));
    await page.keyboard.press(now[2]);
    await expect(page.locator('#move-string')).toHaveValue(now.slice(0, 3));
    await expect(page.locator('#move-list button')).toHaveCount(5);
    expect(await statusState(page)).toBe('paused');
    await page.click('#step-back');
    const other = now[2] === '7' ? 1 : 7;
    await clickColumn(page, other - 1);
    expect((await moveString(page)).slice(0, 3)).toBe(now.slice(0, 2) + other);
    await expect(page.locator('#move-list button')).toHaveCount(5);
    await expect(page.locator('#step-forward')).toBeDisabled();
    expect(errors).toEqual([]);
});
