// Exact play: the hints with perfect play from both sides where the solver
// finishes within the time per move, the engine's estimate where it does
// not, and the level Perfect.
import { expect, test } from '@playwright/test';
import {
    clickColumn, engineMoves, engineReplies, engineRequests, hintsDone, moveString, newGame, openPage, screenshot, setUp, settled,
} from './helpers.mjs';

// The row above the board: per column its lines, whether it is marked best
// and whether it is marked exact.
const shownHints = (page) =>
    page.locator('#column-hints .hint').evaluateAll((hints) =>
        hints.map((hint) => ({
            lines: [...hint.children].map((line) => line.textContent),
            best: hint.classList.contains('best'),
            exact: hint.classList.contains('exact'),
        })),
    );

const exact = (lines, best = false) => ({ lines, best, exact: true });
const win = (n, best) => exact(['win', `in ${n}`], best);
const loss = (n) => exact(['loss', `in ${n}`]);

test('exact hints: a forced win in 2 on its column, the length of every loss on the others', async ({ page }, testInfo) => {
    const errors = await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 3, budget: 5 });
    await page.check('#hints');
    // Blue to move after 22 moves: column 4 wins by force with blue's second
    // piece; every other column lets orange win, soonest after columns 3 and
    // 6 (orange's next piece), latest after columns 1 and 2.
    await setUp(page, '3446153574712755571122');
    await hintsDone(page);
    expect(await shownHints(page)).toEqual([loss(4), loss(4), loss(1), win(2, true), loss(3), loss(1), loss(3)]);
    await expect(page.locator('#hint-info')).toHaveText(
        'Exact hints: each column\'s value with perfect play from both sides.',
    );
    await expect(page.locator('#board button.column[data-column="3"]')).toHaveAttribute(
        'aria-label',
        /, win in 2 moves \(exact\)$/,
    );
    // The hints have their own depth, not the engine's level 3: the solver's
    // values, looked for beside the deepest search the time allows.
    const estimate = (await engineRequests(page, 'hint')).at(-1);
    expect(estimate.level).toBe(16);
    const solved = (await engineReplies(page, 'exact')).at(-1);
    expect(solved.budget_ran_out).toBe(false);
    expect(solved.values[3]).toMatchObject({ kind: 'win', amount: 2 });
    await screenshot(page, testInfo, 'exact-hints.png');

    // Losses farther off than any level of the search reaches: blue's
    // row of three wins at once in column 2, every other column loses.
    await setUp(page, '443456');
    await hintsDone(page);
    expect(await shownHints(page)).toEqual([loss(14), win(1, true), loss(15), loss(15), loss(15), loss(15), loss(14)]);

    // A draw: 4 x 4 with 4 in a row, every column draws.
    await newGame(page, { width: 4, height: 4, num: 4 });
    await hintsDone(page);
    expect(await shownHints(page)).toEqual(Array(4).fill(exact(['draw'], true)));
    expect(errors).toEqual([]);
});

test('where the solver does not finish in time, the hints are the engine\'s estimate and say so', async ({ page }, testInfo) => {
    const errors = await openPage(page, testInfo);
    // The empty 8 x 7 board (no book holds it) takes the solver far longer than 0.1 s.
    await newGame(page, { width: 8, height: 7, num: 4, first: 'human', level: 3, budget: 0.1 });
    await page.check('#hints');
    await hintsDone(page);
    const [estimate] = await engineReplies(page, 'hint');
    await expect(page.locator('#hint-info')).toHaveText(
        `Hints: the engine's estimate at level ${estimate.level}; exact values take longer than the time per move.`,
    );
    expect(estimate.level).toBeGreaterThan(0);
    const hints = await shownHints(page);
    expect(hints.map((hint) => hint.exact)).toEqual(Array(8).fill(false));
    expect(hints.every((hint) => /^[+\u2212]?\d+$/.test(hint.lines[0]))).toBe(true);
    const [solve] = await engineRequests(page, 'exact');
    expect(solve.budget_ms).toBeLessThanOrEqual(100);
    const [reply] = await engineReplies(page, 'exact');
    expect(reply).toMatchObject({ values: null, budget_ran_out: true, too_large: false });
    await screenshot(page, testInfo, 'estimate-hints.png');

    // A board beyond the solver: the estimate, and why.
    await newGame(page, { width: 12, height: 10, num: 5, budget: 5 });
    await hintsDone(page);
    await expect(page.locator('#hint-info')).toHaveText(
        /^Hints: the engine's estimate at level \d+; the board is too large for exact values\.$/,
    );
    expect(errors).toEqual([]);
});

