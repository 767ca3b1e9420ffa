import { createRoot } from "react-dom/client";
import "./styles/global.css";
import { beginStartup } from "./screens/app/startup";
import { TitleBar } from "./screens/app/TitleBar";
import { applyTheme, firstFrameTheme } from "./screens/app/theme";

// Drops are the page's business: without this a file dropped on the window
// would navigate the web view away from the application.
window.addEventListener("dragover", (event) => event.preventDefault());
window.addEventListener("drop", (event) => event.preventDefault());

// The splash is drawn from its first frame in the colour the host painted
// the window in; start-up applies the user's theme once it is read.
const first = firstFrameTheme();
applyTheme(first.themeColor, first.darkMode, first.backgroundImage);
// The host answers start-up's first requests while the first frame is drawn.
beginStartup();
createRoot(document.getElementById("root")!).render(<TitleBar />);
