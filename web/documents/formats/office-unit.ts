// What the office formats read a unit into, shared by the readers of each format and by Word's
// own rules for paragraphs. A unit holds only positions in its part and its texts, never the
// part's elements, so each part's elements are gone once its units are read.
import type { Boundary } from "./boundaries";

/** A text element: where its start tag and content stand in the part, and its text. */
export interface TextPiece {
  /** The start tag's "<", just after its ">", and the end tag's "<". */
  start: number;
  startTagEnd: number;
  endTagStart: number;
  text: string;
  /** Where the run it belongs to starts, if it is in one. */
  run: number | undefined;
}

export interface Unit {
  /** Where the unit's element stands in its part. */
  start: number;
  end: number;
  /** Pieces of one formatting in order, a boundary between each two. */
  pieces: TextPiece[][];
  /** What stands between each two pieces. */
  boundaries: Boundary[];
}

/**
 * What an element inside a unit is: its text, a run or a container whose children are read
 * (the run's or container's own start begins a new formatting), nothing the text sees, or a
 * boundary the text flows around.
 */
export type Role = "text" | "run" | "container" | "ignore" | "boundary";
