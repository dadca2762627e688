// Two players on one screen, and analysis: both sides played by people,
// the engine never moves; in analysis the hints come for both sides.
import { expect, test } from '@playwright/test';
import { engineRequests, newGame, openPage, readBoard, screenshot } from './helpers.mjs';

const drop = (page, column) => page.locator(`#board button.column[data-column="${column}"]`).click();

test('two players take turns on one screen; take back takes one move', async ({ page }, testInfo) => {
    const errors = await openPage(page, testInfo);
    await page.selectOption('#mode', 'two');
    await newGame(page, { width: 7, height: 6, num: 4, level: 2, budget: 5 });
    await expect(page.locator('#status')).toHaveText('Blue to move.');
    await expect(page.locator('#score-0')).toHaveText(/^Blue \d+$/);
    for (const [index, column] of [3, 3, 2].entries()) {
        await drop(page, column);
        await expect(page.locator('#move-string')).toHaveValue('443'.slice(0, index + 1));
    }
    const board = await readBoard(page);
    expect([board[3][0], board[3][1], board[2][0]]).toEqual([0, 1, 0]);
    await expect(page.locator('#status')).toHaveText('Orange to move.');
    await page.click('#take-back');
    await expect(page.locator('#move-string')).toHaveValue('44');
    await expect(page.locator('#status')).toHaveText('Blue to move.');

    // Blue completes a row: the winner is named by colour.
    await page.fill('#move-string', '1213141');
    await page.click('#set-up');
    await expect(page.locator('#status')).toHaveText('Blue wins.');
    expect(await engineRequests(page, 'move')).toEqual([]);
    await screenshot(page, testInfo, 'two-players.png');
    expect(errors).toEqual([]);
});

test('analysis shows the hints for both sides, and the switch says so whatever your choice; the engine never moves', async ({ page }, testInfo) => {
    const errors = await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 3, budget: 1 });
    await expect(page.locator('#hints')).not.toBeChecked();
    await page.selectOption('#mode', 'analysis');
    // The switch shows what the board shows: hints, always, in analysis.
    await expect(page.locator('#hints')).toBeDisabled();
    await expect(page.locator('#hints')).toBeChecked();
    const hintsFor = async (moves) => {
        await expect.poll(async () => (await engineRequests(page, 'exact')).at(-1)?.game.moves).toEqual(moves);
        // Exact at once: the opening book holds these positions.
        await expect(page.locator('#hint-info')).toHaveText(/^Exact hints: /);
        await expect(page.locator('#column-hints')).toBeVisible();
    };
    await hintsFor([]);
    await drop(page, 3);
    await hintsFor([3]);  // orange's move
    await drop(page, 4);
    await hintsFor([3, 4]);
    expect(await engineRequests(page, 'move')).toEqual([]);
    expect(await page.evaluate(() => location.hash)).toBe('#7x6n4a:45');
    await screenshot(page, testInfo, 'analysis.png');

    // Back against the engine: you play the side to move, blue, and the
    // switch is yours again.
    await page.selectOption('#mode', 'engine');
    await expect(page.locator('#hints')).toBeEnabled();
    await expect(page.locator('#hints')).not.toBeChecked();
    await expect(page.locator('#status')).toHaveText('Your move (blue).');
    await expect(page.locator('#column-hints')).toBeHidden();
    expect(errors).toEqual([]);
});
