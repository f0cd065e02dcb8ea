import { createRoot } from "react-dom/client";

function Root() {
  return <div className="app" />;
}

createRoot(document.getElementById("root")!).render(<Root />);
