#!/usr/bin/env python3
"""Checks the built Debian packages without installing them:

    tests/package/check.py SERVER_DEB [DESKTOP_DEB] [--emulator CMD]

The server package is unpacked into a temporary root. Its executable must
show every protection that `hardening-check` looks for (no "no", but see
UNMARKED_START_FILES), its unit must pass `systemd-analyze verify` there (no
running systemd needed), its executable must print the package's version,
and, started with the unit's ExecStart arguments against a temporary data
directory on a free loopback port, it must answer "/" without any Qt library
in its memory map. The user guide in both languages must be in its
documentation folder with every picture it names. With a desktop package,
that one's executable must print the same version and pass hardening-check,
it must carry the guide as well, and the two packages must share no file.
--emulator runs the executables through it (qemu-user for a cross-built
package). Exits non-zero on the first failed check.
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

FORBIDDEN_DEPENDS = re.compile(r"^(libqt|qt6|libx11|libxcb|libgl|libegl|libwayland)")
UNIT = "usr/lib/systemd/system/veldrin.service"
GUIDES = ("user-guide.md", "user-guide.pl.md")
PICTURE = re.compile(r"!\[[^\]]*\]\(([^)\s]+)\)")


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def deb_field(deb, field):
    return subprocess.run(["dpkg-deb", "-f", deb, field], check=True, capture_output=True, text=True).stdout.strip()


def deb_files(deb):
    listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True, text=True).stdout
    return {line.split()[5] for line in listing.splitlines() if not line.startswith("d")}


def version_of(command):
    run = subprocess.run(command + ["--version"], capture_output=True, text=True, timeout=60)
    if run.returncode != 0 or run.stderr:
        fail(f"{command} --version: exit {run.returncode}, stderr {run.stderr!r}")
    return run.stdout


def check_depends(deb):
    depends = [d.strip().split()[0] for d in deb_field(deb, "Depends").split(",") if d.strip()]
    for needed in ("libc6", "libssl3", "libstdc++6"):
        if needed not in depends:
            fail(f"Depends lacks {needed}: {depends}")
    bad = [d for d in depends if FORBIDDEN_DEPENDS.match(d)]
    if bad:
        fail(f"Depends names Qt or display packages: {bad}")
    print(f"ok: Depends {', '.join(depends)}")


# The compiler marks every object it builds for control-flow protection
# (-fcf-protection), but the C library's start files on Debian 12 (Scrt1.o,
# crti.o, crtn.o) carry no such marking, so the linker leaves it off the whole
# program, as on every executable of the distribution (/usr/bin/ls alike).
# Where the C library has it, the line says "yes" and is checked like the rest.
UNMARKED_START_FILES = "Control flow integrity: no, not found!"


def check_hardening(executable):
    """hardening-check (devscripts) finds every protection of the Debian toolchain."""
    run = subprocess.run(["hardening-check", executable], capture_output=True, text=True)
    lines = [line.strip() for line in run.stdout.splitlines()[1:] if line.strip()]
    missing = [line for line in lines if re.search(r":\s+no\b", line) and not
               (line == UNMARKED_START_FILES and not start_files_marked())]
    if missing or not lines:
        fail(f"hardening-check {executable}: exit {run.returncode}\n{run.stdout}{run.stderr}")
    print(f"ok: hardening-check {os.path.basename(executable)}: {'; '.join(lines)}")


def start_files_marked():
    """Whether the C library's start files carry the control-flow marking."""
    found = subprocess.run(["gcc", "-print-file-name=Scrt1.o"], capture_output=True, text=True).stdout.strip()
    notes = subprocess.run(["readelf", "-n", found], capture_output=True, text=True).stdout
    return "IBT, SHSTK" in notes


def check_unit(root):
    # systemd-analyze resolves the unit's dependencies (sysinit.target, ...)
    # inside the root, so the machine's own unit files go in beside it.
    for folder in ("/usr/lib/systemd/system", "/lib/systemd/system"):
        if os.path.isdir(folder):
            shutil.copytree(folder, os.path.join(root, "usr/lib/systemd/system"), symlinks=True, dirs_exist_ok=True)
            break
    run = subprocess.run(["systemd-analyze", "verify", "--man=no", f"--root={root}", "veldrin.service"],
                         capture_output=True, text=True)
    output = (run.stdout + run.stderr).strip()
    if run.returncode != 0 or output:
        fail(f"systemd-analyze verify: exit {run.returncode}\n{output}")
    print("ok: systemd-analyze verify veldrin.service")


def exec_start(root):
    with open(os.path.join(root, UNIT), encoding="utf-8") as unit:
        lines = [line.strip() for line in unit if line.startswith("ExecStart=")]
    if len(lines) != 1:
        fail(f"expected one ExecStart line in {UNIT}, found {lines}")
    return shlex.split(lines[0][len("ExecStart="):])


def environment_file(root):
    """The variables the packaged /etc/default/veldrin sets (none as installed)."""
    values = {}
    with open(os.path.join(root, "etc/default/veldrin"), encoding="utf-8") as settings:
        for line in settings:
            line = line.strip()
            if line and not line.startswith("#"):
                name, _, value = line.partition("=")
                values[name] = value
    return values


