// Runs the loopback SFU and its focus authorisation service for a test:
//
//   TOVREN_SFU_API_SECRET=<random per run> node serve.mjs --host 10.201.0.1 \
//     --homeserver http://127.0.0.1:PORT --server-name localhost --cert cert.pem --key key.pem
//
// The API secret comes only from the environment, so every run signs with a key of its own. The
// first stdout line is {"event":"ready","sfu_url":...,"focus_url":...}; then one JSON line per
// join, leave, publication, mute and authorisation. It stops on SIGTERM or when stdin closes;
// SIGUSR1 stops the SFU and leaves the focus service running.
import { readFileSync } from 'node:fs';
import { startFocus } from './focus.mjs';
import { startSfu } from './sfu.mjs';

function options(argv) {
  const out = { host: '127.0.0.1', apiKey: 'tovren-test', serverName: 'localhost' };
  const names = { '--host': 'host', '--homeserver': 'homeserver', '--server-name': 'serverName', '--cert': 'cert',
                  '--key': 'key', '--api-key': 'apiKey', '--sfu-port': 'sfuPort', '--focus-port': 'focusPort' };
  for (let i = 0; i < argv.length; i += 2) {
    const name = names[argv[i]];
    if (!name || i + 1 >= argv.length) throw new Error(`unknown or incomplete option ${argv[i]}`);
    out[name] = argv[i + 1];
  }
  return out;
}

const say = (obj) => process.stdout.write(`${JSON.stringify(obj)}\n`);

try {
  const opt = options(process.argv.slice(2));
  const apiSecret = process.env.TOVREN_SFU_API_SECRET;
  if (!apiSecret || apiSecret.length < 32) throw new Error('TOVREN_SFU_API_SECRET must hold a secret of at least 32 characters');
  const sfu = await startSfu({
    host: opt.host, port: Number(opt.sfuPort || 0), apiKey: opt.apiKey, apiSecret, report: say,
    log: (text) => process.stderr.write(`sfu: ${text}\n`),
  });
  let focus = null;
  if (opt.homeserver) {
    if (!opt.cert || !opt.key) throw new Error('the focus service needs --cert and --key');
    focus = await startFocus({
      host: opt.host, port: Number(opt.focusPort || 0), tls: { cert: readFileSync(opt.cert), key: readFileSync(opt.key) },
      homeserver: { url: opt.homeserver.replace(/\/+$/, ''), serverName: opt.serverName }, sfuUrl: sfu.url,
      apiKey: opt.apiKey, apiSecret, report: say,
    });
  }
  say({ event: 'ready', sfu_url: sfu.url, focus_url: focus ? focus.url : null, api_key: opt.apiKey });
  const stop = async () => {
    await Promise.race([Promise.all([sfu.close(), focus && focus.close()]), new Promise((r) => setTimeout(r, 2000))]);
    process.exit(0);
  };
  // SIGUSR1 ends the SFU alone: the focus service goes on granting calls on a media server that is gone.
  process.on('SIGUSR1', () => { sfu.close(); });
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  process.stdin.on('end', stop);
  process.stdin.resume();
} catch (e) {
  say({ event: 'error', error: e.message });
  process.exit(2);
}
