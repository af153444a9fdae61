#!/usr/bin/env python3
"""scripts/check-layers against small trees: every spelling of an include
that reaches a higher layer is caught, and allowed ones pass."""
import os
import subprocess
import sys
import tempfile
import types
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

# Headers every tree holds.
HEADERS = ["ui/main/MainWindow.h", "core/common/file_names.h", "core/gui/Font.h", "platform/files.h",
           "ImageLoader/raw/Local.h", "engine/worker/PicResizer.h", "tests/ui/Helper.h"]

# (including file, include line, passes)
CASES = [
    ("platform/a.cpp", "#include <ui/main/MainWindow.h>", False),
    ("platform/a.cpp", '#include "ui/main/MainWindow.h"', False),
    ("platform/a.cpp", '#include "../ui/main/MainWindow.h"', False),
    ("core/common/a.cpp", '#include "../../ui/main/MainWindow.h"', False),
    ("core/common/a.cpp", "#  include<ui/main/MainWindow.h>", False),
    ("core/common/a.cpp", '#include "./../../ui/main/../main/MainWindow.h"', False),
    ("platform/a.cpp", '#include "ui/main/NotWrittenYet.h"', False),
    ("core/bitmap/a.cpp", '#include "../gui/Font.h"', False),
    ("core/bitmap/a.cpp", "#include <core/gui/Font.h>", False),
    ("core/bitmap/a.cpp", "#include <QImage>", False),
    ("qelptv/a.c", '#include "../platform/files.h"', False),
    ("shell64/ptvshell64/a.cpp", "#include <engine/worker/PicResizer.h>", False),
    ("ui/main/a.cpp", '#include "../../tests/ui/Helper.h"', False),
    ("ui/main/a.cpp", '#include "../../core/common/file_names.h"', True),
    ("ui/main/a.cpp", "#include <core/common/file_names.h>", True),
    ("ImageLoader/raw/a.cpp", '#include "Local.h"', True),
    ("ImageLoader/raw/a.cpp", "#include <vector>", True),
    ("core/gui/a.cpp", "#include <QImage>", True),
    ("tests/ui/a.cpp", '#include "../../ui/main/MainWindow.h"', True),
    ("shell64/ptvshell64/a.cpp", '#include "../../core/common/file_names.h"', True),
]


# The script has no .py name: load it as a module by hand.
layers = types.ModuleType("check_layers")
with open(SCRIPT, encoding="utf-8") as _f:
    exec(compile(_f.read(), SCRIPT, "exec"), layers.__dict__)


def faults(root):
    return layers.check(root)[1]


class CheckLayers(unittest.TestCase):
    def test_each_spelling_is_judged_by_the_file_it_reaches(self):
        for source, line, passes in CASES:
            with self.subTest(source=source, line=line), tempfile.TemporaryDirectory() as root:
                for header in HEADERS:
                    os.makedirs(os.path.dirname(os.path.join(root, header)), exist_ok=True)
                    open(os.path.join(root, header), "w").close()
                path = os.path.join(root, source)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write("// a file\n" + line + "\n")
                found = faults(root)
                self.assertEqual(not found, passes, found)
                if not passes:
                    self.assertTrue(found[0].startswith(f"{source}:2:"), found)

    def test_a_shadowing_header_in_the_own_folder_wins(self):
        # The compiler takes a quoted name from the including file's folder
        # before the root: ui/main/core/x.h is the ui layer, not core.
        with tempfile.TemporaryDirectory() as root:
            for header in ["core/x.h", "platform/core/x.h", "ui/main/MainWindow.h"]:
                os.makedirs(os.path.dirname(os.path.join(root, header)), exist_ok=True)
                open(os.path.join(root, header), "w").close()
            with open(os.path.join(root, "platform/a.cpp"), "w") as f:
                f.write('#include "core/x.h"\n')
            self.assertEqual(faults(root), [])
            with open(os.path.join(root, "platform/a.cpp"), "w") as f:
                f.write('#include <core/x.h>\n')
            self.assertEqual(len(faults(root)), 1)

    def test_the_command_fails_on_a_fault_and_names_it(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "ui/main"))
            os.makedirs(os.path.join(root, "platform"))
            open(os.path.join(root, "ui/main/MainWindow.h"), "w").close()
            with open(os.path.join(root, "platform/a.cpp"), "w") as f:
                f.write('#include "../ui/main/MainWindow.h"\n')
            bad = subprocess.run([sys.executable, SCRIPT, "--quiet", "--root", root], capture_output=True, text=True)
            self.assertEqual(bad.returncode, 1)
            self.assertIn("platform/a.cpp:1: platform -> ui (../ui/main/MainWindow.h = ui/main/MainWindow.h)",
                          bad.stderr)
            os.remove(os.path.join(root, "platform/a.cpp"))
            good = subprocess.run([sys.executable, SCRIPT, "--quiet", "--root", root], capture_output=True, text=True)
            self.assertEqual(good.returncode, 0, good.stderr)


if __name__ == "__main__":
    unittest.main()
