export * from "./export-pdf";
export * from "./pdf-document";
export * from "./pdf-fonts";
export * from "./pdf-styles";
export * from "./pdf-writer";
