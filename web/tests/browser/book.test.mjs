// The opening book built into the page: exact hints from the first move of
// a 7 x 6 game, and Perfect's opening move from it.
import { expect, test } from '@playwright/test';
import { engineMoves, engineReplies, hintsAnswered, hintsDone, newGame, openPage, screenshot, settled } from './helpers.mjs';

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

test('with exact hints the score bar says who wins with perfect play, to the eye and to a screen reader', async ({ page }, testInfo) => {
    const errors = await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 3, budget: 2 });
    await page.selectOption('#mode', 'analysis');
    // The empty board, and a first move to the side (Orange then wins) or
    // beside the centre (a draw); the book answers each at once.
    const cases = [
        { moves: '', left: 'Blue wins in 21', right: 'Orange loses', label: 'Blue wins in 21 with perfect play', share: '100%' },
        { moves: '1', left: 'Blue loses', right: 'Orange wins in 20', label: 'Orange wins in 20 with perfect play', share: '0%' },
        { moves: '3', left: 'Blue draws', right: 'Orange draws', label: 'Draw with perfect play', share: '50%' },
    ];
    for (const c of cases) {
        await page.fill('#move-string', c.moves);
        await page.click('#set-up');
        await hintsAnswered(page, [...c.moves].map((digit) => Number(digit) - 1));
        await expect(page.locator('#hint-info')).toHaveText(/^Exact hints/);
        await expect(page.locator('#score-0')).toHaveText(c.left);
        await expect(page.locator('#score-1')).toHaveText(c.right);
        await expect(page.getByRole('img', { name: c.label, exact: true })).toBeVisible();
        expect(await page.locator('#score-bar').evaluate((bar) => bar.style.getPropertyValue('--share'))).toBe(c.share);
        await screenshot(page, testInfo, `score-bar-exact-${c.moves || 'empty'}.png`);
    }

    // Without exact values (hints off, against the engine, you taking the
    // side to move) the bar is the scores' estimate again.
    await page.selectOption('#mode', 'engine');
    await page.uncheck('#hints');
    await expect(page.locator('#score-0')).toHaveText(/^Blue \(engine\) \d+$/);
    await expect(page.locator('#score-bar')).toHaveAttribute('aria-label', /^(Both stand equal|Blue stands better|Orange stands better): \d+ to \d+$/);
    expect(errors).toEqual([]);
});
