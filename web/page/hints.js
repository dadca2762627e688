// How the page shows the engine's value of each column for your move (the
// worker's hint or exact reply): one or two short lines above the column,
// and a sentence for its tooltip and for screen readers.

const MINUS = '\u2212';
const moves = (n) => `${n} move${n === 1 ? '' : 's'}`;

// value: { kind, amount } of the reply; exact when it is the solver's.
export function describeValue(value, exact = false) {
    const described = describeKind(value);
    if (value.kind === 'full' || value.kind === 'not-known') return described;
    return { ...described, label: `${described.label} (${exact ? 'exact' : 'estimate'})` };
}

function describeKind({ kind, amount }) {
    switch (kind) {
        case 'win':
            return { lines: ['win', `in ${amount}`], label: `win in ${moves(amount)}`, tone: 'win' };
        case 'loss':
            return { lines: ['loss', `in ${amount}`], label: `loss in ${moves(amount)}`, tone: 'loss' };
        case 'score': {
            const text = amount > 0 ? `+${amount}` : amount < 0 ? `${MINUS}${-amount}` : '0';
            return { lines: [text], label: `score ${text}`, tone: 'score' };
        }
        case 'draw':
            return { lines: ['draw'], label: 'draw', tone: 'draw' };
        case 'full':
            return { lines: [], label: 'full', tone: 'full' };
        default:
            return { lines: ['?'], label: 'not known within the time per move', tone: 'not-known' };
    }
}

// The columns whose known value is the best, as a set; the engine's values
// order wins before scores before losses, sooner wins and later losses first.
export function bestColumns(values) {
    const known = values.map((v) => (v.value === undefined ? -Infinity : v.value));
    const best = Math.max(...known);
    return new Set(best === -Infinity ? [] : known.flatMap((v, c) => (v === best ? [c] : [])));
}

// What exact hints say of the position itself, whose value is that of the
// side to move's best column: { winner, moves } (moves of the winner up to
// its winning one), { draw: true }, or null while they are not exact.
export function exactOutcome(hints, toMove) {
    if (!hints || !hints.exact || !hints.values) return null;
    const [best] = bestColumns(hints.values);
    if (best === undefined) return null;
    const { kind, amount } = hints.values[best];
    if (kind === 'win') return { winner: toMove, moves: amount };
    if (kind === 'loss') return { winner: 1 - toMove, moves: amount };
    return kind === 'draw' ? { draw: true } : null;
}

// The line under the board about the hints, from the page's hint state:
// exact, or the engine's estimate and why it is not exact. Short enough for
// two lines on a phone, where two lines are kept for it.
export function hintSummary(hints) {
    if (!hints) return '';
    if (hints.error) return `${hints.error} Correct it for hints.`;
    if (hints.pending) return 'Hints: the engine is looking at every column…';
    if (hints.exact) return 'Exact hints: each column\'s value with perfect play from both sides.';
    const why = hints.solving ? 'looking for exact values…'
        : hints.tooLarge ? 'the board is too large for exact values.'
        : 'exact values take longer than the time per move.';
    if (hints.level === 0) return `No hints: the time per move ran out before the first level; ${why}`;
    return `Hints: the engine's estimate at level ${hints.level}; ${why}`;
}
