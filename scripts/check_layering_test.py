#!/usr/bin/env python3
"""Runs scripts/check-layering over small trees with and without faults."""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layering")
_loader = importlib.machinery.SourceFileLoader("check_layering", SCRIPT)
check_layering = importlib.util.module_from_spec(importlib.util.spec_from_loader("check_layering", _loader))
_loader.exec_module(check_layering)

BASE = {
    "CMakeLists.txt": "set(AX_FOLDERS\n  platform/common\n  platform/xbase\n  foundation/values\n  model\n)\n",
    "platform/xbase/CMakeLists.txt": "ax_folder_library(NAME ax_xbase)\n",
    "platform/xbase/x.h": '#include "platform/common/crc.h"\n',
    "platform/common/CMakeLists.txt": "ax_folder_library(NAME ax_common)\n",
    "platform/common/crc.h": "#pragma once\n",
    "platform/common/crc.cpp": '#include "platform/common/crc.h"\n',
    "foundation/values/CMakeLists.txt": "ax_folder_library(NAME ax_values DEPS ax_common)\n",
    "foundation/values/text.h": '#include "platform/common/crc.h"\n',
    "foundation/values/text.cpp": '#include "foundation/values/text.h"\n#include "text.h"\n',
    "foundation/values/text_test.cpp": '#include "testing/temp.h"\n#include "foundation/values/text.h"\n',
    "model/CMakeLists.txt": "ax_folder_library(NAME ax_model DEPS ax_values)\n",
    "model/record.cpp": '#include "foundation/values/text.h"\n',
    "model/record.h": "",
    "testing/CMakeLists.txt": "add_library(ax_testing STATIC temp.cpp)\n",
    "testing/temp.h": '#include "model/record.h"\n',
    "testing/temp.cpp": '#include "testing/temp.h"\n',
}


def run(changes):
    with tempfile.TemporaryDirectory() as root:
        files = dict(BASE)
        files.update(changes)
        for rel, text in files.items():
            if text is None:
                continue
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        err = io.StringIO()
        argv = sys.argv
        sys.argv = [SCRIPT, root]
        try:
            with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
                rc = check_layering.main()
        finally:
            sys.argv = argv
        return rc, err.getvalue()


class CheckLayeringTest(unittest.TestCase):
    def test_a_tree_that_keeps_the_rule_passes(self):
        self.assertEqual(run({}), (0, ""))

    def test_each_kind_of_fault_is_named(self):
        cases = [
            ("an include up the layers",
             {"foundation/values/bad.cpp": '#include "model/record.h"\n'}, "foundation/values may not use model"),
            ("an include of a sibling platform folder",
             {"platform/common/bad.cpp": '#include "platform/xbase/x.h"\n'},
             "platform/common may not use platform/xbase"),
            ("product code that includes testing/",
             {"model/record.cpp": '#include "testing/temp.h"\n'}, "model may not use testing"),
            ("a listed folder without CMakeLists.txt",
             {"model/CMakeLists.txt": None}, "model is listed but has no CMakeLists.txt"),
            ("a code folder that is not listed",
             {"server/db/db.cpp": ""}, "server/db: holds code but is not listed"),
            ("a code folder inside a listed one",
             {"model/rules/rule.cpp": ""}, "model/rules: holds code but is not listed"),
            ("a library that links upwards",
             {"foundation/values/CMakeLists.txt": "ax_folder_library(NAME ax_values DEPS ax_model)\n"},
             "ax_values depends on ax_model"),
            ("a folder's tests made to wait for a higher folder's target",
             {"model/CMakeLists.txt": "ax_folder_library(NAME ax_model DEPS ax_values)\n"
                                      "add_dependencies(ax_values_tests ax_model)\n"},
             "ax_values_tests depends on ax_model"),
        ]
        for what, changes, message in cases:
            with self.subTest(what):
                rc, err = run(changes)
                self.assertEqual(rc, 1, err)
                self.assertIn(message, err)

    def test_only_the_product_side_tests_may_use_the_directory_server(self):
        tree = {
            "CMakeLists.txt": BASE["CMakeLists.txt"].replace("  model\n", "  model\n  directory/server\n"
                                                                          "  server/directory\n"),
            "directory/server/CMakeLists.txt": "ax_folder_library(NAME ax_directory_server)\n"
                                               "add_executable(norvane-dirserver main.cc)\n",
            "directory/server/main.cc": "",
            "directory/server/ds.h": "",
            "server/directory/CMakeLists.txt": "ax_folder_library(NAME ax_server_directory)\n"
                                               "add_dependencies(ax_server_directory_tests norvane-dirserver)\n",
            "server/directory/link.cpp": "",
            "server/directory/link_test.cpp": '#include "directory/server/ds.h"\n',
        }
        self.assertEqual(run(tree), (0, ""))
        tree["server/directory/link.cpp"] = '#include "directory/server/ds.h"\n'
        rc, err = run(tree)
        self.assertEqual(rc, 1, err)
        self.assertIn("server/directory may not use directory/server", err)


if __name__ == "__main__":
    unittest.main()
