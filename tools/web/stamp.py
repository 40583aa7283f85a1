#!/usr/bin/python3
"""Gives the browser build's files their names and the page its build id:

    stamp.py SOURCE FOLDER INDEX_TEMPLATE WORKER_TEMPLATE [LIST]

SOURCE holds the page's files under their own names (FILES below, as the
build makes them); FOLDER gets them with their content's hash in their names
(kolo.wasm as kolo.0123abcdef.wasm, HASHED), so that a host may keep them for a
year, and the few whose names stay (STABLE: the page, sw.js, settings.json,
and the icons and the manifest, which an installed app knows by name). The
page's modules import each other by those names and the loader holds the
names of everything it loads. The build's id is made from the files' bytes
and the two templates, so the same sources give the same id and any change
gives a new one. Writes FOLDER/index.html (the page names its loader) and
FOLDER/sw.js (every file's SHA-256, not the page's: a host may edit it),
removes the files of earlier builds from FOLDER, writes the paths of every
file it wrote to LIST (for their compressed copies and the web zip), and
prints the id.

A folder stamped before may be stamped again as its own SOURCE (a test's
changed copy): its files are read under either name."""
import hashlib
import json
import os
import re
import sys

MODULES = ['loader.js', 'words.js', 'update.js', 'board.js', 'backoff.js', 'outbox.js', 'send.js', 'watch.js',
           'replay_facts.js', 'layout.js']
HASHED = ['kolo.js', 'kolo.wasm', 'kolo_synth.js', 'kolo_synth.wasm', 'glyphs.bin', 'page-font.woff2'] + MODULES
STABLE = ['kolo.ico', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png']
# Every file of a build (but the page and the worker) by its own name.
FILES = HASHED + STABLE
HASH_DIGITS = 10

HASH_NAME = re.compile(r'^(?P<stem>.+)\.[0-9a-f]{%d}(?P<ext>\.[a-z0-9]+)$' % HASH_DIGITS)
IMPORT = re.compile(r"""((?:from|import)\s*\(?\s*')\./([\w.]+\.js)(')""")
LOADER_LINE = {key: re.compile(r'^const %s = .*;$' % key, re.M) for key in ('BUILD', 'SIZES', 'NAMES')}
PAGE_NAME = re.compile(r'((?:href|src)=")([^"?#]+)(")')


def digest(data):
    return hashlib.sha256(data).hexdigest()


def logical(name):
    """A file's own name, whether or not it carries a hash."""
    m = HASH_NAME.match(name)
    return m.group('stem') + m.group('ext') if m and m.group('stem') + m.group('ext') in HASHED else name


def hashed_name(name, data):
    stem, ext = os.path.splitext(name)
    return '%s.%s%s' % (stem, digest(data)[:HASH_DIGITS], ext)


def built_name(folder, name):
    """The name a file of the build has in folder (the newest, if several)."""
    if name not in HASHED:
        return name
    found = [f for f in os.listdir(folder) if logical(f) == name and f != name]
    if not found:
        return name
    return max(found, key=lambda f: os.path.getmtime(os.path.join(folder, f)))


def read(folder, name):
    """A file of the build in folder: under its own name where it is there, else under its hashed one."""
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        path = os.path.join(folder, built_name(folder, name))
    with open(path, 'rb') as f:
        return f.read()


def module_text(name, text, names=None, build='', sizes=None):
    """A module with the build's names, id and sizes; without them, as its sources have it."""
    names = names or {}
    text = IMPORT.sub(lambda m: m.group(1) + './' + names.get(logical(m.group(2)), logical(m.group(2))) + m.group(3),
                      text)
    if name == 'loader.js':
        values = {'BUILD': "'%s'" % build, 'SIZES': json.dumps(sizes, sort_keys=True) if sizes else 'null',
                  'NAMES': json.dumps(names, sort_keys=True) if names else 'null'}
        for key, line in LOADER_LINE.items():
            text = line.sub('const %s = %s;' % (key, values[key]), text)
    return text


def imports(text):
    return [logical(m.group(2)) for m in IMPORT.finditer(text)]


def in_order(sources):
    """The modules, each after those it imports, the loader last."""
    done = []

    def visit(name):
        if name not in done:
            for needed in imports(sources[name].decode('utf-8')):
                if needed in MODULES and needed != 'loader.js':
                    visit(needed)
            done.append(name)
    for name in MODULES:
        if name != 'loader.js':
            visit(name)
    return done + ['loader.js']


def stamp(source, folder, index_template, worker_template, listed=None):
    """Writes the build's files into folder; returns the build id."""
    contents = {name: read(source, name) for name in FILES}
    sources = {name: module_text(name, contents[name].decode('utf-8')).encode('utf-8') for name in MODULES}
    digests = {name: digest(sources.get(name, contents[name])) for name in FILES}
    with open(index_template, encoding='utf-8') as f:
        index = f.read()
    with open(worker_template, encoding='utf-8') as f:
        worker = f.read()
    build = digest((json.dumps(digests, sort_keys=True) + index + worker).encode())[:16]
    # The page shows its download against these sizes (the bytes the browser
    # hands over, whatever the compression on the way).
    sizes = {name: len(contents[name]) for name in ('kolo.js', 'kolo.wasm', 'glyphs.bin')}
    names = {name: hashed_name(name, contents[name]) for name in HASHED if name not in MODULES}
    out = {names[name]: contents[name] for name in names}
    for name in in_order(sources):
        data = module_text(name, sources[name].decode('utf-8'), names, build if name == 'loader.js' else '',
                           sizes).encode('utf-8')
        names[name] = hashed_name(name, data)
        out[names[name]] = data
    for name in STABLE:
        out[name] = contents[name]
    files = {served: digest(data) for served, data in out.items()}
    # Earlier builds' files go, with their compressed copies; so do the
    # unhashed ones of a folder stamped in place.
    for present in os.listdir(folder):
        base = re.sub(r'\.(br|gz)$', '', present)
        if logical(base) in HASHED and base not in out:
            os.unlink(os.path.join(folder, present))
    for served, data in out.items():
        path = os.path.join(folder, served)
        if not os.path.exists(path) or read(folder, served) != data:
            with open(path + '.tmp', 'wb') as f:
                f.write(data)
            os.replace(path + '.tmp', path)
    page = PAGE_NAME.sub(lambda m: m.group(1) + names.get(m.group(2), m.group(2)) + m.group(3), index)
    worker = worker.replace('@BUILD@', build).replace('@LOADER@', names['loader.js']).replace(
        '{/* @FILES@ */}', json.dumps(files, sort_keys=True, indent=2))
    for name, text in (('index.html', page), ('sw.js', worker)):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(text.encode('utf-8'))
    if listed:
        with open(listed, 'w') as f:
            f.write(''.join(os.path.join(folder, name) + '\n' for name in ['index.html', 'sw.js'] + sorted(out)))
    return build


if __name__ == '__main__':
    print(stamp(*sys.argv[1:6]))
