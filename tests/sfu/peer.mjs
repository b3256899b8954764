// An independent LiveKit peer for call tests, on @livekit/rtc-node: joins a room with a token,
// publishes a generated tone as its microphone (and, when asked, a VP8 camera showing four coloured
// quadrants), and reports the level and frequency of what it hears and the quadrant colours of what
// it sees from each remote participant.
//
//   node peer.mjs --url ws://HOST:PORT --token JWT [--tone 440] [--e2ee] [--key IDENTITY=BASE64]... [--camera]
//
// Commands, one JSON object a line on stdin:
//   {"cmd":"set_key","identity":ID,"key":BASE64,"index":0}  a participant's frame key (ours too)
//   {"cmd":"key_index","index":1}  the key index our frames use from now on (a rotation)
//   {"cmd":"mute"} {"cmd":"unmute"}  {"cmd":"tone","hz":880} (0: silence)  {"cmd":"leave"}
//   {"cmd":"camera","on":true}  publishes the camera (red, green / blue, yellow), or withdraws it;
//     "width", "height" (320 × 240 unless given) and "simulcast" (false unless given) shape it
//   {"cmd":"camera_mute","mute":true}  mutes or unmutes the published camera
// Reports, one JSON object a line on stdout: joined, published, participant_connected,
// participant_disconnected, track_subscribed, key_set, key_index, track_muted, track_unmuted, hearing (every 500 ms
// per remote participant: rms_dbfs, peak_hz, tonal), encryption, error, left, and tone_onset (after a
// "tone" command from silence: hz and monotonic_ns, the CLOCK_MONOTONIC time at which the tone's first
// sample is due, the source queue emptied first, for latency measurements) and loud_onset (identity
// and monotonic_ns, the CLOCK_MONOTONIC time at which the decoded frame arrived that holds a
// participant's first sample above 0.05 after 200 ms below it); track_published, track_unpublished and
// track_unsubscribed (identity, track, name, source), camera (published: its track, or withdrawn),
// and seeing (every 500 ms per remote video track: identity, track, name, source, width, height,
// quadrants: the average [r, g, b] of the middle of the top-left, top-right, bottom-left and
// bottom-right quarters; bars: the same of the middle of four upright bars, left to right).
import { createInterface } from 'node:readline';
// rtc-node logs debug lines on stdout unless told it runs in production; reports are the lines
// with an "event" key.
process.env.NODE_ENV ??= 'production';
const { E2eeRequest, FrameCryptorSetKeyIndexRequest, KeyDerivationFunction, LocalTrackMuteRequest, SetKeyRequest } = await import('@livekit/rtc-ffi-bindings');
const {
  AudioFrame, AudioSource, AudioStream, EncryptionType, LocalAudioTrack, LocalVideoTrack, Room, RoomEvent, TrackKind,
  TrackPublishOptions, TrackSource, VideoBufferType, VideoCodec, VideoFrame, VideoSource, VideoStream, dispose,
} = await import('@livekit/rtc-node');

const RATE = 48000;
const FRAME = RATE / 100; // 10 ms
const AMPLITUDE = 0.3;
const REPORT_MS = 500;
const FFT_SIZE = 8192;
// A loud sample after this much quiet from a participant is reported as an onset (loud_onset).
const ONSET_LEVEL = 0.05;
const ONSET_QUIET = RATE / 5;

const say = (obj) => process.stdout.write(`${JSON.stringify(obj)}\n`);

function options(argv) {
  const out = { tone: 440, e2ee: false, keys: [], camera: false };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--e2ee') out.e2ee = true;
    else if (a === '--camera') out.camera = true;
    else if (a === '--url') out.url = argv[++i];
    else if (a === '--token') out.token = argv[++i];
    else if (a === '--tone') out.tone = Number(argv[++i]);
    else if (a === '--key') {
      const [identity, key] = splitLast(argv[++i] || '', '=');
      out.keys.push({ identity, key, index: 0 });
    } else throw new Error(`unknown option ${a}`);
  }
  if (!out.url || !out.token) throw new Error('--url and --token are needed');
  return out;
}

