// The pipeline's public surface: pages import everything from here.

export * from "./abort";
export * from "./adapters";
export * from "./consistency";
export * from "./detect";
export * from "./finish";
export * from "./fixes";
export * from "./glossary-store";
export * from "./guard-warnings";
export * from "./guards";
export * from "./host";
export * from "./judge";
export * from "./label-repairs";
export * from "./languages";
export * from "./markers";
export * from "./meaning-guards";
export * from "./orchestrator";
export * from "./preedits";
export * from "./register";
export * from "./repair-tokens";
export * from "./repairs";
export * from "./segment";
export * from "./shield";
export * from "./status";
export * from "./tm-store";
