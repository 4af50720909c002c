"""The README's Slurm job array on a one-node cluster of its own.

Every task splits its part of one list of pictures into one folder; one task
is killed with SIGKILL while it holds outputs not yet put in place, and run
again with the README's own command. Then every input has both its frames,
byte for byte what one plain run writes, the inputs put in place before the
kill were not written again, and nothing hidden is left.

Usage: job_array_test.py STEREO-SPLIT README
Exits 77 (skipped) where Slurm or MUNGE is not installed.
"""
import fcntl
import filecmp
import os
import re
import signal
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import slurm_cluster  # noqa: E402

INPUTS_PER_TASK = 100
KILLED_TASK = 3
BMP_HEADERS = 14 + 40
# Where a folder takes no flock the tool locks this file in it instead, and
# leaves it there for the next run.
LOCK_FILE = ".stereo.lock"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# --- the script, as the README shows it -------------------------------------

class ArrayScript:
    def __init__(self, text):
        self.text = text
        tasks = re.search(r"^#SBATCH --array=1-(\d+)$", text, re.M)
        command = re.search(r'^stereo-split -n --shard "\$SLURM_ARRAY_TASK_ID/(\d+)" '
                            r"--files-from (\S+) --out-dir (\S+)$", text, re.M)
        check(tasks and command, "the README's job array lacks its '#SBATCH --array=1-N' line "
                                 "or its 'stereo-split -n --shard' line:\n" + text)
        self.tasks = int(tasks.group(1))
        check(int(command.group(1)) == self.tasks,
              f"the array has {self.tasks} tasks but --shard counts {command.group(1)} parts")
        check(self.tasks >= KILLED_TASK, f"the array has fewer than {KILLED_TASK} tasks")
        self.list_name = command.group(2)
        self.out_dir = command.group(3)


def array_script_from(readme):
    blocks = re.findall(r"^```sh\n(.*?)^```$", open(readme).read(), re.M | re.S)
    scripts = [b for b in blocks if re.search(r"^#SBATCH --array=", b, re.M)]
    check(len(scripts) == 1, f"{readme} shows {len(scripts)} Slurm job arrays, not one")
    check(scripts[0].startswith("#!"), "the README's job array does not start with #!, "
                                       "which sbatch needs")
    return ArrayScript(scripts[0])


# --- pictures ---------------------------------------------------------------

def write_anaglyph(path, index):
    # Sizes and rows differ from input to input, so frames written under
    # another input's name, or cut short, do not compare equal.
    width, height = 40 + index * 7 % 41, 30 + index * 5 % 23
    stride = (width * 3 + 3) // 4 * 4
    pattern = bytes((j * 5 + index) & 255 for j in range(251 + stride))
    rows = b"".join(pattern[(index * 37 + y * 11) % 251:][:stride] for y in range(height))
    header = struct.pack("<2sIHHI", b"BM", BMP_HEADERS + len(rows), 0, 0, BMP_HEADERS)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + rows)


def picture_size(path):
    with open(path, "rb") as f:
        width, height = struct.unpack("<ii", f.read(26)[18:26])
    return width, abs(height)


def whole_inputs(names, present):
    return [n for n in names if all(f in present for f in frames_of(n))]


def frames_of(input_name):
    stem = os.path.splitext(os.path.basename(input_name))[0]
    return [f"{stem}-left.bmp", f"{stem}-right.bmp"]


# --- the task to kill -------------------------------------------------------

def lock_folder(folder):
    """The folder lock the tool commits under: while it is held, every task
    writes its outputs but puts none in place."""
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        return fd
    except OSError:
        os.close(fd)
        fd = os.open(os.path.join(folder, LOCK_FILE), os.O_RDWR | os.O_CREAT, 0o666)
        fcntl.flock(fd, fcntl.LOCK_EX)
        return fd


def find_task_process(cluster, tool, job, task, seconds=30):
    # Job ids start at 1 in every cluster, so the cluster's own marker tells
    # this run's task from another run's beside it.
    deadline = time.monotonic() + seconds
    wanted = {f"SLURM_ARRAY_JOB_ID={job}".encode(), f"SLURM_ARRAY_TASK_ID={task}".encode(),
              f"{slurm_cluster.MARKER}={cluster.root}".encode()}
    while time.monotonic() < deadline:
        if not cluster.queued(job):
            raise Failure(f"job {job} ended before task {task}'s stereo-split was seen: "
                          f"{cluster.task_states(job)}")
        for name in os.listdir("/proc"):
            try:
                if not name.isdigit() or os.readlink(f"/proc/{name}/exe") != tool:
                    continue
                if wanted <= set(open(f"/proc/{name}/environ", "rb").read().split(b"\0")):
                    return int(name)
            except OSError:
                continue
        time.sleep(0.05)
    raise Failure(f"task {task}'s stereo-split did not start within {seconds} s")


