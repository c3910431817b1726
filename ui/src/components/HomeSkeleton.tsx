// The placeholder board shown while the first shelves load: a hero block and three rows of
// poster blocks, shimmering.

import './components.css';

const ROW_TITLE_WIDTHS = [180, 220, 150];
const POSTERS_PER_ROW = 7;
const HERO_CHIPS = 4;

export function HomeSkeleton() {
  return (
    <div className="rh-skeleton" aria-busy="true" aria-label="Loading">
      <div className="rh-skeleton__hero rh-shimmer">
        <div className="rh-skeleton__hero-content">
          <div className="rh-skeleton__bar" style={{ width: 120, height: 22 }} />
          <div className="rh-skeleton__bar" style={{ width: 380, height: 44 }} />
          <div className="rh-skeleton__chips">
            {Array.from({ length: HERO_CHIPS }, (_, i) => (
              <div key={i} className="rh-skeleton__bar" style={{ width: 64, height: 24 }} />
            ))}
          </div>
          <div className="rh-skeleton__bar" style={{ width: '70%', height: 14 }} />
          <div className="rh-skeleton__bar" style={{ width: '52%', height: 14 }} />
          <div className="rh-skeleton__buttons">
            <div className="rh-skeleton__bar rh-skeleton__bar--accent" style={{ width: 150, height: 46 }} />
            <div className="rh-skeleton__bar" style={{ width: 130, height: 46 }} />
          </div>
        </div>
      </div>
      {ROW_TITLE_WIDTHS.map((width, row) => (
        <div key={row} className="rh-skeleton__row">
          <div className="rh-skeleton__row-header">
            <div className="rh-skeleton__bar" style={{ width, height: 22 }} />
            <div className="rh-skeleton__bar" style={{ width: 56, height: 16 }} />
          </div>
          <div className="rh-skeleton__grid">
            {Array.from({ length: POSTERS_PER_ROW }, (_, i) => (
              <div key={i} className="rh-skeleton__card">
                <div className="rh-skeleton__poster rh-shimmer" />
                <div className="rh-skeleton__bar" style={{ width: '80%', height: 12 }} />
                <div className="rh-skeleton__bar" style={{ width: '50%', height: 10 }} />
              </div>
            ))}
          </div>
        </div>
      ))}
    </div>
  );
}

export default HomeSkeleton;
