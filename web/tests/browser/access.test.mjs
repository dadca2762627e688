// What a screen reader gets: columns that name their pieces, and the
// engine's move announced in a live region.
import { expect, test } from '@playwright/test';
import { clickColumn, engineMoves, newGame, openPage } from './helpers.mjs';

const column = (page, c) => page.locator(`#board button.column[data-column="${c}"]`);

test('each column names its pieces from the bottom up; the engine\'s move is announced', async ({ page }, testInfo) => {
    await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 2, budget: 5 });
    await expect(column(page, 3)).toHaveAccessibleName('Column 4: empty');

    await page.fill('#move-string', '44');
    await page.click('#set-up');
    await expect(column(page, 3)).toHaveAccessibleName('Column 4: blue, orange (last move), 4 free');

    await clickColumn(page, 0);
    const [reply] = await engineMoves(page);
    const region = page.locator('#search-info');
    await expect(region).toHaveAttribute('aria-live', 'polite');
    await expect(region).toHaveText(new RegExp(`^Engine played column ${reply.column + 1} in `));
    await expect(column(page, reply.column)).toHaveAccessibleName(/orange \(last move\)/);
    await expect(column(page, 0)).toHaveAccessibleName(reply.column === 0 ? /^Column 1: blue, orange/ : 'Column 1: blue, 5 free');

    // Take back removes the engine's move, and the line about it goes too.
    await page.click('#take-back');
    await expect(region).toHaveText('');
    await expect(column(page, 3)).toHaveAccessibleName('Column 4: blue, orange (last move), 4 free');

    // A full column, and the winning line.
    await page.fill('#move-string', '1212121');
    await page.click('#set-up');
    await expect(column(page, 0)).toHaveAccessibleName(
        'Column 1: blue (in the winning line), blue (in the winning line), blue (in the winning line), '
        + 'blue (last move, in the winning line), 2 free',
    );
    await expect(column(page, 1)).toHaveAccessibleName('Column 2: orange, orange, orange, 3 free');
    await page.fill('#move-string', '111111');
    await page.click('#set-up');
    await expect(column(page, 0)).toHaveAccessibleName(
        'Column 1: blue, orange, blue, orange, blue, orange (last move), full',
    );
});
