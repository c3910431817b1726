// Keyboard decisions of the frame: the window-wide keys and the keys of the header search box.
// The component applies the returned decision; these functions only decide.

export interface WindowKey {
  key: string;
  ctrlKey: boolean;
  /** The tag name of the event's target element, upper- or lower-case; "" when unknown. */
  targetTag: string;
}

export type WindowKeyAction = 'focus-search' | 'hide-suggestions' | null;

/** "/" outside text fields and Ctrl+F focus the search box; Escape hides the suggestions. */
export function windowKeyAction(e: WindowKey): WindowKeyAction {
  const tag = e.targetTag.toLowerCase();
  if (e.key === '/' && tag !== 'input' && tag !== 'textarea') return 'focus-search';
  if (e.ctrlKey && (e.key === 'f' || e.key === 'F')) return 'focus-search';
  if (e.key === 'Escape') return 'hide-suggestions';
  return null;
}

export interface SearchBoxState {
  query: string;
  suggestions: readonly string[];
  showSuggestions: boolean;
  /** The highlighted suggestion, −1 for none. */
  highlighted: number;
}

export type SearchBoxAction =
  | { kind: 'highlight'; index: number }
  | { kind: 'hide' }
  | { kind: 'choose'; text: string }
  | { kind: 'play-url'; url: string }
  | { kind: 'search'; query: string }
  | { kind: 'dismiss' }
  | { kind: 'none' };

/** Whether the box's key needs its default action suppressed. */
export function suppressesDefault(action: SearchBoxAction): boolean {
  return action.kind === 'highlight' || action.kind === 'hide' || action.kind === 'choose';
}

export function isWebAddress(text: string): boolean {
  return text.startsWith('http://') || text.startsWith('https://');
}

/**
 * What a key in the search box does. Arrows wrap through shown suggestions; Enter chooses the
 * highlighted one, else plays a web address or searches the trimmed text ("dismiss" when the
 * text is empty: the suggestions only close).
 */
export function searchBoxKeyAction(key: string, s: SearchBoxState): SearchBoxAction {
  const n = s.suggestions.length;
  const listing = s.showSuggestions && n > 0;
  if (listing && key === 'ArrowDown') return { kind: 'highlight', index: s.highlighted >= n - 1 ? 0 : s.highlighted + 1 };
  if (listing && key === 'ArrowUp') return { kind: 'highlight', index: s.highlighted <= 0 ? n - 1 : s.highlighted - 1 };
  if (listing && key === 'Escape') return { kind: 'hide' };
  if (key !== 'Enter') return { kind: 'none' };
  if (s.showSuggestions && s.highlighted >= 0 && s.highlighted < n) return { kind: 'choose', text: s.suggestions[s.highlighted] };
  const text = s.query.trim();
  if (isWebAddress(text)) return { kind: 'play-url', url: text };
  if (text !== '') return { kind: 'search', query: text };
  return { kind: 'dismiss' };
}
