"""run against 'tessaly-cli run': the same points, matches and report."""

import json
import re
import subprocess
import sys
import unittest

import numpy as np

import tessaly
from clisupport import GEOMETRY_OPTIONS, IMAGES, SampleTest, cli, read_rows


class RunTest(SampleTest):
    def cli_run(self, *options):
        cli("run", "--image1", IMAGES[0], "--image2", IMAGES[1], "--image3", IMAGES[2], *GEOMETRY_OPTIONS,
            "--out", self.dir, *options)
        with open(self.path("report.json")) as f:
            return json.load(f)

    def assertSameRun(self, result, report):
        self.assertRecordsEqual(result["points1"], read_rows(self.path("image1.corners"), 2))
        self.assertRecordsEqual(result["points2"], read_rows(self.path("image2.corners"), 2))
        self.assertRecordsEqual(result["matches"], read_rows(self.path("matches.matches"), 6))
        for key in ("detector", "matcher", "filter", "counts", "warnings"):
            self.assertEqual(result[key], report[key], key)
        # report.json holds nine significant digits.
        self.assertEqual({name: float(f"{value:.9g}") for name, value in result["parameters"].items()},
                         {name.replace("-", "_"): value for name, value in report["parameters"].items()})
        stages = [stage for stage in report["times_ms"] if stage != "output"]
        self.assertEqual(list(result["times_ms"]), stages)
        times = dict(result["times_ms"])
        self.assertAlmostEqual(times.pop("total"), sum(times.values()))

    def test_runs_match_the_command_line(self):
        cases = [
            {},
            {"detector": "both", "matcher": "epipolar", "filter": False, "window_radius": 5, "line_skip": 4,
             "eg_match_threshold": 30},
            {"detector": "epipolar", "neighbors_considered": 4, "consistent_neighbors": 3, "correlation_threshold": 0.6},
            {"subpixel": True, "subpixel_method": "translation"},
            {"subpixel": True, "subpixel_scale": 2},
            # Harris corners get the derivative images the epipolar-gradient matcher needs.
            {"detector": "harris", "matcher": "epipolar", "derivative_scale": 2.5},
            {"corners_per_megapixel": 5000, "interior_peak": True},
            {"max_corners1": 300, "harris_threshold2": 1.5},
            {"subpixel": True, "subpixel_scale": "auto", "subpixel_consistent": True},
        ]
        for parameters in cases:
            with self.subTest(parameters=parameters):
                options = []
                for name, value in parameters.items():
                    if name == "filter":
                        options.append("--filter" if value else "--no-filter")
                    elif value is True:
                        options.append(f"--{name.replace('_', '-')}")
                    else:
                        options += [f"--{name.replace('_', '-')}", str(value)]
                report = self.cli_run(*options)
                result = tessaly.run(*self.images, self.F, self.T, **parameters)
                self.assertSameRun(result, report)
                self.assertGreater(len(result["matches"]), 10)
                self.assertEqual("matches_subpixel" in result, "subpixel" in parameters)
                if "subpixel" in parameters:
                    self.assertEqual(result["subpixel_matches"], report["subpixel_matches"])
                    if "subpixel_scale" in report:
                        self.assertEqual(result["subpixel_scale"], report["subpixel_scale"]["chosen"])
                    if "subpixel_consistency" in report:
                        self.assertEqual(result["subpixel_consistency"]["corrected"],
                                         report["subpixel_consistency"]["corrected"])
                    tessaly.write_subpixel_matches(self.path("py.txt"), result["matches_subpixel"])
                    with open(self.path("matches-subpixel.txt"), "rb") as a, open(self.path("py.txt"), "rb") as b:
                        self.assertEqual(a.read(), b.read())

    def test_image_paths_and_given_points(self):
        report = self.cli_run("--corners1", self.path_of_corners(1), "--corners2", self.path_of_corners(2))
        result = tessaly.run(*IMAGES, self.F, self.T, corners1=self.points[0], corners2=self.points[1])
        self.assertSameRun(result, report)
        self.assertEqual(result["inputs"], {f"image{k}": IMAGES[k - 1] for k in (1, 2, 3)})
        self.assertEqual(result["detector"], "files")

    def test_warnings_are_those_of_the_command_line(self):
        # No corner in image 1: too few points there, and 0 matches named after the detection.
        report = self.cli_run("--harris-threshold1", "1000")
        result = tessaly.run(*self.images, self.F, self.T, harris_threshold1=1000.0)
        self.assertEqual(len(result["warnings"]), 2, result["warnings"])
        self.assertEqual(result["warnings"], report["warnings"])
        # The tensor file read in the other order swaps T's last two indices.
        swapped = tessaly.run(*self.images, self.F, self.T.transpose(0, 2, 1).copy())["warnings"]
        self.assertEqual(len(swapped), 1, swapped)
        self.assertRegex(swapped[0], r"^F and T disagree: .* px apart \(median\); .*other pvt of read_tm$")

    def path_of_corners(self, k):
        if not hasattr(self, "points"):
            self.points = tessaly.detect(self.images[0], self.images[1], self.F, method="both", window_radius=2)
            for n in (1, 2):
                tessaly.write_corners(self.path(f"given{n}.corners"), self.points[n - 1])
        return self.path(f"given{k}.corners")

    def test_wrong_calls_raise_clear_errors(self):
        points = self.images[0][:2, :2].astype("int32")
        cases = [
            ({"detector": "surf"}, ValueError, "harris, epipolar or both"),
            ({"matcher": "ncc"}, ValueError, "correlation or epipolar"),
            ({"corners1": points}, ValueError, "go together"),
            ({"corners1": points, "corners2": points, "detector": "harris"}, ValueError, "either detector"),
            ({"filter_diameter": 0}, ValueError, "filter_diameter"),
        ]
        for parameters, error, text in cases:
            with self.subTest(parameters=list(parameters)):
                with self.assertRaisesRegex(error, text):
                    tessaly.run(*self.images, self.F, self.T, **parameters)
        with self.assertRaisesRegex(ValueError, "image1: 1000 x 1000 pixels .* above the limit of 0.5 megapixels"):
            tessaly.run(np.zeros((1000, 1000), np.uint8), *self.images[1:], self.F, self.T, max_megapixels=0.5)
        with self.assertRaisesRegex(ValueError, "image1.png: .* above the limit"):
            tessaly.run(*IMAGES, self.F, self.T, max_megapixels=0.01)
        with self.assertRaisesRegex(tessaly.InputError, "missing.png"):
            tessaly.run(self.images[0], self.images[1], self.path("missing.png"), self.F, self.T)
        with self.assertRaises(TypeError):
            tessaly.run(*self.images, self.F, self.T, "harris")  # options are keywords only


