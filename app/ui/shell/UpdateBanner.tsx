import { openDownloadPage, type UpdateInfo } from "./updateCheck";

export interface UpdateBannerProps {
  info: UpdateInfo;
  onDismiss: () => void;
}

/** Offers the download page of a newer version across the top of the content area. */
export function UpdateBanner({ info, onDismiss }: UpdateBannerProps) {
  return (
    <div
      className="row"
      role="status"
      style={{ background: "var(--accent)", color: "#fff", padding: "8px 14px", gap: 10, alignItems: "center" }}
    >
      <span style={{ fontSize: 18 }}>⬇️</span>
      <div className="grow">
        <div className="semibold">Version {info.latest} is available</div>
        <div style={{ fontSize: 12, opacity: 0.9 }}>
          {info.notes || `You're on ${info.current}. Download the latest to update.`}
        </div>
      </div>
      <button
        type="button"
        className="primary"
        style={{ background: "#fff", color: "var(--accent)" }}
        onClick={() => void openDownloadPage(info.url)}
      >
        Download update
      </button>
      <button
        type="button"
        title="Dismiss until next launch"
        aria-label="Dismiss until next launch"
        style={{ background: "transparent", color: "#fff", border: "none", boxShadow: "none", fontSize: 16 }}
        onClick={onDismiss}
      >
        ✕
      </button>
    </div>
  );
}
