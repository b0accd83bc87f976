#!/usr/bin/env python3
"""Tests qz_jobs of build-common.sh: the job count and its line for a table of
cores, available memory and QZ_JOBS, with the core count from a stand-in
nproc and the memory from a meminfo file that the test writes."""
import os
import pathlib
import subprocess
import sys
import tempfile

COMMON = pathlib.Path(__file__).resolve().parent / "build-common.sh"
MEMINFO = """MemTotal:       24678068 kB
MemFree:         1203340 kB
MemAvailable:   {available} kB
Buffers:          402112 kB
"""


def bash(script, env):
    return subprocess.run(["bash", "-c", f'set -euo pipefail; source "{COMMON}"; {script}'],
                          capture_output=True, text=True, env=env)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        base = {k: v for k, v in os.environ.items() if k not in ("QZ_JOBS", "QZ_MEMINFO")}
        job_mib = int(bash('echo "$QZ_JOB_MIB"', base).stdout)
        job_kib = job_mib * 1024

        def line(jobs, cores, available_kib):
            return (f"compile jobs: {jobs} ({cores} cores, {available_kib / 1048576:.1f} GiB available, "
                    f"about {job_mib / 1024:.1f} GiB a job; QZ_JOBS sets it)\n")

        bad = lambda value: f"QZ_JOBS must be a whole number of jobs above 0, got '{value}'\n"
        # (what, cores, MemAvailable in kB or None for no such line or "missing" for no file,
        #  QZ_JOBS or None, status, jobs printed, line on standard error)
        cases = [
            ("memory holds nine and a half jobs", 15, 9 * job_kib + job_kib // 2, None, 0, "9",
             line(9, 15, 9 * job_kib + job_kib // 2)),
            ("memory holds every core", 15, 40 * job_kib, None, 0, "15", ""),
            ("memory holds exactly the cores", 15, 15 * job_kib, None, 0, "15", ""),
            ("one job short of the cores", 15, 15 * job_kib - 1, None, 0, "14", line(14, 15, 15 * job_kib - 1)),
            ("less than one job's memory still builds", 8, job_kib // 3, None, 0, "1", line(1, 8, job_kib // 3)),
            ("no memory at all", 4, 0, None, 0, "1", line(1, 4, 0)),
            ("no MemAvailable line", 6, None, None, 0, "6", ""),
            ("no meminfo file", 6, "missing", None, 0, "6", ""),
            ("QZ_JOBS beats the memory", 15, job_kib, "12", 0, "12", ""),
            ("QZ_JOBS above the cores", 2, 40 * job_kib, "6", 0, "6", ""),
            ("QZ_JOBS with a leading zero", 15, 40 * job_kib, "08", 0, "8", ""),
            ("an empty QZ_JOBS is no setting", 15, 2 * job_kib, "", 0, "2", line(2, 15, 2 * job_kib)),
            ("QZ_JOBS zero", 15, 40 * job_kib, "0", 2, "", bad("0")),
            ("QZ_JOBS negative", 15, 40 * job_kib, "-3", 2, "", bad("-3")),
            ("QZ_JOBS a fraction", 15, 40 * job_kib, "1.5", 2, "", bad("1.5")),
            ("QZ_JOBS a word", 15, 40 * job_kib, "many", 2, "", bad("many")),
        ]
        bin_dir = tmp / "bin"
        bin_dir.mkdir()
        nproc = bin_dir / "nproc"
        for what, cores, available, qz_jobs, status, out, err in cases:
            nproc.write_text(f"#!/bin/sh\necho {cores}\n")
            nproc.chmod(0o755)
            meminfo = tmp / "meminfo"
            if available == "missing":
                meminfo.unlink(missing_ok=True)
            elif available is None:
                meminfo.write_text("MemTotal:       24678068 kB\nMemFree:         1203340 kB\n")
            else:
                meminfo.write_text(MEMINFO.format(available=available))
            env = dict(base, PATH=f"{bin_dir}{os.pathsep}{base.get('PATH', '')}", QZ_MEMINFO=str(meminfo))
            if qz_jobs is not None:
                env["QZ_JOBS"] = qz_jobs
            # As the scripts take it: the count alone on standard output.
            r = bash('jobs=$(qz_jobs); echo "$jobs"', env)
            got = (r.returncode, r.stdout.strip(), r.stderr)
            if got != (status, out, err):
                failures.append(f"{what}: got {got}, want {(status, out, err)}")

    # The tests' own count: the cores whatever the memory, or QZ_JOBS.
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        (tmp / "nproc").write_text("#!/bin/sh\necho 15\n")
        (tmp / "nproc").chmod(0o755)
        (tmp / "meminfo").write_text(MEMINFO.format(available=job_kib))
        env = dict(base, PATH=f"{tmp}{os.pathsep}{base.get('PATH', '')}", QZ_MEMINFO=str(tmp / "meminfo"))
        for qz_jobs, want in ((None, (0, "15", "")), ("3", (0, "3", "")), ("x", (2, "", bad("x")))):
            run_env = dict(env, **({"QZ_JOBS": qz_jobs} if qz_jobs is not None else {}))
            r = bash('t=$(qz_test_jobs); echo "$t"', run_env)
            if (r.returncode, r.stdout.strip(), r.stderr) != want:
                failures.append(f"qz_test_jobs with QZ_JOBS={qz_jobs!r}: got "
                                f"{(r.returncode, r.stdout.strip(), r.stderr)}, want {want}")

    for f in failures:
        print(f"FAIL {f}")
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
