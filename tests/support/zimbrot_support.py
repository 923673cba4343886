"""What the Python drivers share for starting things, each written here once, as scripts/lib.sh
is for the shell scripts: the job count, a private Xvfb (with openbox when asked) and a Wine
prefix with its session. A driver imports it with bytecode writing off, so that no __pycache__
lands in the sources (scripts/package takes every file that git does not ignore):

    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
    import zimbrot_support as support
"""
import os
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Jobs for builds: scripts/lib.sh sets ZIMBROT_JOBS for what it starts; the same default alone.
JOBS = int(os.environ.get("ZIMBROT_JOBS") or 2)


def wait_for(condition, seconds=60, poll=0.05):
    """The condition's first true value, or None when it stays false for `seconds`."""
    end = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > end:
            return value or None
        time.sleep(poll)


class Display:
    """A private Xvfb on a free display of its own choosing; with `wm`, openbox on it, ready once
    it manages the screen. `env` is this process's environment with DISPLAY set to it (and what
    wine_prefix adds); close() ends all it started, last first."""

    def __init__(self, size="1024x768x24", wm=False):
        self.procs = []
        self.env = dict(os.environ)
        read_fd, write_fd = os.pipe()
        self.procs.append(subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten",
                                            "tcp", "-noreset"], pass_fds=[write_fd], stderr=subprocess.DEVNULL))
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            part = os.read(read_fd, 32)
            if not part:
                break
            number += part
        os.close(read_fd)
        if not number.strip():
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.name
        if wm:
            self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            managed = lambda: subprocess.run(["wmctrl", "-m"], env=self.env, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL).returncode == 0
            if not wait_for(managed, 30):
                self.close()
                raise RuntimeError("openbox did not take the screen")

    def close(self):
        if "WINEPREFIX" in self.env:
            subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        for p in self.procs[::-1]:
            p.terminate()
            p.wait()
        self.procs = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def wine_prefix(display, prefix):
    """The Wine prefix `prefix` in display.env (made when it is not one yet), quiet and with no
    menu entries made, its session started on the display, wineserver kept running so that the
    programs do not hang on Wine's pipes; display.close() ends it."""
    display.env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="winemenubuilder.exe=d")
    fresh = not os.path.exists(os.path.join(prefix, "system.reg"))
    # Wine's session (its desktop process among it) belongs to the display it started on.
    subprocess.run(["wineserver", "-k"], env=display.env, stderr=subprocess.DEVNULL)
    os.makedirs(prefix, exist_ok=True)
    subprocess.run(["wineserver", "-p"], env=display.env, check=True)
    subprocess.run(["wineboot", "-i"] if fresh else ["wineboot"], env=display.env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
