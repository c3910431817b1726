// The built-in catalogue of known repository feeds, the category chips that filter it and the
// media-type chips of the extension lists. The first eight entries double as the add dialog's
// presets. Feed addresses live under one base so a packager can point them at a mirror.

export interface CataloguePlugin {
  name: string;
  featured?: boolean;
}

export interface CatalogueEntry {
  id: string;
  name: string;
  /** Emoji shown when there is no icon image or it fails to load. */
  icon: string;
  iconUrl: string;
  iconBg: string;
  badge: string;
  /** Lower-case words; the category chips select entries by them. */
  tags: string[];
  shortcodes: string[];
  /** Address of the repository's manifest. */
  directInstall: string;
  webpage: string;
  community?: string;
  description: string;
  plugins: CataloguePlugin[];
}

/** Name of the site the catalogue is curated on, shown on the Discover line. */
export const CATALOGUE_SITE_NAME = 'Reelharbour Hub';

/** Where the catalogue's feeds and their pages are published. */
export const CATALOGUE_FEED_BASE = 'https://hub.reelharbour.example/feeds';
export const CATALOGUE_PAGE_BASE = 'https://hub.reelharbour.example/repos';

type Row = [
  id: string,
  name: string,
  icon: string,
  iconBg: string,
  badge: string,
  tags: string,
  shortcodes: string,
  description: string,
  plugins: string,
];

