#!/usr/bin/env python3
"""Tests of the installed and packaged programs, and of `magtool publish`.

Usage: package_test.py CASE SOURCE_DIR BINARY_DIR
Cases: options, publish, install, deb, lintian, installed_runs, man_pages,
desktop_entry, published_issue (the test_ functions below). `deb` makes the
package into BINARY_DIR/tests/external/package/deb; lintian, installed_runs,
man_pages and desktop_entry look at that package.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from harness import commands  # noqa: E402

SOURCE, BINARY = sys.argv[2], sys.argv[3]
DEB_DIR = os.path.join(BINARY, "tests", "external", "package", "deb")
ISSUE_FILES = ["Data.000", "Data.001", "Data.002", "Data.003", "Data.004"]
DOS_FILES = ISSUE_FILES
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def read(path, mode="rb"):
    with open(path, mode) as f:
        return f.read()


def scratch(name):
    return tempfile.mkdtemp(prefix="diskmag-package-%s-" % name)


# --- manual pages against --help ---------------------------------------

OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z0-9-]*)")


def section(markdown, title):
    """The lines of a top-level section '# TITLE' of a manual page source."""
    text = markdown.split("\n# " + title + "\n", 1)[1]
    return text.split("\n# ", 1)[0]


def man_options(markdown):
    """Options named in the definition terms of the OPTIONS section."""
    found = set()
    for line in section(markdown, "OPTIONS").splitlines():
        if line.startswith("**"):
            found |= set(re.findall(r"\*\*\\?(--?[a-z][a-z0-9-]*)\*\*", line))
    return {"--help" if o == "-h" else o for o in found}


def help_options(text):
    return set(OPTION.findall(text))


def usage_forms(help_text):
    """(command, subcommand or None) of each usage line of a command's help."""
    forms = set()
    for line in help_text.splitlines():
        m = re.match(r"^(?:usage:)?\s+magtool (\w+)(?: ([a-z]\w*))?", line)
        if m and (line.startswith("usage:") or line.startswith(" ")):
            forms.add((m.group(1), m.group(2)))
    return forms


def test_options():
    """Both manual pages name exactly the options (and magtool's commands
    and their forms) that the programs' --help texts name."""
    diskmag_md = read(os.path.join(SOURCE, "packaging", "diskmag.1.md"), "r")
    magtool_md = read(os.path.join(SOURCE, "packaging", "magtool.1.md"), "r")
    diskmag_help = run([os.path.join(BINARY, "diskmag"), "--help"]).stdout
    check(man_options(diskmag_md) == help_options(diskmag_help),
          "diskmag(1) options %s differ from --help %s"
          % (sorted(man_options(diskmag_md)), sorted(help_options(diskmag_help))))

    magtool = os.path.join(BINARY, "magtool")
    top = run([magtool, "--help"]).stdout
    commands = re.findall(r"^  (\S+)\s", top.split("commands:", 1)[1], re.M)
    man_commands = re.findall(r"^## (\S+)$", section(magtool_md, "COMMANDS"), re.M)
    check(sorted(commands) == sorted(man_commands),
          "magtool(1) commands %s differ from --help %s" % (sorted(man_commands), sorted(commands)))
    helps = [top] + [run([magtool, c, "--help"]).stdout for c in commands]
    options = set().union(*(help_options(h) for h in helps))
    check(man_options(magtool_md) == options,
          "magtool(1) options %s differ from the commands' --help %s"
          % (sorted(man_options(magtool_md)), sorted(options)))
    forms = set().union(*(usage_forms(h) for h in helps[1:]))
    man_forms = set()
    for m in re.finditer(r"^\*\*magtool (\w+)(?: ([a-z]\w*))?\*\*", section(magtool_md, "COMMANDS"), re.M):
        man_forms.add((m.group(1), m.group(2)))
    check(forms == man_forms, "magtool(1) command forms %s differ from the usage lines %s"
          % (sorted(man_forms, key=str), sorted(forms, key=str)))


# --- magtool publish ------------------------------------------------------

def tool_in(folder):
    """A copy of the built magtool in folder, so that the DOS executable and
    the web page it finds are the ones a test puts beside it."""
    os.makedirs(folder, exist_ok=True)
    tool = os.path.join(folder, "magtool")
    shutil.copy(os.path.join(BINARY, "magtool"), tool)
    return tool


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def same_issue(folder, names):
    built = os.path.join(BINARY, "issue")
    return all(read(os.path.join(folder, n)) == read(os.path.join(built, b))
               for n, b in zip(names, ISSUE_FILES))


