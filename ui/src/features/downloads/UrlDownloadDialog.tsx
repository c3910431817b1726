// The dialog that starts a download from a typed address: a direct video file or an HLS stream,
// with the title it is stored under and optional request headers.

import { useState, type FormEvent } from 'react';
import { URL_MEDIA_TYPES, type UrlForm, type UrlMediaType } from './downloadsLogic';
import { CloseGlyph, DownloadGlyph } from './glyphs';

export interface UrlDownloadDialogProps {
  form: UrlForm;
  onChange: (form: UrlForm) => void;
  /** Starts the download; resolves once the attempt has ended. */
  onSubmit: () => Promise<void> | void;
  onClose: () => void;
}

const URL_PLACEHOLDER = 'https://example.com/video/master.m3u8';
const HEADERS_PLACEHOLDER = 'Referer: https://example.com/\nUser-Agent: Mozilla/5.0';

export function UrlDownloadDialog({ form, onChange, onSubmit, onClose }: UrlDownloadDialogProps) {
  const [submitting, setSubmitting] = useState(false);
  const set = <K extends keyof UrlForm>(key: K, value: UrlForm[K]) => onChange({ ...form, [key]: value });
  const ready = form.url.trim() !== '' && form.title.trim() !== '';

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready || submitting) return;
    setSubmitting(true);
    try {
      await onSubmit();
    } finally {
      setSubmitting(false);
    }
  };

  return (
    <div className="dl-dialog-wrap" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <form className="dl-dialog" onSubmit={submit} role="dialog" aria-modal="true" aria-label="Download Stream / URL">
        <h3 style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
          <DownloadGlyph size={18} />
          <span style={{ flex: 1 }}>Download Stream / URL</span>
          <button type="button" className="dl-icon-btn" onClick={onClose} title="Close">
            <CloseGlyph />
          </button>
        </h3>
        <label className="dl-field">
          Stream / Video URL (.mp4, .mkv, .m3u8)
          <input type="text" required value={form.url} placeholder={URL_PLACEHOLDER} onChange={(e) => set('url', e.target.value)} autoFocus />
        </label>
        <label className="dl-field">
          Media Title
          <input
            type="text"
            required
            value={form.title}
            placeholder="e.g. Inception or Attack on Titan"
            onChange={(e) => set('title', e.target.value)}
          />
        </label>
        <label className="dl-field">
          Media Type
          <select value={form.type} onChange={(e) => set('type', e.target.value as UrlMediaType)}>
            {URL_MEDIA_TYPES.map((t) => (
              <option key={t.id} value={t.id}>
                {t.label}
              </option>
            ))}
          </select>
        </label>
        {form.type !== 'Movie' && (
          <>
            <div className="dl-field-row">
              <label className="dl-field">
                Season
                <input type="number" min={1} value={form.season} onChange={(e) => set('season', e.target.value)} />
              </label>
              <label className="dl-field">
                Episode
                <input type="number" min={1} value={form.episode} onChange={(e) => set('episode', e.target.value)} />
              </label>
            </div>
            <label className="dl-field">
              Episode Name
              <input type="text" value={form.episodeName} placeholder="Optional" onChange={(e) => set('episodeName', e.target.value)} />
            </label>
          </>
        )}
        <label className="dl-field">
          Custom Headers (Optional, e.g. Referer)
          <textarea rows={2} value={form.headers} placeholder={HEADERS_PLACEHOLDER} onChange={(e) => set('headers', e.target.value)} />
        </label>
        <div className="dl-dialog-actions">
          <button type="button" className="dl-btn" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="dl-btn primary" disabled={!ready || submitting}>
            Start Download
          </button>
        </div>
      </form>
    </div>
  );
}

export default UrlDownloadDialog;
