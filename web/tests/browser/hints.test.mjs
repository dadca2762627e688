// The hints switch: above each column, the engine's value of your piece
// there, worked out in the worker after every move within the time budget.
import { expect, test } from '@playwright/test';
import {
    clickColumn, engineReplies, engineRequests, hintRequests, hintsDone, moveString, newGame, openPage, readBoard, screenshot, setUp,
    statusState,
} from './helpers.mjs';

const hintReplies = (page) => engineReplies(page, 'hint');

// The row above the board: per column its lines and whether it is marked
// best, or null when the row is hidden.
async function shownHints(page) {
    return page.locator('#column-hints').evaluate((row) =>
        row.hasAttribute('data-off')
            ? null
            : [...row.querySelectorAll('.hint')].map((hint) => ({
                  lines: [...hint.children].map((line) => line.textContent),
                  best: hint.classList.contains('best'),
              })),
    );
}

const win = (n, best = false) => ({ lines: ['win', `in ${n}`], best });
const loss = (n, best = false) => ({ lines: ['loss', `in ${n}`], best });

// What a reply's value shows, written out here as a person reads it.
const linesOf = ({ kind, amount }) =>
    kind === 'win' || kind === 'loss' ? [kind, `in ${amount}`]
    : kind === 'score' ? [amount > 0 ? `+${amount}` : amount < 0 ? `\u2212${-amount}` : '0']
    : kind === 'full' ? []
    : kind === 'draw' ? ['draw']
    : ['?'];

test('hints show wins, losses and scores above the columns, again after every move', async ({ page }, testInfo) => {
    const errors = await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 3, budget: 5 });
    await expect(page.locator('#column-hints')).toBeHidden();
    expect(await hintRequests(page)).toEqual([]);

    // Blue holds row 0 in columns 2 to 4: columns 1 and 5 win at once, and
    // any other move leaves both for the next.
    await setUp(page, '273746');
    await page.check('#hints');
    await hintsDone(page);
    expect(await shownHints(page)).toEqual([win(1, true), win(2), win(2), win(2), win(1, true), win(2), win(2)]);
    // The solver proves them: the hints are exact.
    await expect(page.locator('#hint-info')).toHaveText(
        'Exact hints: each column\'s value with perfect play from both sides.',
    );
    await expect(page.locator('#board button.column[data-column="0"]')).toHaveAttribute(
        'aria-label',
        'Column 1: empty, win in 1 move (exact)',
    );
    const [request] = await hintRequests(page);
    expect(request.game.moves).toEqual([1, 6, 2, 6, 3, 5]);
    // The hints' own depth, not the engine's level.
    expect(request.level).toBe(16);
    await screenshot(page, testInfo, 'hints-win.png');

    // Orange holds columns 3 to 5 with both ends open: every column loses.
    await setUp(page, '737415');
    await hintsDone(page);
    expect(await shownHints(page)).toEqual(Array(7).fill(loss(1, true)));
    // The engine completes its row: the game is over and there are no hints.
    const asked = (await hintRequests(page)).length;
    await clickColumn(page, 0);
    expect(await statusState(page)).toBe('won');
    expect(await shownHints(page)).toEqual(Array(7).fill({ lines: [], best: false }));
    await expect(page.locator('#hint-info')).toHaveText('');
    expect(await hintRequests(page)).toHaveLength(asked);

    // A game from the empty board: after every answer of the engine the
    // hints of the new position come, and show what the workers found: the
    // exact values when the solver found them in time, else the estimate.
    await newGame(page, { level: 3, budget: 1 });
    await hintsDone(page);
    for (const column of [3, 2, 4]) {
        const asked = (await hintRequests(page)).length;
        await clickColumn(page, column);
        const moves = [...(await moveString(page))].map((digit) => Number(digit) - 1);
        await expect.poll(async () => (await engineRequests(page, 'exact')).at(-1).game.moves).toEqual(moves);
        await hintsDone(page);
        expect(await hintRequests(page)).toHaveLength(asked + 1);
        const solved = (await engineReplies(page, 'exact')).at(-1);
        const estimate = (await hintReplies(page)).at(-1);
        const values = solved.values ?? estimate.values;
        expect((await shownHints(page)).map((hint) => hint.lines)).toEqual(values.map(linesOf));
    }
    await screenshot(page, testInfo, 'hints-midgame.png');

    await page.uncheck('#hints');
    await expect(page.locator('#column-hints')).toBeHidden();
    await expect(page.locator('#hint-info')).toHaveText('');
    expect(errors).toEqual([]);
});

test('the hints go as deep as the time per move allows, whatever the engine\'s level, and never hold up your move', async ({
    page,
}, testInfo) => {
    const errors = await openPage(page, testInfo);
    // At level 1 the engine's own estimate would help nobody: the hints
    // search deeper, for the whole time per move. 8 x 7: no book holds its
    // opening, which the solver cannot finish.
    await newGame(page, { width: 8, height: 7, num: 4, first: 'human', level: 1, budget: 1 });
    await page.check('#hints');
    await hintsDone(page);
    const [asked] = await hintRequests(page);
    expect(asked).toMatchObject({ level: 16, budget_ms: 1000 });
    const [reply] = await hintReplies(page);
    expect(reply.budget_ran_out).toBe(true);
    expect(reply.level).toBeGreaterThan(1);
    expect(reply.level).toBeLessThan(16);
    expect(reply.elapsed_ms).toBeGreaterThanOrEqual(900);
    await expect(page.locator('#hint-info')).toHaveText(
        `Hints: the engine's estimate at level ${reply.level}; exact values take longer than the time per move.`,
    );
    // The values are those of the deepest level done: every column has one.
    for (const hint of await shownHints(page)) expect(hint.lines).not.toEqual(['?']);
    // The engine's level is for its moves: changing it asks for no hints.
    await page.selectOption('#level', '16');
    expect(await hintRequests(page)).toHaveLength(1);

    // A budget of 30 seconds: the hints take long, and your move ends them.
    await page.fill('#budget', '30');
    await page.locator('#budget').dispatchEvent('change');
    await expect(page.locator('#hint-info')).toHaveText('Hints: the engine is looking at every column…');
    const empty = await readBoard(page);
    await page.locator('#board button.column[data-column="3"]').click();
    await expect(page.locator('#status')).toHaveAttribute('data-state', 'thinking');
    expect((await readBoard(page))[3][0]).toBe(0);
    expect(empty[3][0]).toBe(null);
    await expect(page.locator('#message')).toHaveText('');
    await expect(page.locator('#hint-info')).toHaveText('');
    expect(await hintReplies(page)).toHaveLength(1);

    // Take back ends the engine's search; the hints are asked again, and the
    // switch ends them too.
    await page.click('#take-back');
    await expect(page.locator('#hint-info')).toHaveText('Hints: the engine is looking at every column…');
    await page.uncheck('#hints');
    await expect(page.locator('#column-hints')).toBeHidden();
    await expect(page.locator('#hint-info')).toHaveText('');
    expect(errors).toEqual([]);
});
