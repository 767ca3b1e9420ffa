export * from "./export-pdf";
export * from "./pdf-document";
export * from "./pdf-fonts";
export * from "./pdf-render";
export * from "./pdf-styles";
