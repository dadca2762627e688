// A deep search runs in the worker: the page keeps answering, the time
// budget ends the search with a move, and a new game or take back during
// the search is carried out at once.
import { expect, test } from '@playwright/test';
import { engineMoves, markedCells, moveString, newGame, openPage, readBoard, screenshot, settled, statusState } from './helpers.mjs';

const BUDGET_SECONDS = 2;

// Drops your piece and waits until the engine is searching. The time is
// taken before the click: the search starts after it, however late the
// test sees the page's new state.
async function startLevel16Search(page) {
    const clicked = Date.now();
    await page.locator('#board button.column[data-column="3"]').click();
    await expect(page.locator('#status')).toHaveAttribute('data-state', 'thinking');
    return clicked;
}

test('the page answers input while a level-16 search runs, and the budget ends the search with a move', async ({
    page,
}, testInfo) => {
    const errors = await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 16, budget: BUDGET_SECONDS });
    const started = await startLevel16Search(page);

    // Clicks, keys and typing are answered while the engine searches.
    await page.locator('#board button.column[data-column="0"]').click();
    await expect(page.locator('#message')).toHaveText('The engine is thinking: wait for its move, or press Move now.');
    await page.locator('#message').evaluate((message) => (message.textContent = ''));
    await page.keyboard.press('2');
    await expect(page.locator('#message')).toHaveText('The engine is thinking: wait for its move, or press Move now.');
    await page.fill('#width', '9');
    await expect(page.locator('#width')).toHaveValue('9');
    const frameMs = await page.evaluate(
        () => new Promise((resolve) => {
            const asked = performance.now();
            requestAnimationFrame(() => resolve(performance.now() - asked));
        }),
    );
    expect(frameMs).toBeLessThan(500);
    expect(await statusState(page)).toBe('thinking');

    // The budget, not the depth, ends the search, and the engine still moves.
    await settled(page);
    const elapsed = (Date.now() - started) / 1000;
    const [reply] = await engineMoves(page);
    expect(reply.budget_ran_out).toBe(true);
    expect(reply.elapsed_ms / 1000).toBeGreaterThanOrEqual(BUDGET_SECONDS);
    expect(reply.elapsed_ms / 1000).toBeLessThan(BUDGET_SECONDS + 1);
    expect(elapsed).toBeGreaterThanOrEqual(BUDGET_SECONDS);
    expect(await statusState(page)).toBe('your-move');
    expect(await markedCells(page, 'last')).toEqual([[reply.column, reply.row]]);
    await expect(page.locator('#search-info')).toHaveText(
        new RegExp(`^Engine played column ${reply.column + 1} in 2\\.\\d\\d s, stopped by the time budget\\.$`),
    );
    expect((await moveString(page)).length).toBe(2);
    expect(errors).toEqual([]);
});

test('take back and new game during a level-16 search end it at once', async ({ page }, testInfo) => {
    await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 16, budget: 30 });
    const empty = await readBoard(page);

    // Take back removes your move: the engine never answers it.
    let started = await startLevel16Search(page);
    await page.click('#take-back');
    await expect(page.locator('#status')).toHaveAttribute('data-state', 'your-move');
    expect(Date.now() - started).toBeLessThan(5000);
    expect(await readBoard(page)).toEqual(empty);
    expect(await moveString(page)).toBe('');

    // A new game on another board, with the engine's search cut short.
    started = await startLevel16Search(page);
    await page.fill('#width', '8');
    await page.selectOption('#level', '2');
    await page.click('#new-game');
    await expect(page.locator('#board button.column')).toHaveCount(8);
    await expect(page.locator('#status')).toHaveAttribute('data-state', 'your-move');
    expect(Date.now() - started).toBeLessThan(5000);
    expect(await moveString(page)).toBe('');
    expect(await engineMoves(page)).toEqual([]);

    // The fresh worker plays on.
    await page.keyboard.press('1');
    await expect.poll(async () => (await engineMoves(page)).length).toBe(1);
    await settled(page);
    expect((await moveString(page)).length).toBe(2);
});

test('the search shows its time against the budget, and Move now makes the engine move at once', async ({
    page,
}, testInfo) => {
    const errors = await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 16, budget: 30 });
    await expect(page.locator('#thinking')).toBeHidden();
    await expect(page.locator('#move-now')).toBeDisabled();
    await startLevel16Search(page);

    const progress = page.locator('#thinking-progress');
    await expect(page.locator('#thinking')).toBeVisible();
    await expect(page.locator('#thinking-time')).toHaveText(/^\d+\.\d s of 30\.0 s$/);
    await expect(progress).toHaveAttribute('max', '30000');
    await expect.poll(async () => Number(await progress.evaluate((bar) => bar.value)), { timeout: 5000 })
        .toBeGreaterThan(500);
    await screenshot(page, testInfo, 'thinking.png');

    const pressed = Date.now();
    await page.click('#move-now');
    await expect(page.locator('#status')).toHaveAttribute('data-state', 'your-move', { timeout: 5000 });
    expect(Date.now() - pressed).toBeLessThan(3000);
    const [reply] = await engineMoves(page);
    expect(await markedCells(page, 'last')).toEqual([[reply.column, reply.row]]);
    expect((await moveString(page)).length).toBe(2);
    await expect(page.locator('#search-info')).toHaveText(
        new RegExp(`^Engine played column ${reply.column + 1} in (\\d+ ms|\\d+\\.\\d\\d s), stopped by Move now\\.$`),
    );
    await expect(page.locator('#thinking')).toBeHidden();
    // The search that was cut short never answers; the engine's move comes
    // from one asked where it finishes at once.
    expect(await engineMoves(page)).toHaveLength(1);
    const asked = await page.evaluate(() => window.engineRequests.filter((request) => request.kind === 'move'));
    expect(asked.map(({ level, budget_ms }) => [level, budget_ms])).toEqual([[16, 30000], [8, 100]]);
    expect(errors).toEqual([]);
});
