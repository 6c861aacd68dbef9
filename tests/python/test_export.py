"""export_colmap, export_ply and import_colmap against 'tessaly-cli export' and 'import': the same files."""

import contextlib
import os
import sqlite3
import unittest

import tessaly
from clisupport import CAMERA_FILES, GEOMETRY_OPTIONS, IMAGES, SAMPLE, SampleTest, cli, read_rows


def database_dump(path):
    """The database as SQL text, which is the same for the same content whatever the page layout."""
    with contextlib.closing(sqlite3.connect(f"file:{path}?mode=ro", uri=True)) as db:
        return list(db.iterdump())


class ExportTest(SampleTest):
    def setUp(self):
        super().setUp()
        images = ["--image1", IMAGES[0], "--image2", IMAGES[1], "--image3", IMAGES[2]]
        cli("run", *images, *GEOMETRY_OPTIONS, "--out", self.path("run"))
        # A run given F and T has no cameras: its export is the database alone.
        cli("run", *images, "--fm", os.path.join(SAMPLE, "F.FM"), "--tm", os.path.join(SAMPLE, "T.TM"),
            "--out", self.path("run-ft"))
        # Three tracks from the run's first matches: through views 0-1-2, 0-1 and 1-2.
        m = read_rows(self.path("run/matches.matches"), 6)
        at = lambda row, view: f"{view} {m[row][2 * view]} {m[row][2 * view + 1]}"
        os.makedirs(self.path("tracks"))
        with open(self.path("tracks/tracks.txt"), "w") as f:
            f.write(f"{at(0, 0)} {at(0, 1)} {at(0, 2)}\n{at(1, 0)} {at(1, 1)}\n{at(2, 1)} {at(2, 2)}\n")
        with open(self.path("seq.txt"), "w") as f:
            f.writelines(f"{image} {camera}\n" for image, camera in zip(IMAGES, CAMERA_FILES))

    def assertSameFolder(self, actual, expected):
        """The same files under both folders, each with the same bytes (a database with the same dump)."""
        def files(folder):
            return sorted(os.path.relpath(os.path.join(root, name), folder)
                          for root, _, names in os.walk(folder) for name in names)
        self.assertEqual(files(actual), files(expected))
        for name in files(expected):
            a, b = os.path.join(actual, name), os.path.join(expected, name)
            if name.endswith(".db"):
                self.assertEqual(database_dump(a), database_dump(b), name)
            else:
                with open(a, "rb") as fa, open(b, "rb") as fb:
                    self.assertEqual(fa.read(), fb.read(), name)

    def test_colmap_exports_match_the_command_line(self):
        cases = [
            ("run", {}, [], True),
            ("run-ft", {}, [], False),
            ("run", {"cameras": CAMERA_FILES, "images": IMAGES}, ["--cameras", *CAMERA_FILES, "--images", *IMAGES], True),
            ("tracks", {"list": self.path("seq.txt")}, ["--list", self.path("seq.txt")], True),
        ]
        for n, (source, keywords, options, model) in enumerate(cases):
            with self.subTest(source=source, keywords=keywords):
                expected, actual = self.path(f"cli-{n}"), self.path(f"py-{n}")
                cli("export", "--format", "colmap", "--from", self.path(source), "--out", expected, *options)
                result = tessaly.export_colmap(self.path(source), actual, **keywords)
                self.assertSameFolder(actual, expected)
                self.assertEqual(result["model"], model)
                self.assertEqual(result["written"][-1], os.path.join(actual, "database.db"))
                self.assertEqual(len(result["written"]), 4 if model else 1)
                self.assertEqual(result["image_path"], SAMPLE)
                self.assertEqual(result["images"], 3)
                self.assertEqual(result["what"], "tracks" if source == "tracks" else "matches")
                self.assertEqual(len(result["warnings"]), 0 if model else 1)

    def test_ply_exports_match_the_command_line(self):
        cases = [
            ("run", {}, []),
            ("run-ft", {"cameras": CAMERA_FILES}, ["--cameras", *CAMERA_FILES]),
            ("tracks", {"list": self.path("seq.txt")}, ["--list", self.path("seq.txt")]),
        ]
        for n, (source, keywords, options) in enumerate(cases):
            with self.subTest(source=source):
                expected, actual = self.path(f"cli-{n}"), self.path(f"py-{n}")
                cli("export", "--format", "ply", "--from", self.path(source), "--out", expected, *options)
                result = tessaly.export_ply(self.path(source), actual, **keywords)
                self.assertSameFolder(actual, expected)
                self.assertEqual(result["path"], os.path.join(actual, "points.ply"))
                self.assertEqual(result["points"] + result["failed"], 3 if source == "tracks" else 335)

    def test_import_matches_the_command_line(self):
        cli("export", "--format", "colmap", "--from", self.path("run"), "--out", self.path("colmap"))
        model = self.path("colmap/sparse")
        cli("import", "--format", "colmap", "--from", model, "--images", SAMPLE, "--out", self.path("cli"))
        result = tessaly.import_colmap(model, SAMPLE, self.path("py"))
        self.assertSameFolder(self.path("py"), self.path("cli"))
        self.assertEqual((result["images"], result["cameras"], result["binary"]), (3, 3, False))
        self.assertEqual(result["written"][-1], self.path("py/sequence.txt"))
        self.assertEqual(result["warnings"], [])
        with self.assertRaisesRegex(tessaly.InputError, "give --overwrite"):
            tessaly.import_colmap(model, SAMPLE, self.path("py"))
        self.assertIn("not in", tessaly.import_colmap(model, self.dir, self.path("py"), overwrite=True)["warnings"][0])

    def test_refusals_name_the_keywords_and_write_nothing(self):
        cases = [
            (tessaly.export_colmap, "run", {"list": self.path("seq.txt")}, ValueError,
             "^list goes with the folder of 'tracks'"),
            (tessaly.export_colmap, "tracks", {}, ValueError, "give it as list SEQ.txt$"),
            (tessaly.export_colmap, "tracks", {"images": IMAGES, "list": self.path("seq.txt")}, ValueError,
             "^images and cameras go with the folder of 'run'"),
            (tessaly.export_ply, "run-ft", {}, ValueError, "so give cameras$"),
            (tessaly.export_colmap, "run", {"cameras": [CAMERA_FILES[2], CAMERA_FILES[0], CAMERA_FILES[1]]},
             tessaly.InputError, "do not fit the matches"),
            (tessaly.export_ply, "nothing", {}, tessaly.InputError, "report.json"),
        ]
        for export, source, keywords, error, message in cases:
            with self.subTest(source=source, keywords=keywords):
                with self.assertRaisesRegex(error, message):
                    export(self.path(source), self.path("out"), **keywords)
                self.assertEqual([name for name in os.listdir(self.path("out")) if name != ".tessaly.lock"], [])
        with self.assertRaisesRegex(ValueError, "cameras must name three files"):
            tessaly.export_colmap(self.path("run"), self.path("out"), cameras=CAMERA_FILES[:2])


if __name__ == "__main__":
    unittest.main()
