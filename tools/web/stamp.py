#!/usr/bin/python3
"""Gives the browser build's page its build id and its service worker:

    stamp.py FOLDER INDEX_TEMPLATE WORKER_TEMPLATE

FOLDER holds the page's other files (FILES below). The id is made from their
bytes and the two templates, so the same sources give the same id and any
change gives a new one. Writes FOLDER/index.html and FOLDER/sw.js, the
worker with every file's SHA-256, and prints the id."""
import hashlib
import json
import os
import sys

FILES = ['kolo.js', 'kolo.wasm', 'kolo_synth.js', 'kolo_synth.wasm', 'glyphs.bin', 'kolo.ico', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png', 'send.js', 'watch.js', 'layout.js',
         'page-font.woff2']


def digest(data):
    return hashlib.sha256(data).hexdigest()


def stamp(folder, index_template, worker_template):
    """Writes index.html and sw.js into folder; returns the build id."""
    digests = {}
    for name in FILES:
        with open(os.path.join(folder, name), 'rb') as f:
            digests[name] = digest(f.read())
    with open(index_template, encoding='utf-8') as f:
        index = f.read()
    with open(worker_template, encoding='utf-8') as f:
        worker = f.read()
    build = digest((json.dumps(digests, sort_keys=True) + index + worker).encode())[:16]
    # The page shows its download against these sizes (the bytes the browser
    # hands over, whatever the compression on the way).
    sizes = {name: os.path.getsize(os.path.join(folder, name)) for name in ('kolo.js', 'kolo.wasm', 'glyphs.bin')}
    index = index.replace('@BUILD@', build).replace('@SIZES@', json.dumps(sizes, sort_keys=True)).encode()
    digests['index.html'] = digest(index)
    worker = worker.replace('@BUILD@', build).replace('@FILES@', json.dumps(digests, sort_keys=True, indent=2))
    with open(os.path.join(folder, 'index.html'), 'wb') as f:
        f.write(index)
    with open(os.path.join(folder, 'sw.js'), 'wb') as f:
        f.write(worker.encode())
    return build


if __name__ == '__main__':
    print(stamp(*sys.argv[1:4]))
