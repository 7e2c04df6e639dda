"""End-to-end harness: runs the real program under the X server and D-Bus
session the test command provides, looks at its windows with xdotool and
xwininfo, and drives its page through WebKitWebDriver.

Every test gets a fresh home with its own APPDATA and LOCALAPPDATA, so runs
never touch the user's settings. Standard library only.
"""

import json
import os
import resource
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import zlib

EXE = os.environ.get("HMR_EXE", os.path.join(os.path.dirname(__file__), "../../build/halvenmoor"))
# The same back end with a page that never reports ready (the splash stays 5 s).
SILENT_EXE = os.environ.get("HMR_SILENT_EXE", os.path.join(os.path.dirname(EXE), "halvenmoor_silent"))
TITLE = "Tarqel Halvenmoor"


def wait_until(predicate, timeout=15.0, interval=0.05):
    """Polls `predicate` until it returns a true value; returns that value or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return None


class Profile:
    """A temporary home for one run of the program."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="hmr-e2e-")
        self.appdata = os.path.join(self.root, "appdata")
        self.local = os.path.join(self.root, "local")
        os.makedirs(self.appdata)
        os.makedirs(self.local)
        self.extra_env = {}  # more variables for the program, e.g. HMR_STARTUP_TRACE

    @property
    def settings_dir(self):
        return os.path.join(self.appdata, "com.tarqel-software.halvenmoor")

    def write_settings(self, value):
        os.makedirs(self.settings_dir, exist_ok=True)
        with open(os.path.join(self.settings_dir, "settings.json"), "w", encoding="utf-8") as f:
            json.dump(value, f)

    def env(self):
        env = dict(os.environ)
        env.update(HOME=self.root, APPDATA=self.appdata, LOCALAPPDATA=self.local,
                   XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                   XDG_DATA_HOME=os.path.join(self.root, "data"),
                   XDG_CACHE_HOME=os.path.join(self.root, "cache"))
        env.update(self.extra_env)
        return env

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


def descriptor_limit(nofile):
    """A preexec_fn that sets RLIMIT_NOFILE to (soft, hard) in the child, or None."""
    if nofile is None:
        return None
    return lambda: resource.setrlimit(resource.RLIMIT_NOFILE, nofile)