// Identities hold ":" and base64 may end in "=", so the key is after the first "=" that is
// followed by base64 only.
function splitLast(text, sep) {
  const m = /^(.*?)=([A-Za-z0-9+/]+={0,2})$/.exec(text);
  if (!m) throw new Error(`--key wants IDENTITY${sep}BASE64`);
  return [m[1], m[2]];
}

// The FFI's own client, which rtc-node keeps as a process-wide singleton once a room exists.
// Requests go through it directly where rtc-node 1.1.0 has no working call: its
// KeyProvider.setKey sends no key bytes, and it has no track mute.
const ffi = () => globalThis._ffiClientInstance;

function setKey(room, identity, keyBase64, index = 0) {
  const key = new Uint8Array(Buffer.from(keyBase64, 'base64'));
  if (key.length === 0) throw new Error('empty key');
  ffi().request({
    message: {
      case: 'e2ee',
      value: new E2eeRequest({
        roomHandle: room.e2eeManager.roomHandle,
        message: { case: 'setKey', value: new SetKeyRequest({ participantIdentity: identity, keyIndex: index, key }) },
      }),
    },
  });
}

// The key index our own frames are encrypted with (after a rotation).
function useKeyIndex(room, identity, trackSid, keyIndex) {
  ffi().request({
    message: {
      case: 'e2ee',
      value: new E2eeRequest({
        roomHandle: room.e2eeManager.roomHandle,
        message: { case: 'cryptorSetKeyIndex', value: new FrameCryptorSetKeyIndexRequest({ participantIdentity: identity, trackSid, keyIndex }) },
      }),
    },
  });
}

function setMuted(track, mute) {
  ffi().request({ message: { case: 'localTrackMute', value: new LocalTrackMuteRequest({ trackHandle: track.ffi_handle.handle, mute }) } });
}

// In-place radix-2 FFT on real input; returns the magnitude spectrum's first half.
function spectrum(samples) {
  const n = samples.length;
  const re = new Float64Array(n);
  const im = new Float64Array(n);
  for (let i = 0; i < n; i++) re[i] = samples[i] * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (n - 1)));
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const ang = (-2 * Math.PI) / len;
    for (let i = 0; i < n; i += len) {
      for (let k = 0; k < len / 2; k++) {
        const wr = Math.cos(ang * k), wi = Math.sin(ang * k);
        const a = i + k, b = i + k + len / 2;
        const tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
        re[b] = re[a] - tr; im[b] = im[a] - ti;
        re[a] += tr; im[a] += ti;
      }
    }
  }
  const mag = new Float64Array(n / 2);
  for (let i = 0; i < n / 2; i++) mag[i] = Math.hypot(re[i], im[i]);
  return mag;
}

// Level (dBFS of the RMS, -120 for silence), the strongest frequency, and how much of the energy
// lies around it (1 for a pure tone, small for noise).
export function analyse(samples, rate = RATE) {
  let sum = 0;
  for (const s of samples) sum += s * s;
  const rms = Math.sqrt(sum / samples.length);
  const rmsDbfs = rms > 1e-6 ? Math.max(-120, 20 * Math.log10(rms)) : -120;
  const mag = spectrum(samples.subarray(samples.length - FFT_SIZE));
  let peak = 1;
  for (let i = 2; i < mag.length; i++) if (mag[i] > mag[peak]) peak = i;
  const a = mag[peak - 1], b = mag[peak], c = mag[peak + 1] ?? 0;
  const shift = a - 2 * b + c !== 0 ? (0.5 * (a - c)) / (a - 2 * b + c) : 0;
  let total = 0, near = 0;
  for (let i = 1; i < mag.length; i++) {
    const e = mag[i] * mag[i];
    total += e;
    if (Math.abs(i - peak) <= 4) near += e;
  }
  return { rms_dbfs: Number(rmsDbfs.toFixed(1)), peak_hz: Number((((peak + shift) * rate) / FFT_SIZE).toFixed(1)), tonal: total > 0 ? Number((near / total).toFixed(3)) : 0 };
}

