// The game in the address: kept up to date after every move, restored by a
// reload, opened from a link; the settings kept in local storage.
import { expect, test } from '@playwright/test';
import { clickColumn, moveString, newGame, openPage, pageUrl, readBoard, recordEngineReplies } from './helpers.mjs';

const hash = (page) => page.evaluate(() => location.hash);

test('the address follows the game, and a reload restores the game and the settings', async ({ page }, testInfo) => {
    const errors = await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 2, budget: 5 });
    expect(await hash(page)).toBe('#7x6n4:');
    await clickColumn(page, 3);
    const played = await moveString(page);
    expect(played).toMatch(/^4\d$/);
    expect(await hash(page)).toBe(`#7x6n4:${played}`);

    await page.selectOption('#level', '5');
    await page.fill('#budget', '3');
    await page.locator('#budget').dispatchEvent('change');
    await page.check('#hints');
    const board = await readBoard(page);
    await page.reload();
    // Until the engine has set up the restored game, the board is not there.
    await expect(page.locator('#status')).toHaveAttribute('data-state', 'your-move');
    expect(await readBoard(page)).toEqual(board);
    expect(await moveString(page)).toBe(played);
    await expect(page.locator('#level')).toHaveValue('5');
    await expect(page.locator('#budget')).toHaveValue('3');
    await expect(page.locator('#hints')).toBeChecked();

    // Stepping back is kept too; the engine waits while you look back.
    await page.click('#step-back');
    await expect.poll(() => hash(page)).toBe(`#7x6n4:${played}@1`);
    await page.reload();
    await expect(page.locator('#status')).toHaveAttribute('data-state', 'paused');
    expect(await moveString(page)).toBe(played[0]);
    await expect(page.locator('#move-list button')).toHaveCount(3);
    expect(errors).toEqual([]);
});

test('a link opens its game: shape, players and moves; a link to no playable game says why', async ({ page }, testInfo) => {
    const errors = await openPage(page, testInfo, '#9x7n5e:5');
    await expect(page.locator('#board button.column')).toHaveCount(9);
    await expect(page.locator('#width')).toHaveValue('9');
    await expect(page.locator('#num')).toHaveValue('5');
    await expect(page.locator('#first')).toHaveValue('engine');
    await expect(page.locator('#status')).toHaveText('Your move (orange).');
    expect((await readBoard(page))[4][0]).toBe(0);

    // Followed while the page is open.
    await page.goto(pageUrl(testInfo, '#7x6n4t:44'));
    await expect(page.locator('#board button.column')).toHaveCount(7);
    await expect(page.locator('#mode')).toHaveValue('two');
    await expect(page.locator('#status')).toHaveText('Blue to move.');

    const cases = [
        { hash: '#7x6n4:1111111', message: "The address's game cannot be played from move 7 (column 1): the column is full." },
        { hash: '#7x6n4:12121212', message: "The address's game cannot be played from move 8 (column 2): the game is over." },
        { hash: '#20x6n4:1', message: 'The page plays 4 to 12 columns; "20" is not among them.' },
        { hash: '#7x6n4x:44', message: 'The address does not hold a game: correct it, or play on here.' },
    ];
    for (const { hash: address, message } of cases) {
        const fresh = await page.context().newPage();
        await recordEngineReplies(fresh);
        await fresh.goto(pageUrl(testInfo, address));
        await expect(fresh.locator('#message')).toHaveText(message);
        // A new game of the board's fields instead; the address stays as
        // pasted, to be corrected, until you play.
        await expect(fresh.locator('#status')).toHaveText('Your move (blue).');
        expect(await hash(fresh)).toBe(address);
        await clickColumn(fresh, 3);
        expect(await hash(fresh)).toBe(`#7x6n4:${await moveString(fresh)}`);
        await fresh.close();
    }
    // Corrected in place, the address opens its game.
    const fresh = await page.context().newPage();
    await recordEngineReplies(fresh);
    await fresh.goto(pageUrl(testInfo, '#7x6n4:1111111'));
    await expect(fresh.locator('#message')).not.toHaveText('');
    await fresh.evaluate(() => { location.hash = '#7x6n4:111111'; });
    await expect(fresh.locator('#move-string')).toHaveValue('111111');
    await expect(fresh.locator('#message')).toHaveText('');
    await fresh.close();
    expect(errors).toEqual([]);
});

test('saved settings the page cannot use leave the defaults, without an error shown', async ({ browser }, testInfo) => {
    const cases = [
        { saved: { budget: '-3' }, budget: '2' },
        { saved: { budget: '1e1' }, budget: '2' },
        { saved: { budget: '61', level: '99', hints: 'yes' }, budget: '2' },
        { saved: { level: 'Perfect' }, budget: '2' },
        { saved: { budget: '0.5', level: '17', hints: true }, budget: '0.5', level: '17', hints: true },
    ];
    for (const { saved, budget, level = '8', hints = false } of cases) {
        const page = await browser.newPage();
        await page.addInitScript((saved) => localStorage.setItem('zel.settings', JSON.stringify(saved)), saved);
        await openPage(page, testInfo);
        const name = JSON.stringify(saved);
        await expect(page.locator('#budget'), name).toHaveValue(budget);
        await expect(page.locator('#level'), name).toHaveValue(level);
        expect(await page.locator('#hints').isChecked(), name).toBe(hints);
        await expect(page.locator('#engine-error'), name).toHaveText('');
        await expect(page.locator('#budget'), name).not.toHaveAttribute('aria-invalid', 'true');
        await page.close();
    }
});