def listing(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder)
                  for d, _, files in os.walk(folder) for f in files)


def test_publish():
    """Where publish finds its parts, what it writes, and what it refuses."""
    work = scratch("publish")
    built_issue = os.path.join(BINARY, "issue")
    source_issue = os.path.join(SOURCE, "issue")

    # A build folder with neither part: nothing is written.
    tool = tool_in(os.path.join(work, "bare"))
    r = run([tool, "publish", built_issue, os.path.join(work, "out0")])
    check(r.returncode == 1 and "neither the DOS executable nor the web page" in r.stderr,
          "publish without DOS and web parts: %d %s" % (r.returncode, r.stderr))
    check(os.listdir(work) == ["bare"], "publish without parts left %s" % os.listdir(work))

    # A build folder with the DOS executable only: the DOS part, and the
    # missing web page named.
    tool = tool_in(os.path.join(work, "build"))
    write(os.path.join(work, "build", "dos", "DISKMAG.EXE"), b"MZ build")
    out = os.path.join(work, "out1")
    r = run([tool, "publish", built_issue, out])
    check(r.returncode == 3 and "web page is not part of this installation" in r.stderr,
          "publish with the DOS part only: %d %s" % (r.returncode, r.stderr))
    check(listing(out) == sorted(["dos/DISKMAG.EXE"] + ["dos/" + n for n in DOS_FILES]),
          "DOS-only publication holds %s" % listing(out))
    check(read(os.path.join(out, "dos", "DISKMAG.EXE")) == b"MZ build", "DOS executable not copied")
    check(same_issue(os.path.join(out, "dos"), DOS_FILES), "DOS part does not hold the issue")

    # Both parts, the issue built from its sources: the page's own files,
    # its issue/ replaced by this issue, nothing of its subfolders.
    page = os.path.join(work, "build", "web")
    write(os.path.join(page, "index.html"), b"<html>")
    write(os.path.join(page, "diskmag.js"), b"js")
    write(os.path.join(page, "diskmag.wasm"), b"wasm")
    write(os.path.join(page, "issue", "Data.000"), b"old issue")
    write(os.path.join(page, "CMakeFiles", "junk"), b"junk")
    out = os.path.join(work, "out2")
    os.makedirs(out)  # an empty folder may be named
    r = run([tool, "publish", source_issue, out + "/"])
    check(r.returncode == 0, "publish from sources: %d %s" % (r.returncode, r.stderr))
    check(listing(out) == sorted(["dos/DISKMAG.EXE"] + ["dos/" + n for n in DOS_FILES] +
                                 ["web/index.html", "web/diskmag.js", "web/diskmag.wasm", "web/text.html",
                                  "web/favicon.png"] +
                                 ["web/issue/" + n for n in ISSUE_FILES]),
          "full publication holds %s" % listing(out))
    check(same_issue(os.path.join(out, "web", "issue"), ISSUE_FILES), "web part does not hold the issue")
    # The text edition of this issue beside the page, linking into it.
    edition = read(os.path.join(out, "web", "text.html")).decode("utf-8")
    check('<article id="article-3">' in edition and 'href="index.html#article=3&amp;page=1"' in edition,
          "web/text.html is not the issue's text edition")
    check(same_issue(os.path.join(out, "dos"), DOS_FILES), "DOS part of the built sources differs")

    # An installation: PREFIX/bin/magtool finds PREFIX/share/diskmag/.
    tool = tool_in(os.path.join(work, "prefix", "bin"))
    write(os.path.join(work, "prefix", "share", "diskmag", "dos", "DISKMAG.EXE"), b"MZ installed")
    out = os.path.join(work, "out3")
    r = run([tool, "publish", built_issue, out])
    check(r.returncode == 3 and read(os.path.join(out, "dos", "DISKMAG.EXE")) == b"MZ installed",
          "publish from an installation: %d %s" % (r.returncode, r.stderr))

    # Refusals: nothing written, nothing left behind, nothing overwritten.
    tool = os.path.join(work, "build", "magtool")
    broken = os.path.join(work, "broken")
    shutil.copytree(built_issue, broken)
    with open(os.path.join(broken, "Data.004"), "r+b") as f:
        f.truncate(1000)
    bad_source = os.path.join(work, "bad-source")
    shutil.copytree(source_issue, bad_source)
    write(os.path.join(bad_source, "issue.txt"), b"no menu here\n")
    kept = os.path.join(work, "kept")
    write(os.path.join(kept, "mine.txt"), b"mine")
    cases = [
        ([broken, os.path.join(work, "r1")], 1, "does not pass `magtool check`"),
        ([bad_source, os.path.join(work, "r2")], 1, "do not build"),
        ([built_issue, kept], 1, "already exists and is not an empty folder"),
        ([os.path.join(work, "nowhere"), os.path.join(work, "r3")], 1, "no such issue folder"),
        ([built_issue], 2, "usage: magtool publish DIR OUT"),
    ]
    before = sorted(os.listdir(work))
    for args, code, message in cases:
        r = run([tool, "publish"] + args)
        check(r.returncode == code and message in r.stderr,
              "publish %s: expected %d and '%s', got %d %s" % (args, code, message, r.returncode, r.stderr))
    check(sorted(os.listdir(work)) == before, "refused publications left %s" %
          sorted(set(os.listdir(work)) - set(before)))
    check(listing(kept) == ["mine.txt"] and read(os.path.join(kept, "mine.txt")) == b"mine",
          "a refused publication touched the existing folder")
    shutil.rmtree(work)


