// Drives the built page the way a player does, and reads back what it shows.
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { expect } from '@playwright/test';

// Records every reply of the engine's workers in window.engineReplies, with
// the page's clock at its arrival in `arrived`, so that a test can compare
// the board with what the engine said it played, and every request in
// window.engineRequests, with its `sent` time; both with `worker`, the
// number of the worker (1 for the first started).
export async function recordEngineReplies(page) {
    await page.addInitScript(() => {
        window.engineReplies = [];
        window.engineRequests = [];
        let started = 0;
        const PageWorker = window.Worker;
        window.Worker = class extends PageWorker {
            constructor(...args) {
                super(...args);
                const worker = ++started;
                this.number = worker;
                this.addEventListener('message', (event) =>
                    window.engineReplies.push({ ...event.data, arrived: performance.now(), worker }),
                );
            }
            postMessage(message, ...rest) {
                window.engineRequests.push({ ...message, sent: performance.now(), worker: this.number });
                super.postMessage(message, ...rest);
            }
        };
    });
}

export const pageUrl = (testInfo, hash = '') => pathToFileURL(testInfo.config.metadata.page).href + hash;

// Opens the page from disk, with `hash` as its address's game, recording
// the engine's replies.
export async function openPage(page, testInfo, hash = '') {
    await recordEngineReplies(page);
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(pageUrl(testInfo, hash));
    await expect(page.locator('#status')).toHaveAttribute('data-state', /your-move|thinking/);
    return errors;
}

// The board as shown: cells[column][row], row 0 at the bottom, each 0, 1 or null.
export async function readBoard(page) {
    return page.locator('#board').evaluate((board) =>
        [...board.querySelectorAll('button.column')].map((button) => {
            const cells = [];
            for (const cell of button.querySelectorAll('.cell')) {
                cells[Number(cell.dataset.row)] = cell.dataset.player === '' ? null : Number(cell.dataset.player);
            }
            return cells;
        }),
    );
}

export async function markedCells(page, className) {
    return page.locator(`#board .cell.${className}`).evaluateAll((cells) =>
        cells.map((cell) => [Number(cell.dataset.column), Number(cell.dataset.row)]),
    );
}

export const engineRequests = (page, kind) =>
    page.evaluate((kind) => window.engineRequests.filter((request) => request.kind === kind), kind);

export const hintRequests = (page) => engineRequests(page, 'hint');

export const engineReplies = (page, kind) =>
    page.evaluate((kind) => window.engineReplies.filter((reply) => reply.kind === kind), kind);

// Waits until the hints are shown, or said to be missing, and the engine
// no longer looks for exact values.
export const hintsDone = (page) =>
    expect(page.locator('#hint-info')).toHaveText(/^(Exact hints|Hints: the engine.s estimate|No hints)[^…]*$/);

// Waits until the hints of these moves are in: the solver's reply to the
// latest request, and with it (or before it) the hints shown as final.
export async function hintsAnswered(page, moves) {
    await expect
        .poll(async () => {
            const request = (await engineRequests(page, 'exact')).at(-1);
            const reply = (await engineReplies(page, 'exact')).at(-1);
            return request && reply && reply.id === request.id ? request.game.moves : null;
        })
        .toEqual(moves);
    await hintsDone(page);
}

export const engineMoves = (page) => engineReplies(page, 'move');

export const statusState = (page) => page.locator('#status').getAttribute('data-state');

export const moveString = (page) => page.locator('#move-string').inputValue();

// Waits until the engine is not thinking; returns the status state.
export async function settled(page) {
    await expect(page.locator('#status')).not.toHaveAttribute('data-state', 'thinking', { timeout: 60_000 });
    return statusState(page);
}

// Plays a string of moves from the empty board through the field and Set
// up; returns once the engine has answered for the new position (until then
// the page still shows the old one, and the hints of the old one).
export async function setUp(page, moves) {
    const before = (await engineReplies(page, 'position')).length;
    await page.fill('#move-string', moves);
    await page.click('#set-up');
    await expect.poll(async () => (await engineReplies(page, 'position')).length).toBeGreaterThan(before);
}

