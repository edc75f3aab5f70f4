"""tools/pgserver.sh finds the server's programs under the distribution's
directory, else on PATH."""
import os
import stat
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "tools", "pgserver.sh")


def programs(bindir, names=("initdb", "pg_ctl")):
    os.makedirs(bindir, exist_ok=True)
    for name in names:
        path = os.path.join(bindir, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(path, stat.S_IRWXU)


def bindir(dist, path):
    env = {"PATH": path, "ORDFEED_PG_DIST": dist}
    out = subprocess.run(["/bin/sh", "-c", '. "$0"; ordfeed_pg_bindir', SCRIPT], env=env,
                         capture_output=True, text=True)
    return out.stdout.strip()


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        dist, onpath, half = (os.path.join(tmp, d) for d in ("dist", "onpath", "half"))
        programs(onpath)
        programs(half, ("initdb",))
        os.makedirs(dist)
        system = "/usr/bin:/bin"
        cases = [
            ("nothing anywhere", bindir(dist, system), ""),
            ("on PATH only", bindir(dist, onpath + ":" + system), onpath),
            ("pg_ctl missing beside initdb", bindir(dist, half + ":" + system), ""),
        ]
        programs(os.path.join(dist, "9", "bin"))
        programs(os.path.join(dist, "15", "bin"))
        cases.append(("the distribution's newest first", bindir(dist, onpath + ":" + system),
                      os.path.join(dist, "15", "bin")))
        for what, got, want in cases:
            if got != want:
                failures.append("%s: %r, expected %r" % (what, got, want))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
