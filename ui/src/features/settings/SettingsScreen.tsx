// The Settings tab: one scrolling page of ten sections with a navigation column and the version
// block on the left. The active navigation item follows the scroll position, except for a short
// while after an item was clicked (the smooth scroll it starts passes other sections).

import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { usageEvents } from '../../lib/analytics';
import { NoticeLayer, Section, copyText, useTimedValue } from './controls';
import { BackupSection, GeneralSection, PlayerSection, ProvidersSection, StreamingSection } from './MainSections';
import { AccountsSection, DiagnosticsSection, InterfaceSection, ShortcutsSection, SubtitlesSection } from './PreferenceSections';
import { COPIED_MS, INITIAL_SECTION, NAVIGATING_MS, SECTIONS, VERSION_LINES, sectionAtScroll, sectionElementId, versionText, type SectionId } from './settingsLogic';
import './settings.css';

const SECTION_BODIES: Record<SectionId, () => ReactNode> = {
  general: () => <GeneralSection />,
  interface: () => <InterfaceSection />,
  player: () => <PlayerSection />,
  streaming: () => <StreamingSection />,
  subtitles: () => <SubtitlesSection />,
  providers: () => <ProvidersSection />,
  accounts: () => <AccountsSection />,
  shortcuts: () => <ShortcutsSection />,
  backup: () => <BackupSection />,
  diagnostics: () => <DiagnosticsSection />,
};

export interface SettingsNavProps {
  active: SectionId;
  onSelect: (id: SectionId) => void;
}

/** The navigation column: one item per section, and the version block below it. */
export function SettingsNav({ active, onSelect }: SettingsNavProps) {
  const [copied, showCopied] = useTimedValue<boolean>();
  return (
    <nav className="settings-nav">
      <h1 className="settings-nav-title">Settings</h1>
      {SECTIONS.map((s) => (
        <button key={s.id} type="button" className={s.id === active ? 'settings-nav-item active' : 'settings-nav-item'} aria-current={s.id === active ? 'true' : undefined} onClick={() => onSelect(s.id)}>
          {s.label}
        </button>
      ))}
      <div
        className="settings-version"
        title="Click to copy version details"
        onClick={async () => {
          if (await copyText(versionText())) showCopied(true, COPIED_MS);
        }}
      >
        {VERSION_LINES.map((line) => (
          <div key={line}>{line}</div>
        ))}
        {copied && <div className="settings-version-copied">Copied to clipboard!</div>}
      </div>
    </nav>
  );
}

export function SettingsScreen() {
  const [active, setActive] = useState<SectionId>(INITIAL_SECTION);
  const page = useRef<HTMLDivElement>(null);
  const navigating = useRef(false);
  const navTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    usageEvents.settingsView(active);
  }, [active]);

  useEffect(() => () => clearTimeout(navTimer.current), []);

  // The page area's scroll picks the active section (skipped while a click's scroll runs).
  useEffect(() => {
    const area = page.current;
    if (!area) return;
    const onScroll = () => {
      if (navigating.current) return;
      const offsets = SECTIONS.flatMap((s) => {
        const el = document.getElementById(sectionElementId(s.id));
        return el ? [{ id: s.id, top: el.offsetTop }] : [];
      });
      const id = sectionAtScroll(offsets, area.scrollTop);
      if (id) setActive(id);
    };
    area.addEventListener('scroll', onScroll, { passive: true });
    return () => area.removeEventListener('scroll', onScroll);
  }, []);

  const select = useCallback((id: SectionId) => {
    setActive(id);
    navigating.current = true;
    document.getElementById(sectionElementId(id))?.scrollIntoView({ behavior: 'smooth', block: 'start' });
    clearTimeout(navTimer.current);
    navTimer.current = setTimeout(() => {
      navigating.current = false;
    }, NAVIGATING_MS);
  }, []);

  return (
    <div className="settings-screen">
      <NoticeLayer>
        <SettingsNav active={active} onSelect={select} />
        <div className="settings-page" ref={page}>
          {SECTIONS.map((s) => (
            <Section key={s.id} id={sectionElementId(s.id)} label={s.label}>
              {SECTION_BODIES[s.id]()}
            </Section>
          ))}
        </div>
      </NoticeLayer>
    </div>
  );
}

export default SettingsScreen;
