import { describe, expect, it } from 'vitest';
import {
  describeTrack,
  findLanguage,
  languageLabel,
  languageTable,
  matchesLanguage,
  pickAutoAudio,
  pickAutoSubtitle,
  stripReleaseTags,
  type PlayerTrack,
} from './subtitleHelper';

const REGIONAL_A = 0x1f1e6;

/** The region a flag emoji stands for ("🇬🇧" -> "GB"), or null when it is not a flag. */
function regionOf(flag: string): string | null {
  const points = [...flag].map((c) => c.codePointAt(0)!);
  if (points.length !== 2 || points.some((p) => p < REGIONAL_A || p > REGIONAL_A + 25)) return null;
  return String.fromCharCode(...points.map((p) => p - REGIONAL_A + 65));
}

const byName = (name: string) => languageTable.find((e) => e.languageName === name)!;

function track(fields: Partial<PlayerTrack>): PlayerTrack {
  return { id: 1, type: 'sub', selected: false, default: false, ...fields };
}

describe('languageTable', () => {
  it('holds the 38 languages in their fixed order', () => {
    expect(languageTable).toHaveLength(38);
    const names = languageTable.map((e) => e.languageName);
    expect(names.slice(0, 4)).toEqual(['English', 'Japanese', 'Spanish', 'Spanish (Latin America)']);
    expect(names.indexOf('Portuguese')).toBe(names.indexOf('Portuguese (Brazil)') - 1);
    expect(names.indexOf('Chinese (Simplified)')).toBe(names.indexOf('Chinese (Traditional)') - 1);
    expect(names.slice(-3)).toEqual(['Norwegian', 'Danish', 'Finnish']);
  });

  it.each([
    ['English', 'English', 'en', 'en', 'eng', 'eng', 'en', '🇬🇧'],
    ['Spanish (Latin America)', 'Español (Latinoamérica)', 'es-419', 'es', 'spa', 'spa', 'es', '🇲🇽'],
    ['Portuguese (Brazil)', 'Português (Brasil)', 'pt-br', 'pt', 'por', 'por', 'pb', '🇧🇷'],
    ['Chinese (Simplified)', '简体中文', 'zh-hans', 'zh', 'chi', 'zho', 'zh-cn', '🇨🇳'],
    ['Filipino', 'Filipino / Tagalog', 'fil', 'tl', 'tgl', 'fil', 'tl', '🇵🇭'],
    ['Czech', 'Čeština', 'cs', 'cs', 'cze', 'ces', 'cs', '🇨🇿'],
    ['Tamil', 'தமிழ்', 'ta', 'ta', 'tam', 'tam', 'ta', '🇮🇳'],
    ['Finnish', 'Suomi', 'fi', 'fi', 'fin', 'fin', 'fi', '🇫🇮'],
  ])('stores the row of %s exactly', (languageName, nativeName, IETF_tag, ISO_639_1, ISO_639_2_B, ISO_639_3, openSubtitles, flag) => {
    expect(byName(languageName)).toEqual({ languageName, nativeName, IETF_tag, ISO_639_1, ISO_639_2_B, ISO_639_3, openSubtitles, flag });
  });

  it('gives every row a regional-indicator flag, a lower-case tag and unique tags and names', () => {
    for (const entry of languageTable) {
      expect(regionOf(entry.flag), entry.languageName).toMatch(/^[A-Z]{2}$/);
      expect(entry.IETF_tag).toBe(entry.IETF_tag.toLowerCase());
      expect(Object.values(entry).every((v) => v.length > 0)).toBe(true);
    }
    for (const key of ['IETF_tag', 'languageName', 'nativeName'] as const) {
      expect(new Set(languageTable.map((e) => e[key])).size).toBe(38);
    }
    expect(['Hindi', 'Tamil', 'Telugu'].map((n) => regionOf(byName(n).flag))).toEqual(['IN', 'IN', 'IN']);
    expect(regionOf(byName('Arabic').flag)).toBe('SA');
    expect(regionOf(byName('Ukrainian').flag)).toBe('UA');
  });

  it('cannot be changed by a caller', () => {
    expect(Object.isFrozen(languageTable)).toBe(true);
    expect(Object.isFrozen(languageTable[0])).toBe(true);
  });
});

