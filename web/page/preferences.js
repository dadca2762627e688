// The settings kept across reloads in the browser's local storage: the
// engine's level and time per move, and the hints switch. Storage that is
// missing or refused (a private window, a page on disk in some browsers)
// keeps nothing and costs nothing.

const KEY = 'zel.settings';

export function loadPreferences(storage) {
    try {
        const saved = JSON.parse(storage.getItem(KEY) || '{}');
        return saved && typeof saved === 'object' ? saved : {};
    } catch {
        return {};
    }
}

export function savePreferences(storage, preferences) {
    try {
        storage.setItem(KEY, JSON.stringify(preferences));
    } catch {
        // not kept: the page works as before
    }
}
