import { createRoot } from "react-dom/client";
import "./styles/global.css";
import { TitleBar } from "./screens/app/TitleBar";

// Drops are the page's business: without this a file dropped on the window
// would navigate the web view away from the application.
window.addEventListener("dragover", (event) => event.preventDefault());
window.addEventListener("drop", (event) => event.preventDefault());

createRoot(document.getElementById("root")!).render(<TitleBar />);
