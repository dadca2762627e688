// Where things stand on the page: every column number and hint over its
// column, whatever widens the game's area, and a focus ring that stands out.
import { expect, test } from '@playwright/test';
import { contrast, hintsAnswered, hintsDone, newGame, openPage, screenshot, settled } from './helpers.mjs';

// Per column the centre of its button, of its number's text and of each
// line of its hint, in pixels from the window's left edge.
function columnCentres(page) {
    return page.evaluate(() => {
        const centre = (rect) => (rect.left + rect.right) / 2;
        const textCentre = (element) => {
            const range = document.createRange();
            range.selectNodeContents(element);
            return centre(range.getBoundingClientRect());
        };
        const hints = [...document.querySelectorAll('#column-hints .hint')];
        return [...document.querySelectorAll('#board button.column')].map((button, c) => ({
            column: centre(button.getBoundingClientRect()),
            label: textCentre(document.querySelectorAll('#column-labels span')[c]),
            hint: [...hints[c].children].map(textCentre),
        }));
    });
}

async function expectCentred(page, name) {
    const centres = await columnCentres(page);
    for (const [c, { column, label, hint }] of centres.entries()) {
        expect(Math.abs(label - column), `${name}: number of column ${c + 1}`).toBeLessThanOrEqual(2);
        for (const line of hint) expect(Math.abs(line - column), `${name}: hint of column ${c + 1}`).toBeLessThanOrEqual(2);
    }
    return centres;
}

test('the column numbers and hints stand over their columns at every width and board shape', async ({ page }, testInfo) => {
    const cases = [
        // A long line under the board: the hints stopped short of level 16.
        { viewport: { width: 1200, height: 900 }, shape: { width: 7, height: 6, num: 4 }, level: 16, budget: 0.3, moves: '4453' },
        // A narrow board under a long error message.
        { viewport: { width: 1200, height: 900 }, shape: { width: 4, height: 4, num: 3 }, level: 3, budget: 5, moves: '12', bad: '129' },
        { viewport: { width: 740, height: 360 }, shape: { width: 7, height: 6, num: 4 }, level: 16, budget: 0.3, moves: '4453' },
        { viewport: { width: 360, height: 640 }, shape: { width: 12, height: 10, num: 6 }, level: 2, budget: 5, moves: '1 12' },
        { viewport: { width: 900, height: 700 }, shape: { width: 9, height: 7, num: 5 }, level: 4, budget: 5, moves: '5566' },
    ];
    const errors = await openPage(page, testInfo);
    await page.check('#hints');
    for (const { viewport, shape, level, budget, moves, bad } of cases) {
        const name = `${shape.width} x ${shape.height} in ${viewport.width} x ${viewport.height}`;
        await page.setViewportSize(viewport);
        await newGame(page, { ...shape, first: 'human', level, budget });
        await page.fill('#move-string', moves);
        await page.click('#set-up');
        await settled(page);
        const played = await page.evaluate(() => window.engineRequests.filter((r) => r.kind === 'position').at(-1).game.moves);
        await hintsAnswered(page, played);
        if (bad) {
            await page.fill('#move-string', bad);
            await page.click('#set-up');
            await expect(page.locator('#message')).toHaveText(/is not a column/);
            await hintsDone(page);
        }
        await page.mouse.move(0, 0);
        const centres = await expectCentred(page, name);
        expect(centres).toHaveLength(shape.width);
        expect(centres.every(({ hint }) => hint.length > 0)).toBe(true);
        await screenshot(page, testInfo, `columns-${shape.width}x${shape.height}-${viewport.width}.png`, { fullPage: true });
    }
    expect(errors).toEqual([]);
});

test('turning the hints on moves neither the board nor the numbers', async ({ page }, testInfo) => {
    await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 3, budget: 5 });
    const where = () => page.evaluate(() => ['#board', '#column-labels'].map((id) => document.querySelector(id).getBoundingClientRect().top));
    const before = await where();
    await page.check('#hints');
    await hintsDone(page);
    expect(await where()).toEqual(before);
});

