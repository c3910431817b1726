import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import crypto from 'node:crypto';
import { afterEach, describe, expect, it } from 'vitest';
import { generateSource } from './embed-assets.mjs';

let root;
afterEach(() => root && fs.rmSync(root, { recursive: true, force: true }));

function folder(files) {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'rh-embed-'));
  for (const [name, bytes] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
    fs.writeFileSync(path.join(root, name), bytes);
  }
  return root;
}

// Reads the generated C++ back: each array's string-literal bytes, and the table rows.
function parse(source) {
  const arrays = new Map();
  for (const m of source.matchAll(/constexpr unsigned char (kAsset\d+)\[(\d+)\] =\n((?: {4}".*"\n)+);/g)) {
    const bytes = [];
    for (const line of m[3].trim().split('\n')) {
      const body = line.trim().slice(1, -1);
      for (let i = 0; i < body.length; i++) {
        if (body[i] === '\\') {
          bytes.push(parseInt(body.slice(i + 1, i + 4), 8));
          i += 3;
        } else bytes.push(body.charCodeAt(i));
      }
    }
    expect(Number(m[2])).toBe(bytes.length + 1);
    arrays.set(m[1], Buffer.from(bytes));
  }
  const rows = [...source.matchAll(/ {4}\{"(.*?)", "(.*?)", \{(kAsset\d+), (\d+)\}\},/g)].map((m) => ({
    path: m[1],
    mime: m[2],
    array: m[3],
    plain: zlib.brotliDecompressSync(arrays.get(m[3]).subarray(0, Number(m[4]))),
  }));
  return { arrays, rows };
}

describe('embed-assets', () => {
  it('writes every file compressed, sorted by path, typed by extension, identical files shared', () => {
    const binary = Buffer.from(Array.from({ length: 3000 }, (_, i) => (i * 7919) % 256));
    const dir = folder({
      'index.html': '<p>"quoted" \\ back?slash\n\t</p>',
      'assets/index-Ab12.js': 'console.log("é")',
      'assets/index-Ab12.css': '',
      'icon.svg': '<svg/>',
      'reelharbour.svg': '<svg/>',
      'Zed.PNG': binary,
      'favicon.ico': binary,
      'data.bin': 'x',
      '.stamp': 'left out',
    });
    const { arrays, rows } = parse(generateSource(dir).text);
    expect(rows.map((r) => [r.path, r.mime])).toEqual([
      ['/Zed.PNG', 'image/png'],
      ['/assets/index-Ab12.css', 'text/css'],
      ['/assets/index-Ab12.js', 'text/javascript'],
      ['/data.bin', 'application/octet-stream'],
      ['/favicon.ico', 'image/x-icon'],
      ['/icon.svg', 'image/svg+xml'],
      ['/index.html', 'text/html'],
      ['/reelharbour.svg', 'image/svg+xml'],
    ]);
    for (const row of rows) expect(row.plain).toEqual(fs.readFileSync(path.join(dir, row.path)));
    const arrayOf = (p) => rows.find((r) => r.path === p).array;
    expect(arrayOf('/icon.svg')).toBe(arrayOf('/reelharbour.svg'));
    expect(arrayOf('/favicon.ico')).toBe(arrayOf('/Zed.PNG'));
    expect(arrays.size).toBe(6);
  });

  it('writes the script hash table, one source expression per script, by name ignoring case', () => {
    const dir = folder({
      'index.html': '<div id="root"></div>',
      'assets/index-Q1.js': 'main()',
      'assets/cpu-X9.js': 'cpu()',
      'assets/DetailModal-Z.js': 'details()',
      'assets/index-Q1.css': 'body{}',
    });
    const source = generateSource(dir).text;
    const table = [...source.matchAll(/^ {4}"('sha256-[^"]*')",$/gm)].map((m) => m[1]);
    const hash = (text) => `'sha256-${crypto.createHash('sha256').update(text).digest('base64')}'`;
    expect(table).toEqual([hash('cpu()'), hash('details()'), hash('main()')]);
    for (const entry of table) expect(entry).toHaveLength(53);
    expect(source).toContain('script_hashes() { return {kScriptHashes, 3}; }');
  });

  it('writes an empty script hash table for a page without scripts', () => {
    const source = generateSource(folder({ 'index.html': '<p>fallback</p>' })).text;
    expect(source).toContain('script_hashes() { return {kScriptHashes, 0}; }');
  });

  it('refuses a folder without a page', () => {
    expect(() => generateSource(folder({ 'a.js': '' }))).toThrow(/no index.html/);
  });
});
