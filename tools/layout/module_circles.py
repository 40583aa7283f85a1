#!/usr/bin/env python3
"""The circles among the core's modules: the strongly connected groups of the
graph whose nodes are the modules of a folder (a header and the sources that
implement it) and whose edges are their quoted includes.

    tools/layout/module_circles.py [FOLDER]     (default: src)

A source without a header of its own belongs to the module whose name is its
longest prefix (app_hud.cpp to app). Prints each group of two or more modules,
largest first, with the includes that close it, then the largest files."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def modules(folder):
    files = sorted(f for f in os.listdir(folder) if f.endswith((".h", ".cpp")))
    heads = {f[:-2] for f in files if f.endswith(".h")}

    def owner(name):
        stem = name.rsplit(".", 1)[0]
        while stem and stem not in heads:
            stem = stem.rsplit("_", 1)[0] if "_" in stem else ""
        return stem or name.rsplit(".", 1)[0]

    edges = {}
    for f in files:
        with open(os.path.join(folder, f), encoding="utf-8", errors="replace") as src:
            text = src.read()
        m = owner(f)
        edges.setdefault(m, {})
        for inc in INCLUDE.findall(text):
            if "/" in inc or inc[:-2] not in heads:
                continue
            target = owner(inc)
            if target != m:
                edges[m].setdefault(target, set()).add(f + " -> " + inc)
    return files, edges


def strongly_connected(edges):
    """Tarjan's algorithm, iterative."""
    index, low, stack, on, groups = {}, {}, [], set(), []
    counter = [0]
    for root in sorted(edges):
        if root in index:
            continue
        work = [(root, iter(sorted(edges[root])))]
        index[root] = low[root] = counter[0]
        counter[0] += 1
        stack.append(root)
        on.add(root)
        while work:
            node, it = work[-1]
            for nxt in it:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]
                    counter[0] += 1
                    stack.append(nxt)
                    on.add(nxt)
                    work.append((nxt, iter(sorted(edges.get(nxt, {})))))
                    break
                if nxt in on:
                    low[node] = min(low[node], index[nxt])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    group = []
                    while True:
                        w = stack.pop()
                        on.discard(w)
                        group.append(w)
                        if w == node:
                            break
                    groups.append(sorted(group))
    return groups


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "src"
    files, edges = modules(folder)
    groups = sorted((g for g in strongly_connected(edges) if len(g) > 1), key=lambda g: (-len(g), g))
    print(f"{len(edges)} modules in {folder}; circles: {len(groups)}")
    for g in groups:
        print(f"  {len(g)}: {' '.join(g)}")
        members = set(g)
        for m in g:
            for target, why in sorted(edges[m].items()):
                if target in members:
                    print(f"      {m} -> {target}  ({', '.join(sorted(why))})")
    sizes = sorted(((sum(1 for _ in open(os.path.join(folder, f), encoding="utf-8", errors="replace")), f)
                    for f in files), reverse=True)
    print("largest files: " + ", ".join(f"{f} {n}" for n, f in sizes[:6]))


if __name__ == "__main__":
    main()
