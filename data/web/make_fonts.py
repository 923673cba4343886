#!/usr/bin/python3
"""Makes the web page's fonts: for each Debian face the Linux build draws with, a WOFF2 subset of
the glyphs the game can draw (fontTools' subsetter, as pyftsubset runs it) under a face name of
its own, its licence beside it, and faces.json, which tells the page which file and weight stands
in for each Windows face the game asks for. The same inputs give the same bytes.

Usage: make_fonts.py --root SOURCES --out DIR [--font KEY=FILE] [--copyright KEY=FILE]"""

import argparse
import fnmatch
import json
import os
import sys
import textwrap

from fontTools import subset

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import game_text  # noqa: E402

# The faces, as platform/sdl/SdlFonts.cpp sends the Windows faces to Debian's: the UI face and the
# heavy display face (emboldened) to IPA P Gothic, the medium one to M PLUS 1 Medium. A subset is
# a derived font, and the IPA Font License forbids a derived font the original's names; each
# takes a name of its own.
FACES = {
    "gothic": {
        "family": "Zimbrot Gothic",
        "postscript": "ZimbrotGothic",
        "file": "zimbrot-gothic.woff2",
        "licence": "zimbrot-gothic-LICENSE.txt",
        "font": "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
        "copyright": "/usr/share/doc/fonts-ipafont-gothic/copyright",
        "package": "fonts-ipafont-gothic",
        "origin": "https://moji.or.jp/ipafont/",
    },
    "gothic-w5": {
        "family": "Zimbrot Gothic W5",
        "postscript": "ZimbrotGothicW5",
        "file": "zimbrot-gothic-w5.woff2",
        "licence": "zimbrot-gothic-w5-LICENSE.txt",
        "font": "/usr/share/fonts/opentype/mplus/Mplus1-Medium.otf",
        "copyright": "/usr/share/doc/fonts-mplus/copyright",
        "package": "fonts-mplus",
        "origin": "https://github.com/coz-m/MPLUS_FONTS",
    },
}

# Each Windows face the game names: the face that draws it and whether it is always drawn
# emboldened (a heavy face the stand-in has no weight for).
WINDOWS_FACES = {
    "ＭＳ Ｐゴシック": ("gothic", False),
    "MS PGothic": ("gothic", False),
    "ＤＦ特太ゴシック体": ("gothic", True),
    "ＤＦ平成ゴシック体W5": ("gothic-w5", False),
}

# Copyright, version and licence notices stay as the original has them; the names are new.
KEPT_NAME_IDS = [0, 1, 2, 3, 4, 5, 6, 13, 14]


def read_copyright(path):
    """Debian's machine-readable copyright file: its paragraphs as lists of (field, value), a
    value's continuation lines unfolded (" ." is an empty line)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    paragraphs = []
    for block in text.split("\n\n"):
        fields = []
        for line in block.split("\n"):
            if line.startswith((" ", "\t")) and fields:
                rest = line[1:]
                fields[-1][1].append("" if rest.strip() == "." else rest)
            elif ":" in line:
                key, value = line.split(":", 1)
                fields.append((key.strip(), [value.strip()]))
        if fields:
            paragraphs.append(fields)
    return paragraphs


def licence_of(copyright_path, font_path):
    """The copyright lines and the licence's short name and full text for a font file, as the
    package's copyright file gives them."""
    paragraphs = read_copyright(copyright_path)
    name = os.path.basename(font_path)
    holders = licence = None
    for p in paragraphs:
        fields = dict((k, v) for k, v in p)
        if "Files" in fields:
            globs = " ".join(fields["Files"]).split()
            if any(fnmatch.fnmatch(name, g) for g in globs):
                holders = [line for line in fields.get("Copyright", []) if line]
                licence = fields["License"]
    if licence is None:
        raise SystemExit(f"make_fonts: {copyright_path} gives no licence for {name}")
    short, body = licence[0], licence[1:]
    if not body:
        for p in paragraphs:
            if p[0][0] == "License" and p[0][1][0] == short and len(p[0][1]) > 1:
                body = p[0][1][1:]
    if not body:
        raise SystemExit(f"make_fonts: {copyright_path} has no text for the licence {short}")
    while body and not body[-1]:
        body.pop()
    return holders, short, "\n".join(line.rstrip() for line in body) + "\n"


