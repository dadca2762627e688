// Every new piece falls into its cell, yours and the engine's, unless the
// system asks for reduced motion.
import { expect, test } from '@playwright/test';
import { clickColumn, engineMoves, newGame, openPage } from './helpers.mjs';

// Records which pieces start an animation, as [column, row].
const recordDrops = (page) =>
    page.evaluate(() => {
        window.drops = [];
        document.addEventListener('animationstart', (event) => {
            const cell = event.target.closest('.cell');
            if (cell) window.drops.push([Number(cell.dataset.column), Number(cell.dataset.row)]);
        });
    });
const drops = (page) => page.evaluate(() => window.drops);

for (const reducedMotion of ['no-preference', 'reduce']) {
    test(`the pieces played fall into place, with ${reducedMotion} for reduced motion`, async ({ page }, testInfo) => {
        await page.emulateMedia({ reducedMotion });
        await openPage(page, testInfo);
        await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 2, budget: 5 });
        await recordDrops(page);
        await clickColumn(page, 3);
        const [reply] = await engineMoves(page);
        const expected = reply.column === 3 ? [[3, 0], [3, 1]] : [[3, 0], [reply.column, 0]];
        if (reducedMotion === 'reduce') {
            await page.waitForTimeout(500);  // time for any fall to have started
            expect(await drops(page)).toEqual([]);
        } else {
            await expect.poll(() => drops(page)).toEqual(expected);
        }
        // Stepping and redrawing start no falls but for a move added.
        await page.click('#step-back');
        await expect(page.locator('#move-string')).toHaveValue('4');
        await page.check('#hints');
        await expect(page.locator('#hint-info')).toHaveText('');
        expect((await drops(page)).length).toBe(reducedMotion === 'reduce' ? 0 : 2);
    });
}
