import { createRoot } from "react-dom/client";
import { TextureImages } from "./records/texture-images";
import "./styles/global.css";

// Drops are the page's business: without this a file dropped on the window
// would navigate the web view away from the application.
window.addEventListener("dragover", (event) => event.preventDefault());
window.addEventListener("drop", (event) => event.preventDefault());

// Stands in until the application root exists.
function Placeholder() {
  return (
    <div style={{ height: "100vh", display: "flex", alignItems: "center", justifyContent: "center", background: "var(--background-image)" }}>
      <img src={TextureImages.logoDark} alt="Tessolane Screenwriting" width={400} />
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Placeholder />);
