import { describe, expect, it } from 'vitest';
import { LatestProgress } from './latestProgress';
import type { DownloadInfo, DownloadProgress } from './records';

const row = (id: string, status: DownloadInfo['status'], downloaded_bytes: number): DownloadInfo =>
  ({ id, status, downloaded_bytes, total_bytes: 400, progress_pct: (downloaded_bytes / 400) * 100 }) as DownloadInfo;
const progress = (id: string, downloaded_bytes: number): DownloadProgress => ({
  id,
  downloaded_bytes,
  total_bytes: 400,
  speed_bytes_per_sec: 0,
  formatted_speed: '',
  eta_seconds: 0,
  progress_pct: (downloaded_bytes / 400) * 100,
  status: 'downloading',
});
const apply = (d: DownloadInfo, p: DownloadProgress): DownloadInfo => ({ ...d, downloaded_bytes: p.downloaded_bytes, progress_pct: p.progress_pct });

describe('LatestProgress', () => {
  it('lays the newest progress over a listing read before it, and only there', () => {
    const latest = new LatestProgress();
    for (const id of ['behind', 'ahead', 'finished', 'paused']) latest.progress(progress(id, 100));
    latest.status({ id: 'paused', status: 'paused' });
    const listing = [
      row('behind', 'downloading', 0),
      row('ahead', 'downloading', 300),
      row('finished', 'completed', 400),
      row('paused', 'downloading', 0),
      row('other', 'downloading', 0),
    ];
    const merged = latest.over(listing, apply);
    expect(merged[0]).toMatchObject({ downloaded_bytes: 100, progress_pct: 25 });
    expect(merged.slice(1)).toEqual(listing.slice(1));
  });
});
