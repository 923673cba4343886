#!/usr/bin/env python3
"""Writes NOTICES.txt for the Windows zip: the licence notices of what the static MinGW-w64 link
puts into zimbrot.exe beside our code: from GCC, libstdc++.a, libgcc.a, libgcc_eh.a, crtbegin.o
and crtend.o; from MinGW-w64, crt2.o, libmingw32.a, libmingwex.a (gdtoa and the printf family
among its members), the static part of libmsvcrt.a and libpthread.a (winpthreads). The texts are
those of the copyright files of the Debian packages that hold them, so that they are the notices of
the runtime the program was linked with. Usage: notices.py OUT"""
import re
import subprocess
import sys

GCC_PACKAGE = "gcc-mingw-w64-base"  # the copyright of g++-mingw-w64-x86-64-posix and the runtime
MINGW_PACKAGE = "mingw-w64-x86-64-dev"  # the C runtime and libwinpthread.a


def copyright_text(package):
    with open(f"/usr/share/doc/{package}/copyright", encoding="utf-8") as f:
        return f.read()


def version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], check=True,
                          capture_output=True, text=True).stdout


def between(text, start, end, package):
    """The text from the line starting with `start` to the end of the line holding `end`."""
    match = re.search(r"^" + re.escape(start) + r".*?" + re.escape(end) + r"[^\n]*\n", text, re.S | re.M)
    if not match:
        sys.exit(f"notices: {package}'s copyright has no '{start}' ... '{end}'")
    return match.group(0)


def gcc_notices():
    text = copyright_text(GCC_PACKAGE)
    return (between(text, "GCC is Copyright (C)", "Various config files in gcc/config/", GCC_PACKAGE)
            + "\n" + between(text, "GCC RUNTIME LIBRARY EXCEPTION",
                             "requirements of the license of GCC.", GCC_PACKAGE))


def linked(files):
    """Whether a paragraph's files take part in the link: the C runtime (its profiling code only
    with -pg, which the build never gives) and winpthreads (not its tests); every paragraph that
    the runtime's files fall back on (Files: *)."""
    for pattern in files:
        if pattern == "*":
            return True
        if pattern.startswith("mingw-w64-crt/") and not pattern.startswith("mingw-w64-crt/profile/"):
            return True
        if (pattern.startswith("mingw-w64-libraries/winpthreads/")
                and not pattern.startswith("mingw-w64-libraries/winpthreads/tests_pthread/")):
            return True
    return False


def mingw_notices():
    """The machine-readable copyright's paragraphs for the linked files, then the licence texts
    that those paragraphs name without giving."""
    text = copyright_text(MINGW_PACKAGE)
    paragraphs = [p.strip("\n") for p in re.split(r"\n[ \t]*\n", text) if p.strip()]
    kept, named, texts = [], set(), {}
    for p in paragraphs:
        fields = dict(re.findall(r"^([A-Za-z-]+):[ \t]*(.*)$", p, re.M))
        if "Files" in fields:
            files = re.search(r"^Files:(.*?)(?=^\S)", p + "\nX", re.S | re.M).group(1).split()
            if not linked(files):
                continue
            kept.append(p)
            # A License field with no text below it names paragraphs given further on.
            if not re.search(r"^License:.*\n ", p, re.M):
                named.update(re.split(r"\s+(?:and|or)\s+", fields["License"].strip()))
        elif "License" in fields and "Format" not in fields:
            texts[fields["License"].strip()] = p
    missing = sorted(n for n in named if n not in texts)
    if missing:
        sys.exit(f"notices: {MINGW_PACKAGE}'s copyright gives no text for {', '.join(missing)}")
    return "\n\n".join(kept + [texts[n] for n in sorted(named)]) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rule = "=" * 72 + "\n"
    out = ("Zimbrot for Windows: the notices of the libraries in zimbrot.exe\n" + rule + "\n"
           "zimbrot.exe is built with Debian's MinGW-w64 cross compiler, which links into it\n"
           "GCC's runtime libraries (libstdc++, libgcc), under the GNU General Public License,\n"
           "version 3, with the GCC Runtime Library Exception, version 3.1; and the MinGW-w64\n"
           "runtime (its C runtime's start-up code and libraries) with winpthreads, its POSIX\n"
           "threads library. Their notices follow, as the Debian packages that hold them give\n"
           "them. On a Debian system the GNU General Public License is in\n"
           "/usr/share/common-licenses/GPL-3, and at https://www.gnu.org/licenses/gpl-3.0.html.\n"
           "\n\n"
           f"GCC's runtime libraries ({GCC_PACKAGE} {version(GCC_PACKAGE)})\n" + rule + "\n"
           + gcc_notices() + "\n\n"
           f"The MinGW-w64 runtime and winpthreads ({MINGW_PACKAGE} {version(MINGW_PACKAGE)})\n"
           + rule + "\n" + mingw_notices())
    with open(sys.argv[1], "w", encoding="utf-8", newline="\r\n") as f:
        f.write(out)


if __name__ == "__main__":
    main()
