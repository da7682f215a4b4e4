#!/usr/bin/python3
"""The typeface builder's checks: a package whose checksum differs from the
pin, or a kept licence that is not the package's, stops the build; the
licence is the rights-holder line and the licence text; the characters the
texts need are read through the table's escapes."""
import hashlib
import importlib.util
import io
import os
import tarfile
import tempfile
import unittest
from contextlib import redirect_stderr

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "typefaces", "make_typefaces.py")
found = importlib.util.spec_from_file_location("make_typefaces", SCRIPT)
builder = importlib.util.module_from_spec(found)
found.loader.exec_module(builder)

LICENCE = (b"Copyright 2020 The Archivo Project Authors (https://example.org/Archivo) "
           b"Archivo[wdth,wght].ttf: Copyright 2020 The Archivo Project Authors (https://example.org/Archivo)\n"
           b"\nThis Font Software is licensed under the SIL Open Font License, Version 1.1.\n")


def tarball(folder, name, files):
    path = os.path.join(folder, name)
    with tarfile.open(path, "w:gz") as archive:
        for member, data in files.items():
            info = tarfile.TarInfo("package/" + member)
            info.size = len(data)
            archive.addfile(info, io.BytesIO(data))
    return hashlib.sha256(open(path, "rb").read()).hexdigest()


class Checks(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.digest = tarball(self.folder, "fontsource-variable-archivo-5.3.0.tgz", {"LICENSE": LICENCE})

    def fails(self, call):
        errors = io.StringIO()
        with redirect_stderr(errors), self.assertRaises(SystemExit) as stop:
            call()
        self.assertEqual(stop.exception.code, 1)
        return errors.getvalue()

    def test_a_tarball_that_differs_from_its_pin_stops_the_build(self):
        pins = {builder.ARCHIVO: ("5.3.0", "0" * 64)}
        message = self.fails(lambda: builder.tarball(self.folder, builder.ARCHIVO, pins))
        self.assertIn(self.digest, message)
        self.assertIn("0" * 64, message)
        pins = {builder.ARCHIVO: ("5.3.0", self.digest)}
        archive = builder.tarball(self.folder, builder.ARCHIVO, pins)
        self.assertEqual(builder.member(archive, "LICENSE"), LICENCE)

    def test_a_missing_tarball_names_the_setup(self):
        pins = {builder.ARCHIVO: ("9.9.9", self.digest)}
        self.assertIn("scripts/setup", self.fails(lambda: builder.tarball(self.folder, builder.ARCHIVO, pins)))

    def test_the_licence_keeps_one_rights_holder_line(self):
        text = builder.licence_text(LICENCE)
        self.assertTrue(text.startswith(b"Copyright 2020 The Archivo Project Authors (https://example.org/Archivo)\n\n"))
        self.assertEqual(text.count(b"Copyright"), 1)
        self.assertTrue(text.endswith(b"Version 1.1.\n"))
        self.fails(lambda: builder.licence_text(b"Some other text\n"))

    def test_the_kept_licences_are_the_packages(self):
        for name in ("LICENSE.Archivo-OFL.txt", "LICENSE.Poppins-OFL.txt"):
            kept = open(os.path.join(HERE, "..", "..", "updater", "data", name), "rb").read()
            self.assertTrue(kept.startswith(b"Copyright 20"), name)
            self.assertIn(b"SIL OPEN FONT LICENSE Version 1.1", kept, name)
            self.assertEqual(kept.count(b"\r"), 0, name)

    def test_text_characters_read_the_table_escapes(self):
        path = os.path.join(self.folder, "table.tsv")
        with open(path, "w", encoding="utf-8") as f:
            f.write("# number\tkey\tp\tFrench\tEnglish\n")
            f.write("0\ta.b\t\tDéjà\\nvu\tC:\\\\x → y\n")
        self.assertEqual(builder.text_characters(path), set("Déjàvu") | set("C:x → y") | {"\\"})


if __name__ == "__main__":
    unittest.main()
