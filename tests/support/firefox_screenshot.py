#!/usr/bin/env python3
"""Screenshot of a page in headless Firefox at a device scale, in device pixels.

firefox_screenshot.py PAGE SHOT.png WIDTH HEIGHT SCALE [AT]

With AT (milliseconds), the page's CSS animations are paused at that time of their run before the
screenshot, so that what a frame shows is taken at an exact moment.

Firefox's own --screenshot draws CSS pixels only, so the page is taken through Marionette (the
browser's remote protocol, to the TakeScreenshot command), which draws at the window's device
pixel ratio. A fresh profile of its own sets the scale; nothing of the user's is read.
"""
import base64
import json
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time


class Marionette:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.buffer = b""
        self.next_id = 0
        self.receive()  # the server's greeting

    def receive(self):
        while b":" not in self.buffer:
            self.read_more()
        length, rest = self.buffer.split(b":", 1)
        while len(rest) < int(length):
            self.buffer = length + b":" + rest
            self.read_more()
            length, rest = self.buffer.split(b":", 1)
        self.buffer = rest[int(length):]
        return json.loads(rest[: int(length)])

    def read_more(self):
        data = self.sock.recv(1 << 20)
        if not data:
            raise RuntimeError("Firefox closed the connection")
        self.buffer += data

    def call(self, command, params):
        self.next_id += 1
        body = json.dumps([0, self.next_id, command, params]).encode()
        self.sock.sendall(str(len(body)).encode() + b":" + body)
        _, _, error, result = self.receive()
        if error:
            raise RuntimeError(f"{command}: {error}")
        return result


def screenshot(page, shot, width, height, scale, at=None, report=None):
    """Takes the screenshot; with `report` (a script's body), runs it on the page once loaded,
    nothing paused, and returns what it returns."""
    profile = pathlib.Path(tempfile.mkdtemp(prefix="kromatex-firefox-"))
    try:
        (profile / "user.js").write_text(
            f'user_pref("layout.css.devPixelsPerPx", "{scale}");\n'
            'user_pref("marionette.port", 0);\n'
            'user_pref("browser.shell.checkDefaultBrowser", false);\n'
            'user_pref("datareporting.policy.dataSubmissionEnabled", false);\n'
            'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);\n'
            'user_pref("app.update.disabledForTesting", true);\n'
            'user_pref("browser.startup.page", 0);\n')
        environment = dict(os.environ, MOZ_HEADLESS="1", MOZ_HEADLESS_WIDTH=str(width),
                           MOZ_HEADLESS_HEIGHT=str(height))
        environment.pop("DISPLAY", None)
        firefox = subprocess.Popen(
            ["firefox-esr", "--headless", "--marionette", "--no-remote", "--profile",
             str(profile), "about:blank"],
            env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            port_file = profile / "MarionetteActivePort"
            deadline = time.monotonic() + 60
            while not (port_file.exists() and port_file.read_text().strip()):
                if time.monotonic() > deadline or firefox.poll() is not None:
                    raise RuntimeError("Firefox did not start its remote protocol")
                time.sleep(0.05)
            client = Marionette(int(port_file.read_text()))
            client.call("WebDriver:NewSession", {"capabilities": {}})
            # The window's size includes the browser's own bars: grow it by their size.
            client.call("WebDriver:SetWindowRect", {"width": width, "height": height})
            inner = client.call("WebDriver:ExecuteScript",
                                {"script": "return [innerWidth, innerHeight]", "args": []})
            inner_width, inner_height = inner["value"]
            client.call("WebDriver:SetWindowRect", {"width": 2 * width - inner_width,
                                                    "height": 2 * height - inner_height})
            client.call("WebDriver:Navigate", {"url": pathlib.Path(page).resolve().as_uri()})
            reported = None
            if report is not None:
                reported = client.call("WebDriver:ExecuteScript",
                                       {"script": report, "args": []})["value"]
            if at is not None:
                client.call("WebDriver:ExecuteScript", {"script": (
                    "for (const a of document.getAnimations()) {"
                    f" a.pause(); a.currentTime = {at}; }}"), "args": []})
            result = client.call("WebDriver:TakeScreenshot", {"full": False})
            pathlib.Path(shot).write_bytes(base64.b64decode(result["value"]))
            try:
                client.call("Marionette:Quit", {})
            except (RuntimeError, OSError):
                pass
            firefox.wait(timeout=30)
            return reported
        finally:
            if firefox.poll() is None:
                firefox.kill()
                firefox.wait()
    finally:
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    page, shot, width, height, scale = sys.argv[1:6]
    screenshot(page, shot, int(width), int(height), float(scale),
               float(sys.argv[6]) if len(sys.argv) > 6 else None)
