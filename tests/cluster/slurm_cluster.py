# A one-node Slurm cluster that lives in one temporary folder: its own MUNGE
# key and socket, slurm.conf, state, spool and logs, daemons on free ports
# reached over loopback. Nothing of the machine's own Slurm or MUNGE setup is
# read or touched, so it runs beside a real cluster, as root or as any user.
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

PROGRAMS = ("munged", "slurmctld", "slurmd", "sbatch", "squeue", "sinfo", "scontrol")
NODE = "stereo-node"
CPUS = 8
MARKER = "STEREO_CLUSTER_ROOT"


# The daemons live in sbin, which a user's PATH often leaves out.
SEARCH_PATH = os.environ.get("PATH", "/usr/bin:/bin") + ":/usr/sbin:/sbin"


def missing_programs():
    return [p for p in PROGRAMS if shutil.which(p, path=SEARCH_PATH) is None]


class ClusterError(Exception):
    pass


def _free_ports(count, address):
    # Bound together so that the kernel hands out distinct ports; a daemon that
    # loses one to a newcomer in the moment between fails to start and says so.
    sockets = [socket.socket() for _ in range(count)]
    try:
        for s in sockets:
            s.bind((address, 0))
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


def _listen_address():
    # Slurm binds to what the host name resolves to when told not to listen on
    # every address, so only a host name that resolves to loopback allows it
    # (Debian's /etc/hosts gives 127.0.1.1). Elsewhere the daemons listen on all
    # addresses, talk over 127.0.0.1, and MUNGE with the folder's key guards them.
    try:
        resolved = socket.gethostbyname(socket.gethostname())
    except OSError:
        resolved = ""
    if resolved.startswith("127."):
        return resolved, True
    return "127.0.0.1", False


def _process_ids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


def _belongs_to(pid, root):
    # Daemons and job scripts carry the marker in their environment; slurmstepd
    # rewrites its own, but works in the log folder, and a job in its folder.
    try:
        if f"{MARKER}={root}".encode() in open(f"/proc/{pid}/environ", "rb").read().split(b"\0"):
            return True
        cwd = os.readlink(f"/proc/{pid}/cwd")
    except OSError:
        return False
    return cwd == root or cwd.startswith(root + "/")