def pending_outputs(pid, folder):
    """Outputs the process writes but has not put in place: its unnamed files
    in the folder, or where those are not to be had its hidden named ones."""
    pending = []
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except FileNotFoundError:
        raise Failure(f"task {KILLED_TASK}'s stereo-split ended before it was killed") from None
    for fd in fds:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith(folder + "/") and (
                target.endswith(" (deleted)") or os.path.basename(target).startswith(".")):
            pending.append(target)
    return pending


def stop(pid):
    os.kill(pid, signal.SIGSTOP)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            states = [open(f"/proc/{pid}/task/{t}/stat").read().rsplit(")", 1)[1].split()[0]
                      for t in os.listdir(f"/proc/{pid}/task")]
        except OSError:
            return False
        if states and all(s in "tTXZ" for s in states):
            return states[0] in "tT"
        time.sleep(0.005)
    raise Failure(f"process {pid} did not stop")


def kill_mid_run(pid, folder, shard):
    """Lets the stopped process run in ever longer slices until it has put a
    quarter of its inputs in place and holds outputs of others, then kills it.
    Slices of a few milliseconds each let a handful of inputs through."""
    run_for = 0.0
    while True:
        if not stop(pid):
            raise Failure(f"task {KILLED_TASK} finished before it could be killed mid-run")
        done = len(whole_inputs(shard, set(os.listdir(folder))))
        pending = pending_outputs(pid, folder)
        if done >= len(shard) // 4 and pending:
            os.kill(pid, signal.SIGKILL)
            return done, len(pending)
        os.kill(pid, signal.SIGCONT)
        time.sleep(run_for)
        run_for = min(0.02, run_for * 1.5 + 0.001)


# --- the test ---------------------------------------------------------------

