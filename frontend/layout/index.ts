export * from "./line-measure";
export * from "./flow-nodes";
export * from "./dialogue-split";
export * from "./page-flow";
export * from "./structure";
export * from "./pagination";
export * from "./PaginationPlugin";