test('Perfect, moving first, wins against the best defence; without time to solve it says what it played', async ({
    page,
}, testInfo) => {
    const errors = await openPage(page, testInfo);
    // 5 x 5 with 3 in a row is a win for the first player.
    await newGame(page, { width: 5, height: 5, num: 3, first: 'engine', level: 'Perfect', budget: 2 });
    await page.check('#hints');
    // You play the column the exact hints mark best: the longest defence.
    for (let move = 0; move < 12 && (await settled(page)) === 'your-move'; ++move) {
        await hintsDone(page);
        await expect(page.locator('#hint-info')).toHaveText(/^Exact hints/);
        const best = (await shownHints(page)).findIndex((hint) => hint.best);
        await clickColumn(page, best);
    }
    await expect(page.locator('#status')).toHaveText('The engine wins.');
    await expect(page.locator('#search-info')).toHaveText(/^Engine played column \d in .+, with perfect play\.$/);
    const moves = await engineMoves(page);
    expect(moves.every((reply) => reply.perfect && reply.perfect.exact)).toBe(true);
    expect((await engineRequests(page, 'move')).every((request) => request.perfect && request.level === 16)).toBe(true);
    // Perfect plays in the solver's worker, the one of the exact hints,
    // whose table keeps what their solves learned.
    const solverWorkers = new Set((await engineRequests(page, 'exact')).map((request) => request.worker));
    expect(solverWorkers.size).toBe(1);
    expect((await engineRequests(page, 'move')).every((request) => solverWorkers.has(request.worker))).toBe(true);
    await screenshot(page, testInfo, 'perfect-wins.png');

    // The empty 8 x 7 board in 0.4 s: the solver cannot finish, and the
    // engine plays its deepest search's best move.
    await newGame(page, { width: 8, height: 7, num: 4, first: 'engine', budget: 0.4 });
    await settled(page);
    const [reply] = (await engineMoves(page)).slice(-1);
    expect(reply.perfect.exact).toBe(false);
    await expect(page.locator('#search-info')).toHaveText(
        `Engine played column ${reply.column + 1} in ${Math.round(reply.elapsed_ms)} ms, best at level `
            + `${reply.perfect.level} (not solved in time).`,
    );

    // A board beyond the solver: the search has the whole time. (The new
    // budget first, on its own: its hints move the buttons.)
    await page.fill('#budget', '0.2');
    await page.locator('#budget').dispatchEvent('change');
    await hintsDone(page);
    await newGame(page, { width: 12, height: 10, num: 5, first: 'engine' });
    await settled(page);
    const [large] = (await engineMoves(page)).slice(-1);
    expect(large.perfect).toMatchObject({ exact: false, too_large: true });
    await expect(page.locator('#search-info')).toHaveText(
        new RegExp(`, best at level ${large.perfect.level} \\(board too large to solve\\)\\.$`),
    );
    expect(errors).toEqual([]);
});

test('Move now at Perfect plays at once, and the hints that follow do not wait for the dropped move', async ({
    page,
}, testInfo) => {
    const errors = await openPage(page, testInfo);
    // 8 x 7: no book answers its opening, so Perfect would take its 30 s.
    await newGame(page, { width: 8, height: 7, num: 4, first: 'engine', level: 'Perfect', budget: 30 });
    await page.check('#hints');
    await expect(page.locator('#status')).toHaveAttribute('data-state', 'thinking');
    await page.waitForTimeout(500);
    const pressed = Date.now();
    await page.click('#move-now');
    await expect(page.locator('#status')).toHaveAttribute('data-state', 'your-move', { timeout: 5000 });
    expect(Date.now() - pressed).toBeLessThan(3000);
    await expect(page.locator('#search-info')).toHaveText(/, stopped by Move now\.$/);
    // The solver's worker, which would be busy with the dropped move to its
    // end, gave way to a fresh one, which takes the hints' solve.
    const [perfectMove] = (await engineRequests(page, 'move')).filter((request) => request.perfect);
    await expect.poll(async () => (await engineRequests(page, 'exact')).filter((request) => request.game.width === 8).length)
        .toBeGreaterThan(0);
    const [hintSolve] = (await engineRequests(page, 'exact')).filter((request) => request.game.width === 8);
    expect(hintSolve.worker).not.toBe(perfectMove.worker);
    expect(errors).toEqual([]);
});

test('quick moves in analysis keep the solver\'s worker and its table: each stale solve gives way at once', async ({
    page,
}, testInfo) => {
    const errors = await openPage(page, testInfo);
    await page.selectOption('#mode', 'analysis');
    // 8 x 7: no book answers its opening, so every solve takes long.
    await newGame(page, { width: 8, height: 7, num: 4, budget: 5 });
    // Six moves, each played while the hints of the one before are sought.
    // (A click while the engine sets up the last move's position is not
    // taken: each waits for the move before to be on the board.)
    const played = [3, 3, 2, 4, 3, 3];
    for (const [index, column] of played.entries()) {
        await expect.poll(async () => (await engineRequests(page, 'exact')).length).toBeGreaterThan(0);
        await page.locator(`#board button.column[data-column="${column}"]`).click();
        await expect.poll(async () => (await moveString(page)).length).toBe(index + 1);
        await page.waitForTimeout(150);
    }
    await expect.poll(async () => (await engineRequests(page, 'exact')).at(-1).game.moves).toEqual(played);
    await hintsDone(page);
    // The solves of this game's positions, not of the page's first board.
    const asked = (await engineRequests(page, 'exact')).filter((request) => request.game.width === 8);
    const ids = new Set(asked.map((request) => request.id));
    const answered = (await engineReplies(page, 'exact')).filter((reply) => ids.has(reply.id));
    // One worker solved them all, and it lived on.
    expect(new Set([...asked, ...answered].map((each) => each.worker)).size).toBe(1);
    // Every solve but the last was ended by the next request, within a
    // slice of the solver rather than its whole time per move.
    const stale = answered.filter((reply) => reply.id !== asked.at(-1).id);
    expect(stale.length).toBeGreaterThanOrEqual(6);
    for (const reply of stale) {
        expect(reply.cancelled, JSON.stringify(reply)).toBe(true);
        expect(reply.elapsed_ms).toBeLessThan(1000);
    }
    expect(errors).toEqual([]);
});
