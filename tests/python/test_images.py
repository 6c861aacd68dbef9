"""load_gray and the image arrays every function takes."""

import unittest

import numpy as np

import tessaly
from clisupport import IMAGES, SampleTest, cli, read_rows


def write_ppm(path, rgb):
    height, width, _ = rgb.shape
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + rgb.tobytes())


class LoadGrayTest(SampleTest):
    def test_sample_is_read_as_the_command_line_reads_it(self):
        image = tessaly.load_gray(IMAGES[0])
        self.assertEqual((image.dtype, image.shape), (np.uint8, (480, 640)))
        # A low threshold puts a point on almost every texture pixel, so any pixel loaded differently
        # shows up as a different point list.
        cli("detect", "--image1", IMAGES[0], "--image2", IMAGES[1], "--out1", self.path("1.corners"),
            "--out2", self.path("2.corners"), "--harris-threshold1", "0.01", "--window-radius", "1")
        self.assertRecordsEqual(tessaly.detect_harris(image, threshold=0.01, border=1),
                                read_rows(self.path("1.corners"), 2))

    def test_colour_array_converts_as_the_loader_converts_a_colour_file(self):
        rng = np.random.default_rng(5)
        rgb = rng.integers(0, 256, size=(37, 53, 3), dtype=np.uint8)
        write_ppm(self.path("colour.ppm"), rgb)
        loaded = tessaly.load_gray(self.path("colour.ppm"))
        self.assertTrue(np.array_equal(tessaly.to_gray(rgb), loaded))
        self.assertTrue(np.array_equal(tessaly.to_gray(np.ascontiguousarray(rgb[:, :, ::-1]), bgr=True), loaded))
        # Every function takes the colour array as that gray image.
        self.assertRecordsEqual(tessaly.detect_harris(rgb, threshold=0.5, border=2),
                                tessaly.detect_harris(loaded, threshold=0.5, border=2))

    def test_strided_views_are_read_pixel_for_pixel(self):
        image = self.images[0]
        view = image[::2, 1::3]
        self.assertFalse(view.flags.c_contiguous)
        self.assertTrue(np.array_equal(tessaly.to_gray(view), view))
        self.assertRecordsEqual(tessaly.detect_harris(view), tessaly.detect_harris(np.ascontiguousarray(view)))

    def test_wrong_images_raise_clear_errors(self):
        cases = [
            (np.zeros((8, 8), np.float32), TypeError, "dtype uint8"),
            (np.zeros((8, 8), np.uint16), TypeError, "dtype uint8"),
            ([[1, 2], [3, 4]], TypeError, "NumPy array"),
            ("image1.png", TypeError, "NumPy array"),
            (np.zeros((8, 8, 4), np.uint8), ValueError, "(H, W, 3)"),
            (np.zeros(8, np.uint8), ValueError, "(H, W, 3)"),
            (np.zeros((0, 8), np.uint8), ValueError, "empty"),
        ]
        for image, error, text in cases:
            with self.subTest(image=repr(image)[:40]):
                with self.assertRaisesRegex(error, "image") as raised:
                    tessaly.detect_harris(image)
                self.assertIn(text, str(raised.exception))

    def test_unreadable_files_raise_input_error_naming_the_file(self):
        with open(self.path("not-an-image.png"), "w") as f:
            f.write("text")
        for path in (self.path("missing.png"), self.path("not-an-image.png"), self.dir):
            with self.subTest(path=path):
                with self.assertRaises(tessaly.InputError) as raised:
                    tessaly.load_gray(path)
                self.assertIn(path, str(raised.exception))
        self.assertTrue(issubclass(tessaly.InputError, OSError))
        self.assertTrue(issubclass(tessaly.InputError, ValueError))


if __name__ == "__main__":
    unittest.main()