class Program:
    """The program started directly (no WebDriver), with its output captured.
    `nofile` = (soft, hard) starts it under that descriptor limit."""

    def __init__(self, profile, args=(), cwd=None, nofile=None):
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([EXE, *args], env=profile.env(), cwd=cwd or profile.root,
                                     stdout=self.log, stderr=subprocess.STDOUT,
                                     preexec_fn=descriptor_limit(nofile))

    def wait(self, timeout=15):
        return self.proc.wait(timeout=timeout)

    def output(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")

    def stop(self):
        self.log.close()
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def process_tree(root):
    """`root` and all its descendants, as {pid: (name, status text)}."""
    children, info = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/status", encoding="utf-8") as f:
                status = f.read()
        except OSError:
            continue
        fields = dict(line.split(":\t", 1) for line in status.splitlines() if ":\t" in line)
        info[int(entry)] = (fields.get("Name", "").strip(), fields)
        children.setdefault(int(fields.get("PPid", "0")), []).append(int(entry))
    found, todo = {}, [root]
    while todo:
        pid = todo.pop()
        if pid in info:
            found[pid] = info[pid]
        todo.extend(children.get(pid, []))
    return found


def windows_of(pid):
    """The mapped top-level windows of process `pid`: list of dicts with id, width, height."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."],
                           capture_output=True, text=True)
    windows = []
    for wid in found.stdout.split():
        info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
        fields = {}
        for line in info.splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                fields[key.strip()] = value.strip()
        if fields.get("Map State") != "IsViewable":
            continue
        try:
            windows.append({"id": wid, "width": int(fields["Width"]), "height": int(fields["Height"]),
                            "x": int(fields["Absolute upper-left X"]),
                            "y": int(fields["Absolute upper-left Y"])})
        except (KeyError, ValueError):
            pass
    return windows


def close_window(window_id):
    """Asks a window to close as a window manager's close button does
    (a WM_DELETE_WINDOW client message), through libX11."""
    import ctypes
    import ctypes.util

    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = int(window_id)
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    x11.XSendEvent(display, int(window_id), 0, 0, ctypes.byref(event))
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XFlush(display)
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay(display)


class WindowMaps:
    """Records, from the X server's own events, the order in which top-level windows are
    mapped and unmapped and their size when they were. Polling the windows can miss a state
    that a busy machine shows only briefly; the events arrive in order, however late.
    Windows smaller than 300 x 300 (the toolkit's helpers) are left out."""

    _CREATE, _DESTROY, _UNMAP, _MAP, _CONFIGURE = 16, 17, 18, 19, 22

    def __init__(self):
        import ctypes
        import ctypes.util

        class Window(ctypes.Structure):  # the start shared by the structure events used here
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                        ("x", ctypes.c_int), ("y", ctypes.c_int),
                        ("width", ctypes.c_int), ("height", ctypes.c_int)]

        class Event(ctypes.Union):
            _fields_ = [("window", Window), ("pad", ctypes.c_long * 24)]

        self._event = Event()
        x11 = self._x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._display = x11.XOpenDisplay(None)
        if not self._display:
            raise AssertionError("cannot open the X display")
        substructure_notify = 1 << 19
        x11.XSelectInput(self._display, x11.XDefaultRootWindow(self._display), substructure_notify)
        x11.XSync(self._display, 0)
        self._sizes = {}
        self.log = []  # (seconds on the monotonic clock, "map" or "unmap", (width, height))

    def _read(self):
        while self._x11.XPending(self._display):
            self._x11.XNextEvent(self._display, self._event)
            e = self._event.window
            if e.type in (self._CREATE, self._CONFIGURE):
                self._sizes[e.window] = (e.width, e.height)
            elif e.type == self._DESTROY:  # a mapped window is unmapped first
                self._sizes.pop(e.window, None)
            elif e.type in (self._MAP, self._UNMAP):
                size = self._sizes.get(e.window, (0, 0))
                if size[0] >= 300 and size[1] >= 300:
                    kind = "map" if e.type == self._MAP else "unmap"
                    self.log.append((time.monotonic(), kind, size))

    def wait_for(self, predicate, timeout):
        """Reads events until `predicate(log)` holds; whether it did within `timeout` seconds."""
        return bool(wait_until(lambda: self._read() or predicate(self.log), timeout))

    def close(self):
        self._x11.XCloseDisplay(self._display)


def splash_and_main(pid):
    """(splash visible, main visible) from the windows' sizes."""
    sizes = [(w["width"], w["height"]) for w in windows_of(pid)]
    splash = (520, 380) in sizes
    main = any(s != (520, 380) for s in sizes)
    return splash, main


def xdotool(*args):
    """Runs xdotool with real X input or window requests; returns what it printed."""
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True,
                          text=True).stdout


def main_window_id(timeout=10):
    """The X window id of the program's visible main window."""
    found = wait_until(lambda: xdotool("search", "--onlyvisible", "--name", TITLE).split(), timeout)
    if not found:
        raise AssertionError("no main window appeared")
    return found[0]


def make_image(path, size="64x48", color="red"):
    """A one-colour picture, written by ImageMagick."""
    subprocess.run(["convert", "-size", size, f"xc:{color}", path], check=True)


