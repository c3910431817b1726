import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { COMMAND_ARGS } from './commands';
import { toDubStatus, toQuality, toTvType, isWatchlistStatus } from './records';

// The back end's command table: every command name with its argument keys, in table order.
function backEndCommands(): Map<string, string[]> {
  const path = fileURLToPath(new URL('../../../src/shell/command_table.cpp', import.meta.url));
  const source = readFileSync(path, 'utf8');
  const commands = new Map<string, string[]>();
  for (const m of source.matchAll(/\{"([a-z_]+)",\s*\{(.*?)\},\s*k(?:No)?State\}/gs)) {
    commands.set(m[1], [...m[2].matchAll(/\(\s*"(\w+)"/g)].map((k) => k[1]));
  }
  return commands;
}

describe('command contract', () => {
  const table = backEndCommands();

  it('reads the whole back-end table', () => {
    expect(table.size).toBe(74);
  });

  it('declares exactly the back end commands', () => {
    expect(Object.keys(COMMAND_ARGS).sort()).toEqual([...table.keys()].sort());
  });

  it('uses the back end argument keys of every command', () => {
    for (const [name, keys] of table) {
      expect([...COMMAND_ARGS[name as keyof typeof COMMAND_ARGS]].sort(), name).toEqual([...keys].sort());
    }
  });
});

describe('enumeration fall-backs', () => {
  it.each([
    ['Anime', 'Anime'],
    ['anime', 'Other'],
    ['', 'Other'],
    [null, 'Other'],
  ])('toTvType(%j) is %s', (input, expected) => {
    expect(toTvType(input)).toBe(expected);
  });

  it('maps dub status and quality with their own fall-backs', () => {
    expect(toDubStatus('Dubbed')).toBe('Dubbed');
    expect(toDubStatus('sub')).toBe('None');
    expect(toDubStatus(null)).toBeNull();
    expect(toQuality('Quality4K')).toBe('Quality4K');
    expect(toQuality('HD')).toBe('Unknown');
    expect(isWatchlistStatus('plan_to_watch')).toBe(true);
    expect(isWatchlistStatus('Watching')).toBe(false);
  });
});
