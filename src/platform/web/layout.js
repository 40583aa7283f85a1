// Where the page's own controls go (the full-screen control, the link to
// stackle, the send panel, the watch bar): never over the game's picture and never cut, on any screen
// either way up. Each goes into the black area below, beside or above the
// picture where it fits whole; a control that does not fit there folds to
// its small button, and one the player opened anyway (or the watch bar while
// it shows) takes a strip of the window, in which the game then fits its
// picture smaller (window.cpp, kolo_web_set_area). Everything is placed
// again whenever the window's size or a control's contents change.
const MARGIN = 8;
const FRAME_WIDTH = 512;
const FRAME_HEIGHT = 384;
// The full-screen control: a square in a corner clear of the picture.
const CONTROL = 44;

// name -> {node, opener, minWidth, maxWidth, openerWidth, display, wanted},
// in the order they were added, which is the order they get their places.
// wanted() says 'none', 'room' (open where it fits, else folded to its
// opener, or a strip where not even that fits), 'open' (open, a strip of
// the window taken when it must) or 'folded' (the opener alone).
const controls = new Map();
let area = [0, 0, 0, 0];
let placing = false;
let again = false;

// The picture where the game puts it in the window less the strips
// (App's presentedRect, to the pixel).
function pictureIn(strips) {
  const w = Math.max(0, innerWidth - strips[0] - strips[2]);
  const h = Math.max(0, innerHeight - strips[1] - strips[3]);
  const s = Math.min(w / FRAME_WIDTH, h / FRAME_HEIGHT);
  const pw = Math.floor(FRAME_WIDTH * s);
  const ph = Math.floor(FRAME_HEIGHT * s);
  const left = strips[0] + Math.floor((w - pw) / 2);
  const top = strips[1] + Math.floor((h - ph) / 2);
  return {left: left, top: top, right: left + pw, bottom: top + ph};
}

