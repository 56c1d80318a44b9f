"""Runs a command in a memory control group of its own (cgroup v1, as on these machines), whose
high-water mark is every process's memory at once, for the tests and benchmarks that measure
memory as the system counts it."""
import os
import subprocess


def memory_group(name, limit=None):
    """A memory control group below this process's own, at most `limit` bytes, or None."""
    with open("/proc/self/cgroup") as groups:
        for line in groups:
            _, controllers, path = line.strip().split(":", 2)
            if "memory" in controllers.split(","):
                group = f"/sys/fs/cgroup/memory{path}/kromatex-{name}-{os.getpid()}"
                try:
                    os.mkdir(group)
                    if limit:
                        with open(os.path.join(group, "memory.limit_in_bytes"), "w") as most:
                            most.write(str(limit))
                    return group
                except OSError:
                    return None
    return None


def peak_of(name, command, timeout=None, limit=None, stdout=subprocess.DEVNULL):
    """Runs the command in a memory control group of its own: its exit code (None when it ran past
    `timeout` seconds and was killed), its standard error and the group's high-water mark; None
    where no group can be made."""
    group = memory_group(name, limit)
    if group is None:
        return None

    def enter_group():
        with open(os.path.join(group, "cgroup.procs"), "w") as procs:
            procs.write(str(os.getpid()))

    process = subprocess.Popen(command, preexec_fn=enter_group, stdin=subprocess.DEVNULL,
                               stdout=stdout, stderr=subprocess.PIPE, start_new_session=True)
    try:
        _, error = process.communicate(timeout=timeout)
        code = process.returncode
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, 9)
        _, error = process.communicate()
        code = None
    with open(os.path.join(group, "memory.max_usage_in_bytes")) as peak_file:
        peak = int(peak_file.read())
    # What the run left running (a wineserver it started, where none ran before; a browser's
    # helper) goes back to this process's group, so that the group can go.
    with open(os.path.join(group, "cgroup.procs")) as left:
        for pid in left.read().split():
            with open(os.path.join(os.path.dirname(group), "cgroup.procs"), "w") as parent:
                parent.write(pid)
    os.rmdir(group)
    return code, error, peak
