#!/usr/bin/env python3
"""scripts/check-layers against small trees built with the compiler: every
spelling of an include that reaches a higher layer is caught, whatever the
preprocessor has to do to find it, and allowed ones pass."""
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import types
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

UI = "ui/main/MainWindow.h"

# Files every tree holds, with their text.
FILES = {
    UI: "#pragma once\n",
    "core/common/file_names.h": "#pragma once\n",
    "core/gui/Font.h": "#pragma once\n",
    "platform/files.h": "#pragma once\n",
    "ImageLoader/raw/Local.h": "#pragma once\n",
    "engine/worker/PicResizer.h": "#pragma once\n",
    "tests/ui/Helper.h": "#pragma once\n",
}

# Files a case holds when it names them (the shim: when it compiles with it).
EXTRA = {
    # A bridge in a folder that is no layer.
    "cmake/bridge.h": f'#pragma once\n#include "{UI}"\n',
    # Another name for a header.
    "platform/Bridge.hxx": f'#pragma once\n#include "{UI}"\n',
    # A header of a lower layer whose include of a higher one a source
    # cannot show: the source has opened that one already.
    "core/common/leaky.h": f'#pragma once\n#include "{UI}"\n',
    # Found first on an include path of its own, then handing on.
    "platform/shim/ui/main/MainWindow.h": f"#pragma once\n#include_next <{UI}>\n",
}

SHIM = "-Iplatform/shim"

# (compiled file, its text, passes, extra compile flags)
CASES = [
    ("platform/a.cpp", f"#include <{UI}>", False, ""),
    ("platform/a.cpp", f'#include "{UI}"', False, ""),
    ("platform/a.cpp", f'#include "../{UI}"', False, ""),
    ("core/common/a.cpp", f'#include "../../{UI}"', False, ""),
    ("core/common/a.cpp", f"#  include<{UI}>", False, ""),
    ("core/common/a.cpp", '#include "./../../ui/main/../main/MainWindow.h"', False, ""),
    ("platform/a.cpp", f'#define H "{UI}"\n#include H', False, ""),
    ("platform/a.cpp", f'#define STR(x) #x\n#define H(x) STR(ui/main/x.h)\n#include H(MainWindow)', False, ""),
    ("platform/a.cpp", f'%:include "{UI}"', False, ""),
    ("platform/a.cpp", f'#include \\\n"{UI}"', False, ""),
    ("platform/a.cpp", f'#inc\\\nlude "{UI}"', False, ""),
    ("platform/a.cpp", '#include "cmake/bridge.h"', False, ""),
    ("platform/a.cpp", '#include "platform/Bridge.hxx"', False, ""),
    ("platform/A.CPP", f'#include "{UI}"', False, ""),
    ("platform/a.cpp", f"#include <{UI}>", False, SHIM),
    ("ui/main/a.cpp", f'#include "{UI}"\n#include "core/common/leaky.h"', False, ""),
    ("cmake/a.cpp", '#include "platform/files.h"', False, ""),
    ("platform/a.cpp", '#include "ui/main/NotWrittenYet.h"', False, ""),
    ("core/bitmap/a.cpp", '#include "../gui/Font.h"', False, ""),
    ("core/bitmap/a.cpp", "#include <core/gui/Font.h>", False, ""),
    ("core/bitmap/a.cpp", "#include <QImage>", False, "QT"),
    ("qelptv/a.c", '#include "../platform/files.h"', False, ""),
    ("shell64/ptvshell64/a.cpp", "#include <engine/worker/PicResizer.h>", False, ""),
    ("ui/main/a.cpp", '#include "../../tests/ui/Helper.h"', False, ""),
    ("ui/main/a.cpp", '#include "../../core/common/file_names.h"', True, ""),
    ("ui/main/a.cpp", "#include <core/common/file_names.h>", True, ""),
    ("ImageLoader/raw/a.cpp", '#include "Local.h"', True, ""),
    ("ImageLoader/raw/a.cpp", "#include <vector>", True, ""),
    ("core/gui/a.cpp", "#include <QImage>", True, "QT"),
    ("tests/ui/a.cpp", f'#include "../../{UI}"', True, ""),
    ("shell64/ptvshell64/a.cpp", '#include "../../core/common/file_names.h"', True, ""),
]


