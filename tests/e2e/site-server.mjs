// A stand-in for the product site on loopback: sign-in and the sync endpoints with versions
// and 409 conflicts, plus test controls (forced statuses, held requests, a version bumped
// between GET and PUT, swapped blobs) and a log of every request.
import { createServer } from "node:http";
import { randomBytes } from "node:crypto";

export async function startSite() {
  const users = new Map(); // email → {id, email, name, password}
  const sessions = new Map(); // token → email
  const blobs = new Map(); // `${email}|${dataset}` → {salt, iv, ciphertext, version}
  const forced = []; // {method, path, status, body}
  const holds = []; // {method, path, release: Promise}
  const bumps = new Set(); // datasets whose next PUT finds the version moved on
  const log = [];
  const waiters = []; // {test, resolve}: settled when an answered request makes test() true

  const send = (res, status, body) => {
    if (body === undefined) {
      res.writeHead(status);
      res.end();
      return;
    }
    const text = JSON.stringify(body);
    res.writeHead(status, { "content-type": "application/json", "content-length": Buffer.byteLength(text) });
    res.end(text);
  };

  const userOf = (req) => {
    const header = req.headers.authorization ?? "";
    return header.startsWith("Bearer ") ? sessions.get(header.slice(7)) : undefined;
  };

  const server = createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const body = Buffer.concat(chunks).toString("utf8");
    const path = new URL(req.url, "http://x").pathname;
    const entry = { method: req.method, path, headers: req.headers, body, status: 0 };
    log.push(entry);
    res.on("finish", () => {
      entry.status = res.statusCode;
      for (const waiter of waiters.filter((w) => w.test())) {
        waiters.splice(waiters.indexOf(waiter), 1);
        waiter.resolve();
      }
    });

    const hold = holds.findIndex((h) => h.method === req.method && h.path === path);
    if (hold >= 0) {
      const [{ release, arrived }] = holds.splice(hold, 1);
      arrived();
      await release;
    }
    const force = forced.findIndex((f) => f.method === req.method && f.path === path);
    if (force >= 0) {
      const [f] = forced.splice(force, 1);
      return send(res, f.status, f.body);
    }

    if (req.method === "POST" && path === "/api/auth/login") {
      let input = {};
      try {
        input = JSON.parse(body);
      } catch {}
      const user = users.get(input.email);
      if (!user || user.password !== input.password) return send(res, 401, { error: "invalid email or password" });
      const token = randomBytes(16).toString("hex");
      sessions.set(token, user.email);
      return send(res, 200, { token, user: { id: user.id, email: user.email, name: user.name } });
    }
    const email = userOf(req);
    if (!email) return send(res, 401, { error: "unauthorized" });
    const user = users.get(email);
    if (req.method === "GET" && path === "/api/auth/me") return send(res, 200, { user: { id: user.id, email: user.email, name: user.name } });
    if (req.method === "POST" && path === "/api/auth/logout") {
      sessions.delete(req.headers.authorization.slice(7));
      return send(res, 200, {});
    }
    const sync = /^\/api\/sync\/(tm|glossary|history)$/.exec(path);
    if (!sync) return send(res, 404, { error: "not found" });
    const key = `${email}|${sync[1]}`;
    if (req.method === "GET") return blobs.has(key) ? send(res, 200, blobs.get(key)) : send(res, 404, { error: "none" });
    if (req.method === "DELETE") {
      blobs.delete(key);
      return send(res, 204);
    }
    if (req.method === "PUT") {
      const stored = blobs.get(key);
      if (stored && bumps.delete(sync[1])) stored.version += 1;
      const current = stored?.version ?? 0;
      if (req.headers["if-match"] !== String(current)) return send(res, 409, { error: "version mismatch" });
      const { salt, iv, ciphertext } = JSON.parse(body);
      blobs.set(key, { salt, iv, ciphertext, version: current + 1 });
      return send(res, 200, { version: current + 1 });
    }
    return send(res, 405, { error: "method" });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;

  return {
    origin,
    log,
    addUser: (email, password, { id = email, name } = {}) => users.set(email, { id, email, name, password }),
    blob: (email, dataset) => blobs.get(`${email}|${dataset}`),
    /** The next `method path` answers `status` with `body`. */
    force: (method, path, status, body) => forced.push({ method, path, status, body }),
    /** The next `method path` waits until the returned release() is called; `arrived` resolves when it is there. */
    hold: (method, path) => {
      let release;
      let arrived;
      const arrivedPromise = new Promise((r) => (arrived = r));
      holds.push({ method, path, release: new Promise((r) => (release = r)), arrived });
      return { release: () => release(), arrived: arrivedPromise };
    },
    /** Resolves once the answered requests make `test()` true. */
    answered: (test) => (test() ? Promise.resolve() : new Promise((resolve) => waiters.push({ test, resolve }))),
    /** Another device writes between this device's GET and its next PUT of `dataset`. */
    bumpBeforePut: (dataset) => bumps.add(dataset),
    swap: (email, a, b) => {
      const first = blobs.get(`${email}|${a}`);
      const second = blobs.get(`${email}|${b}`);
      blobs.set(`${email}|${a}`, second);
      blobs.set(`${email}|${b}`, first);
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
