// Tovren's parse and apply beside matrix-js-sdk's, on the very same initial-sync body, in one run:
//   node compare_js_sdk.mjs PATH-TO-bench_sync [ROUNDS]
// bench_sync writes its generated body (1,000 rooms, 100,000 timeline events) to a file; then, in
// ROUNDS alternating rounds (10 unless given), matrix-js-sdk applies it in memory in a fresh Node
// process (the body answered to its first /sync, timed from the client's start until it reports
// the sync prepared), and bench_sync's BM_ParseAndApply parses and applies it to fresh stores.
// Both on the wall clock; peak memory is each process's high-water mark, the body included.
// Prints every round with its ratio of the two rates, then the medians, their ratio and the
// smallest ratio of a round.
//   node compare_js_sdk.mjs --js-sdk-round BODY-FILE   (one matrix-js-sdk round, as JSON)
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function countEvents(body) {
  let events = 0;
  for (const section of ["join", "leave"]) {
    for (const room of Object.values(body.rooms?.[section] ?? {})) events += room.timeline?.events?.length ?? 0;
  }
  return events;
}

// One matrix-js-sdk round: a client with its in-memory store whose first /sync is answered with
// the body; every other request gets the small answer a homeserver gives, and later syncs never end.
async function jsSdkRound(bodyFile) {
  const sdk = await import("matrix-js-sdk");
  const { logger } = await import("matrix-js-sdk/lib/logger.js");
  logger.setLevel("error");
  const text = readFileSync(bodyFile, "utf8");
  const events = countEvents(JSON.parse(text));
  let served = false;
  const answer = (value, status = 200) =>
    new Response(JSON.stringify(value), { status, headers: { "content-type": "application/json" } });
  const fetchFn = async (url) => {
    const path = new URL(url).pathname;
    if (path.endsWith("/sync")) {
      if (served) return new Promise(() => {});
      served = true;
      return new Response(text, { status: 200, headers: { "content-type": "application/json" } });
    }
    if (path.endsWith("/versions")) return answer({ versions: ["v1.1", "v1.5", "v1.11"] });
    if (path.includes("/filter")) return answer({ filter_id: "1" });
    if (path.endsWith("/pushrules/")) return answer({ global: {} });
    if (path.endsWith("/capabilities")) return answer({ capabilities: {} });
    return answer({ errcode: "M_UNRECOGNIZED", error: "not here" }, 404);
  };
  const client = sdk.createClient({
    baseUrl: "http://bench.invalid",
    userId: "@me:bench",
    deviceId: "BENCH",
    accessToken: "bench",
    fetchFn,
    store: new sdk.MemoryStore(),
  });
  const started = performance.now();
  const prepared = new Promise((resolve, reject) => {
    client.on(sdk.ClientEvent.Sync, (state, _prev, data) => {
      if (state === "PREPARED") resolve();
      if (state === "ERROR") reject(data?.error ?? new Error("the sync failed"));
    });
  });
  await client.startClient({ initialSyncLimit: 100 });
  await prepared;
  const seconds = (performance.now() - started) / 1000;
  const rooms = client.getRooms().length;
  client.stopClient();
  return { events, rooms, seconds, events_per_second: events / seconds, peak_mib: process.resourceUsage().maxRSS / 1024 };
}

function tovrenRound(benchSync) {
  const out = execFileSync(benchSync, ["--benchmark_filter=^BM_ParseAndApply", "--benchmark_format=json"], {
    encoding: "utf8",
    maxBuffer: 1 << 24,
    stdio: ["ignore", "pipe", "ignore"],
  });
  const run = JSON.parse(out).benchmarks.find((b) => b.name.startsWith("BM_ParseAndApply"));
  if (!run || run.error_occurred) throw new Error(`BM_ParseAndApply failed: ${run?.error_message ?? "no result"}`);
  return { events_per_second: run.events_per_second, peak_mib: run.peak_rss_mib };
}

if (process.argv[2] === "--js-sdk-round") {
  console.log(JSON.stringify(await jsSdkRound(process.argv[3])));
  process.exit(0);
}

const benchSync = process.argv[2];
const rounds = Number(process.argv[3] ?? 10);
if (!benchSync || !(rounds > 0)) {
  console.error("usage: node compare_js_sdk.mjs PATH-TO-bench_sync [ROUNDS]");
  process.exit(2);
}
const dir = mkdtempSync(join(tmpdir(), "tovren-bench-sync-"));
try {
  const bodyFile = join(dir, "sync.json");
  execFileSync(benchSync, [`--write-body=${bodyFile}`], { stdio: "inherit" });
  const self = fileURLToPath(import.meta.url);
  const js = [];
  const tovren = [];
  for (let i = 0; i < rounds; ++i) {
    const out = execFileSync(process.execPath, [self, "--js-sdk-round", bodyFile], { encoding: "utf8", maxBuffer: 1 << 20 });
    js.push(JSON.parse(out.trim().split("\n").pop()));
    tovren.push(tovrenRound(benchSync));
    const a = js.at(-1);
    const b = tovren.at(-1);
    console.log(
      `round ${i + 1}: matrix-js-sdk ${(a.events_per_second / 1000).toFixed(1)}k events/s, peak ${a.peak_mib.toFixed(0)} MiB` +
        ` (${a.events} events, ${a.rooms} rooms); tovren ${(b.events_per_second / 1000).toFixed(1)}k events/s, peak ${b.peak_mib.toFixed(0)} MiB;` +
        ` ratio ${(b.events_per_second / a.events_per_second).toFixed(2)}×`,
    );
  }
  const jsRate = median(js.map((r) => r.events_per_second));
  const tovrenRate = median(tovren.map((r) => r.events_per_second));
  const ratios = tovren.map((r, i) => r.events_per_second / js[i].events_per_second);
  const range = (rs) => `${(Math.min(...rs) / 1000).toFixed(1)}k–${(Math.max(...rs) / 1000).toFixed(1)}k`;
  console.log(
    `median over ${rounds} rounds, wall clock: matrix-js-sdk ${(jsRate / 1000).toFixed(1)}k events/s (${range(js.map((r) => r.events_per_second))}),` +
      ` peak ${median(js.map((r) => r.peak_mib)).toFixed(0)} MiB; tovren ${(tovrenRate / 1000).toFixed(1)}k events/s` +
      ` (${range(tovren.map((r) => r.events_per_second))}), peak ${median(tovren.map((r) => r.peak_mib)).toFixed(0)} MiB;` +
      ` ratio ${(tovrenRate / jsRate).toFixed(2)}×; smallest ratio of a round ${Math.min(...ratios).toFixed(2)}×`,
  );
} finally {
  rmSync(dir, { recursive: true, force: true });
}