function meets(a, b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The black areas around the picture: below, right, left, above.
function regions(p) {
  const w = innerWidth;
  const h = innerHeight;
  return [
    {left: 0, top: p.bottom, right: w, bottom: h},
    {left: p.right, top: 0, right: w, bottom: h},
    {left: 0, top: 0, right: p.left, bottom: h},
    {left: 0, top: 0, right: w, bottom: p.top},
  ];
}

// The largest part of a region that none of the taken rectangles meets.
function clearPart(region, taken) {
  let parts = [region];
  for (const t of taken) {
    const next = [];
    for (const r of parts) {
      if (!meets(r, t)) {
        next.push(r);
        continue;
      }
      next.push({left: r.left, top: r.top, right: r.right, bottom: t.top},
                {left: r.left, top: t.bottom, right: r.right, bottom: r.bottom},
                {left: r.left, top: r.top, right: t.left, bottom: r.bottom},
                {left: t.right, top: r.top, right: r.right, bottom: r.bottom});
    }
    parts = next.filter((r) => r.right - r.left > 0 && r.bottom - r.top > 0);
  }
  const size = (r) => (r.right - r.left) * (r.bottom - r.top);
  return parts.sort((a, b) => size(b) - size(a))[0] || null;
}

// The node's height at a width, all of it shown.
function heightAt(node, width) {
  node.style.width = width + 'px';
  node.style.maxHeight = 'none';
  return node.getBoundingClientRect().height;
}

// A place for the node inside the region, or null when it does not fit whole.
function fit(node, c, region) {
  if (!region) {
    return null;
  }
  const width = Math.floor(Math.min(region.right - region.left - 2 * MARGIN, c.maxWidth));
  if (width < c.minWidth) {
    return null;
  }
  const height = Math.ceil(heightAt(node, width));
  if (height > region.bottom - region.top - 2 * MARGIN) {
    return null;
  }
  const left = Math.floor(region.left + (region.right - region.left - width) / 2);
  const top = Math.floor(region.top + MARGIN);
  return {left: left, top: top, right: left + width, bottom: top + height, width: width};
}

function fitAround(node, c, picture, taken) {
  for (const region of regions(picture)) {
    const spot = fit(node, c, clearPart(region, taken));
    if (spot) {
      return spot;
    }
  }
  return null;
}

// The full-screen control's corner: the first of the viewport's corners
// clear of the picture (top right, top left, bottom right); none without
// full screen or room.
function controlSpot(picture) {
  const w = innerWidth;
  const h = innerHeight;
  if (!document.fullscreenEnabled || picture.right <= picture.left) {
    return null;
  }
  const corners = [[w - MARGIN - CONTROL, MARGIN], [MARGIN, MARGIN], [w - MARGIN - CONTROL, h - MARGIN - CONTROL]];
  for (const [x, y] of corners) {
    const r = {left: x, top: y, right: x + CONTROL, bottom: y + CONTROL};
    if (x >= 0 && y >= 0 && !meets(r, picture)) {
      return r;
    }
  }
  return null;
}

// The link to the site's other game (index.html): in the bottom left corner
// where that is clear of the picture and the full-screen control, else not
// shown. Its size is the link's own.
function linkSpot(picture, taken) {
  const link = document.getElementById('stackle');
  if (!link) {
    return null;
  }
  link.style.display = '';
  const size = link.getBoundingClientRect();
  const r = {left: 0, top: innerHeight - size.height, right: size.width, bottom: innerHeight};
  return meets(r, picture) || taken.some((t) => meets(r, t)) ? null : r;
}

function showLink(spot) {
  const link = document.getElementById('stackle');
  if (link) {
    link.style.display = spot ? '' : 'none';
  }
}

// The smallest strip along the bottom or the right edge in which the node
// fits whole, whichever leaves the larger picture.
function strip(node, c) {
  const w = innerWidth;
  const h = innerHeight;
  const options = [];
  const wide = Math.floor(Math.min(w - 2 * MARGIN, c.maxWidth));
  if (wide >= c.minWidth) {
    const tall = Math.ceil(heightAt(node, wide)) + 2 * MARGIN;
    if (tall < h) {
      options.push([0, 0, 0, tall]);
    }
  }
  for (let width = c.minWidth; width <= c.maxWidth && width + 2 * MARGIN < w; width += 20) {
    // The full-screen control keeps its corner at the top of the strip.
    const tall = Math.ceil(heightAt(node, width)) + 2 * MARGIN + (document.fullscreenEnabled ? CONTROL + MARGIN : 0);
    if (tall <= h) {
      options.push([0, 0, width + 2 * MARGIN, 0]);
      break;
    }
  }
  const scale = (s) => {
    const p = pictureIn(s);
    return p.right - p.left;
  };
  return options.sort((a, b) => scale(b) - scale(a))[0] || null;
}

function put(node, spot) {
  node.style.left = spot.left + 'px';
  node.style.top = spot.top + 'px';
  node.style.bottom = 'auto';
  node.style.right = 'auto';
  node.style.width = spot.width + 'px';
  node.style.maxHeight = 'none';
}

function show(c, node, on) {
  node.style.display = on ? (node === c.node ? c.display || 'block' : 'block') : 'none';
}

// What to try for a control, in order: [node, may take a strip].
function tries(c, want) {
  const panel = [c.node, false];
  const opener = c.opener ? [[c.opener, false]] : [];
  if (want === 'room') {
    return [panel, ...opener, [c.node, true]];
  }
  if (want === 'open') {
    return [panel, [c.node, true], ...opener];
  }
  return c.opener ? [[c.opener, false], [c.opener, true]] : [];  // 'folded'
}

function sizeOf(c, node) {
  return node === c.node ? c : {minWidth: CONTROL, maxWidth: c.openerWidth || 160};
}

function place() {
  if (placing) {
    again = true;
    return;
  }
  placing = true;
  try {
    do {
      again = false;
      placeAll();
    } while (again);
  } finally {
    placing = false;
  }
}

function placeAll() {
  const full = pictureIn([0, 0, 0, 0]);
  let strips = [0, 0, 0, 0];
  const taken = [];
  let corner = controlSpot(full);
  if (corner) {
    taken.push(corner);
  }
  let link = linkSpot(full, taken);
  if (link) {
    taken.push(link);
  }
  // First where everything goes with the whole window for the picture.
  const placed = [];
  for (const c of controls.values()) {
    const want = c.wanted();
    show(c, c.node, false);
    if (c.opener) {
      show(c, c.opener, false);
    }
    if (want === 'none') {
      continue;
    }
    for (const [node, mayStrip] of tries(c, want)) {
      show(c, node, true);
      let spot = fitAround(node, sizeOf(c, node), full, taken);
      if (!spot && mayStrip && strips.every((v) => v === 0)) {
        const s = strip(node, sizeOf(c, node));
        if (s) {
          strips = s;
          spot = 'strip';
        }
      }
      if (spot) {
        placed.push({c: c, node: node, spot: spot});
        if (spot !== 'strip') {
          taken.push(spot);
        }
        break;
      }
      show(c, node, false);
    }
  }
  // A strip taken: the picture is smaller, and every control goes round it.
  if (strips.some((v) => v > 0)) {
    const picture = pictureIn(strips);
    taken.length = 0;
    corner = controlSpot(picture);
    if (corner) {
      taken.push(corner);
    }
    link = linkSpot(picture, taken);
    if (link) {
      taken.push(link);
    }
    for (const p of placed) {
      p.spot = fitAround(p.node, sizeOf(p.c, p.node), picture, taken);
      if (p.spot) {
        taken.push(p.spot);
      } else {
        show(p.c, p.node, false);
      }
    }
  }
  for (const p of placed) {
    if (p.spot) {
      put(p.node, p.spot);
    }
  }
  showLink(link);
  const fullscreen = document.getElementById('fullscreen');
  if (fullscreen) {
    if (corner) {
      fullscreen.style.left = corner.left + 'px';
      fullscreen.style.top = corner.top + 'px';
      fullscreen.style.display = 'block';
    } else {
      fullscreen.style.display = 'none';
    }
  }
  // The game hears of the strips once it runs (kolo.js).
  if (strips.some((v, i) => v !== area[i]) && typeof _kolo_web_set_area === 'function') {
    area = strips;
    _kolo_web_set_area(area[0], area[1], area[2], area[3]);
  }
}

export const layout = {
  // Adds a control: {node, opener, minWidth, maxWidth, wanted}.
  add: function (name, control) {
    controls.set(name, control);
    place();
  },
  // Places everything again (a control's contents or wishes changed).
  update: place,
  // The strips the controls take now: left, top, right, bottom.
  area: () => area.slice(),
  // Played by touch alone: a coarse pointer and no fine one (as touch.cpp tells the game).
  touch: () => matchMedia('(any-pointer: coarse)').matches && !matchMedia('(any-pointer: fine)').matches,
};
// In a page (node's tests of the page's logic import the modules too).
if (typeof window !== 'undefined') {
  addEventListener('resize', place);
  if (window.visualViewport) {
    visualViewport.addEventListener('resize', place);
  }
  addEventListener('fullscreenchange', place);
  addEventListener('orientationchange', place);
  // Once the game draws its title, what it has not heard of yet.
  if (window.Module && window.Module.koloWhenRunning) {
    window.Module.koloWhenRunning.push(place);
  }
  place();
}
