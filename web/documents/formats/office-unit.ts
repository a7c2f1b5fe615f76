// What the office formats read a unit into, shared by the readers of each format and by Word's
// own rules for paragraphs.
import type { Boundary } from "./boundaries";
import type { XmlElement } from "./xml-tree";

/** A text element and the run it belongs to; `style` tells pieces of one formatting apart. */
export interface TextPiece {
  element: XmlElement;
  text: string;
  style: string;
  run: XmlElement | undefined;
  /** The content control the text stands in: a field of its own for the reader to fill. */
  control: XmlElement | undefined;
}

export interface Unit {
  element: XmlElement;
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
