"""evaluate and evaluate_truth against 'tessaly-cli eval --json'."""

import math
import unittest

import numpy as np

import tessaly
from clisupport import CAMERA_FILES, SAMPLE, SampleTest, cli_json


class EvaluationTest(SampleTest):
    def assertSameSummary(self, result, printed):
        self.assertEqual(set(result), set(printed))
        for key, value in printed.items():
            if isinstance(value, float):
                # The command line prints six significant digits.
                self.assertEqual(float(f"{result[key]:.6g}"), value, key)
            elif value is None:
                self.assertTrue(result[key] is None or not math.isfinite(result[key]), key)
            else:
                self.assertEqual(result[key], value, key)

    def test_both_references_give_the_command_lines_summary(self):
        matches = tessaly.run(*self.images, self.F, self.T)["matches"]
        # A wrong match, a match without truth (left edge) and a repeated one.
        extra = np.array([[300, 200, 350, 260, 10, 10], [0, 240, 10, 240, 20, 240]], np.int32)
        matches = np.vstack([matches, extra, matches[:1]])
        tessaly.write_matches(self.path("m.matches"), matches)
        for tolerance in (2, 0.3):
            with self.subTest(tolerance=tolerance):
                options = ["--matches", self.path("m.matches"), "--tolerance", str(tolerance), "--json"]
                self.assertSameSummary(tessaly.evaluate(matches, *self.cameras, tolerance=tolerance),
                                       cli_json("eval", *options, "--cameras", *CAMERA_FILES))
                self.assertSameSummary(tessaly.evaluate_truth(matches, SAMPLE, tolerance),
                                       cli_json("eval", *options, "--truth", SAMPLE))
        result = tessaly.evaluate_truth(matches, SAMPLE)
        self.assertLess(result["evaluated"], result["matches"])

    def test_sub_pixel_matches_and_the_errors_of_each_match(self):
        result = tessaly.run(*self.images, self.F, self.T, subpixel=True)
        tessaly.write_subpixel_matches(self.path("s.txt"), result["matches_subpixel"])
        # The file holds thousandths of a pixel: both faces judge the same numbers.
        refined = np.loadtxt(self.path("s.txt"), comments="#").reshape(-1, 6)
        for matches, path in ((result["matches"], None), (refined, self.path("s.txt"))):
            if path is None:
                tessaly.write_matches(self.path("m.matches"), matches)
                path = self.path("m.matches")
            for reference, call in (("--cameras", lambda **k: tessaly.evaluate(matches, *self.cameras, **k)),
                                    ("--truth", lambda **k: tessaly.evaluate_truth(matches, SAMPLE, **k))):
                with self.subTest(dtype=str(matches.dtype), reference=reference):
                    arguments = [*CAMERA_FILES] if reference == "--cameras" else [SAMPLE]
                    printed = cli_json("eval", "--matches", path, "--json", "--per-match", reference, *arguments)
                    columns = printed.pop("per_match")
                    mine = call(per_match=True)
                    own_columns = mine.pop("per_match")
                    self.assertSameSummary(mine, printed)
                    expected = (["epipolar_error", "transfer_error", "reprojection_rms"] if reference == "--cameras"
                                else ["error_image2", "error_image3"])
                    self.assertEqual(list(columns), expected)
                    self.assertEqual(list(own_columns), expected)
                    for name in expected:
                        self.assertEqual(len(columns[name]), len(matches))
                        for value, own in zip(columns[name], own_columns[name]):
                            if value is None:
                                self.assertFalse(math.isfinite(own))
                            else:
                                self.assertEqual(float(f"{own:.6g}"), value)

    def test_no_matches_give_missing_figures(self):
        result = tessaly.evaluate(np.zeros((0, 6), np.int32), *self.cameras)
        self.assertEqual((result["matches"], result["precision"], result["median_error_image2"]), (0, None, None))

    def test_wrong_calls_raise_clear_errors(self):
        matches = np.zeros((1, 6), np.int32)
        P1, P2, P3 = self.cameras
        cases = [
            (lambda: tessaly.evaluate(matches, P1, P2, P3, tolerance=-1), ValueError, "negative"),
            (lambda: tessaly.evaluate(matches, np.zeros((3, 4)), P2, P3), tessaly.InputError, "degenerate"),
            (lambda: tessaly.evaluate(matches, P1, P2, np.full((3, 4), np.inf)), ValueError, "P3 .* not finite"),
            (lambda: tessaly.evaluate(np.full((1, 6), np.nan), P1, P2, P3), ValueError, "matches .* not finite"),
            (lambda: tessaly.evaluate_truth(matches, self.path("none")), tessaly.InputError, "truth.png"),
        ]
        for n, (call, error, text) in enumerate(cases):
            with self.subTest(case=n):
                with self.assertRaisesRegex(error, text):
                    call()


if __name__ == "__main__":
    unittest.main()
