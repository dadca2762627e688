// Times the exact solver in the built page (WebAssembly, in the engine's
// worker), in one of two ways:
//
// node tools/time_exact.mjs game [moves] [seconds per move, default 60]
//   plays a whole 7 x 6 game in analysis mode, one click a move, and gives
//   for each position the time to its exact hints: the solve in the worker,
//   as the worker measured it, and the page's wait from the click until the
//   hints shown are final. The worker lives for the whole game, with its
//   solver's table.
// node tools/time_exact.mjs quick [set up] [quick moves] [seconds per move, default 30]
//   in analysis mode sets up a 7 x 6 position and waits for its hints (by
//   default the first 12 moves of the game below), then plays the quick
//   moves (default its next 6) one click every 150 ms, and gives the wait
//   from the last click until the hints shown are final, whether they are
//   exact, and how many workers the page started. A page whose solver's
//   table outlives the quick moves answers sooner.
// node tools/time_exact.mjs table [earlier] [later]
//   in the engine's worker alone: solves `later` (default 4453344) in a
//   fresh worker, then `earlier` (default 445) and `later` again in another,
//   and gives each solve's time and the slices it took, which shows what the
//   table kept from the earlier solve is worth to the later one.
// node tools/time_exact.mjs positions [FILE]
//   solves every column of each position of FILE (default
//   bench/solver_positions.txt: lines "moves played left", played and left
//   counted in moves) of the benchmark's end and middle classes, in one
//   worker, and gives the mean time per position of each class.
//
// (from web/, after npm ci; ZEL_WEB_BUILD and CHROMIUM as for the tests)
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from '@playwright/test';
import { recordEngineReplies } from '../tests/browser/helpers.mjs';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const built = path.resolve(process.env.ZEL_WEB_BUILD ?? path.join(web, '..', 'build-web'), 'zel.html');
const [mode, ...rest] = process.argv.slice(2);
// Four opening moves, then perfect play from both sides to the win.
const WHOLE_GAME = '4453344446655755522122226666171111777733';
// The benchmark's classes by moves played and moves left with perfect play.
const CLASSES = [
    { name: 'end', played: [29, 41], left: [1, 13] },
    { name: 'middle, easy', played: [15, 28], left: [1, 13] },
    { name: 'middle, medium', played: [15, 28], left: [14, 27] },
];


const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium' });
const page = await browser.newPage();
await recordEngineReplies(page);
await page.goto(pathToFileURL(built).href);
await page.waitForSelector('#status[data-state="your-move"]');

if (mode === 'game') await timeGame(rest[0] ?? WHOLE_GAME, Number(rest[1] ?? 60));
else if (mode === 'quick') await timeQuickMoves(rest[0] ?? WHOLE_GAME.slice(0, 12), rest[1] ?? WHOLE_GAME.slice(12, 18), Number(rest[2] ?? 30));
else if (mode === 'positions') await timePositions(rest[0]);
else if (mode === 'table') await timeTable(rest[0] ?? '445', rest[1] ?? '4453344');
else console.error('usage: node tools/time_exact.mjs game [moves] [seconds] | positions FILE');
await browser.close();

async function timeGame(moves, seconds) {
    await page.selectOption('#mode', 'analysis');
    await page.fill('#budget', String(seconds));
    await page.locator('#budget').dispatchEvent('change');
    await page.click('#new-game');
    const final = /^(Exact hints|Hints: the engine.s estimate|No hints)[^…]*$/;
    const exactReply = () => page.evaluate(() => window.engineReplies.filter((reply) => reply.kind === 'exact').at(-1));
    console.log(`exact hints after each move, 7 x 6, ${seconds} s per move: moves played, solved, solve ms, wait ms`);
    for (let played = 0; played <= moves.length; ++played) {
        const before = (await exactReply())?.id ?? 0;
        const clicked = await page.evaluate(() => performance.now());
        if (played > 0) await page.locator(`#board button.column[data-column="${Number(moves[played - 1]) - 1}"]`).click();
        // The move is taken once the engine has set up its position; a
        // winning one has no hints to wait for.
        await page.waitForFunction((played) => document.getElementById('move-string').value.length === played, played, { timeout: 0 });
        if ((await page.locator('#status').getAttribute('data-state')) === 'won') break;
        await page.waitForFunction((before) => {
            const reply = window.engineReplies.filter((each) => each.kind === 'exact').at(-1);
            return reply && reply.id > before;
        }, before, { timeout: 0 });
        await page.waitForFunction((pattern) => new RegExp(pattern).test(document.getElementById('hint-info').textContent),
            final.source, { timeout: 0 });
        const reply = await exactReply();
        const row = [played, reply.values ? 'yes' : 'no', reply.elapsed_ms.toFixed(1), (reply.arrived - clicked).toFixed(0)];
        console.log(row.join('\t'));
    }
}