test('the focus ring of every kind of control stands out 3 : 1 against what lies around it', async ({ page }, testInfo) => {
    await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 1, budget: 5 });
    await page.keyboard.press('Tab');  // the keyboard, so that focus is shown
    for (const selector of [
        '#new-game', '#hints', '#mode', '#move-list button', '#move-string', '#width', '#first', '#level', '#budget',
        '#board button.column',
    ]) {
        const ring = await page.locator(selector).first().evaluate((element) => {
            element.focus();
            const style = getComputedStyle(element);
            // The ring lies over the nearest ancestor with a background of its
            // own (the board's frame for a column), outside the element.
            let behind = element.parentElement;
            while (behind && getComputedStyle(behind).backgroundColor === 'rgba(0, 0, 0, 0)') behind = behind.parentElement;
            return {
                visible: element.matches(':focus-visible'),
                style: style.outlineStyle,
                width: parseFloat(style.outlineWidth),
                colour: style.outlineColor,
                background: getComputedStyle(behind || document.documentElement).backgroundColor,
            };
        });
        expect(ring.visible, selector).toBe(true);
        expect(ring.style, selector).toBe('solid');
        expect(ring.width, selector).toBeGreaterThanOrEqual(2);
        expect(contrast(ring.colour, ring.background), `${selector}: ${ring.colour} on ${ring.background}`).toBeGreaterThanOrEqual(3);
    }
    await page.locator('#budget').focus();
    await screenshot(page, testInfo, 'focus-ring.png');
});

// Where everything stands on a phone held either way: no sideways scroll,
// the board whole, each hint within its column, and sideways the board, its
// numbers, its hints and the main buttons all within the window's height.
async function measure(page) {
    return page.evaluate(() => {
        const rect = (element) => element.getBoundingClientRect();
        const textWidth = (element) => {
            const range = document.createRange();
            range.selectNodeContents(element);
            return range.getBoundingClientRect().width;
        };
        const cell = rect(document.querySelector('#board button.column')).width;
        // The widest a hint can be, written into the first column for a moment.
        const first = document.querySelector('#column-hints .hint');
        const kept = [...first.childNodes];
        first.replaceChildren(...['loss', 'in 20', '\u2212999'].map((text) => Object.assign(document.createElement('span'), { textContent: text })));
        const widest = Math.max(...[...first.children].map(textWidth));
        first.replaceChildren(...kept);
        // The lines a button's text takes: the distinct tops of its pieces.
        const lines = (element) => {
            const range = document.createRange();
            range.selectNodeContents(element);
            return new Set([...range.getClientRects()].map((each) => Math.round(each.top))).size;
        };
        return {
            scrollWidth: document.documentElement.scrollWidth,
            width: window.innerWidth,
            height: window.innerHeight,
            cell,
            widest,
            hintWidths: [...document.querySelectorAll('#column-hints .hint > span')].map(textWidth),
            rack: { top: rect(document.getElementById('column-labels')).top, bottom: rect(document.getElementById('board')).bottom },
            buttons: ['new-game', 'take-back', 'mode', 'hints'].map((id) => rect(document.getElementById(id)).bottom),
            oneLine: ['step-back', 'step-forward', 'play-on', 'new-game', 'take-back'].map((id) => {
                const element = document.getElementById(id);
                return { id, lines: lines(element), cut: element.scrollWidth > element.clientWidth };
            }),
        };
    });
}

test('on a phone held upright or sideways every board fits: no sideways scroll, hints apart, buttons on the screen', async ({
    page,
}, testInfo) => {
    const errors = await openPage(page, testInfo);
    const boards = ['4x4n3', '7x6n4', '12x4n4', '4x10n4', '10x10n4', '12x10n5'];
    for (const viewport of [{ width: 740, height: 360 }, { width: 360, height: 740 }]) {
        await page.setViewportSize(viewport);
        for (const board of boards) {
            const name = `${board} in ${viewport.width} x ${viewport.height}`;
            await page.evaluate((hash) => { location.hash = hash; }, `#${board}a:1`);
            await hintsDone(page);
            await page.mouse.move(0, 0);
            const m = await measure(page);
            expect(m.scrollWidth, `${name}: page width`).toBeLessThanOrEqual(m.width);
            expect(m.widest, `${name}: widest hint`).toBeLessThan(m.cell - 2);
            for (const width of m.hintWidths) expect(width, `${name}: a hint`).toBeLessThan(m.cell - 2);
            for (const { id, lines, cut } of m.oneLine) {
                expect(lines, `${name}: ${id} on one line`).toBe(1);
                expect(cut, `${name}: ${id} cut`).toBe(false);
            }
            if (viewport.width > viewport.height) {
                expect(m.rack.top, `${name}: numbers`).toBeGreaterThanOrEqual(0);
                expect(m.rack.bottom, `${name}: board`).toBeLessThanOrEqual(m.height);
                for (const bottom of m.buttons) expect(bottom, `${name}: main buttons`).toBeLessThanOrEqual(m.height);
            } else {
                expect(m.rack.bottom, `${name}: board`).toBeLessThanOrEqual(m.height);
            }
            if (['7x6n4', '12x10n5', '12x4n4', '4x10n4'].includes(board)) {
                await screenshot(page, testInfo, `phone-${viewport.width}x${viewport.height}-${board}.png`);
            }
        }
    }
    expect(errors).toEqual([]);
});

