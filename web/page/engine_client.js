// The page's side of the engine worker. The worker's script comes as text
// and runs from a Blob, which works for a page opened from disk, where a
// worker loaded from a file URL is refused.
//
// A search cannot be interrupted from outside, so cancel() ends a busy
// worker and starts a fresh one; the engine keeps no game between requests,
// so nothing is lost but the search and what the exact solver's table had
// learned. With keepOnCancel, cancel() instead drops the open requests and
// tells the worker, which ends them at its next look between slices of
// work (see the worker's protocol), so the solver's table is kept.

export class Cancelled extends Error {}

export class EngineClient {
    constructor(workerSource, { keepOnCancel = false } = {}) {
        this.keepOnCancel = keepOnCancel;
        this.url = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));
        this.pending = new Map();
        this.nextId = 1;
        this.start();
    }

    start() {
        this.worker = new Worker(this.url);
        this.worker.onmessage = (event) => this.settle(event.data);
        this.worker.onerror = (event) => {
            event.preventDefault();
            this.restart(new Error(`the engine stopped: ${event.message || 'unknown error'}`));
        };
    }

    // Ends the worker, fails every open request with `reason`, starts anew.
    restart(reason) {
        this.worker.terminate();
        const open = [...this.pending.values()];
        this.pending.clear();
        this.start();
        for (const { reject } of open) reject(reason);
    }

    settle(reply) {
        const request = this.pending.get(reply.id);
        if (!request) return;
        this.pending.delete(reply.id);
        if (reply.kind === 'error') {
            // The engine may be left broken after a failure: start afresh.
            this.restart(new Error(`the engine failed: ${reply.message}`));
            request.reject(new Error(reply.message));
        } else {
            request.resolve(reply);
        }
    }

    // Sends a request (see the worker's protocol) and resolves with its reply.
    request(kind, fields) {
        const id = this.nextId++;
        return new Promise((resolve, reject) => {
            this.pending.set(id, { resolve, reject });
            this.worker.postMessage({ id, kind, ...fields });
        });
    }

    busy() {
        return this.pending.size > 0;
    }

    // Drops every open request (they fail with Cancelled).
    cancel() {
        if (!this.busy()) return;
        if (!this.keepOnCancel) return this.restart(new Cancelled('cancelled'));
        const open = [...this.pending.values()];
        this.pending.clear();
        this.worker.postMessage({ id: this.nextId++, kind: 'cancel' });
        for (const { reject } of open) reject(new Cancelled('cancelled'));
    }
}
