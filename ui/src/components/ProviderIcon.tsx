// An extension's icon: its image when it has one that loads, else a gradient box with the
// provider's glyph or initial. Once the image has failed the box stays for the icon's life.

import { useState } from 'react';
import { Glyph } from './glyphs';
import { fallbackGlyphSize, fallbackLetter, fallbackLetterSize, providerStyle } from './providerStyle';
import './components.css';

export interface ProviderIconProps {
  /** The provider's name: the tooltip, and what picks the fallback style. */
  name: string;
  iconUrl?: string | null;
  /** Width and height in pixels. */
  size?: number;
}

export function ProviderIcon({ name, iconUrl, size = 22 }: ProviderIconProps) {
  const [failed, setFailed] = useState(false);

  if (iconUrl && !failed) {
    return (
      <img
        className="rh-provider-icon rh-provider-icon--image"
        src={iconUrl}
        alt={name}
        title={name}
        width={size}
        height={size}
        style={{ width: size, height: size }}
        onError={() => setFailed(true)}
      />
    );
  }

  const style = providerStyle(name);
  return (
    <span
      className="rh-provider-icon rh-provider-icon--fallback"
      title={name}
      role="img"
      aria-label={name}
      style={{ width: size, height: size, background: style.gradient, color: style.color }}
    >
      {style.glyph ? (
        <Glyph name={style.glyph} size={fallbackGlyphSize(size)} />
      ) : (
        <span className="rh-provider-icon__letter" style={{ fontSize: fallbackLetterSize(size) }}>
          {fallbackLetter(name)}
        </span>
      )}
    </span>
  );
}

export default ProviderIcon;