// The tops of the board, the main buttons and the side panel, and the
// lines of text that could outgrow the room kept for them.
function places(page) {
    return page.evaluate(() => {
        const top = (selector) => Math.round((document.querySelector(selector).getBoundingClientRect().top + scrollY) * 10) / 10;
        const overflowing = ['#status', '.search-line', '#search-info', '#hint-info', '#message'].filter((selector) => {
            const element = document.querySelector(selector);
            return element.scrollHeight > element.clientHeight + 1;
        });
        return { board: top('#board'), buttons: top('.buttons'), side: top('.side'), moveList: top('#move-list'), overflowing };
    });
}

test('nothing moves when only a line of text changes: the engine thinking, its move, the hints, a message', async ({
    page,
}, testInfo) => {
    const errors = await openPage(page, testInfo);
    for (const viewport of [{ width: 360, height: 740 }, { width: 740, height: 360 }, { width: 1200, height: 900 }]) {
        await page.setViewportSize(viewport);
        const name = `${viewport.width} x ${viewport.height}`;
        // 8 x 7: no book answers its opening, so Perfect's line is its longest.
        await newGame(page, { width: 8, height: 7, num: 4, first: 'human', level: 16, budget: 0.6 });
        const seen = [];
        const look = async (what) => seen.push({ what, ...(await places(page)) });
        await look('start');
        // The engine thinks; a click meanwhile brings a message.
        await page.locator('#board button.column[data-column="3"]').click();
        await expect(page.locator('#status')).toHaveAttribute('data-state', 'thinking');
        await page.locator('#board button.column[data-column="3"]').click();
        await look('thinking, with a message');
        await settled(page);
        await look('engine moved');
        // Perfect's longest line about its move, and the hints.
        await page.selectOption('#level', 'Perfect');
        await page.check('#hints');
        await expect(page.locator('#hint-info')).toHaveText(/…$/);
        await look('hints pending');
        await hintsDone(page);
        await look('hints in');
        await page.locator('#board button.column[data-column="2"]').click();
        await settled(page);
        await hintsDone(page);
        await expect(page.locator('#search-info')).toHaveText(/best.* at level \d+/);
        await look('perfect move');
        // The longest messages.
        await page.fill('#move-string', '1 2 3 4 5 67890123');
        await page.click('#set-up');
        await look('refused move string');
        // The engine waits for a time per move it can use, and says so.
        await page.fill('#budget', '0');
        await page.locator('#board button.column[data-column="0"]').click();
        await expect(page.locator('#status')).toHaveAttribute('data-state', 'waiting');
        await page.locator('#board button.column[data-column="0"]').click();
        await expect(page.locator('#message')).toHaveText(/waits for a time per move/);
        await look('the engine waits');
        await page.fill('#budget', '0.6');
        for (const each of seen) {
            const { what, overflowing, ...at } = each;
            expect(overflowing, `${name}, ${what}: text beyond its room`).toEqual([]);
            expect(at, `${name}, ${what}`).toEqual((({ what: _w, overflowing: _o, ...first }) => first)(seen[0]));
        }
        await screenshot(page, testInfo, `steady-${viewport.width}x${viewport.height}.png`);
    }
    expect(errors).toEqual([]);
});