async function listen(track, participant) {
  const stream = new AudioStream(track, RATE, 1);
  const block = new Float32Array((RATE * REPORT_MS) / 1000);
  let filled = 0;
  let quiet = 0; // samples since the last loud one
  for await (const frame of stream) {
    const arrived = process.hrtime.bigint();
    for (const s of frame.data) {
      if (Math.abs(s) > ONSET_LEVEL * 32768) {
        if (quiet >= ONSET_QUIET) say({ event: 'loud_onset', identity: participant.identity, monotonic_ns: String(arrived) });
        quiet = 0;
      } else {
        quiet++;
      }
      block[filled++] = s / 32768;
      if (filled === block.length) {
        say({ event: 'hearing', identity: participant.identity, ...analyse(block) });
        filled = 0;
      }
    }
  }
}

// The camera pattern: four quadrants of solid colour, 30 frames a second.
const CAMERA_W = 320;
const CAMERA_H = 240;
const QUADRANT_COLOURS = [[255, 0, 0], [0, 255, 0], [0, 0, 255], [255, 255, 0]];

function quadrantFrame(width, height, colours) {
  const data = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const c = colours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      const i = (y * width + x) * 4;
      data[i] = c[0]; data[i + 1] = c[1]; data[i + 2] = c[2]; data[i + 3] = 255;
    }
  }
  return new VideoFrame(data, width, height, VideoBufferType.RGBA);
}

// The average colour of the pixels in [x0, x1) × [y0, y1) of an RGBA frame.
function averageColour(rgba, width, x0, x1, y0, y1) {
  const sum = [0, 0, 0];
  let n = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const i = (y * width + x) * 4;
      sum[0] += rgba[i]; sum[1] += rgba[i + 1]; sum[2] += rgba[i + 2];
      n++;
    }
  }
  return sum.map((v) => Math.round(v / Math.max(1, n)));
}

// The average colour of the middle half of each quadrant of an RGBA frame (edges blur in coding).
export function quadrantColours(rgba, width, height) {
  const out = [];
  for (const [qy, qx] of [[0, 0], [0, 1], [1, 0], [1, 1]]) {
    const x0 = Math.floor(qx * width / 2 + width / 8), x1 = Math.floor(qx * width / 2 + 3 * width / 8);
    const y0 = Math.floor(qy * height / 2 + height / 8), y1 = Math.floor(qy * height / 2 + 3 * height / 8);
    out.push(averageColour(rgba, width, x0, x1, y0, y1));
  }
  return out;
}

// The average colour of the middle half of each of four upright bars, at the middle half of the height.
export function barColours(rgba, width, height) {
  const out = [];
  for (let b = 0; b < 4; b++) {
    const x0 = Math.floor(b * width / 4 + width / 16), x1 = Math.floor(b * width / 4 + 3 * width / 16);
    out.push(averageColour(rgba, width, x0, x1, Math.floor(height / 4), Math.floor(3 * height / 4)));
  }
  return out;
}

async function watch(track, publication, participant) {
  let latest = null;
  let ended = false;
  const timer = setInterval(() => {
    if (!latest) return;
    const rgba = latest.convert(VideoBufferType.RGBA);
    latest = null;
    say({
      event: 'seeing', identity: participant.identity, track: publication.sid, name: publication.name, source: publication.source,
      width: rgba.width, height: rgba.height, quadrants: quadrantColours(rgba.data, rgba.width, rgba.height),
      bars: barColours(rgba.data, rgba.width, rgba.height),
    });
  }, REPORT_MS);
  try {
    for await (const { frame } of new VideoStream(track)) {
      if (ended) break;
      latest = frame;
    }
  } finally {
    ended = true;
    clearInterval(timer);
  }
}

