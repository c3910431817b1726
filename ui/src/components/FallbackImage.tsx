// An image that gives way to a placeholder when it has no address or its address fails to load,
// so a broken picture never shows the browser's broken-image glyph with its alternative text
// (over a card's badges, say). The failure is remembered per address: a new address is tried.

import { useState, type ImgHTMLAttributes, type ReactNode } from 'react';

export interface FallbackImageProps extends Omit<ImgHTMLAttributes<HTMLImageElement>, 'src' | 'onError'> {
  src: string | null | undefined;
  /** Shown in the image's place while there is no address or after it failed. */
  fallback: ReactNode;
}

export function FallbackImage({ src, fallback, ...rest }: FallbackImageProps) {
  const [failed, setFailed] = useState<string | null>(null);
  if (!src || failed === src) return <>{fallback}</>;
  return <img {...rest} src={src} onError={() => setFailed(src)} />;
}

export default FallbackImage;
