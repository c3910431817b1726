// Byte counts as the downloads and details screens show them (binary units).

const K = 1024;
const M = 1024 * K;
const G = 1024 * M;

/** "1.00 GB", "12.3 MB", "1.0 KB" or "1023 B"; anything that is not a finite number reads as 0. */
export function formatByteSize(bytes: number): string {
  const n = Number.isFinite(bytes) ? bytes : 0;
  if (n >= G) return `${(n / G).toFixed(2)} GB`;
  if (n >= M) return `${(n / M).toFixed(1)} MB`;
  if (n >= K) return `${(n / K).toFixed(1)} KB`;
  return `${n} B`;
}

export default formatByteSize;
