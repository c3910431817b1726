// Mounts its content only once its block comes within `rootMargin` of the viewport; until then an
// empty block of `minHeight` holds the place. Once shown, the content stays.

import { useEffect, useRef, useState, type ReactNode } from 'react';

export interface LazySectionProps {
  children?: ReactNode;
  /** Height of the placeholder block (a number is pixels). */
  minHeight?: number | string;
  /** Margin around the viewport within which the content mounts. */
  rootMargin?: string;
}

/** Whether an observer report means the block has come near enough. */
export function anyIntersecting(entries: readonly Pick<IntersectionObserverEntry, 'isIntersecting'>[]): boolean {
  return entries.some((entry) => entry.isIntersecting);
}

function observerAvailable(): boolean {
  return typeof IntersectionObserver !== 'undefined';
}

export function LazySection({ children, minHeight = 280, rootMargin = '800px 0px' }: LazySectionProps) {
  const [visible, setVisible] = useState(() => !observerAvailable());
  const blockRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const block = blockRef.current;
    if (visible || !block) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (anyIntersecting(entries)) {
          observer.disconnect();
          setVisible(true);
        }
      },
      { rootMargin },
    );
    observer.observe(block);
    return () => observer.disconnect();
  }, [visible, rootMargin]);

  if (!visible) return <div ref={blockRef} className="rh-lazy-section" style={{ minHeight }} aria-hidden="true" />;
  return <div className="rh-lazy-section">{children}</div>;
}

export default LazySection;
