#!/usr/bin/python3
"""Writes the meshes of the glyphs the game's own texts use, out of the whole
stroke font, for the browser build's first download (the rest follows later):

    pick_glyphs.py GLYPHS_MESH SCREEN_TEXTS OUT_MESH

Kept: printable ASCII (scores, names, numbers) and every character of the
screen texts (one text a line, # lines are comments)."""
import os
import sys


def wanted_units(texts_path):
    units = set(range(0x21, 0x7f))
    with open(texts_path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#'):
                continue
            for unit in line.rstrip('\n').encode('utf-16-le').hex(' ', 2).split():
                units.add(int(unit[2:4] + unit[0:2], 16))
    return units


def main(glyphs_path, texts_path, out_path):
    units = wanted_units(texts_path)
    kept = []
    block = []
    with open(glyphs_path, encoding='utf-8') as f:
        for line in f:
            if block or line.startswith('mesh '):
                block.append(line)
                if line.strip() == 'end':
                    key = block[0].split()[1]
                    if key.startswith('KST32B.TXT_') and int(key[-4:], 16) in units:
                        kept.extend(block)
                    block = []
    with open(out_path + '.tmp', 'w', encoding='utf-8') as f:
        f.writelines(kept)
    os.replace(out_path + '.tmp', out_path)


if __name__ == '__main__':
    main(*sys.argv[1:4])
