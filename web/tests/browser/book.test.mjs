// The opening book built into the page: exact hints from the first move of
// a 7 x 6 game, and Perfect's opening move from it.
import { expect, test } from '@playwright/test';
import { engineMoves, engineReplies, hintsDone, newGame, openPage, screenshot, settled } from './helpers.mjs';

const shownHints = (page) =>
    page.locator('#column-hints .hint').evaluateAll((hints) =>
        hints.map((hint) => ({
            lines: [...hint.children].map((line) => line.textContent),
            exact: hint.classList.contains('exact'),
        })),
    );

test('the book gives exact hints on the empty board, and Perfect opens in the winning column', async ({ page }, testInfo) => {
    const errors = await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 3, budget: 2 });
    await page.check('#hints');
    await hintsDone(page);
    // The first player wins with its 21st piece by the centre column alone;
    // the columns beside it draw, the others lose.
    const hints = await shownHints(page);
    expect(hints.map((hint) => hint.exact)).toEqual(Array(7).fill(true));
    expect(hints.map((hint) => hint.lines[0])).toEqual(['loss', 'loss', 'draw', 'win', 'draw', 'loss', 'loss']);
    expect(hints[3].lines).toEqual(['win', 'in 21']);
    const [solved] = (await engineReplies(page, 'exact')).slice(-1);
    expect(solved.budget_ran_out).toBe(false);
    await screenshot(page, testInfo, 'book-hints.png');

    // Perfect moving first, in fresh games: the centre, with perfect play.
    for (let game = 0; game < 3; ++game) {
        await newGame(page, { first: 'engine', level: 'Perfect' });
        await settled(page);
        const [move] = (await engineMoves(page)).slice(-1);
        expect(move).toMatchObject({ column: 3, perfect: { exact: true } });
    }
    await expect(page.locator('#search-info')).toHaveText(/^Engine played column 4 in .+, with perfect play\.$/);
    expect(errors).toEqual([]);
});
