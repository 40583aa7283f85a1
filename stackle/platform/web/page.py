#!/usr/bin/python3
"""Writes stackle's page into a folder of its own:

    page.py FOLDER INDEX_TEMPLATE PROGRAM WORKER_TEMPLATE FILE...

index.html is the template with the program (Emscripten's JavaScript with
the WebAssembly inside) in place of @PROGRAM@, so that one response brings
everything the first picture needs; the FILEs (manifest, icons) are copied
beside it. The build's id is made from all their bytes, so the same sources
give the same id; it goes into index.html and sw.js, the worker with every
file's SHA-256. Prints the id."""
import hashlib
import json
import os
import re
import shutil
import sys


def digest(data):
    return hashlib.sha256(data).hexdigest()


def main(folder, index_template, program, worker_template, *files):
    os.makedirs(folder, exist_ok=True)
    digests = {}
    for path in files:
        name = os.path.basename(path)
        shutil.copyfile(path, os.path.join(folder, name))
        with open(path, 'rb') as f:
            digests[name] = digest(f.read())
    with open(index_template, encoding='utf-8') as f:
        index = f.read()
    with open(program, encoding='utf-8') as f:
        code = f.read()
    with open(worker_template, encoding='utf-8') as f:
        worker = f.read()
    # The program sits inside a <script> element, which its text must not end.
    if re.search(r'</script', code, re.IGNORECASE):
        sys.exit('page.py: %s holds "</script"' % program)
    build = digest((json.dumps(digests, sort_keys=True) + index + code + worker).encode())[:16]
    page = index.replace('@BUILD@', build).replace('@PROGRAM@', code.strip()).encode()
    digests['index.html'] = digest(page)
    worker = worker.replace('@BUILD@', build).replace('{/* @FILES@ */}', json.dumps(digests, sort_keys=True, indent=2))
    with open(os.path.join(folder, 'index.html'), 'wb') as f:
        f.write(page)
    with open(os.path.join(folder, 'sw.js'), 'wb') as f:
        f.write(worker.encode())
    print(build)


if __name__ == '__main__':
    main(*sys.argv[1:])
