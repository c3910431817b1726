// Language identification and track labels for the player's subtitle and audio menus.
//
// Pure functions over the fixed language table: no state, no input/output, and none of them
// throws. Track titles and language fields come from media files and online subtitle services,
// so every text may be absent, empty or noisy ("English [Auto-matched]", "eng 2",
// "Japanese (Dub)", "English - YTS.MX").

import { languageTable, type LanguageEntry } from './languageTable';

export { languageTable, type LanguageEntry } from './languageTable';

/** A player track as the player overlay builds it from the player's track list. */
export interface PlayerTrack {
  id: number;
  /** "audio", "sub" or another kind. */
  type: string;
  src_id?: number;
  title?: string;
  lang?: string;
  codec?: string;
  selected: boolean;
  default: boolean;
  audio_channels?: number;
  /** Read by `describeTrack` only. */
  forced?: boolean;
  /** The player's own key, read when `audio_channels` is absent. */
  'audio-channels'?: number;
}

/** The fields of an added online subtitle that the automatic choice reads. */
export interface OnlineSubtitleLanguage {
  languageCode?: string;
  originalName?: string;
  language?: string;
}

/** The automatic choice: a track of the player, or (subtitles only) an added online subtitle. */
export type AutoChoice<S = never> =
  | { track: PlayerTrack; externalSub?: undefined; resolvedName: string }
  | { track?: undefined; externalSub: S; resolvedName: string };

export interface TrackLabel {
  title: string;
  subtitle: string;
  flag: string;
  /** Two letters, upper case. */
  langCode: string;
  langName: string;
  isDefault: boolean;
  isForced: boolean;
}

export interface LanguageLabelInfo {
  name: string;
  flag: string;
  tag: string;
}

const GLOBE = '🌐';

// Lookup maps by lower-cased key. Built in table order, so a later row replaces an earlier one
// under a shared code ("es" in the ISO 639-1 map is Spanish (Latin America)).
function buildMap(key: (e: LanguageEntry) => string): Map<string, LanguageEntry> {
  const map = new Map<string, LanguageEntry>();
  for (const entry of languageTable) map.set(key(entry).toLowerCase(), entry);
  return map;
}

// In the order they are consulted.
const lookupMaps: readonly Map<string, LanguageEntry>[] = [
  buildMap((e) => e.IETF_tag),
  buildMap((e) => e.ISO_639_1),
  buildMap((e) => e.ISO_639_2_B),
  buildMap((e) => e.ISO_639_3),
  buildMap((e) => e.languageName),
  buildMap((e) => e.nativeName),
];

function lookUp(key: string): LanguageEntry | undefined {
  if (!key) return undefined;
  for (const map of lookupMaps) {
    const hit = map.get(key);
    if (hit) return hit;
  }
  return undefined;
}

const isText = (value: unknown): value is string => typeof value === 'string';

const NOISE_WORDS = 'dub|sub|original|audio|code|cc|forced|full';
const NOISY_PARENS = new RegExp(`\\([^)]*(?:${NOISE_WORDS})[^)]*\\)`, 'gi');
const NOISY_BRACKETS = new RegExp(`\\[[^\\]]*(?:${NOISE_WORDS})[^\\]]*\\]`, 'gi');
const DIGITS = /[0-9]/g;
// Keeps ASCII letters, whitespace, "-" and the letters of the scripts the table's names use
// (Latin extended, Cyrillic, Arabic, Devanagari, Bengali, kana, CJK ideographs, Hangul).
const NOT_LANGUAGE_TEXT =
  /[^A-Za-z\s\u00C0-\u024F\u1E00-\u1EFF\u0400-\u04FF\u0600-\u06FF\u0900-\u097F\u0980-\u09FF\u3040-\u309F\u30A0-\u30FF\u4E00-\u9FFF\uAC00-\uD7AF-]/gu;

/** Strips qualifiers such as "(Dub)" or "[CC]", digits and punctuation; lower case. */
function cleanLanguageText(text: string | null | undefined): string {
  if (!isText(text) || !text) return '';
  return text
    .replace(NOISY_PARENS, '')
    .replace(NOISY_BRACKETS, '')
    .replace(DIGITS, '')
    .replace(NOT_LANGUAGE_TEXT, '')
    .trim()
    .toLowerCase();
}

/**
 * The language a free text denotes: a code, an English or native name, or a track title.
 * Exact lookups first (the text as given, then cleaned); with `fuzzy`, the first row whose
 * name the text contains.
 */
