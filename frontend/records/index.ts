export * from "./conform";
export * from "./deep";
export * from "./element-name";
export * from "./script-settings";
export * from "./texture-images";
export * from "./theme-tables";
export * from "./user-record";
