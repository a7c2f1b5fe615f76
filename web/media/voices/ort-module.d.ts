// The runtime's package names its types in a way the bundler resolution cannot follow; the
// loader reads only the parts it checks itself (see OrtLike).
declare module "onnxruntime-web";
