// A trailer over the details screen: YouTube in an embedded frame, any other address in a
// video element. A click outside the player or on the close button closes it.

import { trailerSource } from './detailLogic';
import { DetailIcon } from './detailIcons';

export interface TrailerOverlayProps {
  url: string;
  onClose: () => void;
}

export function TrailerOverlay({ url, onClose }: TrailerOverlayProps) {
  const source = trailerSource(url);
  return (
    <div className="dm-trailer" role="dialog" aria-label="Trailer" onClick={onClose}>
      <div className="dm-trailer-content" onClick={(e) => e.stopPropagation()}>
        <button type="button" className="dm-trailer-close" title="Close" onClick={onClose}>
          <DetailIcon name="x" size={20} />
        </button>
        {source.kind === 'youtube' ? (
          <iframe
            src={source.src}
            title="Trailer"
            allow="accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture"
            allowFullScreen
          />
        ) : (
          <video src={source.src} controls autoPlay />
        )}
      </div>
    </div>
  );
}

export default TrailerOverlay;