// Plugins: comma-separated names; a trailing "*" marks a featured one.
const rows: Row[] = [
  ['megarepo', 'MegaRepo Collection', '🌐', '#312e81', 'Most Popular', 'english official multilang movies series', 'megarepo mega 100',
    'The largest community feed: global movie, series and anime providers in one place.',
    'StreamVault*, CineHarbor*, SeriesDock, AnimeBay, DocuWorld, KidsToon, FlixNest, GlobalTV, MovieMesh, ShowPort, TrailerBox, ClassicReel'],
  ['rhpr', 'Reelharbour Official Providers', '⚓', '#4c1d95', 'Official', 'official english movies series', 'rhpr official 101',
    'The providers maintained by the Reelharbour team, tested with every release.',
    'HarbourPlay*, HarbourMovies*, HarbourSeries, HarbourDocs, HarbourKids'],
  ['bdix', 'BDIX Streams', '🇧🇩', '#065f46', 'BDIX', 'bdix bangladeshi movies series iptv', 'bdix bd 880',
    'Fast local-network servers for Bangladeshi users: movies, series and live channels.',
    'DhakaFlix*, CircleFTP*, ICCFTP, SamOnline, BDIXTV, FTPBD'],
  ['desi', 'Desi Cinema Hub', '🇮🇳', '#9a3412', 'Hindi', 'hindi movies series multilang', 'desi hindi 91',
    'Bollywood, regional Indian cinema and web series with Hindi dubs.',
    'BollyStream*, HindiFlix*, TamilReel, TeluguCine, WebSeriesIN, DesiDubs'],
  ['animezone', 'AnimeZone', '🍥', '#be185d', 'Anime', 'anime english multilang', 'anime az 200',
    'Subbed and dubbed anime series and films from several sources.',
    'AniWave*, KitsuneStream*, SakuraSubs, OtakuDub, MangaMotion, ShounenHub, AniArchive'],
  ['globalmix', 'Global Mix', '🗺️', '#1e3a8a', 'Multi-language', 'multilang english series movies', 'global mix 300',
    'Providers in many languages for viewers who watch across borders.',
    'PolyCine*, LinguaFlix, WorldScreen, SubsEverywhere, CrossTV'],
  ['livewave', 'LiveWave IPTV', '📺', '#0f766e', 'Live TV', 'iptv multilang english', 'live iptv 400',
    'Free-to-air live channels and sports streams from public playlists.',
    'FreeChannels*, SportsLine*, NewsNow, RadioVision'],
  ['cinema-it', 'Cinema Italia', '🇮🇹', '#166534', 'Italian', 'italian movies series', 'italia ita 39',
    'Film e serie TV in italiano.',
    'StreamItalia*, CineItalia, SerieItalia, AnimeIta'],
  ['cine-fr', 'Ciné France', '🇫🇷', '#1d4ed8', 'French', 'french movies series anime', 'france fr 33',
    'Films, séries et animés en français.',
    'FrenchStream*, CinéVF, SériesVF, AnimeVF'],
  ['kino-de', 'Kino Deutschland', '🇩🇪', '#7f1d1d', 'German', 'german movies series', 'kino de 49',
    'Filme und Serien auf Deutsch.',
    'KinoStream*, SerienDE, FilmpalastDE'],
  ['dizi-tr', 'Dizi Türkiye', '🇹🇷', '#b91c1c', 'Turkish', 'turkish series movies', 'dizi tr 90',
    'Turkish dramas and films with subtitles.',
    'DiziBox*, TurkFilm, DiziWatch'],
  ['nonton-id', 'Nonton Indonesia', '🇮🇩', '#991b1b', 'Indonesian', 'indonesian movies series anime', 'nonton id 62',
    'Film, serial dan anime dengan subtitle Indonesia.',
    'NontonFilm*, DramaID, AnimeIndo, LK21Mirror'],
  ['arabic-tv', 'Arabic Screens', '🌙', '#854d0e', 'Arabic', 'arabic series movies', 'arabic ar 966',
    'Arabic films and series, plus subtitled international titles.',
    'ArabSeed*, CimaNow, ShahidMirror'],
  ['kino-ua', 'Kino Ukraine', '🇺🇦', '#1e40af', 'Ukrainian', 'ukrainian movies series', 'ukraine ua 380',
    'Фільми та серіали українською.',
    'UAKino*, UASerial, UAFlix'],
  ['brasil-flix', 'Brasil Flix', '🇧🇷', '#15803d', 'Portuguese', 'brazilian movies series anime', 'brasil br 55',
    'Filmes, séries e animes dublados e legendados em português.',
    'BrFilmes*, SeriesBR, AnimesBR, TopFlixBR'],
  ['bdix-plus', 'BDIX Plus', '⚡', '#047857', 'BDIX', 'bdix bangladeshi iptv', 'bdixplus bdp 881',
    'More BDIX mirrors and live TV for Bangladeshi ISPs.',
    'FTPHub*, BDLiveTV, MovieServerBD'],
  ['bangla-natok', 'Bangla Natok', '🎭', '#0e7490', 'Bangla', 'bangladeshi series movies', 'natok bangla 8801',
    'Bangla dramas, telefilms and movies from Bangladesh and West Bengal.',
    'NatokHub*, BanglaFlix, KolkataCine'],
  ['anime-sub', 'Anime Subs Central', '🎌', '#9d174d', 'Anime', 'anime english', 'subs asc 201',
    'Fast-updating subbed anime from simulcast sources.',
    'SimulSub*, FanSubHub, AniTime'],
  ['anime-dub', 'Anime Dub Dock', '🎙️', '#831843', 'Anime', 'anime english', 'dub add 202',
    'English-dubbed anime series and movies.',
    'DubHaven*, EnglishDubs, AniDubZone'],
  ['hindi-dub', 'Hindi Dubbed World', '🎬', '#c2410c', 'Hindi', 'hindi anime movies', 'hindidub hdw 92',
    'Hollywood films and anime dubbed in Hindi.',
    'HindiDubbed*, ToonHindi, AnimeHindi'],
  ['k-drama', 'K-Drama Corner', '🌸', '#a21caf', 'Asian Drama', 'english series multilang', 'kdrama kd 82',
    'Korean, Chinese and Japanese dramas with English subtitles.',
    'DramaCool*, KissKorea, AsianWave'],
  ['docu-world', 'Documentary World', '🌍', '#365314', 'Docs', 'english', 'docu doc 500',
    'Nature, history and science documentaries.',
    'DocuHub*, NatureReel, HistoryVault'],
  ['cartoon-land', 'Cartoon Land', '🧸', '#b45309', 'Kids', 'english series', 'toons cl 600',
    'Cartoons and animated films for every age.',
    'ToonWorld*, KidsFlix, ClassicToons'],
  ['classic-reels', 'Classic Reels', '🎞️', '#3f3f46', 'Classics', 'english movies', 'classic cr 700',
    'Public-domain films from the golden age of cinema.',
    'PublicDomainFlix*, SilentEra, NoirArchive'],
  ['euro-mix', 'Euro Mix', '🇪🇺', '#1e3a8a', 'Europe', 'multilang french german italian', 'euro eu 3000',
    'A mix of European providers in French, German and Italian.',
    'EuroStream*, ArteMirror, RaiMirror, ZDFMirror'],
  ['latino-flix', 'Latino Flix', '🌮', '#9f1239', 'Spanish', 'multilang movies series', 'latino es 52',
    'Películas y series en español latino y castellano.',
    'CuevanaMirror*, PelisPlus, SeriesLatino'],
  ['turk-anime', 'Türk Anime', '🏮', '#7f1d1d', 'Turkish', 'turkish anime', 'turkanime ta 901',
    'Türkçe altyazılı animeler.',
    'TurkAnime*, AnimeciX'],
  ['arab-anime', 'Arab Anime', '⭐', '#713f12', 'Arabic', 'arabic anime', 'arabanime aa 967',
    'Anime with Arabic subtitles.',
    'AnimeArab*, WitAnime'],
  ['indo-drama', 'Indo Drama', '🎐', '#7c2d12', 'Indonesian', 'indonesian series', 'drakor ind 621',
    'Drama Korea dan Asia dengan subtitle Indonesia.',
    'DrakorID*, AsianDramaID'],
  ['sports-live', 'Sports Live', '🏟️', '#134e4a', 'Sports', 'iptv english', 'sports sl 401',
    'Live sports channels and event streams.',
    'SportsNow*, MatchDay, FightNight'],
  ['community-lab', 'Community Lab', '🧪', '#4338ca', 'Community', 'english multilang', 'lab beta 999',
    'Experimental providers from community contributors; expect rough edges.',
    'LabStream*, BetaFlix, NightlyCine'],
];

