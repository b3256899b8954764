// A loopback SFU for call tests: LiveKit's signalling on the /rtc path over a WebSocket (binary
// SignalRequest/SignalResponse), one publisher and one subscriber peer connection per participant,
// and RTP forwarded from each published track to every other participant unchanged (only the
// header's SSRC, payload type and sequence numbers are rewritten per subscriber, and its
// extensions are the subscriber connection's), so end-to-end encrypted frames stay encrypted end
// to end. Of a simulcast track the first layer the publisher offers is forwarded. Video goes as
// VP8 or H.264, whichever the publisher offers first for the track, and reaches every subscriber
// in that codec. Every participant subscribes to every track.
import { randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import * as lk from '@livekit/protocol';
import {
  MediaStream, MediaStreamTrack, RTCPeerConnection, RTCRtpCodecParameters, useRepairedRtpStreamId, useSdesMid, useSdesRTPStreamId,
} from 'werift';
import { WebSocketServer } from 'ws';
import { verifyToken } from './jwt.mjs';

const PROTOCOL_VERSION = 15;
const SERVER_VERSION = '1.9.0';

// The access token of a request: the "Authorization: Bearer" header (Rust and C++ clients) or the
// access_token query parameter (browser clients).
function accessToken(req, url) {
  const header = req.headers.authorization;
  if (typeof header === 'string' && header.startsWith('Bearer ')) return header.slice(7).trim();
  return url.searchParams.get('access_token');
}

const sid = (prefix) => `${prefix}_${randomBytes(9).toString('base64url')}`;

const videoFeedback = () => [{ type: 'nack' }, { type: 'nack', parameter: 'pli' }, { type: 'goog-remb' }];
const videoCodecs = () => [
  new RTCRtpCodecParameters({ mimeType: 'video/VP8', clockRate: 90000, payloadType: 96, rtcpFeedback: videoFeedback() }),
  // Constrained baseline in non-interleaved mode, which every WebRTC H.264 encoder and decoder offers.
  new RTCRtpCodecParameters({
    mimeType: 'video/H264',
    clockRate: 90000,
    payloadType: 102,
    rtcpFeedback: videoFeedback(),
    parameters: 'level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f',
  }),
];

// The first codec of each video m-section of an offer that this SFU forwards, by the section's mid.
function offeredVideoCodecs(sdp) {
  const known = new Set(videoCodecs().map((c) => c.mimeType.toLowerCase()));
  const out = new Map();
  for (const section of sdp.split(/\r?\nm=/).slice(1)) {
    const lines = section.split(/\r?\n/);
    const [kind, , , ...payloadTypes] = lines[0].split(' ');
    const mid = lines.find((l) => l.startsWith('a=mid:'))?.slice(6);
    if (kind !== 'video' || mid === undefined) continue;
    const names = new Map();
    for (const l of lines) {
      const m = /^a=rtpmap:(\d+) ([^/]+)\//.exec(l);
      if (m) names.set(m[1], `video/${m[2]}`);
    }
    const first = payloadTypes.map((pt) => names.get(pt)).find((mime) => mime && known.has(mime.toLowerCase()));
    if (first) out.set(mid, videoCodecs().find((c) => c.mimeType.toLowerCase() === first.toLowerCase()));
  }
  return out;
}

const peerConfig = () => ({
  codecs: {
    audio: [new RTCRtpCodecParameters({ mimeType: 'audio/opus', clockRate: 48000, channels: 2, payloadType: 111 })],
    video: videoCodecs(),
  },
  // The stream ids tell a publisher's simulcast layers apart: without them its layers, sent
  // without signalled SSRCs, reach no track.
  headerExtensions: { video: [useSdesMid(), useSdesRTPStreamId(), useRepairedRtpStreamId()] },
  iceUseIpv6: false,
});

class Participant {
  constructor(sfu, room, ws, claims) {
    this.sfu = sfu;
    this.room = room;
    this.ws = ws;
    this.sid = sid('PA');
    this.identity = claims.sub;
    this.name = typeof claims.name === 'string' ? claims.name : '';
    this.metadata = typeof claims.metadata === 'string' ? claims.metadata : '';
    this.joinedAt = BigInt(Math.floor(Date.now() / 1000));
    this.tracks = new Map(); // track sid -> { info, cid, media (werift track once it arrives), codec }
    this.videoCodecs = new Map(); // publisher mid -> the video codec its latest offer put first
    this.downTracks = new Map(); // source track sid -> { transceiver, track }
    this.queue = Promise.resolve(); // signal requests are handled one after another
    this.closed = false;
    this.negotiating = false;
    this.renegotiate = false;
    this.publisher = new RTCPeerConnection(peerConfig());
    this.subscriber = new RTCPeerConnection(peerConfig());
    this.trickleOut(this.publisher, lk.SignalTarget.PUBLISHER);
    this.trickleOut(this.subscriber, lk.SignalTarget.SUBSCRIBER);
    this.publisher.onTrack.subscribe((track) => this.onPublishedMedia(track));
  }

  info(state = lk.ParticipantInfo_State.ACTIVE) {
    return new lk.ParticipantInfo({
      sid: this.sid,
      identity: this.identity,
      name: this.name,
      metadata: this.metadata,
      state,
      joinedAt: this.joinedAt,
      version: 1,
      isPublisher: this.tracks.size > 0,
      kind: lk.ParticipantInfo_Kind.STANDARD,
      permission: new lk.ParticipantPermission({ canSubscribe: true, canPublish: true, canPublishData: true }),
      // As LiveKit does, an announced track is shown to others only once its media arrives.
      tracks: [...this.tracks.values()].filter((t) => t.media).map((t) => t.info),
    });
  }

  send(message) {
    if (this.ws.readyState !== this.ws.OPEN) return;
    this.ws.send(new lk.SignalResponse({ message }).toBinary());
  }

  trickleOut(pc, target) {
    pc.onIceCandidate.subscribe((candidate) => {
      if (!candidate) return;
      const init = { candidate: candidate.candidate, sdpMid: candidate.sdpMid, sdpMLineIndex: candidate.sdpMLineIndex };
      this.send({ case: 'trickle', value: new lk.TrickleRequest({ candidateInit: JSON.stringify(init), target }) });
    });
  }

  handle(request) {
    this.queue = this.queue.then(() => this.dispatch(request)).catch((e) => this.sfu.log(`${this.identity}: ${e.stack || e}`));
  }

  async dispatch({ message }) {
    if (this.closed) return;
    switch (message.case) {
      case 'offer': {
        // Answered in the publisher's order of preference (werift would answer in its own): the
        // codec it offers first, then the others.
        for (const [mid, codec] of offeredVideoCodecs(message.value.sdp)) this.videoCodecs.set(mid, codec);
        await this.publisher.setRemoteDescription({ type: 'offer', sdp: message.value.sdp });
        for (const transceiver of this.publisher.getTransceivers()) {
          const codec = transceiver.kind === 'video' && this.videoCodecs.get(transceiver.mid);
          if (codec) transceiver.setCodecPreferences([codec, ...videoCodecs().filter((c) => c.mimeType !== codec.mimeType)]);
        }
        const answer = await this.publisher.createAnswer();
        await this.publisher.setLocalDescription(answer);
        const sdp = this.publisher.localDescription.sdp;
        this.send({ case: 'answer', value: new lk.SessionDescription({ type: 'answer', sdp, id: message.value.id }) });
        this.withdrawStoppedTracks();
        break;
      }
      case 'answer':
        await this.subscriber.setRemoteDescription({ type: 'answer', sdp: message.value.sdp });
        this.negotiating = false;
        if (this.renegotiate) await this.negotiateSubscriber();
        break;
      case 'trickle': {
        const pc = message.value.target === lk.SignalTarget.SUBSCRIBER ? this.subscriber : this.publisher;
        let init;
        try {
          init = JSON.parse(message.value.candidateInit);
        } catch {
          break;
        }
        if (init && typeof init.candidate === 'string' && init.candidate !== '') await pc.addIceCandidate(init);
        break;
      }
      case 'addTrack': {
        const req = message.value;
        const info = new lk.TrackInfo({
          sid: sid('TR'),
          type: req.type,
          name: req.name,
          muted: req.muted,
          width: req.width,
          height: req.height,
          source: req.source,
          disableDtx: req.disableDtx,
          stereo: req.stereo,
          encryption: req.encryption,
          mimeType: req.type === lk.TrackType.VIDEO ? 'video/VP8' : 'audio/opus',
          stream: req.stream,
        });
        this.tracks.set(info.sid, { info, cid: req.cid, media: null });
        this.send({ case: 'trackPublished', value: new lk.TrackPublishedResponse({ cid: req.cid, track: info }) });
        this.room.broadcast(this, this.info());
        break;
      }
      case 'mute': {
        const track = this.tracks.get(message.value.sid);
        if (!track) break;
        track.info.muted = message.value.muted;
        this.room.broadcast(this, this.info());
        this.sfu.report({ event: 'mute', identity: this.identity, track: track.info.sid, muted: track.info.muted });
        break;
      }
      case 'leave':
        this.room.remove(this, 'left');
        break;
      case 'ping':
        this.send({ case: 'pong', value: BigInt(Date.now()) });
        break;
      case 'pingReq':
        this.send({
          case: 'pongResp',
          value: new lk.Pong({ lastPingTimestamp: message.value.timestamp, timestamp: BigInt(Date.now()) }),
        });
        break;
      default:
        break; // subscription settings, layers, metadata, sync state: nothing to do on a loopback focus
    }
  }

  // The publisher's media for one of its announced tracks: found by the track id in the offer
  // (the client's cid), else by the first announced track of the same kind still without media.
  onPublishedMedia(media) {
    const transceiver = this.publisher.getTransceivers().find((t) => t.receiver.track === media);
    const remoteId = transceiver?.receiver.remoteTrackId;
    const kind = media.kind === 'video' ? lk.TrackType.VIDEO : lk.TrackType.AUDIO;
    const tracks = [...this.tracks.values()];
    const track =
      tracks.find((t) => !t.media && remoteId && (t.cid === remoteId || t.info.sid === remoteId)) ||
      tracks.find((t) => !t.media && t.info.type === kind);
    if (!track) {
      this.sfu.log(`${this.identity}: media ${remoteId} matches no announced track`);
      return;
    }
    track.media = media;
    if (media.kind === 'video') {
      track.codec = this.videoCodecs.get(transceiver?.mid) ?? videoCodecs()[0];
      track.info.mimeType = track.codec.mimeType;
    }
    // A simulcast layer's track learns no SSRC from the offer; key frames are asked for by the
    // SSRC its packets carry.
    track.ssrc = media.ssrc;
    const { unSubscribe } = media.onReceiveRtp.subscribe((rtp) => {
      track.ssrc = rtp.header.ssrc;
      unSubscribe();
    });
    this.sfu.report({ event: 'track_published', identity: this.identity, track: track.info.sid, codec: track.info.mimeType });
    this.room.broadcast(this, this.info());
    for (const other of this.room.participants.values()) {
      if (other !== this) other.subscribe(this, track);
    }
  }

  // A track is unpublished by an offer that no longer sends on its transceiver: it leaves the
  // participant's tracks and every subscriber's, and the others learn it from the update.
  withdrawStoppedTracks() {
    let changed = false;
    for (const transceiver of this.publisher.getTransceivers()) {
      // werift keeps the offer's direction from our side: a publisher still sending reads "recvonly".
      if (transceiver.offerDirection === 'recvonly' || transceiver.offerDirection === 'sendrecv') continue;
      for (const [trackSid, track] of this.tracks) {
        if (!track.media || transceiver.receiver.track !== track.media) continue;
        this.tracks.delete(trackSid);
        for (const other of this.room.participants.values()) {
          if (other !== this) other.unsubscribe(trackSid);
        }
        this.sfu.report({ event: 'track_unpublished', identity: this.identity, track: trackSid });
        changed = true;
      }
    }
    if (changed) this.room.broadcast(this, this.info());
  }

  requestKeyFrame(track) {
    if (this.closed || !track.media || !track.ssrc) return;
    const transceiver = this.publisher.getTransceivers().find((t) => t.receiver.track === track.media);
    transceiver?.receiver.sendRtcpPLI(track.ssrc).catch(() => {});
  }

  subscribe(publisher, track) {
    if (this.closed || this.downTracks.has(track.info.sid)) return;
    const out = new MediaStreamTrack({ kind: track.media.kind });
    const transceiver = this.subscriber.addTransceiver(out, {
      direction: 'sendonly',
      streams: [new MediaStream({ id: `${publisher.sid}|${track.info.sid}` })],
    });
    transceiver.sender.trackId = track.info.sid;
    // The subscriber is offered the publisher's codec alone: the packets go on as they came.
    if (track.codec) transceiver.setCodecPreferences([track.codec]);
    // The publisher's header extensions do not go on: their ids are the publisher connection's,
    // and the subscriber connection sets its own.
    const { unSubscribe } = track.media.onReceiveRtp.subscribe((rtp) => {
      const forwarded = rtp.clone();
      forwarded.header.extensions = [];
      out.writeRtp(forwarded);
    });
    // A video subscriber can decode only from a key frame: ask the publisher for one now, a few
    // times while the subscriber's transport comes up, and whenever the subscriber asks (PLI, FIR).
    let keyFrameTimers = [];
    let unSubscribeRtcp = () => {};
    if (track.media.kind === 'video') {
      const requestKeyFrame = () => publisher.requestKeyFrame(track);
      keyFrameTimers = [0, 500, 1000, 2000, 4000].map((ms) => setTimeout(requestKeyFrame, ms));
      unSubscribeRtcp = transceiver.sender.onRtcp.subscribe((rtcp) => {
        if (rtcp.type === 206) requestKeyFrame();
      }).unSubscribe;
    }
    this.downTracks.set(track.info.sid, {
      transceiver, out, unSubscribe: () => { unSubscribe(); unSubscribeRtcp(); keyFrameTimers.forEach(clearTimeout); },
    });
    this.queue = this.queue.then(() => this.negotiateSubscriber()).catch((e) => this.sfu.log(`${this.identity}: ${e.stack || e}`));
  }

  unsubscribe(trackSid) {
    const down = this.downTracks.get(trackSid);
    if (!down) return;
    this.downTracks.delete(trackSid);
    down.unSubscribe();
    if (this.closed) return;
    this.subscriber.removeTrack(down.transceiver.sender);
    this.queue = this.queue.then(() => this.negotiateSubscriber()).catch((e) => this.sfu.log(`${this.identity}: ${e.stack || e}`));
  }

  async negotiateSubscriber() {
    if (this.closed) return;
    if (this.negotiating) {
      this.renegotiate = true;
      return;
    }
    this.negotiating = true;
    this.renegotiate = false;
    const offer = await this.subscriber.createOffer();
    await this.subscriber.setLocalDescription(offer);
    this.send({ case: 'offer', value: new lk.SessionDescription({ type: 'offer', sdp: this.subscriber.localDescription.sdp }) });
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    for (const down of this.downTracks.values()) down.unSubscribe();
    this.downTracks.clear();
    this.publisher.close().catch(() => {});
    this.subscriber.close().catch(() => {});
  }
}

class Room {
  constructor(sfu, name) {
    this.sfu = sfu;
    this.name = name;
    this.sid = sid('RM');
    this.creationTime = BigInt(Math.floor(Date.now() / 1000));
    this.participants = new Map(); // sid -> Participant
  }

  info() {
    return new lk.Room({
      sid: this.sid,
      name: this.name,
      emptyTimeout: 300,
      creationTime: this.creationTime,
      numParticipants: this.participants.size,
    });
  }

  // Tells every participant but `from` about `info`.
  broadcast(from, info) {
    for (const p of this.participants.values()) {
      if (p !== from) p.send({ case: 'update', value: new lk.ParticipantUpdate({ participants: [info] }) });
    }
  }

  add(participant) {
    // A second connection of one identity replaces the first, as LiveKit does.
    for (const p of this.participants.values()) {
      if (p.identity === participant.identity) {
        p.send({
          case: 'leave',
          value: new lk.LeaveRequest({
            canReconnect: false,
            reason: lk.DisconnectReason.DUPLICATE_IDENTITY,
            action: lk.LeaveRequest_Action.DISCONNECT,
          }),
        });
        this.remove(p, 'replaced');
        p.ws.close();
      }
    }
    const others = [...this.participants.values()];
    this.participants.set(participant.sid, participant);
    participant.send({
      case: 'join',
      value: new lk.JoinResponse({
        room: this.info(),
        participant: participant.info(lk.ParticipantInfo_State.JOINED),
        otherParticipants: others.map((p) => p.info()),
        serverVersion: SERVER_VERSION,
        subscriberPrimary: false,
        pingTimeout: 15,
        pingInterval: 5,
        serverInfo: new lk.ServerInfo({ edition: lk.ServerInfo_Edition.Standard, version: SERVER_VERSION, protocol: PROTOCOL_VERSION }),
      }),
    });
    this.broadcast(participant, participant.info());
    for (const other of others) {
      for (const track of other.tracks.values()) if (track.media) participant.subscribe(other, track);
    }
    this.sfu.report({ event: 'joined', room: this.name, identity: participant.identity, sid: participant.sid });
  }

  remove(participant, why) {
    if (!this.participants.delete(participant.sid)) return;
    participant.close();
    for (const p of this.participants.values()) {
      for (const trackSid of participant.tracks.keys()) p.unsubscribe(trackSid);
    }
    this.broadcast(participant, participant.info(lk.ParticipantInfo_State.DISCONNECTED));
    this.sfu.report({ event: 'left', room: this.name, identity: participant.identity, why });
    if (this.participants.size === 0) this.sfu.rooms.delete(this.name);
  }
}

// Starts the SFU on host:port (0: a free port). `report` receives one object per join, leave,
// publication and mute; `log` receives diagnostics.
export async function startSfu({ host, port = 0, apiKey, apiSecret, report = () => {}, log = () => {} }) {
  const sfu = { rooms: new Map(), report, log };
  const wss = new WebSocketServer({ noServer: true });
  const http = createServer((req, res) => {
    // Clients ask /rtc/validate after a failed connection to learn why.
    const url = new URL(req.url, 'http://sfu');
    if (url.pathname === '/rtc/validate') {
      try {
        verifyToken(accessToken(req, url), apiKey, apiSecret);
        res.writeHead(200, { 'content-type': 'text/plain' }).end('success');
      } catch (e) {
        res.writeHead(401, { 'content-type': 'text/plain' }).end(e.message);
      }
      return;
    }
    res.writeHead(404).end();
  });
  http.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url, 'http://sfu');
    if (url.pathname !== '/rtc') {
      socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n');
      return;
    }
    let claims;
    try {
      claims = verifyToken(accessToken(req, url), apiKey, apiSecret);
    } catch (e) {
      log(`refused a connection: ${e.message}`);
      socket.end(`HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Type: text/plain\r\n\r\n${e.message}`);
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => {
      const roomName = claims.video.room;
      let room = sfu.rooms.get(roomName);
      if (!room) {
        room = new Room(sfu, roomName);
        sfu.rooms.set(roomName, room);
      }
      const participant = new Participant(sfu, room, ws, claims);
      ws.on('message', (data, isBinary) => {
        if (!isBinary) return;
        let request;
        try {
          request = lk.SignalRequest.fromBinary(new Uint8Array(data));
        } catch (e) {
          log(`${participant.identity}: undecodable signal request: ${e.message}`);
          return;
        }
        participant.handle(request);
      });
      ws.on('close', () => room.remove(participant, 'closed'));
      ws.on('error', () => {});
      room.add(participant);
    });
  });
  await new Promise((resolve, reject) => {
    http.once('error', reject);
    http.listen(port, host, resolve);
  });
  return {
    url: `ws://${host}:${http.address().port}`,
    close: async () => {
      for (const room of sfu.rooms.values()) for (const p of [...room.participants.values()]) {
        room.remove(p, 'closed');
        p.ws.terminate();
      }
      await new Promise((resolve) => http.close(resolve));
    },
  };
}
