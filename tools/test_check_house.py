#!/usr/bin/env python3
"""Checks tools/check-house on a small tree of its own: a tree that keeps the
layer order passes, and each planted include against it is refused with the
two rooms named, while the includes the order allows stay accepted."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check-house")

FILES = {
    "platform/text.h": "",
    "terminal/data/store.h": '#include "platform/text.h"\n',
    "terminal/comm/link.h": '#include "terminal/data/store.h"\n',
    "terminal/export/bathy.h": '#include "terminal/comm/link.h"\n',
    "terminal/calib/fit.h": '#include "terminal/comm/link.h"\n',
    "terminal/ui/window.h": ('#include "terminal/export/bathy.h"\n#include "terminal/calib/fit.h"\n'
                             '#include "extension/host_services.h"\n'),
    "terminal/main.cpp": '#include "terminal/ui/window.h"\n',
    "extension/host_services.h": "",
    "extension/shell.h": '#include "extension/host_services.h"\n#include "platform/text.h"\n',
    "launcher/box.h": '#include "platform/text.h"\n',
    "updater/main.cpp": '#include "launcher/box.h"\n',
}

DOC = ("# Architecture\n\n## Rooms\n\n"
       "<!-- rooms: written by tools/check-house --write-rooms from each file's opening comment -->\n"
       "<!-- rooms end -->\n")


def run(root, *args):
    return subprocess.run([sys.executable, CHECK, "--root", root, *args], capture_output=True, text=True)


class LayerOrder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        for path, body in FILES.items():
            self.write(path, body)
        self.write("docs/architecture.md", DOC)
        self.assertEqual(run(self.root, "--write-rooms").returncode, 0)

    def tearDown(self):
        self.dir.cleanup()

    def write(self, path, body):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as fh:
            fh.write(f"// What {os.path.basename(path)} holds.\n" + body)

    def test_a_tree_in_layer_order_passes(self):
        r = run(self.root)
        self.assertEqual((r.returncode, r.stdout), (0, ""))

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
            ("launcher/box.h", "terminal/comm/link.h", ("launcher", "comm")),
            ("updater/main.cpp", "extension/shell.h", ("updater", "extension")),
        ]
        for into, inc, (mine, theirs) in planted:
            with self.subTest(into=into, inc=inc):
                with open(os.path.join(self.root, into), encoding="utf-8") as fh:
                    before = fh.read()
                with open(os.path.join(self.root, into), "a", encoding="utf-8") as fh:
                    fh.write(f'#include "{inc}"\n')
                r = run(self.root)
                self.assertEqual(r.returncode, 1)
                self.assertIn(f"{into}: includes {inc}: the {mine} room may not include the {theirs} room", r.stdout)
                with open(os.path.join(self.root, into), "w", encoding="utf-8") as fh:
                    fh.write(before)

    def test_a_relative_include_counts_as_its_path(self):
        with open(os.path.join(self.root, "terminal/comm/link.h"), "a", encoding="utf-8") as fh:
            fh.write('#include "../ui/window.h"\n')
        r = run(self.root)
        self.assertIn("terminal/comm/link.h: includes terminal/ui/window.h: the comm room may not include the ui room",
                      r.stdout)


if __name__ == "__main__":
    unittest.main()
