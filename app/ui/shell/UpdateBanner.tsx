import { openDownloadPage, type UpdateInfo } from "./updateCheck";

export interface UpdateBannerProps {
  info: UpdateInfo;
  onDismiss: () => void;
}

/** Offers the download page of a newer version across the top of the content area. */
export function UpdateBanner({ info, onDismiss }: UpdateBannerProps) {
  return (
    <div className="row update-banner" role="status">
      <span className="banner-icon">⬇️</span>
      <div className="grow">
        <div className="semibold">Version {info.latest} is available</div>
        <div className="fs-12 update-banner-notes">
          {info.notes || `You're on ${info.current}. Download the latest to update.`}
        </div>
      </div>
      <button
        type="button"
        className="primary update-download"
        onClick={() => void openDownloadPage(info.url)}
      >
        Download update
      </button>
      <button
        type="button"
        title="Dismiss until next launch"
        aria-label="Dismiss until next launch"
        className="bare update-dismiss"
        onClick={onDismiss}
      >
        ✕
      </button>
    </div>
  );
}
