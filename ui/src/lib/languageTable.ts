// The languages the player, the extensions screen and the settings offer, in a fixed order.
//
// The order is part of the behaviour: the fuzzy language search walks the rows in this order,
// and where rows share a code (Spanish and its Latin-American variant, the two Portuguese,
// the two Chinese) the lookup maps keep the later row.

export interface LanguageEntry {
  /** English name. */
  readonly languageName: string;
  /** The language's own name. */
  readonly nativeName: string;
  /** IETF language tag, lower case. */
  readonly IETF_tag: string;
  readonly ISO_639_1: string;
  readonly ISO_639_2_B: string;
  readonly ISO_639_3: string;
  /** The code the OpenSubtitles service uses for the language. */
  readonly openSubtitles: string;
  /** Emoji flag: the pair of regional-indicator symbols of the language's region. */
  readonly flag: string;
}

const REGIONAL_INDICATOR_A = 0x1f1e6;

/** The emoji flag of a two-letter region code ("GB" -> 🇬🇧). */
export function regionFlag(region: string): string {
  return String.fromCodePoint(...[...region.toUpperCase()].map((c) => REGIONAL_INDICATOR_A + c.charCodeAt(0) - 65));
}

type Row = [
  languageName: string,
  nativeName: string,
  IETF_tag: string,
  ISO_639_1: string,
  ISO_639_2_B: string,
  ISO_639_3: string,
  openSubtitles: string,
  region: string,
];

// prettier-ignore
const rows: Row[] = [
  ['English', 'English', 'en', 'en', 'eng', 'eng', 'en', 'GB'],
  ['Japanese', '日本語', 'ja', 'ja', 'jpn', 'jpn', 'ja', 'JP'],
  ['Spanish', 'Español', 'es', 'es', 'spa', 'spa', 'es', 'ES'],
  ['Spanish (Latin America)', 'Español (Latinoamérica)', 'es-419', 'es', 'spa', 'spa', 'es', 'MX'],
  ['French', 'Français', 'fr', 'fr', 'fre', 'fra', 'fr', 'FR'],
  ['German', 'Deutsch', 'de', 'de', 'ger', 'deu', 'de', 'DE'],
  ['Italian', 'Italiano', 'it', 'it', 'ita', 'ita', 'it', 'IT'],
  ['Portuguese', 'Português', 'pt', 'pt', 'por', 'por', 'pt', 'PT'],
  ['Portuguese (Brazil)', 'Português (Brasil)', 'pt-br', 'pt', 'por', 'por', 'pb', 'BR'],
  ['Russian', 'Русский', 'ru', 'ru', 'rus', 'rus', 'ru', 'RU'],
  ['Chinese (Simplified)', '简体中文', 'zh-hans', 'zh', 'chi', 'zho', 'zh-cn', 'CN'],
  ['Chinese (Traditional)', '繁體中文', 'zh-hant', 'zh', 'chi', 'zho', 'zh-tw', 'TW'],
  ['Korean', '한국어', 'ko', 'ko', 'kor', 'kor', 'ko', 'KR'],
  ['Arabic', 'العربية', 'ar', 'ar', 'ara', 'ara', 'ar', 'SA'],
  ['Hindi', 'हिन्दी', 'hi', 'hi', 'hin', 'hin', 'hi', 'IN'],
  ['Bengali', 'বাংলা', 'bn', 'bn', 'ben', 'ben', 'bn', 'BD'],
  ['Indonesian', 'Bahasa Indonesia', 'id', 'id', 'ind', 'ind', 'id', 'ID'],
  ['Turkish', 'Türkçe', 'tr', 'tr', 'tur', 'tur', 'tr', 'TR'],
  ['Vietnamese', 'Tiếng Việt', 'vi', 'vi', 'vie', 'vie', 'vi', 'VN'],
  ['Thai', 'ไทย', 'th', 'th', 'tha', 'tha', 'th', 'TH'],
  ['Polish', 'Polski', 'pl', 'pl', 'pol', 'pol', 'pl', 'PL'],
  ['Filipino', 'Filipino / Tagalog', 'fil', 'tl', 'tgl', 'fil', 'tl', 'PH'],
  ['Dutch', 'Nederlands', 'nl', 'nl', 'dut', 'nld', 'nl', 'NL'],
  ['Swedish', 'Svenska', 'sv', 'sv', 'swe', 'swe', 'sv', 'SE'],
  ['Greek', 'Ελληνικά', 'el', 'el', 'gre', 'ell', 'el', 'GR'],
  ['Hebrew', 'עברית', 'he', 'he', 'heb', 'heb', 'he', 'IL'],
  ['Czech', 'Čeština', 'cs', 'cs', 'cze', 'ces', 'cs', 'CZ'],
  ['Hungarian', 'Magyar', 'hu', 'hu', 'hun', 'hun', 'hu', 'HU'],
  ['Romanian', 'Română', 'ro', 'ro', 'rum', 'ron', 'ro', 'RO'],
  ['Ukrainian', 'Українська', 'uk', 'uk', 'ukr', 'ukr', 'uk', 'UA'],
  ['Persian', 'فارسی', 'fa', 'fa', 'per', 'fas', 'fa', 'IR'],
  ['Malay', 'Bahasa Melayu', 'ms', 'ms', 'may', 'msa', 'ms', 'MY'],
  ['Tamil', 'தமிழ்', 'ta', 'ta', 'tam', 'tam', 'ta', 'IN'],
  ['Telugu', 'తెలుగు', 'te', 'te', 'tel', 'tel', 'te', 'IN'],
  ['Urdu', 'اردو', 'ur', 'ur', 'urd', 'urd', 'ur', 'PK'],
  ['Norwegian', 'Norsk', 'no', 'no', 'nor', 'nor', 'no', 'NO'],
  ['Danish', 'Dansk', 'da', 'da', 'dan', 'dan', 'da', 'DK'],
  ['Finnish', 'Suomi', 'fi', 'fi', 'fin', 'fin', 'fi', 'FI'],
];

export const languageTable: readonly LanguageEntry[] = Object.freeze(
  rows.map(([languageName, nativeName, IETF_tag, ISO_639_1, ISO_639_2_B, ISO_639_3, openSubtitles, region]) =>
    Object.freeze({
      languageName,
      nativeName,
      IETF_tag,
      ISO_639_1,
      ISO_639_2_B,
      ISO_639_3,
      openSubtitles,
      flag: regionFlag(region),
    }),
  ),
);
