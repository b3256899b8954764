// LiveKit access tokens: compact JWTs signed with HS256 under the API secret. Only HS256 is
// accepted; the signature is compared in constant time before any claim is trusted.
import { createHmac, timingSafeEqual } from 'node:crypto';

const b64url = (buf) => Buffer.from(buf).toString('base64url');

export function signToken(secret, claims) {
  const head = b64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const body = b64url(JSON.stringify(claims));
  const sig = createHmac('sha256', secret).update(`${head}.${body}`).digest();
  return `${head}.${body}.${b64url(sig)}`;
}

// The claims of a valid token for this API key, or throws with the reason.
export function verifyToken(token, apiKey, secret, nowSeconds = Math.floor(Date.now() / 1000)) {
  if (typeof token !== 'string') throw new Error('no access token');
  const parts = token.split('.');
  if (parts.length !== 3) throw new Error('malformed token');
  let header, claims;
  try {
    header = JSON.parse(Buffer.from(parts[0], 'base64url').toString('utf8'));
    claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
  } catch {
    throw new Error('malformed token');
  }
  if (!header || header.alg !== 'HS256') throw new Error('unsupported token algorithm');
  const expected = createHmac('sha256', secret).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], 'base64url');
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) throw new Error('invalid token signature');
  if (!claims || typeof claims !== 'object') throw new Error('malformed token');
  if (claims.iss !== apiKey) throw new Error('token issued for another API key');
  const leeway = 10;
  if (typeof claims.exp !== 'number' || claims.exp + leeway < nowSeconds) throw new Error('token expired');
  if (typeof claims.nbf === 'number' && claims.nbf - leeway > nowSeconds) throw new Error('token not valid yet');
  if (typeof claims.sub !== 'string' || claims.sub === '') throw new Error('token names no identity');
  const video = claims.video;
  if (!video || video.roomJoin !== true || typeof video.room !== 'string' || video.room === '') {
    throw new Error('token grants no room');
  }
  return claims;
}