describe('findLanguage', () => {
  it.each<[string | undefined, string | undefined]>([
    // too short or absent
    ['e', undefined],
    [' ', undefined],
    ['', undefined],
    [undefined, undefined],
    // shared codes: the IETF map first, then the later row in the code maps
    ['es', 'Spanish'],
    ['spa', 'Spanish (Latin America)'],
    ['pt', 'Portuguese'],
    ['por', 'Portuguese (Brazil)'],
    ['zh', 'Chinese (Traditional)'],
    ['chi', 'Chinese (Traditional)'],
    ['zho', 'Chinese (Traditional)'],
    ['tl', 'Filipino'],
    ['fre', 'French'],
    ['FRA', 'French'],
    ['  de  ', 'German'],
    ['pt-BR', 'Portuguese (Brazil)'],
    // names, case-folded
    ['日本語', 'Japanese'],
    ['español', 'Spanish'],
    ['ESPAÑOL', 'Spanish'],
    ['Русский', 'Russian'],
    ['Portuguese (Brazil)', 'Portuguese (Brazil)'],
    // cleaned text: qualifier groups, digits and punctuation go
    ['Japanese (Dub)', 'Japanese'],
    ['English (Forced)', 'English'],
    ['Spanish [CC]', 'Spanish'],
    ['eng 2', 'English'],
    ['한국어!', 'Korean'],
    // fuzzy containment, in table order
    ['English [Auto-matched]', 'English'],
    ['Deutsch (German)', 'German'],
    ['Brazilian Portuguese', 'Portuguese'],
    ['Latin American Spanish', 'Spanish'],
    // unknown
    ['und', undefined],
    ['Klingon', undefined],
    ['pb', undefined],
  ])('%j -> %s', (text, expected) => {
    expect(findLanguage(text)?.languageName).toBe(expected);
  });

  it('skips the containment search when fuzzy is off', () => {
    expect(findLanguage('English [Auto-matched]', false)).toBeUndefined();
    expect(findLanguage('Japanese (Dub)', false)?.languageName).toBe('Japanese');
  });

  it('gives nothing for a value that is not text', () => {
    expect(findLanguage(42 as unknown as string)).toBeUndefined();
    expect(findLanguage(null)).toBeUndefined();
  });
});

describe('languageLabel', () => {
  it.each<[string | undefined, { name: string; flag: string; tag: string }]>([
    ['jpn', { name: 'Japanese', flag: '🇯🇵', tag: 'ja' }],
    ['Spanish (Latin America)', { name: 'Spanish (Latin America)', flag: '🇲🇽', tag: 'es-419' }],
    ['Und', { name: 'Und', flag: '🌐', tag: 'und' }],
    ['', { name: 'Unknown', flag: '🌐', tag: '' }],
    [undefined, { name: 'Unknown', flag: '🌐', tag: '' }],
  ])('%j', (text, expected) => {
    expect(languageLabel(text)).toEqual(expected);
  });
});

describe('matchesLanguage', () => {
  it.each<[string | undefined, string | undefined, boolean]>([
    ['eng', 'en', true],
    ['English SDH', 'en', true],
    ['fre', 'en', false],
    // no language of its own that matches, but "french" contains the tag "en"
    ['French', 'en', true],
    ['jpn', 'en', false],
    // the whole ISO 639-1 family matches
    ['es-419', 'es', true],
    ['spa', 'es-419', true],
    ['zh-hans', 'zh-hant', true],
    ['pt-br', 'por', true],
    // the target's name or codes anywhere in the text
    ['subs.spa.srt', 'es', true],
    ['Latino', 'es', false],
    // empty text, unknown target
    ['', 'en', false],
    [undefined, 'en', false],
    ['xx-foo', 'xx', false],
    ['English', 'Klingon', false],
    // the target defaults to English
    ['eng', undefined, true],
    ['jpn', undefined, false],
  ])('%j against %j -> %s', (text, target, expected) => {
    expect(matchesLanguage(text, target)).toBe(expected);
  });
});

