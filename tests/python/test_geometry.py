"""Geometry files, F and T from cameras, and the transfer into image 3."""

import unittest

import numpy as np

import tessaly
from clisupport import CAMERA_FILES, GEOMETRY_OPTIONS, IMAGES, SAMPLE, SampleTest, cli


class GeometryTest(SampleTest):
    def test_cameras_and_derived_geometry_are_the_command_lines(self):
        with open(CAMERA_FILES[0]) as f:
            numbers = [float(token) for token in f.read().split()]
        self.assertEqual(self.cameras[0].dtype, np.float64)
        self.assertTrue(np.array_equal(self.cameras[0], np.array(numbers).reshape(3, 4)))
        self.assertEqual((self.F.dtype, self.F.shape, self.T.dtype, self.T.shape),
                         (np.float32, (3, 3), np.float32, (3, 3, 3)))
        # The writers are the command line's: the files of F and T match byte for byte, in both orders.
        for pvt in (True, False):
            cli("geometry", *GEOMETRY_OPTIONS, "--fm", self.path("cli.FM"), "--tm", self.path("cli.TM"),
                *([] if pvt else ["--no-pvt"]))
            tessaly.write_fm(self.path("py.FM"), self.F)
            tessaly.write_tm(self.path("py.TM"), self.T, pvt=pvt)
            for name in ("FM", "TM"):
                with open(self.path("cli." + name), "rb") as a, open(self.path("py." + name), "rb") as b:
                    self.assertEqual(a.read(), b.read(), name)
            self.assertTrue(np.array_equal(tessaly.read_tm(self.path("py.TM"), pvt=pvt), self.T))
        self.assertTrue(np.array_equal(tessaly.read_fm(self.path("cli.FM")), self.F))

    def test_colmap_models_read_as_import_writes_them(self):
        cli("run", *[text for k in range(3) for text in (f"--image{k + 1}", IMAGES[k])], "--cameras", *CAMERA_FILES,
            "--no-pictures", "--out", self.path("run"))
        cli("export", "--format", "colmap", "--from", self.path("run"), "--out", self.path("colmap"))
        cli("import", "--format", "colmap", "--from", self.path("colmap/sparse"), "--images", SAMPLE,
            "--out", self.path("imported"))
        model = tessaly.read_colmap_model(self.path("colmap/sparse"))
        self.assertEqual(model["names"], ["image1.png", "image2.png", "image3.png"])
        self.assertFalse(model["binary"])
        for name, P, original in zip(model["names"], model["cameras"], self.cameras):
            self.assertTrue(np.array_equal(P, tessaly.read_p(self.path(f"imported/cameras/{name}.P"))))
            scale = lambda M: M / M.flat[np.argmax(np.abs(M))]
            self.assertTrue(np.allclose(scale(P), scale(original), rtol=0, atol=1e-12))
        with open(self.path("colmap/sparse/cameras.txt"), "a") as f:
            f.write("9 SIMPLE_RADIAL 640 480 700 320 240 0.01\n")
        with open(self.path("colmap/sparse/images.txt"), "a") as f:
            f.write("9 1 0 0 0 0 0 5 9 image9.png\n\n")
        with self.assertRaisesRegex(tessaly.InputError, "lens distortion"):
            tessaly.read_colmap_model(self.path("colmap/sparse"))
        with self.assertRaisesRegex(tessaly.InputError, "no COLMAP model"):
            tessaly.read_colmap_model(self.path("run"))

    def test_tensor_file_orders(self):
        numbers = np.arange(1, 28, dtype=np.float32) * 0.5
        with open(self.path("t.TM"), "w") as f:
            f.write(" ".join(f"{v:g}" for v in numbers))
        self.assertTrue(np.array_equal(tessaly.read_tm(self.path("t.TM"), pvt=False).ravel(), numbers))
        pvt = tessaly.read_tm(self.path("t.TM"))
        for n, value in enumerate(numbers):
            self.assertEqual(pvt[n // 9, n % 3, n // 3 % 3], value)

    def test_transfer_gives_what_the_command_line_prints(self):
        pairs = [(320, 240, 331, 236), (10, 10, 18, 5), (600, 450, 610, 440), (0, 0, 0, 0),
                 (5000, 7, 100000, 3)]
        for pair in pairs:
            with self.subTest(pair=pair):
                printed = cli("transfer", *GEOMETRY_OPTIONS, *pair).split()
                self.assertEqual(tessaly.transfer(self.T, *pair), tuple(int(v) for v in printed))

    def test_bad_files_raise_input_error_naming_the_file_and_line(self):
        with open(self.path("short.FM"), "w") as f:
            f.write("1 2 3\n4 5 6\n7 8\n")
        with open(self.path("word.P"), "w") as f:
            f.write("1 2 3 4\n5 six 7 8\n")
        cases = [(tessaly.read_fm, self.path("missing.FM"), "missing.FM"),
                 (tessaly.read_fm, self.path("short.FM"), "short.FM"),
                 (tessaly.read_tm, self.path("short.FM"), "short.FM"),
                 (tessaly.read_p, self.path("word.P"), "line 2")]
        for read, path, text in cases:
            with self.subTest(path=path):
                with self.assertRaisesRegex(tessaly.InputError, text):
                    read(path)
        with self.assertRaisesRegex(tessaly.InputError, "no-such-folder"):
            tessaly.write_fm(self.path("no-such-folder/F.FM"), self.F)

    def test_wrong_arrays_raise_clear_errors(self):
        P1, P2, P3 = self.cameras
        cases = [
            (lambda: tessaly.transfer(self.T.reshape(27), 1, 2, 3, 4), ValueError, r"T must have shape \(3, 3, 3\)"),
            (lambda: tessaly.transfer(self.T.astype(str), 1, 2, 3, 4), TypeError, "T must hold real numbers"),
            (lambda: tessaly.transfer(self.T, 1.5, 2, 3, 4), TypeError, ""),
            (lambda: tessaly.write_fm(self.path("F.FM"), np.full((3, 3), np.nan)), ValueError, "finite"),
            (lambda: tessaly.write_fm(self.path("F.FM"), np.full((3, 3), 1e39)), ValueError, "finite"),
            (lambda: tessaly.write_tm(self.path("T.TM"), self.F), ValueError, "T must have shape"),
            (lambda: tessaly.geometry_from_cameras(P1, P2, P3[:, :3]), ValueError, "P3 must have shape"),
            (lambda: tessaly.geometry_from_cameras(P1, P2, None), TypeError, "P3 must be a NumPy array"),
            (lambda: tessaly.geometry_from_cameras(np.zeros((3, 4)), P2, P3), tessaly.InputError, "cameras"),
            # One camera three times: refused as 'tracks' refuses it, not a noise F.
            (lambda: tessaly.geometry_from_cameras(P1, P1, P1), tessaly.InputError, "cameras 1 and 2 have the same centre"),
            (lambda: tessaly.geometry_from_cameras(P1.astype(np.float32), P1, P3), tessaly.InputError, "same centre"),
            # A tensor of zeros transfers no point.
            (lambda: tessaly.transfer(np.zeros((3, 3, 3)), 1, 2, 3, 4), tessaly.InputError, "T: the trifocal tensor is all zeros"),
        ]
        for n, (call, error, text) in enumerate(cases):
            with self.subTest(case=n):
                with self.assertRaisesRegex(error, text):
                    call()


if __name__ == "__main__":
    unittest.main()
