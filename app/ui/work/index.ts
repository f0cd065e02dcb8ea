// Work screens and the helpers other screens share from here.
export { MentionText, type MentionTextProps } from "./MentionText";
export { mentionPieces, mentionAlternatives, type TextPiece } from "./mentionPieces";
export { Dialog, type DialogProps } from "./Dialog";
