// Where things stand on the page: every column number and hint over its
// column, whatever widens the game's area, and a focus ring that stands out.
import { expect, test } from '@playwright/test';
import { hintsAnswered, hintsDone, newGame, openPage, screenshot, settled } from './helpers.mjs';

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

// WCAG's contrast ratio of two colours given as computed CSS rgb() values.
function contrast(a, b) {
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
