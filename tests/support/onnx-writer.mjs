// Writes small ONNX models (ModelProto in protobuf wire format) from a plain description, so
// tests can make models with the exact input and output names a library expects.

const TYPE = { float: 1, uint8: 2, int8: 3, int32: 6, int64: 7, bool: 9 };

class Writer {
  constructor() {
    this.parts = [];
  }
  varint(value) {
    let v = BigInt.asUintN(64, BigInt(value));
    const bytes = [];
    do {
      let byte = Number(v & 0x7fn);
      v >>= 7n;
      if (v !== 0n) byte |= 0x80;
      bytes.push(byte);
    } while (v !== 0n);
    this.parts.push(Uint8Array.from(bytes));
    return this;
  }
  key(field, wire) {
    return this.varint((field << 3) | wire);
  }
  int(field, value) {
    return this.key(field, 0).varint(value);
  }
  bytes(field, data) {
    const body = data instanceof Uint8Array ? data : new TextEncoder().encode(data);
    this.key(field, 2).varint(body.length);
    this.parts.push(body);
    return this;
  }
  message(field, build) {
    const inner = new Writer();
    build(inner);
    return this.bytes(field, inner.finish());
  }
  float(field, value) {
    const b = new Uint8Array(4);
    new DataView(b.buffer).setFloat32(0, value, true);
    this.key(field, 5);
    this.parts.push(b);
    return this;
  }
  finish() {
    const total = this.parts.reduce((n, p) => n + p.length, 0);
    const out = new Uint8Array(total);
    let at = 0;
    for (const p of this.parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }
}

function rawData(type, values) {
  if (type === "float") return new Uint8Array(Float32Array.from(values).buffer);
  if (type === "int64") return new Uint8Array(BigInt64Array.from(values.map((v) => BigInt(v))).buffer);
  if (type === "int32") return new Uint8Array(Int32Array.from(values).buffer);
  if (type === "bool" || type === "uint8") return Uint8Array.from(values.map(Number));
  throw new Error(`no raw data for ${type}`);
}

function tensor(w, { name, type, dims, values }) {
  for (const d of dims) w.int(1, d);
  w.int(2, TYPE[type]);
  if (name) w.bytes(8, name);
  w.bytes(9, rawData(type, values));
}

function valueInfo(w, { name, type, shape }) {
  w.bytes(1, name);
  w.message(2, (t) =>
    t.message(1, (tt) => {
      tt.int(1, TYPE[type]);
      tt.message(2, (s) => {
        for (const d of shape) s.message(1, (dim) => (typeof d === "number" ? dim.int(1, d) : dim.bytes(2, d)));
      });
    }),
  );
}

function attribute(w, name, value) {
  w.bytes(1, name);
  if (typeof value === "number" && Number.isInteger(value)) {
    w.int(3, value).int(20, 2);
  } else if (typeof value === "number") {
    w.float(2, value).int(20, 1);
  } else if (Array.isArray(value)) {
    for (const v of value) w.int(8, v);
    w.int(20, 7);
  } else if (value && typeof value === "object" && "tensor" in value) {
    w.message(5, (t) => tensor(t, value.tensor)).int(20, 4);
  } else {
    throw new Error(`unsupported attribute ${name}`);
  }
}

/**
 * A model of one graph. `inputs`/`outputs`: {name, type, shape} (shape entries are numbers or
 * symbolic names); `initializers`: {name, type, dims, values}; `nodes`: {op, inputs, outputs,
 * attributes?}.
 */
export function onnxModel({ inputs, outputs, initializers = [], nodes, opset = 17, name = "graph" }) {
  const w = new Writer();
  w.int(1, 8); // IR version
  w.bytes(2, "parlowen-test");
  w.message(7, (g) => {
    nodes.forEach((node, index) =>
      g.message(1, (n) => {
        for (const input of node.inputs) n.bytes(1, input);
        for (const output of node.outputs) n.bytes(2, output);
        n.bytes(3, `${node.op}_${index}`);
        n.bytes(4, node.op);
        for (const [key, value] of Object.entries(node.attributes ?? {})) n.message(5, (a) => attribute(a, key, value));
      }),
    );
    g.bytes(2, name);
    for (const init of initializers) g.message(5, (t) => tensor(t, init));
    for (const input of inputs) g.message(11, (v) => valueInfo(v, input));
    for (const output of outputs) g.message(12, (v) => valueInfo(v, output));
  });
  w.message(8, (o) => o.bytes(1, "").int(2, opset));
  return w.finish();
}