function plugins(list: string): CataloguePlugin[] {
  return list.split(',').map((raw) => {
    const name = raw.trim();
    return name.endsWith('*') ? { name: name.slice(0, -1), featured: true } : { name };
  });
}

export const repositoryCatalogue: readonly CatalogueEntry[] = Object.freeze(
  rows.map(([id, name, icon, iconBg, badge, tags, shortcodes, description, list]) => {
    const entry: CatalogueEntry = {
      id,
      name,
      icon,
      iconUrl: `${CATALOGUE_FEED_BASE}/${id}/icon.png`,
      iconBg,
      badge,
      tags: tags.split(' '),
      shortcodes: shortcodes.split(' '),
      directInstall: `${CATALOGUE_FEED_BASE}/${id}/repo.json`,
      webpage: `${CATALOGUE_PAGE_BASE}/${id}`,
      description,
      plugins: plugins(list),
    };
    if (id === 'megarepo') entry.community = 'https://community.reelharbour.example/invite';
    return entry;
  }),
);

/** Category chips in order: id and label. */
export const catalogueCategories: readonly { id: string; label: string }[] = [
  { id: 'all', label: 'All Repositories' },
  { id: 'official', label: 'Official' },
  { id: 'bdix', label: 'BDIX & Bangladesh' },
  { id: 'hindi', label: 'Hindi & Indian' },
  { id: 'anime', label: 'Anime & Manga' },
  { id: 'multilang', label: 'Multi-language' },
  { id: 'english', label: 'English / Global' },
  { id: 'italian', label: 'Italian' },
  { id: 'french', label: 'French' },
  { id: 'german', label: 'German' },
  { id: 'turkish', label: 'Turkish' },
  { id: 'indonesian', label: 'Indonesian' },
  { id: 'arabic', label: 'Arabic' },
  { id: 'ukrainian', label: 'Ukrainian' },
  { id: 'brazilian', label: 'Portuguese / Brazil' },
  { id: 'iptv', label: 'Live TV & IPTV' },
];

/** Media-type chips of the extension lists, in order. */
export const pluginTypeFilters: readonly string[] = [
  'All',
  'Movie',
  'TvSeries',
  'Anime',
  'AsianDrama',
  'Cartoon',
  'Documentary',
  'LiveStream',
  'Torrent',
  'NSFW',
];