def _kill_leftovers(root):
    # Jobs outlive slurmd (slurmstepd is their parent), so every process of this
    # cluster is found and killed by id, until none is left.
    for _ in range(100):
        pids = [p for p in _process_ids() if p != os.getpid() and _belongs_to(p, root)]
        if not pids:
            return
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.1)


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def _tear_down(root):
    for daemon in ("slurmd", "slurmctld", "munged"):
        try:
            pid = int(open(os.path.join(root, f"{daemon}.pid")).read().split()[0])
        except (OSError, ValueError, IndexError):
            continue
        if not _belongs_to(pid, root):
            continue  # a stale pid file; the number may belong to someone else by now
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            continue
        deadline = time.monotonic() + 5
        while _alive(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
    _kill_leftovers(root)
    shutil.rmtree(root, ignore_errors=True)


def _start_reaper(root):
    """A detached process that tears the cluster down once this one is gone.

    The daemons leave our process tree when they fork, so a test runner that
    kills this process on a timeout would leave them running; the reaper
    learns of our end from the pipe, however it comes."""
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:
        try:
            os.close(write_end)
            os.setsid()
            if os.fork() != 0:
                os._exit(0)
            devnull = os.open(os.devnull, os.O_RDWR)
            for fd in (0, 1, 2):
                os.dup2(devnull, fd)
            os.chdir("/")
            while os.read(read_end, 1):
                pass
            if os.path.isdir(root):
                _tear_down(root)
        finally:
            os._exit(0)
    os.close(read_end)
    os.waitpid(child, 0)
    return write_end


class Cluster:
    """Started on entry, stopped on exit whatever happened in between."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="stereo-cluster-")
        self.conf = os.path.join(self.root, "slurm.conf")
        self._reaper = _start_reaper(self.root)
        # A test run inside someone's own Slurm job must not hand that job's
        # settings to ours: sbatch takes SBATCH_* as options, SLURM_* as context.
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("SLURM_", "SBATCH_", "SALLOC_", "SRUN_", "SQUEUE_", "SINFO_"))}
        env["PATH"] = SEARCH_PATH
        env["SLURM_CONF"] = self.conf
        env[MARKER] = self.root
        self.env = env

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if os.path.isdir(self.root):
            _tear_down(self.root)
        if self._reaper is not None:
            os.close(self._reaper)
            self._reaper = None

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def log_tails(self):
        text = ""
        for name in sorted(os.listdir(self.path("log"))):
            with open(self.path("log", name), errors="replace") as log:
                lines = log.readlines()[-15:]
            text += f"--- {name}\n" + "".join(lines)
        return text

    def _start(self):
        for folder in ("state", "spool", "log"):
            os.mkdir(self.path(folder))
        self._start_munge()
        self._write_conf()
        for daemon in (["slurmctld", "-f", self.conf], ["slurmd", "-f", self.conf, "-N", NODE]):
            self._daemon(daemon)
        self._wait_for_idle_node()

    def _daemon(self, command):
        # Each daemon forks into the background; what it says before that goes
        # to a file, since a pipe it inherited would keep ctest waiting.
        with open(self.path("log", command[0] + ".start"), "wb") as start_log:
            status = subprocess.run(command, env=self.env, cwd=self.root,
                                    stdin=subprocess.DEVNULL, stdout=start_log,
                                    stderr=start_log).returncode
        if status != 0:
            raise ClusterError(f"{command[0]} exited with {status}\n{self.log_tails()}")

    def _start_munge(self):
        key = self.path("munge.key")
        with open(os.open(key, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as f:
            f.write(os.urandom(128))
        self.munge_socket = self.path("munge.socket")
        # --force: munged wants a socket folder that everyone may enter, and
        # this one is private to its user.
        self._daemon(["munged", "--force", f"--socket={self.munge_socket}", f"--key-file={key}",
                      f"--log-file={self.path('log', 'munged.log')}",
                      f"--pid-file={self.path('munged.pid')}",
                      f"--seed-file={self.path('munged.seed')}"])

    def _write_conf(self):
        address, loopback_only = _listen_address()
        controller_port, node_port = _free_ports(2, address)
        user = subprocess.run(["id", "-un"], capture_output=True, text=True,
                              check=True).stdout.strip()
        host = socket.gethostname().split(".")[0]
        open(self.path("plugstack.conf"), "w").close()
        lines = [
            "ClusterName=stereo",
            f"SlurmctldHost={host}({address})",
            f"SlurmctldPort={controller_port}",
            f"SlurmdPort={node_port}",
            f"SlurmUser={user}",
            f"SlurmdUser={user}",
            "AuthType=auth/munge",
            "CredType=cred/munge",
            f"AuthInfo=socket={self.munge_socket}",
            f"StateSaveLocation={self.path('state')}",
            f"SlurmdSpoolDir={self.path('spool')}",
            f"SlurmctldPidFile={self.path('slurmctld.pid')}",
            f"SlurmdPidFile={self.path('slurmd.pid')}",
            f"SlurmctldLogFile={self.path('log', 'slurmctld.log')}",
            f"SlurmdLogFile={self.path('log', 'slurmd.log')}",
            f"PlugStackConfig={self.path('plugstack.conf')}",
            "MailProg=/bin/true",
            # No cgroups: a container's are rarely ours to use, and nothing here
            # measures or confines a task.
            "ProctrackType=proctrack/linuxproc",
            "TaskPlugin=task/none",
            "JobAcctGatherType=jobacct_gather/none",
            "AccountingStorageType=accounting_storage/none",
            "JobCompType=jobcomp/none",
            "SwitchType=switch/none",
            "MpiDefault=none",
            "SchedulerType=sched/builtin",
            "SelectType=select/cons_tres",
            "SelectTypeParameters=CR_CPU",
            "ReturnToService=2",
            "KillWait=2",
            # The node offers as many CPUs as an array task count needs, whatever
            # the machine has, so that every task runs at once.
            "SlurmdParameters=config_overrides",
            f"NodeName={NODE} NodeAddr={address} CPUs={CPUS} State=UNKNOWN",
            f"PartitionName=test Nodes={NODE} Default=YES MaxTime=INFINITE State=UP",
        ]
        if loopback_only:
            lines.append("CommunicationParameters=NoInAddrAny,NoCtldInAddrAny")
        with open(self.conf, "w") as conf:
            conf.write("\n".join(lines) + "\n")

    def run(self, *command, check=True):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise ClusterError(f"{' '.join(command)} exited with {result.returncode}: "
                               f"{result.stderr}")
        return result

    def _wait_for_idle_node(self):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            state = self.run("sinfo", "-h", "-n", NODE, "-o", "%T", check=False).stdout.strip()
            if state == "idle":
                return
            time.sleep(0.2)
        raise ClusterError(f"node {NODE} did not become idle (last state '{state}')\n"
                           f"{self.log_tails()}")

    def submit(self, script, cwd, output, *options, env=None):
        result = subprocess.run(["sbatch", "--parsable", f"--chdir={cwd}", f"--output={output}",
                                 *options, script], env=env or self.env, capture_output=True,
                                text=True, timeout=30)
        if result.returncode != 0:
            raise ClusterError(f"sbatch exited with {result.returncode}: {result.stderr}")
        return int(result.stdout.strip().split(";")[0])

    def queued(self, job):
        """Whether any task of the job is still pending or running."""
        listed = self.run("squeue", "-h", "-j", str(job), "-o", "%i", check=False)
        return listed.returncode != 0 or bool(listed.stdout.strip())

    def wait(self, job, seconds=90):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not self.queued(job):
                return
            time.sleep(0.2)
        raise ClusterError(f"job {job} did not end within {seconds} s\n{self.log_tails()}")

    def task_states(self, job):
        """{array task id: (JobState, ExitCode)} of a finished or running array job."""
        states = {}
        for line in self.run("scontrol", "-o", "show", "job", str(job)).stdout.splitlines():
            fields = dict(re.findall(r"(\w+)=(\S*)", line))
            # Tasks not yet started share one record: "ArrayTaskId=2,4-8".
            for part in fields.get("ArrayTaskId", "").split("%")[0].split(","):
                first, _, last = part.partition("-")
                if first:
                    for task in range(int(first), int(last or first) + 1):
                        states[task] = (fields["JobState"], fields["ExitCode"])
        return states
