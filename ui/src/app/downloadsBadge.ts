// The side bar's count of running downloads.

/** Downloads that are running or waiting to run. */
export function countActiveDownloads(records: readonly { status?: string | null }[] | null | undefined): number {
  return (records ?? []).filter((d) => d.status === 'downloading' || d.status === 'pending').length;
}

/** A progress event proves at least one download runs, until the next status event recounts. */
export function countAfterProgress(count: number): number {
  return Math.max(count, 1);
}
