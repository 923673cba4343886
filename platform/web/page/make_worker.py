#!/usr/bin/env python3
"""Fills in the page's service worker: FILES, every file of the built page's folder but the worker
and the fonts' licence texts (which the page never asks for), in byte order; BUILD, a hash of their
names and content, which names the worker's cache. A build with other content gives another
worker, which browsers then install. The same bytes for the same page.

Usage: make_worker.py PAGE_DIR TEMPLATE.js"""

import hashlib
import json
import os
import sys

WORKER = "zimbrot-worker.js"


def page_files(page):
    names = []
    for folder, _, files in os.walk(page):
        for f in files:
            name = os.path.relpath(os.path.join(folder, f), page).replace(os.sep, "/")
            if name != WORKER and not name.endswith("LICENSE.txt"):
                names.append(name)
    return sorted(names, key=lambda n: n.encode())


def build_hash(page, names):
    h = hashlib.sha256()
    for name in names:
        with open(os.path.join(page, name), "rb") as f:
            h.update(name.encode() + b"\0" + hashlib.sha256(f.read()).digest())
    return h.hexdigest()[:20]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    page, template = sys.argv[1:]
    with open(template, encoding="utf-8") as f:
        text = f.read()
    names = page_files(page)
    filled = text.replace("const BUILD = 'unbuilt';", f"const BUILD = '{build_hash(page, names)}';", 1)
    filled = filled.replace("const FILES = [];", f"const FILES = {json.dumps(names)};", 1)
    if filled.count("const BUILD = 'unbuilt';") or filled.count("const FILES = [];") or filled == text:
        sys.exit(f"make_worker.py: {template} has no BUILD and FILES to fill in")
    out = os.path.join(page, WORKER)
    old = None
    if os.path.exists(out):
        with open(out, encoding="utf-8") as f:
            old = f.read()
    if old != filled:
        with open(out, "w", encoding="utf-8") as f:
            f.write(filled)


if __name__ == "__main__":
    main()
