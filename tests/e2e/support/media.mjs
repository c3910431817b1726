// Media for the download tests, answered on the sample site's own origin (the site's pages link
// to /stream/{name}/master.m3u8): one HLS stream per name, its segments made of recognisable
// bytes, and plain files under /files/{name}.mp4. A stream can hold its segments from an index
// on until the test releases them, so a download can be caught part-way without guessing at
// timings.

const SEGMENT_BYTES = 48 * 1024;

function segmentBytes(name, index) {
  const body = Buffer.alloc(SEGMENT_BYTES, (index * 37 + name.length) % 251);
  body.write(`segment ${index} of ${name}\n`);
  return body;
}

function gate() {
  let open;
  const opened = new Promise((resolve) => (open = resolve));
  return { opened, open };
}

export function createMedia({ segments = 4 } = {}) {
  const streams = new Map();

  function stream(name) {
    let s = streams.get(name);
    if (!s) {
      s = {
        parts: Array.from({ length: segments }, (_, i) => segmentBytes(name, i)),
        holdFrom: Infinity,
        gate: gate(),
        requested: [],
      };
      streams.set(name, s);
    }
    return s;
  }

  function playlist(name) {
    const lines = ['#EXTM3U', '#EXT-X-VERSION:3', '#EXT-X-TARGETDURATION:4', '#EXT-X-MEDIA-SEQUENCE:0'];
    stream(name).parts.forEach((_, i) => lines.push('#EXTINF:4.0,', `seg${i}.ts`));
    lines.push('#EXT-X-ENDLIST', '');
    return lines.join('\n');
  }

  const send = (res, type, body) => res.writeHead(200, { 'Content-Type': type, 'Content-Length': body.length }).end(body);

  return {
    /** Segments from `index` on wait until `release(name)`. */
    holdFrom(name, index) {
      const s = stream(name);
      s.holdFrom = index;
      s.gate = gate();
    },
    release(name) {
      const s = stream(name);
      s.holdFrom = Infinity;
      s.gate.open();
    },
    /** The bytes a complete download of the stream holds: every segment once, in order. */
    whole(name) {
      return Buffer.concat(stream(name).parts);
    },
    /** The segment indexes requested so far, in order. */
    requested(name) {
      return [...stream(name).requested];
    },
    /** A plain file's bytes. */
    file(name) {
      return segmentBytes(`file ${name}`, 0);
    },
    async handle(pathname, req, res) {
      let m = /^\/stream\/([\w-]+)\/master\.m3u8$/.exec(pathname);
      if (m) {
        send(res, 'application/vnd.apple.mpegurl', Buffer.from(playlist(m[1])));
        return true;
      }
      m = /^\/stream\/([\w-]+)\/seg(\d+)\.ts$/.exec(pathname);
      if (m) {
        const s = stream(m[1]);
        const i = Number(m[2]);
        if (i >= s.parts.length) return false;
        s.requested.push(i);
        if (i >= s.holdFrom) await s.gate.opened;
        send(res, 'video/mp2t', s.parts[i]);
        return true;
      }
      m = /^\/files\/([\w-]+)\.mp4$/.exec(pathname);
      if (m) {
        send(res, 'video/mp4', this.file(m[1]));
        return true;
      }
      return false;
    },
  };
}
