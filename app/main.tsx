import { createRoot } from "react-dom/client";
import "./ui/shell/styles.css";

// An empty shell until the application shell's views land.
function Root() {
  return <div className="app" />;
}

createRoot(document.getElementById("root")!).render(<Root />);
