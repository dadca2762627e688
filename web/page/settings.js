// What the page can show and search with, and the checks of the choices.

export const LIMITS = {
    width: { min: 4, max: 12, name: 'columns' },
    height: { min: 4, max: 10, name: 'rows' },
    num: { min: 3, max: 6, name: 'in a row' },
};
export const MAX_LEVEL = 16;
export const BUDGET_SECONDS = { min: 0.1, max: 60 };

// A message naming the first problem of a board shape, or null.
export function checkShape(shape) {
    for (const [key, { min, max, name }] of Object.entries(LIMITS)) {
        const value = shape[key];
        if (!Number.isInteger(value) || value < min || value > max) {
            return `The page plays ${min} to ${max} ${name}; "${Number.isNaN(value) ? '' : value}" is not among them.`;
        }
    }
    if (shape.num > shape.width && shape.num > shape.height) {
        return `${shape.num} in a row does not fit on a board of ${shape.width} × ${shape.height}.`;
    }
    return null;
}

// The time budget in milliseconds, or a message.
export function checkBudget(seconds) {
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
