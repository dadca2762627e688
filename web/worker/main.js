// The engine's worker. Its script starts with the engine's WebAssembly build,
// which defines createZelEngine; requests are answered in the order they came.
import { openEngine } from './engine.js';
import { handle } from './requests.js';

/* global createZelEngine */
const ready = createZelEngine().then(openEngine);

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
