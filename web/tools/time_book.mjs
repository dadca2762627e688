// Times the page with its opening book (WebAssembly, in the engine's worker):
//
// node tools/time_book.mjs ready [times, default 10]
//   opens the page afresh, from disk, and gives the time from the start of
//   its load until the board takes clicks (the worker's engine, with the
//   book, set up the game): worst and median.
// node tools/time_book.mjs perfect [games, default 20] [seconds per move, default 2] [random | defence]
//   plays fresh 7 x 6 games of Perfect moving first against random columns
//   (or the column the hints mark best: the longest defence where they are
//   exact), and gives for each its first column, how many of its moves were
//   exact, the result, the moves that were not exact, and the game.
//
// (from web/, after npm ci; ZEL_WEB_BUILD and CHROMIUM as for the tests)
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from '@playwright/test';
import { recordEngineReplies } from '../tests/browser/helpers.mjs';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const built = path.resolve(process.env.ZEL_WEB_BUILD ?? path.join(web, '..', 'build-web'), 'zel.html');
const [mode, count, seconds, opponent = 'random'] = process.argv.slice(2);
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium' });

if (mode === 'ready') await timeReady(Number(count ?? 10));
else if (mode === 'perfect') await playPerfect(Number(count ?? 20), Number(seconds ?? 2), opponent === 'defence');
else console.error('usage: node tools/time_book.mjs ready [times] | perfect [games] [seconds]');
await browser.close();

async function timeReady(times) {
    const waits = [];
    for (let i = 0; i < times; ++i) {
        const page = await browser.newPage();
        await recordEngineReplies(page);
        await page.goto(pathToFileURL(built).href);
        await page.waitForFunction(() => window.engineReplies.some((reply) => reply.kind === 'position'));
        await page.waitForSelector('#status[data-state="your-move"]');
        // From the start of the navigation, on the page's own clock.
        waits.push(await page.evaluate(() => window.engineReplies.find((reply) => reply.kind === 'position').arrived));
        await page.close();
    }
    waits.sort((a, b) => a - b);
    console.log(`page ready (board set up by the worker) in ms over ${times} loads: median `
        + `${waits[Math.floor(times / 2)].toFixed(0)}, worst ${waits.at(-1).toFixed(0)}`);
}

async function playPerfect(games, seconds, defence) {
    const page = await browser.newPage();
    await recordEngineReplies(page);
    await page.goto(pathToFileURL(built).href);
    await page.waitForSelector('#status[data-state="your-move"]');
    await page.fill('#budget', String(seconds));
    await page.locator('#budget').dispatchEvent('change');
    await page.selectOption('#level', 'Perfect');
    await page.selectOption('#first', 'engine');
    if (defence) await page.check('#hints');
    console.log(`Perfect moving first, 7 x 6, ${seconds} s per move, against ${defence ? 'the hints\' best columns' : 'random columns'}: `
        + 'game, first column, exact moves, result');
    // A move is taken once the page shows the position after it, and
    // the status, the hints and the board are read only then: before, they
    // are the last position's, and its hints go without a word when the
    // move ends the game. (The engine's reply may follow a person's move
    // within the same frame: the person's is taken once either shows.)
    const taken = (length) => page.waitForFunction((length) =>
        document.getElementById('move-string').value.length >= length, length, { timeout: 0 });
    const over = async () => ['won', 'draw'].includes(await page.locator('#status').getAttribute('data-state'));
    for (let game = 1; game <= games; ++game) {
        const before = await page.evaluate(() => window.engineReplies.length);
        await page.click('#new-game');
        // The engine's first move: the last game's moves until the new game shows.
        await page.waitForFunction(() => document.getElementById('move-string').value.length === 1, null, { timeout: 0 });
        let length = 1;
        for (;;) {
            await taken(length);
            if (await over()) break;
            if ((await page.locator('#status').getAttribute('data-state')) !== 'your-move') {
                throw new Error(`the page waits at move ${length + 1}: ${await page.locator('#status').textContent()}`);
            }
            const free = await page.locator('#board button.column:not([disabled])').evaluateAll((buttons) =>
                buttons.filter((button) => !/full/.test(button.getAttribute('aria-label') ?? '')).map((button) => Number(button.dataset.column)));
            let column = free[Math.floor(Math.random() * free.length)];
            if (defence) {
                await page.waitForFunction(() => /^(Exact hints|Hints: the engine.s estimate|No hints)[^…]*$/.test(document.getElementById('hint-info').textContent), null, { timeout: 0 });
                const best = await page.locator('#column-hints .hint').evaluateAll((hints) => hints.findIndex((hint) => hint.classList.contains('best')));
                if (best >= 0) column = best;
            }
            await page.locator(`#board button.column[data-column="${column}"]`).click();
            // The person's move, then the engine's reply.
            await taken(++length);
            if (await over()) break;
            ++length;
        }
        const moves = await page.evaluate((before) => window.engineReplies.slice(before).filter((reply) => reply.kind === 'move'), before);
        const exact = moves.filter((reply) => reply.perfect && reply.perfect.exact).length;
        // The engine's moves that the solver did not give: their move number in the game and the level searched.
        const searched = moves.flatMap((reply, i) => (reply.perfect && !reply.perfect.exact ? [`${2 * i + 1} (level ${reply.perfect.level})`] : []));
        console.log([game, moves[0].column + 1, `${exact}/${moves.length}`, await page.locator('#status').textContent(),
            searched.length ? `searched: ${searched.join(', ')}` : '', await page.locator('#move-string').inputValue()].join('\t'));
    }
}
