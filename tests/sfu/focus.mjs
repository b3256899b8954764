// The focus authorisation service of a MatrixRTC call: POST /sfu/get takes the room, the user's
// Matrix OpenID token and the device id, checks the token with the user's homeserver (its OpenID
// userinfo endpoint), and answers the SFU's URL with a LiveKit access token for that room, whose
// identity is "<user id>:<device id>". Only the configured homeserver is asked: the server name in
// the request must be its name, so a request can never point the service at another address.
import { createServer } from 'node:https';
import { signToken } from './jwt.mjs';

const MAX_BODY = 64 * 1024;
const TOKEN_LIFETIME_SECONDS = 6 * 3600;

class Refusal extends Error {
  constructor(status, errcode, message) {
    super(message);
    this.status = status;
    this.errcode = errcode;
  }
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY) {
        reject(new Refusal(413, 'M_TOO_LARGE', 'request body too large'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

const nonEmptyString = (v) => typeof v === 'string' && v !== '';

async function userForToken(homeserver, accessToken) {
  const url = `${homeserver.url}/_matrix/federation/v1/openid/userinfo?access_token=${encodeURIComponent(accessToken)}`;
  let answer;
  try {
    answer = await fetch(url, { signal: AbortSignal.timeout(10000) });
  } catch (e) {
    throw new Refusal(502, 'M_UNKNOWN', `the homeserver could not be asked: ${e.message}`);
  }
  if (answer.status !== 200) throw new Refusal(401, 'M_UNAUTHORIZED', 'the homeserver did not accept the OpenID token');
  const body = await answer.json().catch(() => null);
  const sub = body && body.sub;
  if (!nonEmptyString(sub) || !sub.startsWith('@') || !sub.endsWith(`:${homeserver.serverName}`)) {
    throw new Refusal(401, 'M_UNAUTHORIZED', 'the homeserver named no user of its own');
  }
  return sub;
}

// Starts the service over TLS on host:port (0: a free port). `homeserver` is {serverName, url};
// `sfuUrl` is the WebSocket URL handed to clients.
export async function startFocus({ host, port = 0, tls, homeserver, sfuUrl, apiKey, apiSecret, report = () => {} }) {
  const server = createServer({ key: tls.key, cert: tls.cert }, async (req, res) => {
    const answer = (status, body) => {
      res.writeHead(status, { 'content-type': 'application/json' }).end(JSON.stringify(body));
    };
    try {
      const path = new URL(req.url, 'https://focus').pathname;
      if (path === '/healthz' && req.method === 'GET') return answer(200, {});
      if (path !== '/sfu/get') throw new Refusal(404, 'M_NOT_FOUND', 'no such endpoint');
      if (req.method !== 'POST') throw new Refusal(405, 'M_UNRECOGNIZED', 'method not allowed');
      let body;
      try {
        body = JSON.parse(await readBody(req));
      } catch (e) {
        if (e instanceof Refusal) throw e;
        throw new Refusal(400, 'M_BAD_JSON', 'the request is not JSON');
      }
      const openid = body && body.openid_token;
      if (!nonEmptyString(body && body.room) || !nonEmptyString(body.device_id) || !openid || typeof openid !== 'object' ||
          !nonEmptyString(openid.access_token) || !nonEmptyString(openid.matrix_server_name)) {
        throw new Refusal(400, 'M_BAD_JSON', 'the request needs room, device_id and openid_token');
      }
      if (openid.matrix_server_name !== homeserver.serverName) {
        throw new Refusal(401, 'M_UNAUTHORIZED', 'the token comes from a homeserver this focus does not serve');
      }
      const user = await userForToken(homeserver, openid.access_token);
      const identity = `${user}:${body.device_id}`;
      const now = Math.floor(Date.now() / 1000);
      const jwt = signToken(apiSecret, {
        iss: apiKey,
        sub: identity,
        jti: identity,
        nbf: now,
        exp: now + TOKEN_LIFETIME_SECONDS,
        video: { room: body.room, roomJoin: true, canPublish: true, canSubscribe: true, canPublishData: true },
      });
      report({ event: 'authorized', identity, room: body.room });
      return answer(200, { url: sfuUrl, jwt });
    } catch (e) {
      const refusal = e instanceof Refusal ? e : new Refusal(500, 'M_UNKNOWN', 'internal error');
      report({ event: 'refused', status: refusal.status, reason: refusal.message });
      return answer(refusal.status, { errcode: refusal.errcode, error: refusal.message });
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  return {
    url: `https://${host}:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
