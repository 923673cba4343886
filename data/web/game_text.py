"""The characters the game can draw: what its string and character literals hold, read from the
C++ sources of the folders whose texts reach the window or a box, and the printable ASCII that
paths and numbers in the box messages are made of. The web page's fonts are cut down to these."""

import os
import re
import unicodedata

# The game, its components and the layers under them whose texts end up in a label or a box
# (exception messages, the box's own lines, the services' errors); backends other than the web's
# draw with their own system's fonts.
TEXT_FOLDERS = (
    "game",
    "placement",
    "timer",
    "sound",
    "program",
    "platform/core",
    "platform/window",
    "platform/controls",
    "platform/services",
    "platform/web",
)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp")

PRINTABLE_ASCII = frozenset(chr(c) for c in range(0x20, 0x7F))

_PREFIX = re.compile(r"(u8|u|U|L)?(R)?$")
_SIMPLE_ESCAPES = {
    "n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v",
    "\\": "\\", "'": "'", '"': '"', "?": "?",
}


def _decode(body):
    """The characters of a literal's body with its escapes resolved."""
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\" or i + 1 == len(body):
            out.append(c)
            i += 1
            continue
        e = body[i + 1]
        if e in _SIMPLE_ESCAPES:
            out.append(_SIMPLE_ESCAPES[e])
            i += 2
        elif e in "uU":
            n = 4 if e == "u" else 8
            out.append(chr(int(body[i + 2:i + 2 + n], 16)))
            i += 2 + n
        elif e == "x":
            m = re.match(r"[0-9A-Fa-f]+", body[i + 2:])
            # A hex escape in a narrow literal is one byte of UTF-8, not a character of its own.
            value = int(m.group(0), 16) if m else 0
            if value < 0x80:
                out.append(chr(value))
            i += 2 + (len(m.group(0)) if m else 0)
        elif e in "01234567":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            value = int(m.group(0), 8)
            if value < 0x80:
                out.append(chr(value))
            i += 1 + len(m.group(0))
        else:
            out.append(e)
            i += 2
    return "".join(out)


def literals(source):
    """The string and character literals of a C++ source text, decoded, in order; comments,
    digit separators and the like are not literals."""
    found = []
    i = 0
    n = len(source)
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            end = source.find("\n", i)
            i = n if end < 0 else end
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif c.isdigit() or (c == "." and i + 1 < n and source[i + 1].isdigit()):
            # A pp-number, which may hold digit separators (1'000) and exponent signs.
            i += 1
            while i < n and (source[i].isalnum() or source[i] in "_.'" or
                             (source[i] in "+-" and source[i - 1] in "eEpP")):
                i += 1
        elif c.isalpha() or c == "_":
            start = i
            while i < n and (source[i].isalnum() or source[i] == "_"):
                i += 1
            word = source[start:i]
            if i < n and source[i] in "\"'" and _PREFIX.match(word):
                raw = word.endswith("R") and source[i] == '"'
                i = _literal(source, i, raw, found)
        elif c in "\"'":
            i = _literal(source, i, False, found)
        else:
            i += 1
    return found


def _literal(source, i, raw, found):
    """Reads the literal whose opening quote is at i into found; returns the index after it."""
    quote = source[i]
    if raw:
        open_paren = source.index("(", i)
        delimiter = source[i + 1:open_paren]
        close = source.index(")" + delimiter + '"', open_paren)
        found.append(source[open_paren + 1:close])
        return close + len(delimiter) + 2
    j = i + 1
    while j < len(source) and source[j] != quote:
        if source[j] == "\\":
            j += 1
        elif source[j] == "\n":
            break  # not a literal after all (an apostrophe in a stray place): skip the quote
        j += 1
    if j >= len(source) or source[j] != quote:
        return i + 1
    found.append(_decode(source[i + 1:j]))
    return j + 1


def source_files(root):
    """The sources whose literals count, in a fixed order."""
    files = []
    for folder in TEXT_FOLDERS:
        top = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    files.append(os.path.join(dirpath, name))
    return files


def drawable_characters(root):
    """Every character the game can draw: printable ASCII and each character of the literals of
    the sources under root that is not a control or format character."""
    chars = set(PRINTABLE_ASCII)
    for path in source_files(root):
        with open(path, encoding="utf-8") as f:
            for text in literals(f.read()):
                chars.update(ch for ch in text if not unicodedata.category(ch).startswith("C"))
    return chars
