export * from "./fountain-classify";
export * from "./fountain-emphasis";
export * from "./fountain-export";
export * from "./fountain-import";
export * from "./import-export-commands";
export * from "./ImportExportPlugin";
export * from "./native";
export * from "./read-picked-file";
