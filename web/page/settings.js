// What the page can show and search with, and the checks of the choices.

export const LIMITS = {
    width: { min: 4, max: 12, name: 'columns' },
    height: { min: 4, max: 10, name: 'rows' },
    num: { min: 3, max: 6, name: 'in a row' },
};
export const MAX_LEVEL = 16;
// The level above the deepest: perfect play, where the solver finishes in time.
export const PERFECT_LEVEL = MAX_LEVEL + 1;
export const BUDGET_SECONDS = { min: 0.1, max: 60 };

// The first problem of a board shape, { field: its key, message }, or
// null. A value left empty is NaN.
export function checkShape(shape) {
    for (const [field, { min, max, name }] of Object.entries(LIMITS)) {
        const value = shape[field];
        if (Number.isNaN(value)) return { field, message: `Enter the number of ${name}, ${min} to ${max}.` };
        if (!Number.isInteger(value) || value < min || value > max) {
            return { field, message: `The page plays ${min} to ${max} ${name}; "${value}" is not among them.` };
        }
    }
    if (shape.num > shape.width && shape.num > shape.height) {
        return { field: 'num', message: `${shape.num} in a row does not fit on a board of ${shape.width} × ${shape.height}.` };
    }
    return null;
}

// A field's text as a number: digits with at most one decimal point, as a
// person types a number; anything else ("1e1", "0x10", "") is NaN, so that
// the field is refused rather than read as some other number.
export function readNumber(text, { decimal = false } = {}) {
    const trimmed = String(text).trim();
    const pattern = decimal ? /^(\d+(\.\d*)?|\.\d+)$/ : /^\d+$/;
    return pattern.test(trimmed) ? Number(trimmed) : NaN;
}

// The time budget in milliseconds, or a message. seconds: a number, or the
// field's text.
export function checkBudget(seconds) {
    if (typeof seconds === 'string') seconds = readNumber(seconds, { decimal: true });
    if (!(seconds >= BUDGET_SECONDS.min && seconds <= BUDGET_SECONDS.max)) {
        return { error: `The time per move is ${BUDGET_SECONDS.min} to ${BUDGET_SECONDS.max} seconds.` };
    }
    return { budgetMs: Math.round(seconds * 1000) };
}

// Columns 1 to 12 on the keyboard's top row: 1 to 9, then 0, - and =.
const COLUMN_KEYS = '1234567890-=';

export function columnOfKey(key) {
    const index = COLUMN_KEYS.indexOf(key);
    return key.length === 1 && index >= 0 ? index : null;
}