class KeywordsTest(unittest.TestCase):
    # Options of 'tessaly-cli run' that are about files, each with what Python takes instead.
    FILE_OPTIONS = {
        "image1": "the first argument", "image2": "the second argument", "image3": "the third argument",
        "fm": "F", "tm": "T", "no-pvt": "T", "cameras": "F and T from geometry_from_cameras",
        "no-filter": "filter=False", "out": "the returned dict", "no-pictures": "the returned dict",
        "montage": "the returned dict", "montage-matches": "the returned dict",
        "montage-width": "the returned dict", "help": "help(tessaly.run)",
        "strict": "the returned 'warnings', which a script tests",
    }
    # Defaults written otherwise in Python: detector None is harris, or the points given.
    PYTHON_DEFAULTS = {"detector": ("None", "harris")}

    def keyword_defaults(self):
        """The keywords of tessaly.run and their defaults, from its signature line."""
        signature = tessaly.run.__doc__.splitlines()[0]
        keywords = {}
        for name, default in re.findall(r"(\w+): [^,=)]+?(?: = ([^,)]+))?(?=,|\))", signature.split("*", 1)[1]):
            keywords[name] = default
        return keywords

    def test_every_option_of_the_command_line_is_a_keyword_with_its_default(self):
        keywords = self.keyword_defaults()
        options = re.findall(r"^  --([a-z0-9-]+)(?: \S+)*\n +(.*)$", cli("help", "run"), re.MULTILINE)
        self.assertGreater(len(options), 40)
        for option, help_text in options:
            with self.subTest(option=option):
                if option in self.FILE_OPTIONS:
                    continue
                keyword = option.replace("-", "_")
                self.assertIn(keyword, keywords, f"--{option} has no keyword in tessaly.run")
                default = re.search(r"\(default (\S+)\)$", help_text)
                if default and keyword in keywords:
                    given, python = default.group(1), keywords[keyword].strip("'")
                    if self.PYTHON_DEFAULTS.get(keyword) == (python, given):
                        continue
                    try:
                        self.assertEqual(float(python), float(given))
                    except ValueError:
                        self.assertEqual(python, given)


class ModuleTest(unittest.TestCase):
    def test_the_module_names_the_build_tessaly_cli_names(self):
        version = f"tessaly-cli {tessaly.__version__}"
        if tessaly.__commit__ is not None:
            version += f" (commit {tessaly.__commit__})"
        self.assertEqual(cli("--version"), version + "\n")

    def test_without_numpy_the_import_fails_saying_what_to_install(self):
        hidden = "import sys; sys.modules['numpy'] = None; import tessaly"
        done = subprocess.run([sys.executable, "-c", hidden], capture_output=True, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("ImportError: tessaly needs NumPy (Debian: apt install python3-numpy)", done.stderr)


if __name__ == "__main__":
    unittest.main()
