// The building blocks every settings section uses: rows, switches, chips, sliders, selects,
// notices, and a small hook for texts that clear themselves after a while.

import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { sliderBackground, type Option } from './settingsLogic';

export function CheckGlyph({ size = 14 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={3} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <polyline points="20 6 9 17 4 12" />
    </svg>
  );
}

export interface SectionProps {
  id: string;
  label: string;
  children?: ReactNode;
}

/** One section of the page: an element with the section's id, its heading and its rows. */
export function Section({ id, label, children }: SectionProps) {
  return (
    <section id={id} className="settings-section">
      <h2 className="settings-section-title">{label}</h2>
      {children}
    </section>
  );
}

export interface RowProps {
  label: ReactNode;
  line?: ReactNode;
  badge?: ReactNode;
  children?: ReactNode;
  onClick?: () => void;
}

/** A row: label (with an optional badge), a smaller explanatory line, and its control. */
export function Row({ label, line, badge, children, onClick }: RowProps) {
  return (
    <div className={onClick ? 'settings-row settings-row-clickable' : 'settings-row'} onClick={onClick}>
      <div className="settings-row-text">
        <div className="settings-row-label">
          {label}
          {badge !== undefined && <span className="settings-badge">{badge}</span>}
        </div>
        {line !== undefined && <div className="settings-row-line">{line}</div>}
      </div>
      <div className="settings-row-control">{children}</div>
    </div>
  );
}

/** A check box styled as a toggle. */
export function Switch({
  checked,
  onChange,
  label,
  disabled = false,
}: {
  checked: boolean;
  onChange: (next: boolean) => void;
  label?: string;
  disabled?: boolean;
}) {
  return (
    <label className={disabled ? 'settings-switch disabled' : 'settings-switch'}>
      <input type="checkbox" checked={checked} disabled={disabled} aria-label={label} onChange={(e) => onChange(e.target.checked)} />
      <span className="settings-switch-track" />
    </label>
  );
}

/** A toggle chip: shows a check glyph while on. */
export function Chip({ active, onClick, children }: { active: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className={active ? 'settings-chip active' : 'settings-chip'} onClick={onClick}>
      {active && <CheckGlyph size={12} />}
      {children}
    </button>
  );
}

export interface SliderProps {
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (next: number) => void;
  label?: string;
}

/** A range slider whose track is filled in the accent colour up to the value. */
export function Slider({ value, min, max, step, onChange, label }: SliderProps) {
  return (
    <input
      type="range"
      className="settings-slider"
      min={min}
      max={max}
      step={step}
      value={value}
      aria-label={label}
      style={{ background: sliderBackground(value, min, max) }}
      onChange={(e) => onChange(Number(e.target.value))}
    />
  );
}

export interface SelectProps<V extends string | number> {
  value: V;
  options: readonly Option<V>[];
  onChange: (next: V) => void;
  label?: string;
}

/** A select over an option table; numeric tables give numbers back. */
export function Select<V extends string | number>({ value, options, onChange, label }: SelectProps<V>) {
  return (
    <select
      className="settings-select"
      value={String(value)}
      aria-label={label}
      onChange={(e) => {
        const chosen = options.find((o) => String(o.value) === e.target.value);
        if (chosen) onChange(chosen.value);
      }}
    >
      {options.map((o) => (
        <option key={String(o.value)} value={String(o.value)}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

// Notices float over the page in a layer of their own: shown in the flow of a section they
// pushed its rows down and back, moving a button from under the pointer.
const NoticeHost = createContext<HTMLElement | null>(null);

/** The screen's notice layer: notices of the sections inside it are shown there. */
export function NoticeLayer({ children }: { children?: ReactNode }) {
  const [host, setHost] = useState<HTMLDivElement | null>(null);
  return (
    <NoticeHost.Provider value={host}>
      {children}
      <div className="settings-notices" ref={setHost} />
    </NoticeHost.Provider>
  );
}

/** Shows its content in the notice layer (in place where there is none, as in a static render). */
export function Floating({ children }: { children: ReactNode }) {
  const host = useContext(NoticeHost);
  return host ? createPortal(children, host) : <>{children}</>;
}

/** A short notice with a check glyph, shown in the notice layer. */
export function Notice({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <Floating>
      <div className="settings-notice" role="status">
        <CheckGlyph />
        <span>{text}</span>
      </div>
    </Floating>
  );
}

/**
 * A value that falls back to null a while after it was set; a newer value restarts the wait.
 * The timer is dropped when the component unmounts.
 */
export function useTimedValue<T>(): [T | null, (value: T, ms: number) => void] {
  const [value, setValue] = useState<T | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = useCallback((next: T, ms: number) => {
    clearTimeout(timer.current);
    setValue(next);
    timer.current = setTimeout(() => setValue(null), ms);
  }, []);
  return [value, show];
}

/** Whether the component is still mounted (for answers that arrive late). */
export function useMounted(): { current: boolean } {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

/** Copies a text to the system clipboard; false where the clipboard cannot be reached. */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (typeof navigator === 'undefined' || !navigator.clipboard) return false;
    await navigator.clipboard.writeText(text);
    return true;
  } catch (error) {
    console.error('Failed to copy to clipboard:', error);
    return false;
  }
}

export interface DialogProps {
  title: ReactNode;
  children?: ReactNode;
  onClose: () => void;
}

/** A centred modal panel over a dimmed backdrop; a click on the backdrop closes it. */
export function Dialog({ title, children, onClose }: DialogProps) {
  return (
    <div className="settings-dialog-backdrop" onClick={onClose}>
      <div className="settings-dialog" role="dialog" aria-modal="true" onClick={(e) => e.stopPropagation()}>
        <h3 className="settings-dialog-title">{title}</h3>
        {children}
      </div>
    </div>
  );
}