# --- cmake --install --------------------------------------------------------

EXPECTED_FILES = [
    "bin/diskmag", "bin/magtool", "libexec/diskmag/diskmag-window", "libexec/diskmag/diskmag-video.so",
    "share/applications/org.example.diskmag.desktop",
    "share/metainfo/org.example.diskmag.metainfo.xml", "share/diskmag/screenshot-article.png",
    "share/doc/diskmag/README.md", "share/doc/diskmag/issue-format.md",
    "share/doc/diskmag/SCORE-LANGUAGE.md", "share/doc/diskmag/copyright",
    "share/doc/diskmag/changelog.Debian.gz",
    "share/man/man1/diskmag.1.gz", "share/man/man1/magtool.1.gz",
] + ["share/icons/hicolor/%dx%d/apps/diskmag.png" % (s, s) for s in (16, 32, 48, 64, 128, 256)]


def expected_files():
    """The installed files: the list above, and the DOS executable and the
    web page (each with the bundled issue) when this build made them."""
    files = list(EXPECTED_FILES)
    if os.path.isfile(os.path.join(BINARY, "dos", "DISKMAG.EXE")):
        files += ["share/diskmag/dos/DISKMAG.EXE"] + ["share/diskmag/dos/" + n for n in ISSUE_FILES]
    if os.path.isfile(os.path.join(BINARY, "web", "index.html")):
        files += ["share/diskmag/web/" + f for f in listing(os.path.join(BINARY, "web"))]
    return sorted(files)


def png_size(path):
    data = read(path)
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


def no_build_paths(binary):
    """The program carries no path of the source or build folder."""
    text = run(["strings", "-a", binary]).stdout
    for folder in (os.path.realpath(SOURCE), os.path.realpath(BINARY)):
        check(folder not in text, "%s names %s" % (binary, folder))


def test_install():
    """cmake --install puts exactly the expected files under the prefix."""
    prefix = scratch("install")
    r = run(["cmake", "--install", BINARY, "--prefix", prefix, "--strip"])
    check(r.returncode == 0, "cmake --install: %s" % r.stderr)
    check(listing(prefix) == expected_files(), "installed %s, expected %s" % (listing(prefix), expected_files()))
    for s in (16, 32, 48, 64, 128, 256):
        icon = os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/diskmag.png" % (s, s))
        check(os.path.isfile(icon) and png_size(icon) == (s, s), "icon %d is not %dx%d" % (s, s, s))
    for program in ("diskmag", "magtool"):
        no_build_paths(os.path.join(prefix, "bin", program))
    shutil.rmtree(prefix)


# --- the Debian package -------------------------------------------------------

def the_deb():
    debs = glob.glob(os.path.join(DEB_DIR, "diskmag_*.deb"))
    if len(debs) != 1:
        sys.exit("no single package in %s: run the case 'deb' first" % DEB_DIR)
    return debs[0]


def unpacked():
    root = os.path.join(DEB_DIR, "root")
    if not os.path.isdir(root):
        subprocess.run(["dpkg-deb", "-x", the_deb(), root], check=True)
    return root


