"""tracks against 'tessaly-cli tracks --link' on finished runs."""

import json
import os
import unittest

import numpy as np

import tessaly
from clisupport import CAMERA_FILES, IMAGES, SampleTest, cli, read_rows

# Four views from the sample: 1, 2, 3 and 2 again, so that triplet 1 (views 2, 3, 2) continues the
# tracks of triplet 0 (views 1, 2, 3).
VIEWS = [0, 1, 2, 1]


class TracksTest(SampleTest):
    def setUp(self):
        super().setUp()
        with open(self.path("seq.txt"), "w") as f:
            for v in VIEWS:
                f.write(f"{IMAGES[v]} {CAMERA_FILES[v]}\n")
        self.runs = []
        for t in range(len(VIEWS) - 2):
            folder = self.path(f"run{t}")
            views = VIEWS[t:t + 3]
            cli("run", *[text for k, v in enumerate(views) for text in (f"--image{k + 1}", IMAGES[v])],
                "--cameras", *[CAMERA_FILES[v] for v in views], "--no-pictures", "--subpixel", "--out", folder)
            self.runs.append(folder)
        self.matches = [read_rows(os.path.join(folder, "matches.matches"), 6) for folder in self.runs]
        self.cameras4 = [self.cameras[v] for v in VIEWS]

    def cli_tracks(self, *options):
        out = self.path("tracks")
        cli("tracks", "--link", *self.runs, "--list", self.path("seq.txt"), "--out", out, *options)
        with open(os.path.join(out, "tracks.txt")) as f:
            tracks = [np.array([float(v) for v in line.split()]).reshape(-1, 3) for line in f if line.strip()]
        with open(os.path.join(out, "report.json")) as f:
            return tracks, json.load(f)

    def test_linked_tracks_are_the_command_lines(self):
        for parameters in ({}, {"link_tolerance": 0.5, "max_track_error": 0.4}):
            with self.subTest(parameters=parameters):
                options = [text for name, value in parameters.items()
                           for text in (f"--{name.replace('_', '-')}", str(value))]
                expected, report = self.cli_tracks(*options)
                result = tessaly.tracks(self.matches, self.cameras4, **parameters)
                self.assertGreater(len(expected), 100)
                self.assertTrue(any(len(track) == 4 for track in expected))
                self.assertEqual(len(result["tracks"]), len(expected))
                for track, line in zip(result["tracks"], expected):
                    self.assertTrue(np.array_equal(track, line))
                linking = report["linking"]
                self.assertEqual((result["links"], result["conflicting_groups"], result["conflicting_matches"]),
                                 (linking["links"], linking["conflicts"]["groups_dropped"],
                                  linking["conflicts"]["matches_dropped"]))
                counts = report["tracks"]
                self.assertEqual((result["linked_tracks"], result["without_point"], result["above_max_error"]),
                                 (counts["linked"], counts["without_point"], counts["above_max_error"]))
                rms = [value for value in result["rms"] if value is not None]
                self.assertEqual(max(rms), counts["rms_px"]["max"])
                # The points of points.ply (shortest round-trip decimals), each beside its track's index.
                with open(os.path.join(self.path("tracks"), "points.ply")) as f:
                    rows = np.array([[float(v) for v in line.split()] for line in f.read().split("end_header\n")[1].splitlines()])
                finite = ~np.isnan(result["points"][:, 0])
                self.assertEqual(result["points"].shape, (len(expected), 3))
                # x y z, red green blue, track, views, error
                self.assertTrue(np.array_equal(rows[:, 6], np.flatnonzero(finite)))
                self.assertTrue(np.array_equal(rows[:, :3], result["points"][finite]))
                self.assertAlmostEqual(float(np.median(rms)), counts["rms_px"]["median"], places=12)

    def test_refined_tracks_are_those_of_tracks_link_subpixel(self):
        expected, report = self.cli_tracks("--subpixel")
        refined = [np.loadtxt(os.path.join(folder, "matches-subpixel.txt"), ndmin=2) for folder in self.runs]
        result = tessaly.tracks(self.matches, self.cameras4, matches_subpixel=refined)
        self.assertEqual(len(result["tracks"]), len(expected))
        # tracks.txt holds the positions to 1/1000 pixel; a track carries its first view's offset on to
        # the others, so its positions need not be thousandths themselves.
        for track, line in zip(result["tracks"], expected):
            self.assertTrue(np.array_equal(track[:, 0], line[:, 0]))
            self.assertLessEqual(float(np.max(np.abs(track[:, 1:] - line[:, 1:]))), 0.0005 + 1e-9)
        self.assertTrue(any(np.any(track[:, 1:] != np.floor(track[:, 1:])) for track in result["tracks"]))
        rms = [value for value in result["rms"] if value is not None]
        self.assertAlmostEqual(float(np.median(rms)), report["tracks"]["rms_px"]["median"], places=12)
        self.assertEqual(result["links"], report["linking"]["links"])

    def test_track_files_read_and_score_as_eval_tracks(self):
        expected, _ = self.cli_tracks("--subpixel")
        out = self.path("tracks")
        # The same tracks in the VGG layout: each view's corners, and per track an index or '*' per view.
        corners = [[] for _ in VIEWS]
        with open(self.path("t.nview-corners"), "w") as f:
            for track in expected:
                seen = {int(v): (x, y) for v, x, y in track}
                indices = []
                for view in range(len(VIEWS)):
                    if view in seen:
                        indices.append(str(len(corners[view])))
                        corners[view].append(seen[view])
                    else:
                        indices.append("*")
                f.write(" ".join(indices) + "\n")
        for view, points in enumerate(corners):
            np.savetxt(self.path(f"t.{view:03d}.corners"), np.array(points).reshape(-1, 2), fmt="%.3f")
        for name in ("tracks.txt", "tracks.csv", "../t.nview-corners"):
            with self.subTest(file=name):
                path = os.path.join(out, name)
                read = tessaly.read_tracks(path)
                self.assertEqual(read["views"], len(VIEWS))
                self.assertEqual(len(read["tracks"]), len(expected))
                tolerance = 0.0051 if name.endswith(".csv") else 0  # two decimals
                for track, line in zip(read["tracks"], expected):
                    self.assertTrue(np.array_equal(track[:, 0], line[:, 0]))
                    self.assertLessEqual(float(np.max(np.abs(track[:, 1:] - line[:, 1:]))), tolerance)
                scores = tessaly.score_tracks(read["tracks"], self.cameras4, reference=expected)
                command = json.loads(cli("eval-tracks", "--tracks", path, "--list", self.path("seq.txt"),
                                         "--reference", os.path.join(out, "tracks.txt"), "--json"))
                command["by_length"] = {int(k): v for k, v in command["by_length"].items()}
                self.assertEqual(scores, command)
                self.assertEqual(scores["reference"]["found"], len(expected))
        self.assertEqual(tessaly.score_tracks(expected, self.cameras4, views=2)["views"], 2)
        with self.assertRaisesRegex(tessaly.InputError, "is neither a corner index nor"):
            with open(self.path("bad.nview-corners"), "w") as f:
                f.write("0 x\n")
            tessaly.read_tracks(self.path("bad.nview-corners"))
        with self.assertRaisesRegex(ValueError, r"tracks\[1\]: views must be whole numbers from 0, in ascending"):
            tessaly.score_tracks([expected[0], expected[0][::-1]], self.cameras4)
        with self.assertRaisesRegex(ValueError, "3 cameras for 4 views; views=N"):
            tessaly.score_tracks(expected, self.cameras4[:3])

    def test_wrong_calls_raise_clear_errors(self):
        refined = [m.astype(np.float64) for m in self.matches]
        cases = [
            (lambda: tessaly.tracks(self.matches[:1], self.cameras4), ValueError, "make 2 triplets, not 1"),
            (lambda: tessaly.tracks(self.matches, self.cameras4[:2]), ValueError, "at least 3"),
            (lambda: tessaly.tracks(self.matches, self.cameras4, link_tolerance=-1), ValueError, "link_tolerance"),
            (lambda: tessaly.tracks([self.matches[0], self.matches[1][:, :4]], self.cameras4), ValueError,
             r"triplet_matches\[1\] must have shape"),
            (lambda: tessaly.tracks(self.matches, self.cameras4[:3] + [None]), TypeError, r"cameras\[3\]"),
            (lambda: tessaly.tracks(refined, self.cameras4), TypeError, "go beside them as matches_subpixel"),
            (lambda: tessaly.tracks(self.matches, self.cameras4, matches_subpixel=refined[:1]), ValueError,
             "1 arrays for 2 triplets"),
            (lambda: tessaly.tracks(self.matches, self.cameras4, matches_subpixel=[refined[0], refined[1][1:]]),
             ValueError, r"matches_subpixel\[1\] has \d+ rows for the \d+ matches"),
        ]
        for n, (call, error, text) in enumerate(cases):
            with self.subTest(case=n):
                with self.assertRaisesRegex(error, text):
                    call()


if __name__ == "__main__":
    unittest.main()