def tiny_png(index):
    """The bytes of an 8 x 8 PNG in a colour of its own (no tool needed, so thousands are quick)."""
    r, g, b = index % 251, (index // 251) % 251, 128
    raw = b"".join(b"\0" + bytes((r, g, b)) * 8 for _ in range(8))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def make_png_folder(folder, count):
    """A folder of `count` tiny PNGs named img00000.png, img00001.png, ..."""
    os.makedirs(folder, exist_ok=True)
    for index in range(count):
        with open(os.path.join(folder, f"img{index:05d}.png"), "wb") as f:
            f.write(tiny_png(index))
    return folder


def ffmpeg(*args):
    """Runs ffmpeg quietly, overwriting its output; fails the test on an error."""
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", *args], check=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(Exception):
    pass


class Session:
    """A WebDriver session on the program's main window."""

    def __init__(self, profile, args=(), binary=None, nofile=None):
        self.port = free_port()
        self.driver_log = tempfile.TemporaryFile()
        # The program is the driver's child and inherits its descriptor limit.
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=profile.env(),
                                       stdout=self.driver_log, stderr=subprocess.STDOUT,
                                       preexec_fn=descriptor_limit(nofile))
        self.base = f"http://127.0.0.1:{self.port}"
        if not wait_until(self._driver_up, timeout=10):
            raise WebDriverError("WebKitWebDriver did not start")
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": os.path.abspath(binary or EXE), "args": ["--automation", *args]}}}}
        reply = self._request("POST", "/session", caps, timeout=60)
        self.id = reply["sessionId"]

    def _driver_up(self):
        try:
            urllib.request.urlopen(self.base + "/status", timeout=1).read()
            return True
        except (urllib.error.URLError, ConnectionError, OSError):
            return False

    def _request(self, method, path, body=None, timeout=30):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                payload = json.loads(r.read() or b"{}")
        except urllib.error.HTTPError as e:
            payload = json.loads(e.read() or b"{}")
            raise WebDriverError(payload.get("value", payload)) from None
        except TimeoutError as e:
            # The page's thread (or the program's) stopped answering: what they wrote last
            # is the best clue the run's log can keep.
            tail = "\n".join(self.output().splitlines()[-40:])
            raise TimeoutError(f"{method} {path}: no answer in {timeout} s; the program wrote last:\n"
                               f"{tail}") from e
        return payload.get("value", payload)

    def execute(self, script, *args):
        """Runs `script` (a function body) synchronously in the page."""
        return self._request("POST", f"/session/{self.id}/execute/sync",
                             {"script": script, "args": list(args)})

    def execute_async(self, script, *args, timeout=30):
        """Runs `script`; it finishes by calling arguments[arguments.length - 1](value)."""
        self._request("POST", f"/session/{self.id}/timeouts", {"script": int(timeout * 1000)})
        return self._request("POST", f"/session/{self.id}/execute/async",
                             {"script": script, "args": list(args)}, timeout=timeout + 10)

    def painted(self, frames=2):
        """Returns once the page has drawn `frames` more frames: what a layout, scroll or
        theme change left for the next frame is then on screen."""
        return self.execute_async(
            "const done = arguments[arguments.length - 1]; let left = arguments[0];"
            "const step = () => (--left <= 0 ? done(true) : requestAnimationFrame(step));"
            "requestAnimationFrame(step);", frames, timeout=10)

    def invoke(self, cmd, args=None, host_op=False):
        """Calls a program command (or a host operation) through the page's
        bridge; returns {"ok": value} or {"err": text}."""
        handler = "hmrhost" if host_op else "hmr"
        key = "op" if host_op else "cmd"
        return self.execute_async(
            "const done = arguments[arguments.length - 1];"
            f"window.webkit.messageHandlers.{handler}.postMessage({{{key}: arguments[0], args: arguments[1]}})"
            ".then(text => done(JSON.parse(text)), e => done({thrown: String(e && e.message || e)}));",
            cmd, args or {})

    def window_handles(self):
        return self._request("GET", f"/session/{self.id}/window/handles")

    def switch_to(self, handle):
        return self._request("POST", f"/session/{self.id}/window", {"handle": handle})

    def screenshot(self, path):
        """The main window as the X server shows it, as a PNG. WebDriver's own screenshot waits
        for the engine's next paint, which a view drawn without compositing (software GL) does
        not make while the page is idle."""
        subprocess.run(["import", "-window", main_window_id(), path], check=True,
                       capture_output=True)

    def output(self):
        """What the driver and the program it started have written so far."""
        self.driver_log.seek(0)
        return self.driver_log.read().decode("utf-8", "replace")

    def close(self):
        try:
            self._request("DELETE", f"/session/{self.id}", timeout=15)
        except Exception:
            pass
        self.driver.terminate()
        try:
            self.driver.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.driver.kill()
            self.driver.wait()
        self.driver_log.close()


class E2ETestCase(unittest.TestCase):
    """Base class: a fresh profile per test; helpers to start the program."""

    def setUp(self):
        self.profile = Profile()
        self.addCleanup(self.profile.cleanup)

    def start_window_manager(self):
        """Runs openbox for the rest of the test; returns once it manages the screen."""
        wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (wm.terminate(), wm.wait(timeout=5)))
        self.assertTrue(wait_until(lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
            text=True).stdout, 10), "openbox did not start")

    def start(self, *args, cwd=None, nofile=None):
        program = Program(self.profile, args, cwd=cwd, nofile=nofile)
        self.addCleanup(program.stop)
        return program

    def session(self, *args, binary=None, wait_shown=True, nofile=None):
        session = Session(self.profile, args, binary, nofile=nofile)
        self.addCleanup(session.close)
        # The page is ready once its own script runs (the host bindings are in
        # place) and its start-up has shown the window.
        def started():
            try:
                return session.execute(
                    "return !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.hmr)"
                    " && document.readyState === 'complete'"
                    " && (typeof window.__hmrEmit === 'function' || !document.querySelector('script[type=module], script'))"
                    " && (document.visibilityState === 'visible' || !arguments[0])", wait_shown)
            except WebDriverError:  # the driver may refuse a script while the first page loads
                return False
        self.assertTrue(wait_until(started, timeout=20), "the page did not start")
        return session
