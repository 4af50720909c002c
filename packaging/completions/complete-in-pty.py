#!/usr/bin/env python3
"""Types command lines into an interactive bash or zsh on a pseudo-terminal
and prints what the shell's completion inserts at the end of each, as a user
pressing the keys would get it: readline and zle split the words themselves,
so "--format=" is completed as the shell really sees it.

Usage: complete-in-pty.py bash|zsh COMPLETION_FILE FOLDER LINE...

The shell runs in FOLDER, so that file names come from there. For each LINE
one output line: the words inserted in place of LINE's last word (what
follows its last space or "="), sorted, a folder's trailing "/" dropped.
Exits 1 when the shell does not answer within a minute.
"""

import fcntl
import os
import pty
import re
import select
import shutil
import struct
import sys
import tempfile
import termios

PROMPT = "ready> "
# Inserts every match at once, so one echo shows them all.
INSERT_ALL = b"\x18a"  # Ctrl-X a
DEADLINE_SECONDS = 60

BASH_RC = """
. /usr/share/bash-completion/bash_completion
. {completion}
bind '"\\C-xa": insert-completions'
PS1='{prompt}'
"""

ZSH_RC = """
fpath=({folder} $fpath)
autoload -Uz compinit && compinit -u -D
zle -C all-matches complete-word _generic
bindkey '^Xa' all-matches
zstyle ':completion:all-matches:*' insert true
zstyle ':completion:all-matches::::' completer _all_matches _complete
PROMPT='{prompt}'
"""


def shell_command(shell, completion, scratch):
    if shell == "bash":
        rc = os.path.join(scratch, "bashrc")
        with open(rc, "w") as f:
            f.write(BASH_RC.format(completion=completion, prompt=PROMPT))
        return ["bash", "--noprofile", "--rcfile", rc, "-i"], {}
    # zsh finds a completion by its file name in a folder of $fpath.
    folder = os.path.join(scratch, "functions")
    os.mkdir(folder)
    shutil.copy(completion, os.path.join(folder, "_stereo-split"))
    with open(os.path.join(scratch, ".zshrc"), "w") as f:
        f.write(ZSH_RC.format(folder=folder, prompt=PROMPT))
    return ["zsh", "-d", "-i"], {"ZDOTDIR": scratch}


class Shell:
    def __init__(self, argv, env, folder):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            os.environ.update(env, TERM="dumb", LC_ALL="C.UTF-8", HISTFILE="/dev/null")
            os.execvp(argv[0], argv)
        # Wide enough that no line wraps.
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 1000, 0, 0))
        self.seen = b""

    def read_until(self, pattern):
        """Reads until `pattern` matches what has come since the last match."""
        while True:
            match = re.search(pattern, self.seen, re.DOTALL)
            if match:
                self.seen = self.seen[match.end():]
                return match
            ready, _, _ = select.select([self.fd], [], [], DEADLINE_SECONDS)
            if not ready:
                sys.exit("no answer from the shell; it wrote:\n" + self.seen.decode(errors="replace"))
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                sys.exit("the shell ended; it wrote:\n" + self.seen.decode(errors="replace"))
            self.seen += chunk

    def send(self, keys):
        os.write(self.fd, keys)


def inserted(shell, line):
    """The words completion puts in place of the last word of `line`."""
    shell.send(line.encode() + INSERT_ALL)
    # The completed line between quotes, so its spaces stay as they are. The
    # terminal's echo of the command has a quote before <<<, its output none.
    shell.send(b'\x01echo "<<< \x05 >>>"\r')
    match = shell.read_until(rb"[\r\n]<<< (.*?) >>>\r?\n")
    shell.read_until(re.escape(PROMPT.encode()))
    got = match.group(1).decode()
    word = line.rfind(" ") + 1
    if not got.startswith(line[:word]):
        sys.exit(f"completing {line!r} changed the line before its last word: {got!r}")
    # zsh repeats what stands before the "=" in each match it inserts.
    fixed = line[word:max(word, line.rfind("=") + 1)]
    words = [w[len(fixed):] if w.startswith(fixed) else w for w in got[word:].split()]
    return " ".join(sorted(w.rstrip("/") for w in words))


def main():
    if len(sys.argv) < 5 or sys.argv[1] not in ("bash", "zsh"):
        sys.exit(__doc__)
    shell_name, completion, folder = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    with tempfile.TemporaryDirectory() as scratch:
        argv, env = shell_command(shell_name, completion, scratch)
        shell = Shell(argv, env, folder)
        shell.read_until(re.escape(PROMPT.encode()))
        for line in sys.argv[4:]:
            print(inserted(shell, line))
        shell.send(b"exit\r")
        os.waitpid(shell.pid, 0)


if __name__ == "__main__":
    main()