describe('pickAutoSubtitle', () => {
  const jpnDefault = track({ id: 1, lang: 'jpn', default: true });
  const eng = track({ id: 2, lang: 'eng' });
  const titledEng = track({ id: 3, title: 'English SDH' });
  const bare = track({ id: 4 });
  const frTitle = track({ id: 5, lang: 'fre', title: 'Français' });
  const onlineEn = { languageCode: 'en', originalName: 'x', language: 'x' };
  const onlineByName = { originalName: 'English', language: 'Deutsch' };
  const onlineDe = { languageCode: 'de', language: 'German' };

  it.each<[string, PlayerTrack[], object[], string | undefined, { track?: PlayerTrack; externalSub?: object; resolvedName: string } | undefined]>([
    ['nothing from two empty lists', [], [], 'en', undefined],
    ['a track in the preferred language', [jpnDefault, eng], [onlineEn], 'en', { track: eng, resolvedName: 'English' }],
    ['a track matched by its title', [jpnDefault, titledEng], [], 'en', { track: titledEng, resolvedName: 'English' }],
    ['English by default', [frTitle, eng], [], undefined, { track: eng, resolvedName: 'English' }],
    ['an online subtitle when no track matches', [jpnDefault], [onlineDe, onlineEn], 'en', { externalSub: onlineEn, resolvedName: 'English (Online)' }],
    ['an online subtitle by its original name', [], [onlineByName], 'en', { externalSub: onlineByName, resolvedName: 'English (Online)' }],
    ['the default track when nothing matches', [frTitle, jpnDefault], [onlineDe], 'en', { track: jpnDefault, resolvedName: 'Japanese' }],
    ['the first track without a default', [frTitle, eng], [], 'ja', { track: frTitle, resolvedName: 'French' }],
    ['a bare track, named Unknown', [bare], [], 'en', { track: bare, resolvedName: 'Unknown' }],
    ['nothing when only unmatched online subtitles exist', [], [onlineDe], 'en', undefined],
  ])('%s', (_case, tracks, online, preferred, expected) => {
    const choice = pickAutoSubtitle(tracks, online, preferred);
    expect(choice).toEqual(expected);
    if (expected?.externalSub) expect(choice?.externalSub).toBe(expected.externalSub);
  });

  it('accepts absent lists', () => {
    expect(pickAutoSubtitle(undefined, undefined)).toBeUndefined();
    expect(pickAutoSubtitle([eng])).toEqual({ track: eng, resolvedName: 'English' });
  });
});

describe('pickAutoAudio', () => {
  const eng = track({ id: 1, type: 'audio', lang: 'eng' });
  const jpnDefault = track({ id: 2, type: 'audio', lang: 'jpn', default: true });
  const titled = track({ id: 3, type: 'audio', title: 'Stereo Mix' });
  const bare = track({ id: 4, type: 'audio' });

  it.each<[string, PlayerTrack[], string | undefined, { track: PlayerTrack; resolvedName: string } | undefined]>([
    ['nothing from an empty list', [], 'en', undefined],
    ['the default track on auto', [eng, jpnDefault], 'auto', { track: jpnDefault, resolvedName: 'Japanese' }],
    ['auto when no preference is given', [eng, jpnDefault], undefined, { track: jpnDefault, resolvedName: 'Japanese' }],
    ['the preferred language', [jpnDefault, eng], 'en', { track: eng, resolvedName: 'English' }],
    ['the default when the preferred language is missing', [eng, jpnDefault], 'de', { track: jpnDefault, resolvedName: 'Japanese' }],
    ['the first track without a default', [titled, eng], 'auto', { track: titled, resolvedName: 'Stereo Mix' }],
    ['"Default Audio" for a bare track', [bare], 'auto', { track: bare, resolvedName: 'Default Audio' }],
  ])('%s', (_case, tracks, preferred, expected) => {
    expect(pickAutoAudio(tracks, preferred)).toEqual(expected);
  });
});

describe('stripReleaseTags', () => {
  it.each<[string | undefined, string]>([
    [undefined, ''],
    ['', ''],
    ['English', 'English'],
    ['English - YTS.MX', 'English'],
    ['English ~ 4kHdHub.com', 'English'],
    ['https://www.sub-site.net Forced', 'Forced'],
    ['Signs | www.example.info', 'Signs'],
    ['[GalaxyRG] English', 'English'],
    ['[ PSA x265] Commentary', 'Commentary'],
    ['[Fansub] Signs', '[Fansub] Signs'],
    ['| Signs & Songs |', 'Signs & Songs'],
    // an ending must end at a word boundary
    ['movie.tvshow', 'movie.tvshow'],
    ['Track 5.1 Surround', 'Track 5.1 Surround'],
  ])('%j -> %j', (title, expected) => {
    expect(stripReleaseTags(title)).toBe(expected);
  });
});