# The script has no .py name: load it as a module by hand.
layers = types.ModuleType("check_layers")
with open(SCRIPT, encoding="utf-8") as _f:
    exec(compile(_f.read(), SCRIPT, "exec"), layers.__dict__)


def qt_flags():
    try:
        done = subprocess.run(["pkg-config", "--cflags", "Qt6Gui"], capture_output=True, text=True)
    except OSError:
        return None
    return done.stdout.strip() if done.returncode == 0 else None


def make_tree(root, sources, flags=""):
    """The files, the sources and a build folder whose compile database
    compiles the sources as CMake would: from the build folder, with the
    root on the include path."""
    files = dict(FILES)
    for rel, text in EXTRA.items():
        if any(rel in source for _, source in sources) or (rel.startswith("platform/shim/") and SHIM in flags):
            files[rel] = text
    for rel, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
        with open(os.path.join(root, rel), "w") as f:
            f.write(text)
    build = os.path.join(root, "build")
    os.makedirs(build, exist_ok=True)
    entries = []
    for rel, text in sources:
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("// a file\n" + text + "\n")
        compiler = "cc" if rel.endswith(".c") else "c++"
        extra = flags.replace(SHIM, f"-I{root}/platform/shim")
        command = f"{compiler} {extra} -I{root} -o {shlex.quote(rel)}.o -c {shlex.quote(path)}"
        entries.append({"directory": build, "command": command, "file": path})
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump(entries, f)
    return build


def faults(root, build):
    return layers.check(root, build, 4)[1]


@unittest.skipUnless(shutil.which("c++") and shutil.which("cc"), "needs a compiler")
class CheckLayers(unittest.TestCase):
    def test_each_spelling_is_judged_by_the_file_it_reaches(self):
        qt = qt_flags()
        for source, text, passes, flags in CASES:
            with self.subTest(source=source, text=text, flags=flags), tempfile.TemporaryDirectory() as root:
                if flags == "QT":
                    if qt is None:
                        continue
                    flags = qt
                build = make_tree(root, [(source, text)], flags)
                found = faults(root, build)
                self.assertEqual(not found, passes, found)

    def test_a_shadowing_header_in_the_own_folder_wins(self):
        # The compiler takes a quoted name from the including file's folder
        # before the root: platform/core/x.h is the platform layer, not core.
        with tempfile.TemporaryDirectory() as root:
            FILES_BEFORE = dict(FILES)
            try:
                FILES["core/x.h"] = "#pragma once\n"
                FILES["platform/core/x.h"] = "#pragma once\n"
                build = make_tree(root, [("platform/a.cpp", '#include "core/x.h"')])
                self.assertEqual(faults(root, build), [])
                build = make_tree(root, [("platform/a.cpp", "#include <core/x.h>")])
                self.assertEqual(len(faults(root, build)), 1)
            finally:
                FILES.clear()
                FILES.update(FILES_BEFORE)

    def test_the_command_fails_on_a_fault_and_names_it(self):
        with tempfile.TemporaryDirectory() as root:
            build = make_tree(root, [("platform/a.cpp", f'#include "../{UI}"')])
            bad = subprocess.run([sys.executable, SCRIPT, "--quiet", "--root", root, "--build", build],
                                 capture_output=True, text=True)
            self.assertEqual(bad.returncode, 1)
            self.assertIn(f"platform/a.cpp: platform -> ui ({UI})", bad.stderr)
            build = make_tree(root, [("platform/a.cpp", '#include "platform/files.h"')])
            good = subprocess.run([sys.executable, SCRIPT, "--quiet", "--root", root, "--build", build],
                                  capture_output=True, text=True)
            self.assertEqual(good.returncode, 0, good.stderr)

    def test_without_a_compile_database_it_fails(self):
        with tempfile.TemporaryDirectory() as root:
            self.assertTrue(faults(root, os.path.join(root, "build")))


if __name__ == "__main__":
    unittest.main()
