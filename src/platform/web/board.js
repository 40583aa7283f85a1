// The score board's address, from settings.json beside the page (the host's
// to edit: {"board": "/"} is this site's own, {} or an empty one none), and
// whether what is there answers as a board.

// The board's URL from the settings (resolved against their address), or null.
export function boardFrom(settings, base) {
  const board = settings && typeof settings.board === 'string' ? settings.board.trim() : '';
  if (!board) {
    return null;
  }
  try {
    return new URL(board, base);
  } catch (e) {
    return null;
  }
}

// Whether an answer to the board's list of scores is a board's: a JSON
// object with its scores. A host without one answers 404, 501, or a page.
export function answersAsBoard(status, body) {
  return status === 200 && !!body && typeof body === 'object' && Array.isArray(body.scores);
}

let asked = null;

// A promise of the board's URL, or of null when the host names none. Asked
// once, by whichever of the page's board controls needs it first.
export function koloBoard() {
  if (!asked) {
    const from = new URL('settings.json', location.href).href;
    asked = fetch(from, {cache: 'no-cache'}).then((response) => {
      if (response.status === 404) {
        return {};
      }
      if (!response.ok) {
        throw new Error(response.status + ' ' + response.statusText);
      }
      return response.json();
    }).then((settings) => boardFrom(settings, from)).catch((e) => {
      console.log('no score board (settings.json: ' + e.message + ')');
      return null;
    });
  }
  return asked;
}

let probed = null;

// A promise of the board's URL when it answers as a board, or when it cannot
// be reached (it may answer later: what waits for it is kept); null when
// none is named or what answers is no board (a plain static host).
export function koloBoardAnswering() {
  if (!probed) {
    probed = koloBoard().then(async (board) => {
      if (!board) {
        return null;
      }
      let response;
      try {
        response = await fetch(new URL('api/scores?period=all', board), {cache: 'no-store'});
      } catch (e) {
        return board;
      }
      const body = await response.json().catch(() => null);
      if (answersAsBoard(response.status, body)) {
        return board;
      }
      console.log('no score board: ' + new URL('api/scores', board).href + ' answered ' + response.status +
                  ' without a board\'s list');
      return null;
    });
  }
  return probed;
}