def test_deb():
    """cpack makes the package; its control fields."""
    shutil.rmtree(DEB_DIR, ignore_errors=True)
    r = run(["cpack", "-G", "DEB", "--config", os.path.join(BINARY, "CPackConfig.cmake"), "-B", DEB_DIR],
            cwd=BINARY)
    check(r.returncode == 0, "cpack: %s %s" % (r.stdout, r.stderr))
    deb = the_deb()
    fields = run(["dpkg-deb", "--field", deb]).stdout
    for field in ("Package: diskmag", "Section: misc", "Priority: optional", "Maintainer: ",
                  "Description: disk magazine of the early nineties on an emulated 386 PC"):
        check(field in fields, "control has no '%s':\n%s" % (field, fields))
    depends = re.search(r"^Depends: (.*)$", fields, re.M)
    depends = depends.group(1) if depends else ""
    for library in ("libsdl2-2.0-0", "libpng16-16", "libc6", "libstdc++6", "libavcodec59", "libavformat59"):
        check(library in depends, "Depends lacks %s: %s" % (library, depends))
    root = unpacked()
    check(sorted("usr/" + f for f in expected_files()) == listing(root),
          "package holds %s" % listing(root))
    for program in ("diskmag", "magtool"):
        path = os.path.join(root, "usr", "bin", program)
        check("not stripped" not in run(["file", path]).stdout, "%s is not stripped" % program)
        no_build_paths(path)


# Lintian warnings that stay, each with its reason.
ACCEPTED_LINTIAN = {
    # The first changelog entry of a package uploaded to Debian closes its
    # "intent to package" bug; this package is built by its users, there is
    # no such bug to close.
    "initial-upload-closes-no-bugs": "not uploaded to Debian",
}


def test_lintian():
    """lintian finds no error and no warning that is not explained above."""
    r = run(["lintian", "--no-cfg", "--display-info", the_deb()])
    print(r.stdout + r.stderr)
    for line in r.stdout.splitlines():
        m = re.match(r"^([EW]): diskmag[^:]*: (\S+)", line)
        if m and m.group(2) not in ACCEPTED_LINTIAN:
            check(False, "lintian: " + line)
    check(r.returncode in (0, 1) and "E: " not in r.stdout, "lintian failed: %d" % r.returncode)


def test_installed_runs():
    """The unpacked programs run from where they were unpacked."""
    root = unpacked()
    usr = os.path.join(root, "usr")
    r = run([os.path.join(usr, "bin", "diskmag"), "--headless", "--max-seconds", "5"], cwd=root, timeout=120)
    check(r.returncode == 124 and "stopped after 5 seconds" in r.stderr,
          "unpacked diskmag --headless: %d %s" % (r.returncode, r.stderr))
    check(r.stdout.strip() != "", "unpacked diskmag wrote no console banner")
    # A video, written by the module diskmag loads from libexec/diskmag.
    video = os.path.join(scratch("video"), "out.mp4")
    r = run([os.path.join(usr, "bin", "diskmag"), "--headless", "--max-seconds", "1", "--video", video], cwd=root,
            timeout=120)
    codecs = run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", video]).stdout
    check(r.returncode == 124 and codecs.split() == ["h264", "aac"],
          "unpacked diskmag --video: %d %s %s" % (r.returncode, r.stderr, codecs))
    shutil.rmtree(os.path.dirname(video))
    r = run([os.path.join(usr, "bin", "magtool"), "--help"], cwd=root)
    check(r.returncode == 0 and "publish" in r.stdout, "unpacked magtool --help: %d %s" % (r.returncode, r.stdout))


def test_man_pages():
    """man renders both pages without a warning."""
    root = unpacked()
    for page in ("diskmag", "magtool"):
        path = os.path.join(root, "usr", "share", "man", "man1", page + ".1.gz")
        r = run(["man", "--warnings", "-E", "UTF-8", "-l", path], env=dict(os.environ, MANWIDTH="80"))
        check(r.returncode == 0 and r.stderr == "", "man -l %s: %d %s" % (page, r.returncode, r.stderr))
        check("SYNOPSIS" in r.stdout and "EXAMPLES" in r.stdout, "man -l %s rendered:\n%s" % (page, r.stdout[:400]))


