"""match_correlation, match_epipolar and filter_disparity against 'tessaly-cli match' and 'filter'."""

import threading
import unittest

import numpy as np

import tessaly
from clisupport import GEOMETRY_OPTIONS, IMAGES, SampleTest, cli, read_rows


class MatchingTest(SampleTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.corners = tessaly.detect(cls.images[0], cls.images[1], cls.F, method="both")

    def setUp(self):
        super().setUp()
        # Points on and near the edges, which the command line leaves out of its files at the window radius.
        edges = np.array([[0, 0], [3, 100], [4, 4], [635, 475], [636, 200], [639, 479]], np.int32)
        self.corners1 = np.vstack([edges, self.corners[0]])
        self.corners2 = np.vstack([self.corners[1], edges])
        tessaly.write_corners(self.path("1.corners"), self.corners1)
        tessaly.write_corners(self.path("2.corners"), self.corners2)

    def cli_match(self, *options):
        cli("match", "--image1", IMAGES[0], "--image2", IMAGES[1], "--image3", IMAGES[2], "--corners1",
            self.path("1.corners"), "--corners2", self.path("2.corners"), *GEOMETRY_OPTIONS,
            "--out", self.path("m.matches"), *options)
        return read_rows(self.path("m.matches"), 6)

    def match(self, method, **parameters):
        call = tessaly.match_correlation if method == "correlation" else tessaly.match_epipolar
        return call(*self.images, self.corners1, self.corners2, self.F, self.T, **parameters)

    def test_both_matchers_give_the_command_lines_records(self):
        cases = [
            ("correlation", {}),
            ("correlation", {"window_radius": 6, "correlation_threshold": 0.8, "epipolar_distance2": 2.5,
                             "search_radius3": 3}),
            ("epipolar", {}),
            ("epipolar", {"window_radius": 3, "eg_match_threshold": 25, "epipolar_distance2": 0.5,
                          "min_gradient3": 30, "derivative_scale": 2.9, "filter_diameter": 7, "weight_ratio": 60}),
        ]
        for method, parameters in cases:
            with self.subTest(method=method, parameters=parameters):
                options = [text for name, value in parameters.items()
                           for text in (f"--{name.replace('_', '-')}", str(value))]
                expected = self.cli_match("--method", method, *options)
                self.assertGreater(len(expected), 100)
                self.assertRecordsEqual(self.match(method, **parameters), expected)

    def test_filter_gives_the_command_lines_records(self):
        matches = self.match("correlation", correlation_threshold=0.3, epipolar_distance2=4)
        # A repeated record counts once, as when the command line reads the file.
        matches = np.vstack([matches, matches[:5]])
        tessaly.write_matches(self.path("in.matches"), matches)
        self.assertRecordsEqual(tessaly.read_matches(self.path("in.matches")), matches)
        for parameters in ({}, {"neighbors_considered": 5, "consistent_neighbors": 4, "disp_grad_threshold": 0.4}):
            with self.subTest(parameters=parameters):
                options = [text for name, value in parameters.items()
                           for text in (f"--{name.replace('_', '-')}", str(value))]
                cli("filter", "--matches", self.path("in.matches"), "--out", self.path("out.matches"), *options)
                expected = read_rows(self.path("out.matches"), 6)
                self.assertLess(len(expected), len(matches) - 5)
                self.assertRecordsEqual(tessaly.filter_disparity(matches, **parameters), expected)

    def test_two_matchings_in_two_threads_give_the_single_results(self):
        expected = {method: self.match(method) for method in ("correlation", "epipolar")}
        results = {}

        def work(method):
            results[method] = [self.match(method) for _ in range(3)]

        threads = [threading.Thread(target=work, args=(method,)) for method in expected]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for method, runs in results.items():
            for records in runs:
                self.assertRecordsEqual(records, expected[method])

    def test_wrong_arrays_raise_clear_errors(self):
        image1, image2, image3 = self.images
        c1, c2 = self.corners1, self.corners2
        cases = [
            ((image1, image2, image3, c1[:, :1], c2, self.F, self.T), ValueError, r"corners1 must have shape \(N, 2\)"),
            ((image1, image2, image3, c1, c2.astype(np.float64), self.F, self.T), TypeError, "corners2 must hold integers"),
            ((image1, image2, image3, c1 + 2**40, c2, self.F, self.T), ValueError, "corners1 .* 32-bit"),
            ((image1, image2, image3, c1, c2, self.F, self.T.reshape(3, 9)), ValueError, "T must have shape"),
            ((image1, image2, None, c1, c2, self.F, self.T), TypeError, "image3 must be a NumPy array"),
        ]
        for n, (arguments, error, text) in enumerate(cases):
            with self.subTest(case=n):
                with self.assertRaisesRegex(error, text):
                    tessaly.match_correlation(*arguments)
        with self.assertRaisesRegex(ValueError, "filter_diameter"):
            tessaly.match_epipolar(*self.images, c1, c2, self.F, self.T, filter_diameter=1001)
        with self.assertRaisesRegex(ValueError, r"matches must have shape \(N, 6\)"):
            tessaly.filter_disparity(c1)
        with self.assertRaisesRegex(tessaly.InputError, "line 2"):
            with open(self.path("bad.matches"), "w") as f:
                f.write("1 2 3 4 5 6\n1 2 3 x 5 6\n")
            tessaly.read_matches(self.path("bad.matches"))

    def test_no_points_give_no_matches(self):
        none = np.zeros((0, 2), np.int32)
        self.assertEqual(tessaly.match_correlation(*self.images, none, self.corners2, self.F, self.T).shape, (0, 6))
        self.assertEqual(tessaly.filter_disparity(np.zeros((0, 6), np.int64)).shape, (0, 6))


if __name__ == "__main__":
    unittest.main()
