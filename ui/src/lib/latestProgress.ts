// The newest "download-progress" of each running download, kept by a screen that also reads
// the downloads listing. A listing read while a progress event was on its way (a download just
// started, say) is older than that event; laying the kept progress over each listing read keeps
// a row from falling back to its earlier figure until the next event.

import type { DownloadInfo, DownloadProgress, DownloadStatusPayload } from './records';

export class LatestProgress {
  private readonly byId = new Map<string, DownloadProgress>();

  /** Keeps a "download-progress" payload. */
  progress(p: DownloadProgress): void {
    this.byId.set(p.id, p);
  }

  /** A "download-status" payload: a download that stopped running has no live progress. */
  status(s: Pick<DownloadStatusPayload, 'id' | 'status'>): void {
    if (s.status !== 'downloading') this.byId.delete(s.id);
  }

  /**
   * The listing with the kept progress merged (by the screen's own `apply`) into each running
   * download that the listing shows behind it.
   */
  over(listing: readonly DownloadInfo[], apply: (d: DownloadInfo, p: DownloadProgress) => DownloadInfo): DownloadInfo[] {
    return listing.map((d) => {
      const p = this.byId.get(d.id);
      if (!p || d.status !== 'downloading' || p.downloaded_bytes < d.downloaded_bytes) return d;
      return apply(d, p);
    });
  }
}