async function main() {
  const opt = options(process.argv.slice(2));
  const room = new Room();
  room.on(RoomEvent.ParticipantConnected, (p) => say({ event: 'participant_connected', identity: p.identity }));
  room.on(RoomEvent.ParticipantDisconnected, (p) => say({ event: 'participant_disconnected', identity: p.identity }));
  room.on(RoomEvent.TrackMuted, (pub, p) => say({ event: 'track_muted', identity: p.identity, track: pub.sid }));
  room.on(RoomEvent.TrackUnmuted, (pub, p) => say({ event: 'track_unmuted', identity: p.identity, track: pub.sid }));
  room.on(RoomEvent.ParticipantEncryptionStatusChanged, (encrypted, p) => say({ event: 'encryption', identity: p.identity, encrypted }));
  room.on(RoomEvent.EncryptionError, (e) => say({ event: 'error', error: `encryption: ${e.message}` }));
  room.on(RoomEvent.Disconnected, (reason) => say({ event: 'disconnected', reason }));
  room.on(RoomEvent.TrackSubscribed, (track, pub, p) => {
    say({ event: 'track_subscribed', identity: p.identity, track: pub.sid });
    if (track.kind === TrackKind.KIND_AUDIO) listen(track, p).catch((e) => say({ event: 'error', error: e.message }));
    if (track.kind === TrackKind.KIND_VIDEO) watch(track, pub, p).catch((e) => say({ event: 'error', error: e.message }));
  });
  const describe = (pub, p) => ({ identity: p.identity, track: pub.sid, name: pub.name, source: pub.source });
  room.on(RoomEvent.TrackPublished, (pub, p) => say({ event: 'track_published', ...describe(pub, p) }));
  room.on(RoomEvent.TrackUnpublished, (pub, p) => say({ event: 'track_unpublished', ...describe(pub, p) }));
  room.on(RoomEvent.TrackUnsubscribed, (track, pub, p) => say({ event: 'track_unsubscribed', ...describe(pub, p) }));

  const roomOptions = { autoSubscribe: true, dynacast: false };
  // Frame keys are derived with HKDF, as MatrixRTC clients do (rtc-node's default is PBKDF2), and
  // never ratcheted: MatrixRTC hands every key out. With a ratchet window, a frame that fails to
  // decrypt makes the library try the ratchets and then put back the key it started from, which
  // undoes a key set meanwhile: a peer handed the right key while such frames arrive keeps the
  // wrong one for good.
  if (opt.e2ee) {
    roomOptions.encryption = {
      keyProviderOptions: { keyDerivationFunction: KeyDerivationFunction.HKDF, ratchetWindowSize: 0 },
      encryptionType: EncryptionType.GCM,
    };
  }
  await room.connect(opt.url, opt.token, roomOptions);
  const me = room.localParticipant.identity;
  say({ event: 'joined', identity: me, sid: room.localParticipant.sid });
  for (const p of room.remoteParticipants.values()) say({ event: 'participant_connected', identity: p.identity });
  for (const k of opt.keys) setKey(room, k.identity, k.key, k.index);

  let hz = opt.tone;
  let phase = 0;
  const source = new AudioSource(RATE, 1);
  const track = LocalAudioTrack.createAudioTrack('microphone', source);
  const publication = await room.localParticipant.publishTrack(track, new TrackPublishOptions({ source: TrackSource.SOURCE_MICROPHONE }));
  say({ event: 'published', identity: me, track: publication.sid });

  // The tone, paced by the clock and kept 50 ms ahead of it.
  let started = performance.now();
  let startedNs = process.hrtime.bigint();
  let produced = 0;
  let onsetPending = false;
  let stopping = false;
  const pump = (async () => {
    while (!stopping) {
      const due = () => ((performance.now() - started) / 1000) * RATE + RATE / 20;
      while (produced < due() && !stopping) {
        const pcm = new Int16Array(FRAME);
        if (onsetPending && hz > 0) {
          // The onset is sent as a microphone would send it: the source's queue holds whatever
          // backlog its start left (a different amount each run), so it is emptied and the clock
          // starts again at the onset's first sample.
          onsetPending = false;
          source.clearQueue();
          started = performance.now();
          startedNs = process.hrtime.bigint();
          produced = 0;
          say({ event: 'tone_onset', hz, monotonic_ns: String(startedNs) });
        }
        for (let i = 0; i < FRAME; i++) {
          pcm[i] = hz > 0 ? Math.round(Math.sin(phase) * AMPLITUDE * 32767) : 0;
          phase = (phase + (2 * Math.PI * hz) / RATE) % (2 * Math.PI);
        }
        await source.captureFrame(new AudioFrame(pcm, RATE, 1, FRAME));
        produced += FRAME;
      }
      await new Promise((r) => setTimeout(r, 10));
    }
  })();

  // The camera: a VP8 track fed the quadrant pattern while it is on.
  let camera = null;
  const setCamera = async (on, { width = CAMERA_W, height = CAMERA_H, simulcast = false } = {}) => {
    if (on && !camera) {
      const cameraFrame = quadrantFrame(width, height, QUADRANT_COLOURS);
      const videoSource = new VideoSource(width, height);
      const videoTrack = LocalVideoTrack.createVideoTrack('camera', videoSource);
      const timer = setInterval(() => videoSource.captureFrame(cameraFrame), 33);
      const pub = await room.localParticipant.publishTrack(
        videoTrack, new TrackPublishOptions({ source: TrackSource.SOURCE_CAMERA, videoCodec: VideoCodec.VP8, simulcast }));
      camera = { timer, sid: pub.sid, videoSource, videoTrack };
      say({ event: 'camera', published: true, track: pub.sid });
    } else if (!on && camera) {
      const { timer, sid } = camera;
      camera = null;
      clearInterval(timer);
      await room.localParticipant.unpublishTrack(sid);
      say({ event: 'camera', published: false, track: sid });
    }
  };
  if (opt.camera) await setCamera(true);

  const leave = async () => {
    if (stopping) return;
    stopping = true;
    if (camera) clearInterval(camera.timer);
    await pump.catch(() => {});
    await room.disconnect();
    say({ event: 'left', identity: me });
    await dispose();
    process.exit(0);
  };
  const lines = createInterface({ input: process.stdin });
  lines.on('line', (line) => {
    let cmd;
    try {
      cmd = JSON.parse(line);
      switch (cmd.cmd) {
        case 'set_key': setKey(room, cmd.identity, cmd.key, cmd.index ?? 0); say({ event: 'key_set', identity: cmd.identity, index: cmd.index ?? 0 }); break;
        case 'key_index': useKeyIndex(room, me, publication.sid, Number(cmd.index) || 0); say({ event: 'key_index', index: Number(cmd.index) || 0 }); break;
        case 'mute': setMuted(track, true); say({ event: 'muted', muted: true }); break;
        case 'unmute': setMuted(track, false); say({ event: 'muted', muted: false }); break;
        case 'tone': onsetPending = hz === 0; hz = Number(cmd.hz) || 0; say({ event: 'tone', hz }); break;
        case 'camera':
          setCamera(Boolean(cmd.on), {
            width: Number(cmd.width) || CAMERA_W, height: Number(cmd.height) || CAMERA_H, simulcast: Boolean(cmd.simulcast),
          }).catch((e) => say({ event: 'error', error: `camera: ${e.message}` })); break;
        case 'camera_mute':
          if (camera) setMuted(camera.videoTrack, Boolean(cmd.mute));
          say({ event: 'camera_muted', muted: Boolean(cmd.mute) });
          break;
        case 'leave': leave(); break;
        default: say({ event: 'error', error: `unknown command ${cmd.cmd}` });
      }
    } catch (e) {
      say({ event: 'error', error: `bad command: ${e.message}` });
    }
  });
  lines.on('close', leave);
}

main().catch((e) => {
  say({ event: 'error', error: e.message });
  process.exit(2);
});
