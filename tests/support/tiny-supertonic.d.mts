export const SUPERTONIC_REPO: string;
export const SAMPLE_RATE: number;
export const BASE_CHUNK: number;
export const COMPRESS: number;
export const LATENT_DIM: number;
export const SECONDS_PER_ID: number;
export const LEVEL: number;
export function tinySupertonicFiles(): Record<string, string | Uint8Array>;