def get(url):
    """(status, Location header) of a GET that does not follow redirects."""
    class NoRedirect(urllib.request.HTTPRedirectHandler):
        def redirect_request(self, *args):
            return None

    opener = urllib.request.build_opener(NoRedirect)
    try:
        with opener.open(url, timeout=10) as reply:
            return reply.status, reply.headers.get("Location")
    except urllib.error.HTTPError as error:
        return error.code, error.headers.get("Location")


def check_guide(root, package):
    folder = os.path.join(root, "usr/share/doc", package)
    pictures = set()
    for guide in GUIDES:
        path = os.path.join(folder, guide)
        if not os.path.isfile(path):
            fail(f"{package} lacks /usr/share/doc/{package}/{guide}")
        with open(path, encoding="utf-8") as text:
            pictures.update(PICTURE.findall(text.read()))
    missing = sorted(p for p in pictures if not os.path.isfile(os.path.join(folder, p)))
    if not pictures or missing:
        fail(f"{package}: the guide names pictures that are not in the package: {missing or 'none named'}")
    print(f"ok: /usr/share/doc/{package} holds {', '.join(GUIDES)} and the {len(pictures)} pictures they name")


def check_service_start(root, emulator, version):
    args = exec_start(root)
    if args[0] != "/usr/bin/veldrin" or "--headless" not in args or "--data-dir" not in args:
        fail(f"unexpected ExecStart: {args}")
    with tempfile.TemporaryDirectory() as work:
        data_dir = os.path.join(work, "data")
        args[args.index("--data-dir") + 1] = data_dir
        command = emulator + [os.path.join(root, args[0].lstrip("/"))] + args[1:]
        env = {k: v for k, v in os.environ.items() if k not in ("APP_PASSWORD", "DATA_DIR", "HOST", "PORT")}
        env.update(environment_file(root))
        env.update({"HOST": "127.0.0.1", "PORT": "0", "VELDRIN_LANG": "en"})
        log_path = os.path.join(work, "out")
        with open(log_path, "w") as log:
            server = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env)
        try:
            url = None
            deadline = time.monotonic() + 60
            while url is None and time.monotonic() < deadline and server.poll() is None:
                time.sleep(0.1)
                with open(log_path, encoding="utf-8") as log:
                    found = re.search(r"Veldrin is running: (http://127\.0\.0\.1:\d+)", log.read())
                url = found.group(1) if found else None
            if url is None:
                with open(log_path, encoding="utf-8") as log:
                    fail(f"{command} did not come up:\n{log.read()}")
            status, location = get(url + "/")
            if status != 302 or location != "/login":
                fail(f"GET / answered {status} {location}, expected 302 to /login")
            status, _ = get(url + "/login")
            if status != 200:
                fail(f"GET /login answered {status}")
            with open(f"/proc/{server.pid}/maps", encoding="utf-8") as maps:
                qt = sorted({line.split()[-1] for line in maps if "libQt" in line})
            if qt:
                fail(f"the server maps Qt libraries: {qt}")
            if not os.path.isdir(data_dir):
                fail("the data directory was not created")
        finally:
            server.kill()
            server.wait()
    print(f"ok: {' '.join(args)} (data directory and port replaced) answers / with 302 to /login, no Qt mapped")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("server_deb")
    parser.add_argument("desktop_deb", nargs="?")
    parser.add_argument("--emulator", default="", help="command that runs the executables, e.g. qemu-aarch64-static")
    options = parser.parse_args()
    emulator = shlex.split(options.emulator)

    version = deb_field(options.server_deb, "Version")
    check_depends(options.server_deb)
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["dpkg-deb", "-x", options.server_deb, root], check=True)
        printed = version_of(emulator + [os.path.join(root, "usr/bin/veldrin")])
        if printed != f"veldrin {version}\n":
            fail(f"veldrin --version printed {printed!r}, the package is {version}")
        print(f"ok: veldrin --version prints {printed.strip()!r}")
        check_hardening(os.path.join(root, "usr/bin/veldrin"))
        check_service_start(root, emulator, version)
        check_unit(root)
        check_guide(root, "veldrin")

    if options.desktop_deb:
        if deb_field(options.desktop_deb, "Version") != version:
            fail("the two packages carry different versions")
        shared = deb_files(options.server_deb) & deb_files(options.desktop_deb)
        if shared:
            fail(f"both packages hold {sorted(shared)}")
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["dpkg-deb", "-x", options.desktop_deb, root], check=True)
            printed = version_of(emulator + [os.path.join(root, "usr/bin/veldrin-desktop")])
            if printed != f"veldrin {version}\n":
                fail(f"veldrin-desktop --version printed {printed!r}, the package is {version}")
            check_hardening(os.path.join(root, "usr/bin/veldrin-desktop"))
            with open(os.path.join(root, "usr/share/applications/app.veldrin.desktop"), encoding="utf-8") as entry:
                if "Exec=veldrin-desktop\n" not in entry.read():
                    fail("the menu entry does not start veldrin-desktop")
            check_guide(root, "veldrin-desktop")
        print("ok: veldrin-desktop --version matches, its menu entry starts it, no file in both packages")


if __name__ == "__main__":
    main()