def test_desktop_entry():
    """The menu entry is valid and names the program and icon it ships."""
    root = unpacked()
    entry = os.path.join(root, "usr", "share", "applications", "org.example.diskmag.desktop")
    r = run(["desktop-file-validate", entry])
    check(r.returncode == 0 and r.stdout.strip() == "", "desktop-file-validate: %s" % r.stdout)
    text = read(entry, "r")
    check("\nExec=diskmag\n" in text and "\nIcon=diskmag\n" in text, "entry: %s" % text)
    check_metainfo(os.path.join(root, "usr", "share", "metainfo", "org.example.diskmag.metainfo.xml"),
                   os.path.join(root, "usr", "share", "diskmag", "screenshot-article.png"))


def check_metainfo(path, screenshot):
    """AppStream: valid, named after the desktop entry, with a description,
    the licence, a release, a content rating and the headless run's picture."""
    r = run(["appstreamcli", "validate", "--no-net", path])
    check(r.returncode == 0, "appstreamcli validate: %d %s%s" % (r.returncode, r.stdout, r.stderr))
    text = read(path, "r")
    for part in ("<id>org.example.diskmag</id>", "<launchable type=\"desktop-id\">org.example.diskmag.desktop<",
                 "<project_license>MIT</project_license>", "<description>", "<release version=",
                 "<content_rating type=\"oars-1.1\"", "<screenshot type=\"default\">"):
        check(part in text, "metainfo lacks %s" % part)
    check(png_size(screenshot) == (640, 400), "screenshot %s is %s" % (screenshot, png_size(screenshot)))


def test_metainfo():
    """The AppStream metadata of the source tree and the build's screenshot."""
    check_metainfo(os.path.join(SOURCE, "packaging", "org.example.diskmag.metainfo.xml"),
                   os.path.join(BINARY, "packaging", "screenshot", "screenshot-article.png"))


def test_published_issue():
    """magtool publish on the bundled issue's sources, with this build's DOS
    executable and web page; each part then runs that issue in the DOS and
    web tests' own harnesses (DOSBox against the headless run, headless
    Chromium against the headless run)."""
    work = scratch("published")
    out = os.path.join(work, "issue")
    r = run([os.path.join(BINARY, "magtool"), "publish", os.path.join(SOURCE, "issue"), out])
    print(r.stdout + r.stderr)
    check(r.returncode == 0, "publish of the bundled issue: %d %s" % (r.returncode, r.stderr))
    dos, web = os.path.join(out, "dos"), os.path.join(out, "web")
    check(listing(dos) == sorted(["DISKMAG.EXE"] + ISSUE_FILES), "DOS part holds %s" % listing(dos))
    check(read(os.path.join(dos, "DISKMAG.EXE")) == read(os.path.join(BINARY, "dos", "DISKMAG.EXE")),
          "DOS part's executable is not the build's")
    check(same_issue(dos, ISSUE_FILES), "DOS part's issue is not the bundled one")
    # The page's own files, and the issue's icon and its picture for link previews.
    page = set(f for f in os.listdir(os.path.join(BINARY, "web")) if f != "issue") | {"favicon.png", "preview.png"}
    check(listing(web) == sorted(list(page) + ["issue/" + n for n in ISSUE_FILES]), "web part holds %s" % listing(web))
    check(same_issue(os.path.join(web, "issue"), ISSUE_FILES), "web part's issue is not the bundled one")
    if failures:
        return

    dos_test = commands.dosbox_test(BINARY, os.path.join(dos, "DISKMAG.EXE"), os.path.join(work, "dosbox"),
                                    "MagazineTest.test_session_matches_the_emulated_pc")
    r = run(dos_test, cwd=os.path.dirname(dos_test[1]), timeout=900)
    print(r.stdout + r.stderr)
    check(r.returncode == 0 and "OK" in r.stderr, "the published DOS folder in DOSBox")

    web_test = commands.web_test(BINARY, web, os.path.join(SOURCE, "issue", "issue.txt"),
                                 "WebPageTest.test_session_pictures_equal_the_headless_screenshots", work)
    r = run(web_test, cwd=os.path.dirname(web_test[1]), timeout=900)
    print(r.stdout + r.stderr)
    check(r.returncode == 0 and "OK" in r.stderr, "the published web page in Chromium")
    if not failures:
        shutil.rmtree(work)


if __name__ == "__main__":
    globals()["test_" + sys.argv[1]]()
    if failures:
        sys.exit("%d failure(s)" % len(failures))
    print("passed")
