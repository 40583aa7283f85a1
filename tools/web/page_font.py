#!/usr/bin/python3
"""Makes the web font of the page's own words (the loading screen, the send
panel, the watch bar, the board's page): the characters beyond ASCII that
those sources hold, cut out of Noto Sans CJK JP Regular (Debian's
fonts-noto-cjk, SIL OFL 1.1) as WOFF2, so that a system without a Japanese
font shows words and not boxes. ASCII stays with the reader's own fonts.

    page_font.py OUT.woff2 FONT.ttc SOURCE...

Prints the characters kept and the file's size."""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection

FAMILY = 'Noto Sans CJK JP'


def characters(sources):
    """Every character beyond ASCII in the sources (UTF-8 texts)."""
    found = set()
    for path in sources:
        with open(path, encoding='utf-8') as f:
            found.update(c for c in f.read() if ord(c) > 0x7f)
    return sorted(found)


def face_number(font_path):
    """The Japanese face's place in the collection."""
    for i, face in enumerate(TTCollection(font_path).fonts):
        if face['name'].getDebugName(1) == FAMILY:
            return i
    raise SystemExit('page_font.py: %s has no face named %s' % (font_path, FAMILY))


def make(out_path, font_path, sources):
    wanted = characters(sources)
    options = subset.Options()
    options.flavor = 'woff2'
    options.font_number = face_number(font_path)
    # Words in a page need no hinting, no layout features and no glyph names;
    # flat charstrings compress better than shared subroutines.
    options.hinting = False
    options.desubroutinize = True
    options.layout_features = []
    options.glyph_names = False
    font = subset.load_font(font_path, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[ord(c) for c in wanted])
    subsetter.subset(font)
    # Reproducible: the same sources give the same bytes.
    font['head'].modified = font['head'].created
    subset.save_font(font, out_path + '.tmp', options)
    os.replace(out_path + '.tmp', out_path)
    missing = [c for c in wanted if ord(c) not in font.getBestCmap()]
    if missing:
        raise SystemExit('page_font.py: the font has no glyph for %s' % ''.join(missing))
    print('%s: %d characters, %d bytes' % (out_path, len(wanted), os.path.getsize(out_path)))


if __name__ == '__main__':
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    make(sys.argv[1], sys.argv[2], sys.argv[3:])