async function timeQuickMoves(setUp, quick, seconds) {
    const final = /^(Exact hints|Hints: the engine.s estimate|Hints for your move|No hints)[^…]*$/;
    const hintsFinal = () => page.waitForFunction((pattern) => new RegExp(pattern).test(document.getElementById('hint-info').textContent),
        final.source, { timeout: 0 });
    await page.selectOption('#mode', 'analysis');
    await page.fill('#budget', String(seconds));
    await page.locator('#budget').dispatchEvent('change');
    await page.fill('#move-string', setUp);
    await page.click('#set-up');
    await page.waitForFunction((moves) => document.getElementById('move-string').value === moves, setUp);
    await hintsFinal();
    const workersBefore = await page.evaluate(() => new Set(window.engineRequests.map((r) => r.worker)).size);
    let clicked = 0;
    for (const [index, move] of [...quick].entries()) {
        if (index > 0) await page.waitForTimeout(150);
        clicked = await page.evaluate(() => performance.now());
        await page.locator(`#board button.column[data-column="${Number(move) - 1}"]`).click();
    }
    await page.waitForFunction((moves) => document.getElementById('move-string').value === moves, setUp + quick);
    await hintsFinal();
    const waited = (await page.evaluate(() => performance.now())) - clicked;
    const text = await page.locator('#hint-info').textContent();
    const workers = await page.evaluate(() => new Set(window.engineRequests.map((r) => r.worker)).size);
    console.log(`set up ${setUp}, then ${quick} 150 ms apart, ${seconds} s per move: `
        + `${Math.round(waited)} ms to final hints (${text.startsWith('Exact') ? 'exact' : 'not exact'}), `
        + `workers ${workersBefore} before the quick moves, ${workers} after`);
}

async function timeTable(earlier, later) {
    const results = await page.evaluate(async ([earlier, later]) => {
        const start = () => new Worker(URL.createObjectURL(new Blob([ZEL_WORKER_SOURCE], { type: 'text/javascript' })));
        let id = 0;
        const ask = (worker, moves) => new Promise((resolve) => {
            worker.onmessage = (event) => resolve(event.data);
            const game = { width: 7, height: 6, num: 4, moves: [...moves].map((digit) => Number(digit) - 1) };
            worker.postMessage({ id: ++id, kind: 'exact', game, budget_ms: 600000 });
        });
        const out = [];
        const solve = async (worker, moves, what) => {
            const reply = await ask(worker, moves);
            out.push({ what, ms: reply.elapsed_ms, slices: reply.slices ?? 1 });
        };
        // Each worker first allocates its table on a quick position.
        let worker = start();
        await ask(worker, '3446153574712755571122');
        await solve(worker, later, `${later} in a fresh worker`);
        worker.terminate();
        worker = start();
        await ask(worker, '3446153574712755571122');
        await solve(worker, earlier, `${earlier} in a fresh worker`);
        await solve(worker, later, `${later} after ${earlier}`);
        worker.terminate();
        return out;
    }, [earlier, later]);
    console.log('exact solves in the page\'s worker: position, ms, slices');
    for (const { what, ms, slices } of results) console.log(`${what}\t${ms.toFixed(0)}\t${slices}`);
}

async function timePositions(file = path.join(web, '..', 'bench', 'solver_positions.txt')) {
    const classes = CLASSES.map(({ name }) => ({ name, positions: [] }));
    const within = (value, [from, to]) => value >= from && value <= to;
    for (const line of readFileSync(file, 'utf8').split('\n')) {
        if (!line || line.startsWith('#')) continue;
        const [moves, played, left] = line.split(' ');
        const index = CLASSES.findIndex((c) => within(Number(played), c.played) && within(Number(left), c.left));
        if (index >= 0) classes[index].positions.push(moves);
    }
    const results = await page.evaluate(async (classes) => {
        /* global ZEL_WORKER_SOURCE */
        const worker = new Worker(URL.createObjectURL(new Blob([ZEL_WORKER_SOURCE], { type: 'text/javascript' })));
        let id = 0;
        const ask = (kind, moves) => new Promise((resolve) => {
            worker.onmessage = (event) => resolve(event.data);
            const game = { width: 7, height: 6, num: 4, moves: [...moves].map((digit) => Number(digit) - 1) };
            worker.postMessage({ id: ++id, kind, game, budget_ms: 600000 });
        });
        // A position of no class first: it starts the engine and allocates
        // the solver's table, which no class should pay for.
        await ask('exact', '3446153574712755571122');
        const out = [];
        for (const { name, positions } of classes) {
            let total = 0, unsolved = 0;
            for (const moves of positions) {
                const reply = await ask('exact', moves);
                total += reply.elapsed_ms;
                if (!reply.values) ++unsolved;
            }
            out.push({ name, count: positions.length, meanMs: total / positions.length, unsolved });
        }
        return out;
    }, classes);
    console.log('every column solved in the page\'s worker (WebAssembly): class, positions, mean ms per position');
    for (const { name, count, meanMs, unsolved } of results) {
        console.log(`${name}\t${count}\t${meanMs.toFixed(3)}${unsolved ? `\t${unsolved} not solved` : ''}`);
    }
}
