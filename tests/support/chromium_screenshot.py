"""Screenshots of pages in headless Chromium for the tests written in Python, with a fresh
profile of its own each time."""
import os
import shutil
import subprocess
import tempfile


def screenshot(page, shot, width, height, *options):
    """Draws the page (a pathlib.Path) in a window of width x height CSS pixels into the PNG
    `shot`; `options` are more of Chromium's switches."""
    profile = tempfile.mkdtemp(prefix="kromatex-chromium-")
    try:
        subprocess.run(
            ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             f"--user-data-dir={profile}", f"--window-size={width},{height}", *options,
             f"--screenshot={shot}", page.as_uri()]
            + (["--no-sandbox"] if os.geteuid() == 0 else []),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=120)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