def english_name(font, name_id):
    record = font["name"].getName(name_id, 3, 1, 0x409) or font["name"].getName(name_id, 1, 0, 0)
    return record.toUnicode() if record is not None else ""


def rename(font, face):
    """Gives the subset its own names in every place a font carries them."""
    name = font["name"]
    version = english_name(font, 5)
    name.names = [n for n in name.names if n.nameID not in (1, 2, 3, 4, 6, 16, 17, 18, 21, 22)]
    for name_id, value in (
        (1, face["family"]),
        (2, "Regular"),
        (3, f"{face['postscript']};{version}"),
        (4, face["family"]),
        (6, face["postscript"]),
    ):
        name.setName(value, name_id, 3, 1, 0x409)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [face["postscript"]]
        top = cff.topDictIndex[0]
        top.FullName = face["family"]
        top.FamilyName = face["family"]


def make_face(face, chars, out):
    options = subset.Options()
    options.flavor = "woff2"
    options.name_IDs = KEPT_NAME_IDS
    options.name_languages = [0x0409]
    options.name_legacy = False
    # The original's dates stay, so that the same fonts give the same bytes whenever built.
    options.recalc_timestamp = False
    font = subset.load_font(face["font"], options)
    original = {
        "family": english_name(font, 1),
        "version": english_name(font, 5),
        "notice": english_name(font, 0),
        "weight": font["OS/2"].usWeightClass,
        "cmap": set(font.getBestCmap()),
    }
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(ord(c) for c in chars))
    subsetter.subset(font)
    rename(font, face)
    subset.save_font(font, os.path.join(out, face["file"]), options)
    font.close()
    return original


LICENCE_NAMES = {
    "IPA-1": "the IPA Font License Agreement v1.0",
    "OFL-1.1": "the SIL Open Font License, Version 1.1",
}


def licence_text(face, original, copyright_path):
    holders, short, body = licence_of(copyright_path, face["font"])
    source = os.path.basename(face["font"])
    notices = [h if h.lower().startswith("copyright") else f"Copyright {h}" for h in holders]
    if original["notice"]:
        notices.append(original["notice"])
    paragraphs = [
        f"{face['family']} ({face['file']})",
        f"This font is derived from {original['family']} {original['version']} ({source}, from "
        f"Debian's package {face['package']}). It holds only the glyphs Zimbrot draws, under a name "
        "of its own, in WOFF2, made by fontTools' subsetter; the glyphs themselves are as the "
        "original has them.",
        f"To use the original font in its place, take {source} from Debian's package "
        f"{face['package']} (or from {face['origin']}), put it in this folder and, in faces.json, "
        f"set \"file\" to \"{source}\" wherever it is \"{face['file']}\".",
        f"It is licensed under the licence of the original, {LICENCE_NAMES.get(short, short)}, "
        "given below.",
    ]
    text = "\n\n".join(textwrap.fill(p, 90, break_on_hyphens=False) for p in paragraphs)
    text += "\n\n" + "\n".join(notices) + "\n\n" + "-" * 72 + "\n\n"
    return text + body


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the sources' top folder")
    parser.add_argument("--out", required=True, help="the folder to write the fonts into")
    parser.add_argument("--font", action="append", default=[], metavar="KEY=FILE")
    parser.add_argument("--copyright", action="append", default=[], metavar="KEY=FILE")
    args = parser.parse_args()
    for option, field in ((args.font, "font"), (args.copyright, "copyright")):
        for item in option:
            key, _, path = item.partition("=")
            if key not in FACES or not path:
                parser.error(f"--{field} takes one of {', '.join(FACES)}=FILE, not {item}")
            FACES[key][field] = path

    chars = game_text.drawable_characters(args.root)
    os.makedirs(args.out, exist_ok=True)
    weights = {}
    for key, face in FACES.items():
        original = make_face(face, chars, args.out)
        weights[key] = original["weight"]
        text = licence_text(face, original, face["copyright"])
        with open(os.path.join(args.out, face["licence"]), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)

    faces = {
        windows: {
            "family": FACES[key]["family"],
            "file": FACES[key]["file"],
            "weight": weights[key],
            "bold": bold,
        }
        for windows, (key, bold) in WINDOWS_FACES.items()
    }
    with open(os.path.join(args.out, "faces.json"), "w", encoding="utf-8", newline="\n") as f:
        json.dump(faces, f, ensure_ascii=False, indent=2, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
