"""How the tests written in Python end: each failure on a line of its own, then the count that
ctest and people read, and the exit code."""


def reported(failures):
    for failure in failures:
        print("FAILED:", failure)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0
