"""Screenshots of pages in headless Chromium for the tests written in Python, and what a script
finds in a page as Chromium plays it, with a fresh profile of its own each time (a browser left
running on a shared profile would take over the next run)."""
import contextlib
import json
import os
import select
import signal
import shutil
import subprocess
import tempfile
import time

SWITCHES = ["--headless", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
            "--disable-background-networking", "--disable-component-update", "--disable-sync"]


@contextlib.contextmanager
def started(arguments, **popen):
    """Chromium with its switches, a fresh profile and `arguments`, in a session of its own; every
    process it started ends with the block, however the block ends."""
    profile = tempfile.mkdtemp(prefix="kromatex-chromium-")
    chromium = subprocess.Popen(
        ["chromium", *SWITCHES, f"--user-data-dir={profile}", *arguments]
        + (["--no-sandbox"] if os.geteuid() == 0 else []),
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True, **popen)
    try:
        yield chromium
    finally:
        try:
            os.killpg(chromium.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        chromium.wait()
        shutil.rmtree(profile, ignore_errors=True)


class DevToolsPipe:
    """Chromium's DevTools protocol over the pipe it reads on descriptor 3 and writes on 4:
    messages of JSON, each ended by a NUL. Events that come while an answer is awaited are kept."""

    def __init__(self, commands, answers, deadline):
        self.commands, self.answers, self.deadline = commands, answers, deadline
        self.buffer, self.next_id, self.events = b"", 0, []

    def receive(self):
        while b"\0" not in self.buffer:
            if time.monotonic() > self.deadline:
                raise TimeoutError("Chromium did not answer in time")
            ready, _, _ = select.select([self.answers], [], [], 1)
            if ready:
                more = os.read(self.answers, 1 << 20)
                if not more:
                    raise RuntimeError("Chromium closed its pipe")
                self.buffer += more
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        while True:
            answer = self.receive()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]
            if "method" in answer:
                self.events.append(answer)

    def wait_for(self, event, session):
        while True:
            for kept in self.events:
                if kept["method"] == event and kept.get("sessionId") == session:
                    self.events.remove(kept)
                    return kept
            self.events.append(self.receive())


def evaluate(page, body, timeout=120, switches=()):
    """What the script `body` (of an async function) returns in the page (a pathlib.Path), run
    in real time once the page has loaded as a user's browser loads it; `switches` are more of
    Chromium's."""
    to_chromium, commands = os.pipe()
    answers, from_chromium = os.pipe()

    def descriptors():
        os.dup2(to_chromium, 3)
        os.dup2(from_chromium, 4)

    try:
        with started(["--remote-debugging-pipe", *switches, "about:blank"], pass_fds=(3, 4),
                     preexec_fn=descriptors):
            os.close(to_chromium)
            os.close(from_chromium)
            pipe = DevToolsPipe(commands, answers, time.monotonic() + timeout)
            target = pipe.call("Target.createTarget", {"url": "about:blank"})
            session = pipe.call("Target.attachToTarget",
                                {"targetId": target["targetId"], "flatten": True})["sessionId"]
            pipe.call("Page.enable", {}, session)
            pipe.call("Page.navigate", {"url": page.as_uri()}, session)
            pipe.wait_for("Page.loadEventFired", session)
            answer = pipe.call("Runtime.evaluate", {"expression": f"(async () => {{{body}}})()",
                                                    "awaitPromise": True, "returnByValue": True},
                               session)
            return answer["result"].get("value")
    finally:
        os.close(commands)
        os.close(answers)


def screenshot(page, shot, width, height, *options):
    """Draws the page (a pathlib.Path) in a window of width x height CSS pixels into the PNG
    `shot`; `options` are more of Chromium's switches."""
    with started([f"--window-size={width},{height}", *options, f"--screenshot={shot}",
                  page.as_uri()]) as chromium:
        status = chromium.wait(timeout=120)
    if status != 0:
        raise subprocess.CalledProcessError(status, "chromium")