class Test:
    def __init__(self, tool, script, cluster):
        self.tool = tool
        self.script = script
        self.cluster = cluster
        self.job_dir = cluster.path("job")
        self.frames = os.path.join(self.job_dir, script.out_dir)
        os.makedirs(os.path.join(self.job_dir, "pictures"))
        os.makedirs(self.frames)
        with open(os.path.join(self.job_dir, "split.sh"), "w") as f:
            f.write(script.text)
        self.inputs = [f"pictures/p{i:04d}.bmp" for i in range(INPUTS_PER_TASK * script.tasks)]
        for index, name in enumerate(self.inputs):
            write_anaglyph(os.path.join(self.job_dir, name), index)
        with open(os.path.join(self.job_dir, script.list_name), "w") as f:
            f.write("".join(name + "\n" for name in self.inputs))
        # The script calls the tool by name, as a user's PATH would find it.
        bin_dir = cluster.path("bin")
        os.mkdir(bin_dir)
        os.symlink(tool, os.path.join(bin_dir, "stereo-split"))
        self.env = dict(cluster.env, PATH=bin_dir + ":" + cluster.env["PATH"])

    def shard(self, task):
        # By position: the K-th task takes the K-th input and every N-th after it.
        return self.inputs[task - 1::self.script.tasks]

    def reference(self):
        # One plain run of the same list: what the cluster's frames must be.
        os.mkdir(os.path.join(self.job_dir, "reference"))
        run = subprocess.run([self.tool, "--files-from", self.script.list_name, "--out-dir",
                              "reference"], cwd=self.job_dir, capture_output=True, text=True)
        check(run.returncode == 0, f"the plain run exited with {run.returncode}: {run.stderr}")

    def log(self, name):
        with open(self.cluster.path("logs", name)) as f:
            return f.read()

    @staticmethod
    def summary(log):
        lines = re.findall(r"^stereo-split: (\d+) written, (\d+) skipped, (\d+) failed$", log, re.M)
        return tuple(int(n) for n in lines[-1]) if lines else None

    def run_array_and_kill(self):
        os.mkdir(self.cluster.path("logs"))
        killed_shard = self.shard(KILLED_TASK)
        lock = lock_folder(self.frames)
        try:
            job = self.cluster.submit("split.sh", self.job_dir, self.cluster.path("logs", "%a.out"),
                                      env=self.env)
            pid = find_task_process(self.cluster, self.tool, job, KILLED_TASK)
            deadline = time.monotonic() + 30
            while not pending_outputs(pid, self.frames):
                check(time.monotonic() < deadline, f"task {KILLED_TASK} wrote nothing in 30 s")
                time.sleep(0.02)
            check(stop(pid), f"task {KILLED_TASK} ended while the folder was locked")
        finally:
            os.close(lock)
        done, pending = kill_mid_run(pid, self.frames, killed_shard)
        print(f"task {KILLED_TASK} killed with {done} of {len(killed_shard)} inputs in place "
              f"and {pending} outputs pending")
        self.cluster.wait(job)
        return job, pid

    def check_first_run(self, job, killed_pid):
        """The tasks left alone wrote their parts; the killed one left whole
        inputs and untouched ones, nothing between. Returns its whole inputs."""
        states = self.cluster.task_states(job)
        check(sorted(states) == list(range(1, self.script.tasks + 1)), f"array tasks: {states}")
        for task, (state, exit_code) in states.items():
            log = self.log(f"{task}.out")
            if task == KILLED_TASK:
                check(self.summary(log) is None, f"the killed task printed a summary:\n{log}")
                continue
            check((state, exit_code) == ("COMPLETED", "0:0"), f"task {task} ended {state} "
                                                              f"{exit_code}:\n{log}")
            check(self.summary(log) == (len(self.shard(task)), 0, 0),
                  f"task {task} did not write its {len(self.shard(task))} inputs:\n{log}")

        present = set(os.listdir(self.frames))
        for task in range(1, self.script.tasks + 1):
            if task != KILLED_TASK:
                check(whole_inputs(self.shard(task), present) == self.shard(task),
                      f"task {task} left inputs without frames")
        shard = self.shard(KILLED_TASK)
        whole = whole_inputs(shard, present)
        # Outputs go in place one input at a time under the folder lock, so a
        # kill can leave at most the one input it interrupted half in place.
        partial = [n for n in shard if n not in whole and any(f in present for f in frames_of(n))]
        check(len(partial) <= 1, f"inputs with only some of their frames: {partial}")
        check(len(whole) < len(shard), "the killed task had put every input in place")

        hidden = hidden_files(present)
        if unnamed_temporaries(self.frames):
            check(not hidden, f"the killed task left hidden files: {hidden}")
        else:
            # Named temporaries stay behind a SIGKILL; the next run clears them.
            stale = re.compile(rf"^\..+\.stereo-{killed_pid}-.{{6}}$")
            check(all(stale.match(n) for n in hidden), f"hidden files not the killed task's "
                                                       f"temporaries: {hidden}")
        return whole

    def identities(self, names):
        frames = [os.path.join(self.frames, f) for name in names for f in frames_of(name)]
        return {path: (os.stat(path).st_ino, os.stat(path).st_mtime_ns) for path in frames}

    def rerun_killed_task(self):
        # The README's way: the same script, only the failed task's id.
        job = self.cluster.submit("split.sh", self.job_dir, self.cluster.path("logs", "rerun.out"),
                                  f"--array={KILLED_TASK}", env=self.env)
        self.cluster.wait(job)
        states = self.cluster.task_states(job)
        check(states == {KILLED_TASK: ("COMPLETED", "0:0")},
              f"the rerun ended {states}:\n{self.log('rerun.out')}")
        return self.log("rerun.out")

    def check_frames(self):
        present = set(os.listdir(self.frames))
        check(not hidden_files(present), f"hidden files left: {hidden_files(present)}")
        present -= {LOCK_FILE}
        expected = {f for name in self.inputs for f in frames_of(name)}
        check(present == expected, f"frames missing: {sorted(expected - present)[:10]}, "
                                   f"other files: {sorted(present - expected)[:10]}")
        for name in self.inputs:
            width, height = picture_size(os.path.join(self.job_dir, name))
            for frame in frames_of(name):
                path = os.path.join(self.frames, frame)
                size = os.path.getsize(path)
                check(size == BMP_HEADERS + 4 * width * height,
                      f"{frame} holds {size} bytes, not a whole {width} x {height} frame")
                check(filecmp.cmp(path, os.path.join(self.job_dir, "reference", frame),
                                  shallow=False), f"{frame} differs from the plain run's")

    def run(self):
        self.reference()
        job, killed_pid = self.run_array_and_kill()
        whole = self.check_first_run(job, killed_pid)
        others = [n for t in range(1, self.script.tasks + 1) if t != KILLED_TASK
                  for n in self.shard(t)]
        before = self.identities(whole + others)

        log = self.rerun_killed_task()
        redo = len(self.shard(KILLED_TASK)) - len(whole)
        check(self.summary(log) == (redo, len(whole), 0),
              f"the rerun should write {redo} and skip {len(whole)}:\n{log}")
        self.check_frames()
        # Written exactly once: what was in place before the rerun is the very
        # file the first run put there, not a copy made again.
        after = self.identities(whole + others)
        rewritten = sorted(os.path.basename(p) for p in before if before[p] != after[p])
        check(not rewritten, f"the rerun wrote again: {rewritten[:10]}")
        print(f"rerun: {log.strip()}")


def hidden_files(names):
    return sorted(n for n in names if n.startswith(".") and n != LOCK_FILE)


def unnamed_temporaries(folder):
    try:
        os.close(os.open(folder, os.O_TMPFILE | os.O_WRONLY, 0o600))
        return True
    except OSError:
        return False


def main():
    tool, readme = os.path.realpath(sys.argv[1]), sys.argv[2]
    missing = slurm_cluster.missing_programs()
    if missing:
        print(f"SKIP: {', '.join(missing)} not installed (Debian: slurm-wlm, munge)")
        return 77
    script = array_script_from(readme)
    started = time.monotonic()
    with slurm_cluster.Cluster() as cluster:
        print(f"cluster up in {time.monotonic() - started:.1f} s in {cluster.root}")
        Test(tool, script, cluster).run()
    print(f"passed in {time.monotonic() - started:.1f} s, the cluster stopped")
    return 0


if __name__ == "__main__":
    # A runner's SIGTERM unwinds through the cluster's stop like any failure.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        sys.exit(main())
    except (Failure, slurm_cluster.ClusterError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
