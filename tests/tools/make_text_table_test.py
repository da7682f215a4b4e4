#!/usr/bin/env python3
"""The text table generator: what it writes for a good table, and the tables
it refuses (a refused table fails the build instead of shipping wrong texts)."""
import importlib.util
import io
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stderr

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "make-text-table.py")
spec = importlib.util.spec_from_file_location("make_text_table", SCRIPT)
generator = importlib.util.module_from_spec(spec)
spec.loader.exec_module(generator)

GOOD = (
    "# number\tkey\tp\tFrench\tEnglish\n"
    "0\tbrand.name\t\tHarbelle\tHarbelle\n"
    "1\thome.seeAll\t\tVoir tous\\nles produits\tSee all\\nproducts\n"
    "2\tmigration.lead\tp\tDit « oui » ?\tSays “yes”?\n"
    "3\tupdates.allProgress\t\tMise à jour {done} sur {total}\tUpdating {done} of {total}\n"
    "4\thelp.unused4\t\t\t\n"
    "5\tpath.sample\t\tC:\\\\Dossier\\tfin\tC:\\\\Folder\\tend\n"
)


class Generator(unittest.TestCase):
    def run_on(self, table):
        folder = tempfile.mkdtemp()
        path = os.path.join(folder, "table.tsv")
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(table)
        out = os.path.join(folder, "out")
        errors = io.StringIO()
        with redirect_stderr(errors):
            code = generator.main(["make-text-table.py", path, out])
        return code, errors.getvalue(), out

    def read(self, out, name):
        with open(os.path.join(out, name), encoding="utf-8") as f:
            return f.read()

    def test_good_table_gives_the_enumeration_and_the_rows(self):
        code, errors, out = self.run_on(GOOD)
        self.assertEqual(code, 0, errors)
        ids = self.read(out, "text_ids.h")
        self.assertIn("namespace torva::nexory::ui {", ids)
        for line in ("brandName = 0,", "homeSeeAll = 1,", "migrationLead = 2,",
                     "updatesAllProgress = 3,", "helpUnused4 = 4,", "pathSample = 5,",
                     "inline constexpr int textCount = 6;"):
            self.assertIn(line, ids)
        rows = self.read(out, "text_rows.inc").splitlines()[1:]
        self.assertEqual(rows[1], '{"home.seeAll", "Voir tous\\nles produits", "See all\\nproducts", false},')
        self.assertEqual(rows[2], '{"migration.lead", "Dit « oui » ?", "Says “yes”?", true},')
        self.assertEqual(rows[4], '{"help.unused4", "", "", false},')
        self.assertEqual(rows[5], '{"path.sample", "C:\\\\Dossier\\tfin", "C:\\\\Folder\\tend", false},')

    def test_unchanged_outputs_keep_their_time_so_users_do_not_rebuild(self):
        code, _, out = self.run_on(GOOD)
        self.assertEqual(code, 0)
        ids = os.path.join(out, "text_ids.h")
        os.utime(ids, ns=(1, 1))
        table = os.path.join(os.path.dirname(out), "table.tsv")
        with redirect_stderr(io.StringIO()):
            self.assertEqual(generator.main(["make-text-table.py", table, out]), 0)
        self.assertEqual(os.stat(ids).st_mtime_ns, 1)

    def test_bad_tables_are_refused(self):
        rows = GOOD.splitlines(keepends=True)
        cases = {
            "a number given twice": rows[:3] + ["1\thome.latest\t\ta\tb\n"],
            "a gap in the numbers": rows[:3] + ["3\thome.latest\t\ta\tb\n"],
            "a duplicate key": rows[:3] + ["2\thome.seeAll\t\ta\tb\n"],
            "two keys with one member name": rows[:3] + ["2\thomeSee.all\t\ta\tb\n"],
            "a key without a group": rows[:2] + ["1\tseeAll\t\ta\tb\n"],
            "a key with two points": rows[:2] + ["1\thome.see.all\t\ta\tb\n"],
            "a key in upper case": rows[:2] + ["1\tHome.seeAll\t\ta\tb\n"],
            "a key with a non-ASCII letter": rows[:2] + ["1\thome.vérifier\t\ta\tb\n"],
            "a missing field": rows[:2] + ["1\thome.seeAll\t\ta\n"],
            "an extra field": rows[:2] + ["1\thome.seeAll\t\ta\tb\tc\n"],
            "a bad paragraph flag": rows[:2] + ["1\thome.seeAll\tx\ta\tb\n"],
            "an unknown placeholder": rows[:2] + ["1\thome.seeAll\t\t{count} produits\t{count} products\n"],
            "an unmatched brace": rows[:2] + ["1\thome.seeAll\t\t{n produits\t{n} products\n"],
            "an unknown escape": rows[:2] + ["1\thome.seeAll\t\ta\\rb\tb\n"],
            "a trailing backslash": rows[:2] + ["1\thome.seeAll\t\ta\\\tb\n"],
            "a carriage return": rows[:2] + ["1\thome.seeAll\t\ta\tb\r\n"],
            "a leading zero": rows[:2] + ["01\thome.seeAll\t\ta\tb\n"],
            "no rows": rows[:1],
        }
        for name, lines in cases.items():
            with self.subTest(name):
                code, errors, out = self.run_on("".join(lines))
                self.assertEqual(code, 1, name)
                self.assertTrue(errors.startswith("text table: "), errors)
                self.assertFalse(os.path.exists(os.path.join(out, "text_ids.h")), name)

    def test_table_that_is_not_utf8_is_refused(self):
        folder = tempfile.mkdtemp()
        path = os.path.join(folder, "table.tsv")
        with open(path, "wb") as f:
            f.write(b"0\tbrand.name\t\tHarbelle \xe9\tHarbelle\n")
        with redirect_stderr(io.StringIO()):
            self.assertEqual(generator.main(["make-text-table.py", path, os.path.join(folder, "out")]), 1)


if __name__ == "__main__":
    unittest.main()
