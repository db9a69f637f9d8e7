#!/usr/bin/env python3
"""Checks tools/check-house on a small tree of its own: a tree that keeps the
house rules passes, and each planted include against them is refused with the
rule named, while the includes the rules allow stay accepted."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check-house")

FILES = {
    "platform/text.h": "",
    "platform/box.h": "#include <string>\n",
    "terminal/data/store.h": '#include "platform/text.h"\n#include <vector>\n',
    "terminal/comm/link.h": '#include "terminal/data/store.h"\n',
    "terminal/export/bathy.h": '#include "terminal/comm/link.h"\n',
    "terminal/calib/fit.h": '#include "terminal/comm/link.h"\n',
    "terminal/calib/shared.h": "",
    "terminal/calib/pages/page.h": '#include "terminal/calib/shared.h"\n',
    "terminal/calib/dialog/logic.h": '#include "terminal/calib/pages/page.h"\n',
    "terminal/ui/window.h": ('#include "terminal/export/bathy.h"\n#include "terminal/calib/fit.h"\n'
                             '#include "extension/host_services.h"\n'),
    "terminal/ui/terminal_view.h": "",
    "terminal/ui/options/margin.h": "",
    "terminal/ui/options/margin.cpp": '#include "terminal/ui/options/margin.h"\n',
    "terminal/ui/print/setup.h": "",
    "terminal/ui/print/main_print.cpp": '#include "terminal/ui/print/setup.h"\n',
    "terminal/ui/calib/cal_dlg.cpp": '#include "terminal/ui/terminal_view.h"\n',
    "terminal/ui/download/download.cpp": '#include "terminal/ui/terminal_view.h"\n',
    "terminal/ui/core/logic.h": "",
    "terminal/ui/core/graphs/plan.h": '#include "terminal/ui/core/logic.h"\n',
    "terminal/ui/graphs/chart.h": '#include "terminal/ui/core/graphs/plan.h"\n',
    "terminal/main.cpp": '#include "terminal/ui/window.h"\n',
    "extension/host_services.h": "",
    "extension/shell.h": '#include "extension/host_services.h"\n#include "platform/text.h"\n',
    "launcher/core.h": "",
    "launcher/main.cpp": '#include "launcher/core.h"\n#include "platform/box.h"\n',
    "updater/main.cpp": '#include "platform/box.h"\n',
    "tests/support/fixture.h": '#include "terminal/data/store.h"\n',
}

DOC = ("# Architecture\n\n## Rooms\n\n"
       "<!-- rooms: written by tools/check-house --write-rooms from each file's opening comment -->\n"
       "<!-- rooms end -->\n")


def run(root, *args):
    return subprocess.run([sys.executable, CHECK, "--root", root, *args], capture_output=True, text=True)


class SmallTree(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        for path, body in FILES.items():
            self.write(path, body)
        self.write("docs/architecture.md", DOC, opening=False)
        self.assertEqual(run(self.root, "--write-rooms").returncode, 0)

    def tearDown(self):
        self.dir.cleanup()

    def write(self, path, body, opening=True):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as fh:
            fh.write((f"// What {os.path.basename(path)} holds.\n" if opening else "") + body)

    def planted(self, lines):
        """Runs the checker with the lines {file: text} added to the tree (new
        files get an opening comment and a current Rooms list), then takes them
        out again."""
        before = {}
        for path, text in lines.items():
            full = os.path.join(self.root, path)
            if os.path.exists(full):
                with open(full, encoding="utf-8") as fh:
                    before[path] = fh.read()
                with open(full, "a", encoding="utf-8") as fh:
                    fh.write(text)
            else:
                self.write(path, text)
        if set(lines) - set(before):
            run(self.root, "--write-rooms")
        try:
            return run(self.root)
        finally:
            for path in lines:
                if path in before:
                    with open(os.path.join(self.root, path), "w", encoding="utf-8") as fh:
                        fh.write(before[path])
                else:
                    os.remove(os.path.join(self.root, path))
            if set(lines) - set(before):
                run(self.root, "--write-rooms")

    def assertRefused(self, r, message):
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn(message, r.stdout)

    def assertAccepted(self, r):
        self.assertEqual((r.returncode, r.stdout), (0, ""))


class LayerOrder(SmallTree):
    def test_a_tree_in_layer_order_passes(self):
        self.assertAccepted(run(self.root))

    def test_each_include_against_the_order_is_refused(self):
        # (file that gets the include, included file, the rooms the message names)
        planted = [
            ("terminal/comm/link.h", "terminal/calib/fit.h", ("comm", "calib")),
            ("terminal/data/store.h", "terminal/ui/window.h", ("data", "ui")),
            ("terminal/export/bathy.h", "terminal/calib/fit.h", ("export", "calib")),
            ("terminal/calib/fit.h", "terminal/export/bathy.h", ("calib", "export")),
            ("platform/text.h", "terminal/data/store.h", ("platform", "data")),
            ("terminal/ui/window.h", "extension/shell.h", ("ui", "extension")),
            ("extension/shell.h", "terminal/data/store.h", ("extension", "data")),
            ("launcher/core.h", "terminal/comm/link.h", ("launcher", "comm")),
            ("updater/main.cpp", "extension/shell.h", ("updater", "extension")),
            # The update installer stands apart from the launcher as from the rest.
            ("updater/main.cpp", "launcher/core.h", ("updater", "launcher")),
            ("launcher/main.cpp", "updater/main.cpp", ("launcher", "updater")),
        ]
        for into, inc, (mine, theirs) in planted:
            with self.subTest(into=into, inc=inc):
                r = self.planted({into: f'#include "{inc}"\n'})
                self.assertRefused(r, f"{into}: includes {inc}: the {mine} room may not include the {theirs} room")


class IncludeSpelling(SmallTree):
    def test_every_spelling_of_a_path_counts_as_the_file_it_reaches(self):
        # A comm file including a calibration header, spelled each way the
        # compiler finds it (the top of the tree is on the include path).
        spellings = [
            "<terminal/calib/fit.h>",
            '"./terminal/calib/fit.h"',
            '"terminal//calib/fit.h"',
            '"terminal/./calib/../calib/fit.h"',
            '"../calib/fit.h"',
            '"./../calib//fit.h"',
            "  #  include <terminal//calib/fit.h>",
        ]
        for spelling in spellings:
            with self.subTest(spelling=spelling):
                line = spelling if "include" in spelling else f"#include {spelling}"
                r = self.planted({"terminal/comm/link.h": line + "\n"})
                self.assertRefused(
                    r, "terminal/comm/link.h: includes terminal/calib/fit.h: the comm room may not include the calib room")

    def test_what_is_no_include_of_a_file_here_stays_accepted(self):
        accepted = [
            "// #include \"terminal/calib/fit.h\"\n",
            "/* an old include:\n#include \"terminal/ui/window.h\"\n*/\n",
            "#include <vector>\n#include <QString>\n#include \"kv_version.h\"\n",
            'const char* t = "#include \\"terminal/ui/window.h\\"";\n',
        ]
        for text in accepted:
            with self.subTest(text=text):
                self.assertAccepted(self.planted({"terminal/comm/link.h": text}))

    def test_a_double_slash_in_a_string_opens_no_comment(self):
        # What follows "http://" on the line is still code.
        r = self.planted({"terminal/comm/link.h": 'double f(const char* s) { return s == "http://x" ? 0 : atof(s); }\n'})
        self.assertRefused(r, "terminal/comm/link.h:3: banned: locale-dependent number parsing")


class FoldersInNoRoom(SmallTree):
    def test_an_include_into_or_out_of_a_folder_in_no_room_is_refused(self):
        # (planted lines, the message)
        planted = [
            ({"vendor/thing.h": "", "terminal/data/store.h": '#include "vendor/thing.h"\n'},
             "terminal/data/store.h: includes vendor/thing.h: vendor/ is in no room"),
            ({"vendor/thing.cpp": '#include "platform/text.h"\n'},
             "vendor/thing.cpp: includes platform/text.h: vendor/ is in no room"),
            ({"widget.cpp": '#include "terminal/ui/window.h"\n'},
             "widget.cpp: includes terminal/ui/window.h: ./ is in no room"),
            ({"terminal/comm/link.h": '#include "tests/support/fixture.h"\n'},
             "terminal/comm/link.h: includes tests/support/fixture.h: tests/ is in no room"),
        ]
        for lines, message in planted:
            with self.subTest(lines=lines):
                self.assertRefused(self.planted(lines), message)


class FolderCircles(SmallTree):
    def test_folders_that_need_each_other_are_refused(self):
        # (planted lines, the folders the message names)
        planted = [
            # Two sibling folders, each needing a file of the other, with no
            # circle of files.
            ({"terminal/ui/options/margin.cpp": '#include "terminal/ui/print/setup.h"\n',
              "terminal/ui/print/main_print.cpp": '#include "terminal/ui/options/margin.h"\n'},
             "terminal/ui/options/, terminal/ui/print/"),
            ({"terminal/ui/calib/cal_dlg.cpp": '#include "terminal/ui/download/download.h"\n',
              "terminal/ui/download/download.h": "",
              "terminal/ui/download/download.cpp": '#include "terminal/ui/calib/main_terminal.h"\n',
              "terminal/ui/calib/main_terminal.h": ""},
             "terminal/ui/calib/, terminal/ui/download/"),
            # Round three folders.
            ({"terminal/ui/options/margin.cpp": '#include "terminal/ui/print/setup.h"\n',
              "terminal/ui/print/main_print.cpp": '#include "terminal/ui/calib/cal_dlg.h"\n',
              "terminal/ui/calib/cal_dlg.h": "",
              "terminal/ui/calib/cal_dlg.cpp": '#include "terminal/ui/options/margin.h"\n'},
             "terminal/ui/calib/, terminal/ui/options/, terminal/ui/print/"),
            # A folder counts with its subfolders: the logic (core/) needing
            # a window of graphs/ while graphs/ needs core/graphs/.
            ({"terminal/ui/core/options.cpp": '#include "terminal/ui/graphs/chart.h"\n'},
             "terminal/ui/core/, terminal/ui/graphs/"),
            # Calibration pages that need the dialog that gathers them.
            ({"terminal/calib/pages/print.cpp": '#include "terminal/calib/dialog/logic.h"\n'},
             "terminal/calib/dialog/, terminal/calib/pages/"),
        ]
        for lines, folders in planted:
            with self.subTest(folders=folders):
                r = self.planted(lines)
                self.assertRefused(r, f"circle of folders: {folders}: ")
                self.assertNotIn("circle of files", r.stdout)

    def test_a_folder_and_the_folders_inside_it_may_need_each_other(self):
        # Left to the circle of files: a subfolder's file using what its
        # parent holds for it, while the parent's files use the subfolder.
        lines = {"terminal/ui/window.h": '#include "terminal/ui/options/margin.h"\n',
                 "terminal/ui/options/margin.cpp": '#include "terminal/ui/terminal_view.h"\n',
                 "terminal/calib/fit.h": '#include "terminal/calib/dialog/logic.h"\n'}
        self.assertAccepted(self.planted(lines))

    def test_a_circle_of_files_is_refused(self):
        r = self.planted({"terminal/calib/shared.cpp": '#include "terminal/calib/pages/page.h"\n',
                          "terminal/calib/shared.h": '#include "terminal/calib/dialog/logic.h"\n'})
        self.assertRefused(r, "circle of files: terminal/calib/dialog/logic -> terminal/calib/pages/page -> "
                              "terminal/calib/shared")


if __name__ == "__main__":
    unittest.main()