export function findLanguage(text: string | null | undefined, fuzzy = true): LanguageEntry | undefined {
  if (!isText(text) || text.trim().length < 2) return undefined;
  const raw = text.trim().toLowerCase();
  const clean = cleanLanguageText(text);

  const exact = lookUp(raw) ?? lookUp(clean);
  if (exact || !fuzzy) return exact;

  return languageTable.find((entry) => {
    const name = entry.languageName.toLowerCase();
    return (
      raw.includes(name) ||
      raw.includes(entry.nativeName.toLowerCase()) ||
      clean.includes(name) ||
      (raw.length <= 4 &&
        (raw === entry.IETF_tag.toLowerCase() ||
          raw === entry.ISO_639_2_B.toLowerCase() ||
          raw === entry.ISO_639_3.toLowerCase()))
    );
  });
}

/** Name, flag and tag to show for a language text; never an empty name. */
export function languageLabel(text: string | null | undefined): LanguageLabelInfo {
  const entry = findLanguage(text, true);
  if (entry) return { name: entry.languageName, flag: entry.flag || GLOBE, tag: entry.IETF_tag };
  const given = isText(text) ? text : '';
  return { name: given || 'Unknown', flag: GLOBE, tag: given.toLowerCase() };
}

/**
 * Whether a text denotes the target language. A regional variant matches its whole family
 * ("es-419" matches "es"); failing an identified language, the target's name or codes found
 * anywhere in the text count as a match.
 */
export function matchesLanguage(text: string | null | undefined, target: string | null = 'en'): boolean {
  if (!isText(text) || !text) return false;
  const wanted = isText(target) ? target : 'en';
  const targetEntry = findLanguage(wanted, true);
  const targetTag = targetEntry ? targetEntry.IETF_tag : wanted.toLowerCase();

  const entry = findLanguage(text, true);
  if (
    entry &&
    (entry.IETF_tag === targetTag ||
      entry.ISO_639_1 === targetTag ||
      (targetEntry !== undefined && entry.ISO_639_1 === targetEntry.ISO_639_1))
  ) {
    return true;
  }

  if (!targetEntry) return false;
  const lower = text.toLowerCase();
  return (
    lower.includes(targetEntry.languageName.toLowerCase()) ||
    lower.includes(targetEntry.IETF_tag) ||
    lower.includes(targetEntry.ISO_639_2_B) ||
    lower.includes(targetEntry.ISO_639_3)
  );
}

const trackMatches = (track: PlayerTrack, preferred: string): boolean =>
  matchesLanguage(track.lang, preferred) || matchesLanguage(track.title, preferred);

const trackLanguageText = (track: PlayerTrack): string | undefined => track.lang || track.title;

const trackChoice = (track: PlayerTrack): AutoChoice<never> => ({
  track,
  resolvedName: languageLabel(trackLanguageText(track)).name,
});

/**
 * The language the automatic subtitle choice prefers: the default subtitle language set in
 * Settings, else the player's own stored preference, else English.
 */
export function preferredSubtitleLanguage(settingLanguage: string | null | undefined, storedLanguage: string | null | undefined): string {
  return settingLanguage?.trim() || storedLanguage?.trim() || 'en';
}

/**
 * The subtitle to select automatically: a track in the preferred language, else an added
 * online subtitle in it, else the default track, else the first track.
 */
export function pickAutoSubtitle<S extends OnlineSubtitleLanguage>(
  tracks: readonly PlayerTrack[] | null | undefined,
  externalSubs: readonly S[] | null | undefined = [],
  preferred: string = 'en',
): AutoChoice<S> | undefined {
  const subs = tracks ?? [];
  const online = externalSubs ?? [];
  if (subs.length === 0 && online.length === 0) return undefined;

  const wanted = subs.find((t) => trackMatches(t, preferred));
  if (wanted) return trackChoice(wanted);

  for (const sub of online) {
    const text = sub.languageCode || sub.originalName || sub.language;
    if (matchesLanguage(text, preferred)) {
      return { externalSub: sub, resolvedName: `${languageLabel(text).name} (Online)` };
    }
  }

  const fallback = subs.find((t) => t.default) ?? subs[0];
  return fallback ? trackChoice(fallback) : undefined;
}

/**
 * The audio track to select automatically: with a preferred language other than "auto", the
 * first track in it; otherwise (or when none is) the default track, else the first.
 */
export function pickAutoAudio(
  tracks: readonly PlayerTrack[] | null | undefined,
  preferred: string = 'auto',
): AutoChoice<never> | undefined {
  const audio = tracks ?? [];
  if (audio.length === 0) return undefined;

  if (preferred && preferred !== 'auto') {
    const wanted = audio.find((t) => trackMatches(t, preferred));
    if (wanted) return trackChoice(wanted);
  }

  const track = audio.find((t) => t.default) ?? audio[0];
  const text = trackLanguageText(track);
  return { track, resolvedName: text ? languageLabel(text).name : 'Default Audio' };
}

