// The page's words: Japanese first, as the game's, English under them (or
// beside them, where a line is short).
export function both(japanese, english) {
  return japanese + '\n' + english;
}

export function beside(japanese, english) {
  return japanese + ' / ' + english;
}
