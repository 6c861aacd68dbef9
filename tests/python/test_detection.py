"""detect_harris, detect_epipolar and detect against 'tessaly-cli detect'."""

import unittest

import numpy as np

import tessaly
from clisupport import GEOMETRY_OPTIONS, IMAGES, SampleTest, cli, read_rows


class DetectionTest(SampleTest):
    def cli_detect(self, *options):
        cli("detect", "--image1", IMAGES[0], "--image2", IMAGES[1], "--out1", self.path("1.corners"),
            "--out2", self.path("2.corners"), *GEOMETRY_OPTIONS, *options)
        return read_rows(self.path("1.corners"), 2), read_rows(self.path("2.corners"), 2)

    def test_every_method_gives_the_command_lines_points(self):
        image1, image2 = self.images[:2]
        # Defaults, then other values for every parameter the method reads.
        cases = [
            ("harris", {}),
            ("harris", {"harris_threshold1": 5, "harris_threshold2": 0.7, "window_radius": 9}),
            ("epipolar", {}),
            ("epipolar", {"eg_detect_threshold": 40, "window_radius": 2, "line_skip": 3, "column_skip": 2,
                          "derivative_scale": 1.5, "filter_diameter": 7}),
            ("both", {}),
        ]
        for method, parameters in cases:
            with self.subTest(method=method, parameters=parameters):
                options = [text for name, value in parameters.items()
                           for text in (f"--{name.replace('_', '-')}", str(value))]
                expected1, expected2 = self.cli_detect("--method", method, *options)
                self.assertGreater(len(expected1), 50)
                points1, points2 = tessaly.detect(image1, image2, self.F, method=method, **parameters)
                self.assertRecordsEqual(points1, expected1)
                self.assertRecordsEqual(points2, expected2)
                if method == "harris":
                    radius = parameters.get("window_radius", 4)
                    self.assertRecordsEqual(tessaly.detect_harris(image1, parameters.get("harris_threshold1", 2),
                                                                  radius), expected1)
                    self.assertRecordsEqual(tessaly.detect_harris(image2, threshold=parameters.get(
                        "harris_threshold2", 2), border=radius), expected2)
                if method == "epipolar":
                    points1, points2 = tessaly.detect_epipolar(image1, image2, self.F, **parameters)
                    self.assertRecordsEqual(points1, expected1)
                    self.assertRecordsEqual(points2, expected2)

    def test_max_corners_keeps_what_the_command_lines_count_keeps(self):
        image1, image2 = self.images[:2]
        for count in (0, 1, 100, 10 ** 7):
            with self.subTest(count=count):
                expected1, expected2 = self.cli_detect("--max-corners1", str(count), "--max-corners2", str(count))
                self.assertRecordsEqual(tessaly.detect_harris(image1, max_corners=count), expected1)
                self.assertRecordsEqual(tessaly.detect_harris(image2, max_corners=count), expected2)
                self.assertLessEqual(len(expected1), count)
        self.assertEqual(len(tessaly.detect_harris(image1, max_corners=100)), 100)
        with self.assertRaisesRegex(ValueError, "max_corners"):
            tessaly.detect_harris(image1, max_corners=-1)

    def test_harris_needs_no_geometry(self):
        points1, _ = tessaly.detect(self.images[0], self.images[1])
        self.assertRecordsEqual(points1, tessaly.detect_harris(self.images[0]))

    def test_wrong_calls_raise_clear_errors(self):
        image1, image2 = self.images[:2]
        cases = [
            (lambda: tessaly.detect(image1, image2, method="epipolar"), ValueError, "needs F"),
            (lambda: tessaly.detect(image1, image2, self.F, method="sift"), ValueError, "harris, epipolar or both"),
            (lambda: tessaly.detect_epipolar(image1, image2, self.F, line_skip=0), ValueError, r"line_skip .* 1 \.\. 1000"),
            (lambda: tessaly.detect_epipolar(image1, image2, self.F, column_skip=1001), ValueError, "column_skip"),
            (lambda: tessaly.detect_epipolar(image1, image2, self.F, filter_diameter=0), ValueError, "filter_diameter"),
            (lambda: tessaly.detect_epipolar(image1, image2, self.F, derivative_scale=3e9), ValueError, "derivative_scale"),
            (lambda: tessaly.detect_epipolar(image1, image2, self.F.T.reshape(9)), ValueError, r"F must have shape \(3, 3\)"),
            (lambda: tessaly.detect_epipolar(image1, image2.astype(np.int16), self.F), TypeError, "image2 must have dtype uint8"),
            (lambda: tessaly.detect_harris(image1, threshold="2"), TypeError, ""),
            (lambda: tessaly.detect_harris(image1, border=2.5), TypeError, ""),
        ]
        for n, (call, error, text) in enumerate(cases):
            with self.subTest(case=n):
                with self.assertRaisesRegex(error, text):
                    call()

    def test_tiny_and_extreme_inputs_give_no_points_without_failing(self):
        tiny = np.full((3, 2), 7, np.uint8)
        self.assertEqual(tessaly.detect_harris(tiny).shape, (0, 2))
        self.assertEqual(tessaly.detect_harris(self.images[0], border=100000).shape, (0, 2))
        points1, points2 = tessaly.detect(tiny, tiny, self.F, method="both", window_radius=-5)
        self.assertEqual((points1.shape, points2.shape), ((0, 2), (0, 2)))


if __name__ == "__main__":
    unittest.main()