// Web addresses of release sites, with an optional separator before them ("- YTS.MX").
const SITE_ADDRESS =
  /[~\-|]?\s*(?:https?:\/\/)?(?:www\.)?[a-z0-9-]+\.(?:com|net|org|ms|in|to|mx|tv|cc|vip|co|me|xyz|info|pro)\b/gi;
// Bracketed release-group tags ("[GalaxyRG]", "[YTS.MX]").
const RELEASE_GROUP =
  /\[ *(?:4kHdHub|HDHub4u|yts|rarbg|psa|pahe|galaxyrg|flux|qxr|utr|ettv|tgx)[^\]]*\]/gi;
const EDGE_SEPARATORS = /^[\s~|-]+|[\s~|-]+$/g;

/** A track title without release-site addresses, release-group tags and dangling separators. */
export function stripReleaseTags(title: string | null | undefined): string {
  if (!isText(title)) return '';
  return title.replace(SITE_ADDRESS, '').replace(RELEASE_GROUP, '').replace(EDGE_SEPARATORS, '').trim();
}

// Codec names as shown, first fitting rule wins (E-AC-3 before AC-3, which it contains).
const CODEC_NAMES: readonly [needles: readonly string[], label: string][] = [
  [['eac3', 'eac-3', 'ec-3'], 'E-AC-3'],
  [['ac3', 'ac-3'], 'AC-3'],
  [['subrip', 'srt'], 'SRT'],
  [['hdmv_pgs', 'pgs'], 'PGS'],
  [['ass', 'ssa'], 'ASS'],
  [['vtt'], 'VTT'],
  [['aac'], 'AAC'],
  [['flac'], 'FLAC'],
  [['dts'], 'DTS'],
  [['opus'], 'Opus'],
  [['truehd'], 'TrueHD'],
];

function codecLabel(codec: string): string {
  const lower = codec.toLowerCase();
  const known = CODEC_NAMES.find(([needles]) => needles.some((n) => lower.includes(n)));
  return known ? known[1] : codec.toUpperCase();
}

function channelsLabel(channels: number): string {
  switch (channels) {
    case 6:
      return '5.1 Surround';
    case 8:
      return '7.1 Surround';
    case 2:
      return 'Stereo';
    case 1:
      return 'Mono';
    default:
      return `${channels} Channels`;
  }
}

const BIT_RATE = /\d{2,4}\s*kbps/;

const includesAny = (text: string, needles: readonly string[]): boolean => needles.some((n) => text.includes(n));

/** The first two characters (not UTF-16 halves), upper case. */
const firstTwoUpper = (text: string): string => [...text].slice(0, 2).join('').toUpperCase();

/** The label of a player track in the subtitle and audio menus. */
export function describeTrack(track: PlayerTrack): TrackLabel {
  const isAudio = track.type === 'audio';
  const info = languageLabel(trackLanguageText(track));
  const name = info.name === 'Unknown' ? '' : info.name;
  const code = firstTwoUpper(info.tag || track.lang || (isAudio ? 'AUD' : 'SUB'));

  const lowerTitle = isText(track.title) ? track.title.toLowerCase() : '';
  const hearingImpaired = includesAny(lowerTitle, ['sdh', 'cc']);
  const forced = lowerTitle.includes('forced') || track.forced === true;
  const commentary = includesAny(lowerTitle, ['commentary', 'director']);
  const described = includesAny(lowerTitle, ['description', 'descriptive', 'narrated']);
  const original = includesAny(lowerTitle, ['org', 'original', 'main']);

  let title: string;
  if (name) {
    const qualifiers = [
      isAudio && original && 'Original',
      hearingImpaired && 'SDH',
      forced && 'Forced',
      commentary && 'Commentary',
      described && 'Audio Description',
    ].filter((q): q is string => typeof q === 'string');
    title = qualifiers.length > 0 ? `${name} (${qualifiers.join(', ')})` : name;
  } else {
    title = stripReleaseTags(track.title) || (isAudio ? `Audio Track #${track.id}` : `Subtitle Track #${track.id}`);
  }

  const parts: string[] = [];
  if (isText(track.codec) && track.codec) parts.push(codecLabel(track.codec));
  const channels = track.audio_channels ?? track['audio-channels'];
  if (typeof channels === 'number' && Number.isFinite(channels) && channels !== 0) parts.push(channelsLabel(channels));
  const bitRate = BIT_RATE.exec(lowerTitle);
  if (bitRate) parts.push(bitRate[0]);
  if (track.default) parts.push('Default');

  let langCode: string;
  if ([...code].length === 2) langCode = code;
  else if (info.tag) langCode = firstTwoUpper(info.tag);
  else langCode = isAudio ? 'AU' : 'CC';

  return {
    title,
    subtitle: parts.join(' • '),
    flag: info.flag,
    langCode,
    langName: name || 'Unknown',
    isDefault: track.default === true,
    isForced: forced,
  };
}
