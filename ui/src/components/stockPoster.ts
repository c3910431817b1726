// The poster a card shows when its item has none (or its own fails to load): a dark 2:3 panel
// with a film-frame mark, inline so it never needs the network.

const SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="300" height="450" viewBox="0 0 300 450">' +
  '<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">' +
  '<stop offset="0" stop-color="#1c1a33"/><stop offset="1" stop-color="#0c0b12"/></linearGradient></defs>' +
  '<rect width="300" height="450" fill="url(#g)"/>' +
  '<g fill="none" stroke="#4b4870" stroke-width="6" stroke-linecap="round" stroke-linejoin="round">' +
  '<rect x="105" y="180" width="90" height="90" rx="10"/>' +
  '<path d="M128 180v90M172 180v90M105 202h23M105 248h23M172 202h23M172 248h23M105 225h90"/></g></svg>';

export const STOCK_POSTER_URL = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(SVG)}`;