describe('describeTrack', () => {
  it.each<[string, Partial<PlayerTrack>, Partial<ReturnType<typeof describeTrack>>]>([
    [
      'an original audio track with codec and channels',
      { type: 'audio', lang: 'jpn', title: 'Japanese Original 2.0', codec: 'eac3', audio_channels: 6 },
      { title: 'Japanese (Original)', subtitle: 'E-AC-3 • 5.1 Surround', flag: '🇯🇵', langCode: 'JA', langName: 'Japanese', isDefault: false, isForced: false },
    ],
    [
      'a language the table lacks',
      { lang: 'und' },
      { title: 'und', subtitle: '', flag: '🌐', langCode: 'UN', langName: 'und' },
    ],
    ['a bare subtitle track', { id: 7 }, { title: 'Subtitle Track #7', langCode: 'SU', langName: 'Unknown', flag: '🌐' }],
    ['a bare audio track', { id: 7, type: 'audio' }, { title: 'Audio Track #7', langCode: 'AU', langName: 'Unknown' }],
    [
      'qualifiers in their order, and the default mark',
      { lang: 'eng', title: 'English SDH Forced', codec: 'subrip', default: true },
      { title: 'English (SDH, Forced)', subtitle: 'SRT • Default', langCode: 'EN', isDefault: true, isForced: true },
    ],
    ['the forced flag without a title', { lang: 'eng', forced: true }, { title: 'English (Forced)', isForced: true }],
    ['"Original" only for audio', { lang: 'eng', title: 'Original' }, { title: 'English' }],
    [
      'commentary with a bit rate',
      { type: 'audio', lang: 'eng', title: 'Director Commentary 192 kbps', codec: 'aac', audio_channels: 2 },
      { title: 'English (Commentary)', subtitle: 'AAC • Stereo • 192 kbps' },
    ],
    [
      'audio description and every marker at once',
      { type: 'audio', lang: 'eng', title: 'Main SDH Forced Commentary Descriptive' },
      { title: 'English (Original, SDH, Forced, Commentary, Audio Description)' },
    ],
    ['the title names the language', { title: 'Español (Latinoamérica)' }, { title: 'Spanish (Latin America)', langCode: 'ES', flag: '🇲🇽' }],
    [
      'release noise stripped when the language is unknown',
      { lang: 'Unknown', title: 'Signs - YTS.MX [PSA]' },
      { title: 'Signs', langCode: 'UN', langName: 'Unknown' },
    ],
    ['a one-letter language', { lang: 'x' }, { title: 'x', langCode: 'X' }],
  ])('%s', (_case, fields, expected) => {
    expect(describeTrack(track(fields))).toMatchObject(expected);
  });

  it.each<[Partial<PlayerTrack>, string]>([
    [{ codec: 'EAC3' }, 'E-AC-3'],
    [{ codec: 'ec-3' }, 'E-AC-3'],
    [{ codec: 'ac3' }, 'AC-3'],
    [{ codec: 'hdmv_pgs_subtitle' }, 'PGS'],
    [{ codec: 'ssa' }, 'ASS'],
    [{ codec: 'webvtt' }, 'VTT'],
    [{ codec: 'flac' }, 'FLAC'],
    [{ codec: 'dts' }, 'DTS'],
    [{ codec: 'opus' }, 'Opus'],
    [{ codec: 'truehd' }, 'TrueHD'],
    [{ codec: 'mov_text' }, 'MOV_TEXT'],
    [{ codec: '' }, ''],
    [{ 'audio-channels': 8 }, '7.1 Surround'],
    [{ audio_channels: 1, 'audio-channels': 8 }, 'Mono'],
    [{ audio_channels: 3 }, '3 Channels'],
    [{ audio_channels: 0, 'audio-channels': 6 }, ''],
    [{ title: 'Track 12345 kbps' }, '2345 kbps'],
  ])('subtitle line of %j is %j', (fields, expected) => {
    expect(describeTrack(track({ lang: 'eng', ...fields })).subtitle).toBe(expected);
  });
});
