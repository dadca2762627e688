// The engine's worker. Its script starts with the engine's WebAssembly build,
// which defines createZelEngine; requests are answered in the order they came.
// A request may be worked in slices (see requests.js): between them the
// messages that came meanwhile are read, so that a cancel, or a newer
// request of the same kind, ends it early.
import { openEngine } from './engine.js';
import { handle } from './requests.js';

/* global createZelEngine */
// The opening book is built into the engine; the solver holds it from the start.
const ready = createZelEngine().then((module) => {
    module._zelweb_load_book();
    return openEngine(module);
});

// The id of the latest cancel, and per kind the id of the latest request.
let cancelled = 0;
const latest = new Map();
let queue = Promise.resolve();

// True once `request` is no longer wanted.
const dropped = (request) => request.id < cancelled || latest.get(request.kind) !== request.id;

self.onmessage = (event) => {
    const request = event.data;
    if (request.kind === 'cancel') {
        cancelled = request.id;
        return;
    }
    latest.set(request.kind, request.id);
    queue = queue.then(() => answer(request));
};

async function answer(request) {
    try {
        const engine = await ready;
        self.postMessage(await handle(engine, request, () => dropped(request)));
    } catch (error) {
        self.postMessage({ id: request.id, kind: 'error', message: String(error && error.message ? error.message : error) });
    }
}
