// A handheld device with a tick: marks a title or episode that is available offline.

export interface ReelharbourDeviceIconProps {
  size?: number;
  /** Stroke colour; the current text colour by default. */
  color?: string;
  className?: string;
}

export function ReelharbourDeviceIcon({ size = 20, color = 'currentColor', className }: ReelharbourDeviceIconProps) {
  return (
    <svg
      className={className ? `rh-device-icon ${className}` : 'rh-device-icon'}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke={color}
      aria-hidden="true"
      focusable="false"
    >
      <rect x="5.5" y="2.5" width="13" height="19" rx="3" strokeWidth="1.8" />
      <path d="M10 5h4" strokeWidth="1.5" strokeLinecap="round" />
      <path d="M8.5 12.5 11 15l4.5-5" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export default ReelharbourDeviceIcon;
