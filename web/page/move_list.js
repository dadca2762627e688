// The moves of the game beside the board, numbered, each a button that
// shows the position after it; the start is one too. The moves after the
// position shown stay listed, for stepping forward again, until another
// move is played there.

import { PLAYER_NAMES } from './game.js';

export class MoveListView {
    // onStep(at) is called with the number of moves to show.
    constructor(list, onStep) {
        this.list = list;
        list.addEventListener('click', (event) => {
            const button = event.target.closest('button[data-at]');
            if (button) onStep(Number(button.dataset.at));
        });
    }

    render(line, at) {
        // Rebuilt only when it changed, so that a focused entry keeps its focus.
        const key = `${line.join(',')}@${at}`;
        if (key === this.key) return;
        const entry = (index, text, label) => {
            const button = Object.assign(document.createElement('button'), { type: 'button', textContent: text });
            button.dataset.at = String(index);
            button.setAttribute('aria-label', label);
            // One stop for Tab, the position shown; the arrow keys step from it.
            button.tabIndex = index === at ? 0 : -1;
            if (index === at) button.setAttribute('aria-current', 'step');
            if (index > at) button.classList.add('later');
            if (index > 0) button.classList.add(`p${(index - 1) % 2}`);
            const item = document.createElement('li');
            item.append(button);
            return item;
        };
        const items = [entry(0, 'Start', 'Start: the empty board')];
        for (const [index, column] of line.entries()) {
            const player = PLAYER_NAMES[index % 2].toLowerCase();
            // The name starts with what the button shows, so that a person who
            // says what they see (speech input) reaches it.
            const shows = `${index + 1}. ${column + 1}`;
            items.push(entry(index + 1, shows, `${shows}: ${player} in column ${column + 1}`));
        }
        const focused = this.list.contains(document.activeElement) ? document.activeElement.dataset.at : null;
        this.key = key;
        this.list.replaceChildren(...items);
        if (focused !== null) {
            const target = this.list.querySelector(`button[data-at="${at}"]`) || this.list.querySelector(`button[data-at="${focused}"]`);
            if (target) target.focus();
        }
        // The list scrolls within itself, never the page: to its end while
        // the game goes on.
        if (at === line.length) this.list.scrollTop = this.list.scrollHeight;
    }
}
