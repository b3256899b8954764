// Regenerates livekit-ffi's FFI schema (proto/livekit_ffi.proto) from the protobuf-es code that
// ships in the pinned @livekit/rtc-ffi-bindings package: the library ships no .proto, and the
// protocol changes between versions, so the schema must come from the very version we load.
//
//   node platform/livekit/generate_proto.mjs   (after scripts/setup has installed platform/livekit/npm)
//
// The output is checked in beside npm/package-lock.json; re-run it whenever the pin moves.
import { createRequire } from "node:module";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const npm = join(here, "npm");
const require = createRequire(join(npm, "package.json"));
const bindings = dirname(require.resolve("@livekit/rtc-ffi-bindings/package.json"));
const version = JSON.parse(readFileSync(join(bindings, "package.json"), "utf8")).version;
const { proto2 } = require("@bufbuild/protobuf");

const scalar = {
  1: "double", 2: "float", 3: "int64", 4: "uint64", 5: "int32", 6: "fixed64", 7: "fixed32",
  8: "bool", 9: "string", 12: "bytes", 13: "uint32", 15: "sfixed32", 16: "sfixed64",
  17: "sint32", 18: "sint64",
};
const PACKAGE = "livekit.proto";

// Every message and enum type, keyed by full name; nested types hang under their parent.
const messages = new Map();
const enums = new Map();
const protoDir = join(bindings, "proto");
const files = readdirSync(protoDir).filter((f) => f.endsWith("_pb.js")).sort();
for (const file of files) {
  const mod = require(join(protoDir, file));
  for (const value of Object.values(mod)) {
    if (typeof value === "function" && typeof value.typeName === "string") {
      messages.set(value.typeName, value);
    } else if (value && typeof value === "object") {
      try {
        const info = proto2.getEnumType(value);
        enums.set(info.typeName, info);
      } catch {
        // not an enum object
      }
    }
  }
}
// Enums and messages reached only through fields (nested types are not always exported).
function collect(type) {
  for (const field of type.fields.list()) {
    if (field.kind === "message" && !messages.has(field.T.typeName)) {
      messages.set(field.T.typeName, field.T);
      collect(field.T);
    }
    if (field.kind === "enum") enums.set(field.T.typeName, field.T);
    if (field.kind === "map" && field.V.kind === "message" && !messages.has(field.V.T.typeName)) {
      messages.set(field.V.T.typeName, field.V.T);
      collect(field.V.T);
    }
    if (field.kind === "map" && field.V.kind === "enum") enums.set(field.V.T.typeName, field.V.T);
  }
}
for (const type of [...messages.values()]) collect(type);

const parentOf = (name) => name.slice(0, name.lastIndexOf("."));
const shortName = (name) => name.slice(name.lastIndexOf(".") + 1);
const ref = (name) => "." + name;

function fieldType(kind, T) {
  if (kind === "scalar") return scalar[T];
  return ref(T.typeName);
}

function fieldLine(field, indent) {
  const opts = [];
  if (field.packed) opts.push("packed = true");
  if (field.default !== undefined) {
    const d = field.default;
    opts.push(`default = ${typeof d === "string" && field.kind === "scalar" ? JSON.stringify(d) : d}`);
  }
  const tail = opts.length ? ` [${opts.join(", ")}]` : "";
  if (field.kind === "map") {
    const v = field.V.kind === "scalar" ? scalar[field.V.T] : ref(field.V.T.typeName);
    return `${indent}map<${scalar[field.K]}, ${v}> ${field.name} = ${field.no}${tail};`;
  }
  const label = field.oneof ? "" : field.repeated ? "repeated " : field.req ? "required " : "optional ";
  return `${indent}${label}${fieldType(field.kind, field.T)} ${field.name} = ${field.no}${tail};`;
}

function emitEnum(info, indent) {
  const out = [`${indent}enum ${shortName(info.typeName)} {`];
  for (const v of info.values) out.push(`${indent}  ${v.name} = ${v.no};`);
  out.push(`${indent}}`);
  return out;
}

function emitMessage(type, indent) {
  const name = type.typeName;
  const out = [`${indent}message ${shortName(name)} {`];
  for (const [enumName, info] of [...enums].sort()) {
    if (parentOf(enumName) === name) out.push(...emitEnum(info, indent + "  "));
  }
  for (const [msgName, nested] of [...messages].sort()) {
    if (parentOf(msgName) === name) out.push(...emitMessage(nested, indent + "  "));
  }
  const oneofs = new Map();
  for (const field of type.fields.list()) {
    if (field.oneof) {
      const group = oneofs.get(field.oneof.name) ?? [];
      group.push(field);
      oneofs.set(field.oneof.name, group);
      if (group.length > 1) continue;
      out.push(`${indent}  oneof ${field.oneof.name} {`);
      for (const member of field.oneof.fields) out.push(fieldLine(member, indent + "    "));
      out.push(`${indent}  }`);
      continue;
    }
    out.push(fieldLine(field, indent + "  "));
  }
  out.push(`${indent}}`);
  return out;
}

const lines = [
  `// livekit-ffi ${version} FFI schema, regenerated by platform/livekit/generate_proto.mjs from the`,
  `// generated protobuf-es code of @livekit/rtc-ffi-bindings ${version}. Do not edit by hand.`,
  `syntax = "proto2";`,
  `package ${PACKAGE};`,
  `option optimize_for = LITE_RUNTIME;`,
  ``,
];
for (const [name, info] of [...enums].sort()) {
  if (parentOf(name) === PACKAGE) lines.push(...emitEnum(info, ""), "");
}
for (const [name, type] of [...messages].sort()) {
  // Map entry types are implicit in proto syntax.
  if (parentOf(name) === PACKAGE) lines.push(...emitMessage(type, ""), "");
}
writeFileSync(join(here, "proto", "livekit_ffi.proto"), lines.join("\n"));
writeFileSync(join(here, "proto", "VERSION"), `${version}\n`);
console.log(`livekit_ffi.proto for ${version}: ${messages.size} messages, ${enums.size} enums`);
