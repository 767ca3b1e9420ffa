import { createRoot } from "react-dom/client";
import "./styles/global.css";
import { EditorRoot } from "./editor/EditorRoot";
import { DEFAULT_SETTINGS_CONTEXT, SettingsContext } from "./screens/settings-context";

// Drops are the page's business: without this a file dropped on the window
// would navigate the web view away from the application.
window.addEventListener("dragover", (event) => event.preventDefault());
window.addEventListener("drop", (event) => event.preventDefault());

// Until the application root exists, the editor stands alone on the default records.
createRoot(document.getElementById("root")!).render(
  <SettingsContext.Provider value={DEFAULT_SETTINGS_CONTEXT}>
    <EditorRoot />
  </SettingsContext.Provider>,
);