export async function newGame(page, { width, height, num, first = 'human', level, budget } = {}) {
    if (width !== undefined) await page.fill('#width', String(width));
    if (height !== undefined) await page.fill('#height', String(height));
    if (num !== undefined) await page.fill('#num', String(num));
    await page.selectOption('#first', first);
    if (level !== undefined) await page.selectOption('#level', String(level));
    if (budget !== undefined) await page.fill('#budget', String(budget));
    const setUps = async () => (await engineReplies(page, 'position')).length;
    const before = await setUps();
    await page.click('#new-game');
    // The board takes clicks once the engine has set up the new game, which
    // on a busy machine can take a while; a refused shape sets up nothing and
    // says why at once, beside the fields.
    await expect
        .poll(async () => (await setUps()) > before || (await page.locator('#board-error').textContent()) !== '')
        .toBe(true);
}

// The only cell in which `after` differs from `before`, or a description of
// what else changed.
export function addedCell(before, after) {
    const changed = [];
    for (let c = 0; c < after.length; ++c) {
        for (let r = 0; r < after[c].length; ++r) {
            if (before[c][r] !== after[c][r]) changed.push({ column: c, row: r, was: before[c][r], now: after[c][r] });
        }
    }
    return changed.length === 1 && changed[0].was === null ? changed[0] : { changed };
}

export const lowestFree = (cells, column) => cells[column].indexOf(null);

// Plays one move by clicking its column; returns the board after the
// engine's answer (or after the move itself when it ended the game).
export async function clickColumn(page, column) {
    const replies = (await engineMoves(page)).length;
    await page.locator(`#board button.column[data-column="${column}"]`).click();
    await expect
        .poll(async () => (await statusState(page)) !== 'your-move' || (await engineMoves(page)).length > replies)
        .toBe(true);
    await settled(page);
}

// A screenshot of the page at rest: no pointer over a column, every piece
// landed and the score bar still. Named `name` in the test's output folder.
export async function screenshot(page, testInfo, name, { fullPage = false } = {}) {
    await page.mouse.move(0, 0);
    await expect.poll(() => page.evaluate(() => document.getAnimations().filter((a) => a.playState === 'running').length))
        .toBe(0);
    await page.screenshot({ path: path.join(testInfo.project.outputDir, name), fullPage });
}

// Records what the live regions say, as a screen reader hears it: per
// region, its text after each change that leaves it with one, in
// window.spoken as { region, text }.
export async function recordSpeech(page) {
    await page.addInitScript(() => {
        window.spoken = [];
        document.addEventListener('DOMContentLoaded', () => {
            const regions = document.querySelectorAll('[aria-live], [role="alert"], [role="status"]');
            for (const region of regions) {
                new MutationObserver(() => {
                    const text = region.textContent.trim();
                    if (text) window.spoken.push({ region: region.id, text });
                }).observe(region, { childList: true, characterData: true, subtree: true });
            }
        });
    });
}

// axe-core's findings on the page as it stands, its experimental rules
// included: per violation its rule and the elements at fault.
export async function accessibilityViolations(page) {
    if (!(await page.evaluate(() => 'axe' in window))) {
        await page.addScriptTag({ path: fileURLToPath(import.meta.resolve('axe-core/axe.min.js')) });
    }
    return page.evaluate(async () => {
        const experimental = window.axe.getRules(['experimental']).map(({ ruleId }) => [ruleId, { enabled: true }]);
        const result = await window.axe.run(document, { rules: Object.fromEntries(experimental) });
        return result.violations.map(({ id, nodes }) => ({ id, nodes: nodes.map((node) => node.target.join(' ')) }));
    });
}

// WCAG's contrast ratio of two colours given as computed CSS rgb() values.
export function contrast(a, b) {
    const luminance = (css) => {
        const [r, g, b] = css.match(/[\d.]+/g).slice(0, 3).map((v) => {
            const c = Number(v) / 255;
            return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
}
