// The engine's worker. Its script starts with the engine's WebAssembly build,
// which defines createZelEngine; requests are answered in the order they came.
import { openEngine } from './engine.js';
import { handle } from './requests.js';

/* global createZelEngine */
// The opening book is built into the engine; the solver holds it from the start.
const ready = createZelEngine().then((module) => {
    module._zelweb_load_book();
    return openEngine(module);
});

self.onmessage = async (event) => {
    const request = event.data;
    let engine;
    try {
        engine = await ready;
        self.postMessage(handle(engine, request));
    } catch (error) {
        self.postMessage({ id: request.id, kind: 'error', message: String(error && error.message ? error.message : error) });
    }
};
