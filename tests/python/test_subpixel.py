"""refine_subpixel and write_subpixel_matches against 'tessaly-cli match --subpixel'."""

import os
import unittest

import numpy as np

import tessaly
from clisupport import GEOMETRY_OPTIONS, IMAGES, SampleTest, cli, read_rows


class SubpixelTest(SampleTest):
    def test_refinement_writes_the_command_lines_file(self):
        corners = tessaly.detect(self.images[0], self.images[1], self.F, method="both")
        tessaly.write_corners(self.path("1.corners"), corners[0])
        tessaly.write_corners(self.path("2.corners"), corners[1])
        for method, scale in (("alignment", 1), ("translation", 1), ("parabola", 1), ("alignment", 2)):
            with self.subTest(method=method, scale=scale):
                cli("match", "--image1", IMAGES[0], "--image2", IMAGES[1], "--image3", IMAGES[2], "--corners1",
                    self.path("1.corners"), "--corners2", self.path("2.corners"), *GEOMETRY_OPTIONS,
                    "--window-radius", "5", "--out", self.path("m.matches"), "--subpixel",
                    "--subpixel-method", method, "--subpixel-scale", str(scale))
                matches = read_rows(self.path("m.matches"), 6)
                result = tessaly.refine_subpixel(*self.images, matches, window_radius=5, subpixel_method=method,
                                                 subpixel_scale=scale)
                self.assertEqual(result["matches"].shape, matches.shape)
                self.assertEqual(result["failed"], int(np.count_nonzero(~result["refined"])))
                self.assertGreater(np.count_nonzero(result["refined"]), len(matches) // 2)
                # Records that kept their integer position hold exactly it.
                kept = ~result["refined"]
                self.assertTrue(np.array_equal(result["matches"][kept], matches[kept]))
                tessaly.write_subpixel_matches(self.path("py.txt"), result["matches"])
                with open(self.path("matches-subpixel.txt"), "rb") as a, open(self.path("py.txt"), "rb") as b:
                    self.assertEqual(a.read(), b.read())

    def test_wrong_calls_raise_clear_errors(self):
        matches = np.zeros((1, 6), np.int32)
        cases = [
            (lambda: tessaly.refine_subpixel(*self.images, matches, subpixel_method="lk"), ValueError, "parabola"),
            (lambda: tessaly.refine_subpixel(*self.images, matches, subpixel_scale=3), ValueError, "1, 2 or 4"),
            (lambda: tessaly.refine_subpixel(*self.images, matches.astype(float)), TypeError, "integers"),
            (lambda: tessaly.write_subpixel_matches(self.path("s.txt"), np.full((1, 6), np.nan)), ValueError, "finite"),
            (lambda: tessaly.write_subpixel_matches(self.path("s.txt"), np.zeros((1, 5))), ValueError, r"\(M, 6\)"),
        ]
        for n, (call, error, text) in enumerate(cases):
            with self.subTest(case=n):
                with self.assertRaisesRegex(error, text):
                    call()


if __name__ == "__main__":
    unittest.main()
