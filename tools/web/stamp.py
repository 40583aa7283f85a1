#!/usr/bin/python3
"""Gives the browser build's page its build id and its service worker:

    stamp.py FOLDER INDEX_TEMPLATE WORKER_TEMPLATE

FOLDER holds the page's other files (FILES below). The id is made from their
bytes and the two templates, so the same sources give the same id and any
change gives a new one. The page's modules ask for each other with the id
(an import of './send.js' becomes one of './send.js?v=ID'), the loader holds
the id and the sizes of the files it shows the download of; a folder stamped
before is stamped again as if it were not. Writes FOLDER/index.html and
FOLDER/sw.js, the worker with every file's SHA-256 (not the page's: a host
may edit it), and prints the id."""
import hashlib
import json
import os
import re
import sys

MODULES = ['loader.js', 'words.js', 'update.js', 'board.js', 'backoff.js', 'outbox.js', 'send.js', 'watch.js',
           'replay_facts.js', 'layout.js']
FILES = ['kolo.js', 'kolo.wasm', 'kolo_synth.js', 'kolo_synth.wasm', 'glyphs.bin', 'kolo.ico', 'manifest.webmanifest',
         'icon-192.png', 'icon-512.png', 'page-font.woff2'] + MODULES

IMPORT = re.compile(r"""((?:from|import)\s*\(?\s*'\./[\w.]+\.js)(?:\?v=[0-9a-f]*)?'""")
LOADER_BUILD = re.compile(r"^const BUILD = .*;$", re.M)
LOADER_SIZES = re.compile(r"^const SIZES = .*;$", re.M)
PAGE_LOADER = re.compile(r'src="loader\.js(?:\?v=[^"]*)?"')


def digest(data):
    return hashlib.sha256(data).hexdigest()


def module_text(name, text, build, sizes):
    """A module as this build serves it; with build '' and sizes None, as the sources have it."""
    text = IMPORT.sub(lambda m: m.group(1) + ('?v=' + build if build else '') + "'", text)
    if name == 'loader.js':
        text = LOADER_BUILD.sub("const BUILD = '%s';" % build, text)
        text = LOADER_SIZES.sub('const SIZES = %s;' % (json.dumps(sizes, sort_keys=True) if sizes else 'null'), text)
    return text


def stamp(folder, index_template, worker_template):
    """Writes index.html and sw.js into folder (and stamps its modules); returns the build id."""
    contents = {}
    for name in FILES:
        with open(os.path.join(folder, name), 'rb') as f:
            contents[name] = f.read()
    sources = {name: module_text(name, contents[name].decode('utf-8'), '', None).encode('utf-8') for name in MODULES}
    digests = {name: digest(sources.get(name, contents[name])) for name in FILES}
    with open(index_template, encoding='utf-8') as f:
        index = f.read()
    with open(worker_template, encoding='utf-8') as f:
        worker = f.read()
    build = digest((json.dumps(digests, sort_keys=True) + index + worker).encode())[:16]
    # The page shows its download against these sizes (the bytes the browser
    # hands over, whatever the compression on the way).
    sizes = {name: len(contents[name]) for name in ('kolo.js', 'kolo.wasm', 'glyphs.bin')}
    for name in MODULES:
        data = module_text(name, sources[name].decode('utf-8'), build, sizes).encode('utf-8')
        digests[name] = digest(data)
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    index = PAGE_LOADER.sub('src="loader.js?v=%s"' % build, index.replace('@BUILD@', build)).encode()
    worker = worker.replace('@BUILD@', build).replace('{/* @FILES@ */}', json.dumps(digests, sort_keys=True, indent=2))
    with open(os.path.join(folder, 'index.html'), 'wb') as f:
        f.write(index)
    with open(os.path.join(folder, 'sw.js'), 'wb') as f:
        f.write(worker.encode())
    return build


if __name__ == '__main__':
    print(stamp(*sys.argv[1:4]))
