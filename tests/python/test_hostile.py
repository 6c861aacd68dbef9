"""Arguments the command line refuses are refused here too; long calls answer Ctrl-C."""

import os
import signal
import struct
import threading
import unittest
import zlib

import numpy as np

import tessaly
from clisupport import SampleTest


def png_header_only(path, width, height):
    """A PNG that declares a size and holds no pixels: an image bomb that costs nothing to write."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
                chunk(b"IEND", b""))


class NumberKeywordsTest(SampleTest):
    def test_not_a_number_and_infinity_are_refused_as_the_command_line_refuses_them(self):
        image = self.images[0]
        matches = np.zeros((0, 6), np.int32)
        calls = {
            "threshold": lambda v: tessaly.detect_harris(image, threshold=v),
            "harris_threshold1": lambda v: tessaly.detect(image, image, harris_threshold1=v),
            "disp_grad_threshold": lambda v: tessaly.filter_disparity(matches, disp_grad_threshold=v),
            "link_tolerance": lambda v: tessaly.tracks([matches], [self.cameras[0]] * 3, link_tolerance=v),
            "max_track_error": lambda v: tessaly.tracks([matches], [self.cameras[0]] * 3, max_track_error=v),
            "correlation_threshold": lambda v: tessaly.run(image, image, image, self.F, self.T,
                                                           correlation_threshold=v),
        }
        for name, call in calls.items():
            for value in (float("nan"), float("inf"), -float("inf"), 1e39):
                with self.subTest(name=name, value=value):
                    with self.assertRaisesRegex(ValueError, f"^{name} needs a number, not "):
                        call(value)


class MegapixelLimitTest(SampleTest):
    def test_images_above_the_limit_are_refused_before_any_work(self):
        # 900 megapixels that take no memory: the array is one byte broadcast.
        broadcast = np.broadcast_to(np.uint8(7), (30000, 30000))
        with self.assertRaisesRegex(ValueError, r"^image: 30000 x 30000 pixels \(900.0 megapixels\) is above the "
                                                r"limit of 100 megapixels\. Give max_megapixels=900 or more"):
            tessaly.detect_harris(broadcast)
        png_header_only(self.path("bomb.png"), 20000, 20000)
        with self.assertRaisesRegex(ValueError, "bomb.png: 20000 x 20000 pixels .* max_megapixels=400 or more"):
            tessaly.load_gray(self.path("bomb.png"))
        # The limit is the caller's: above it, the header-only file fails as the empty file it is.
        with self.assertRaises(tessaly.InputError):
            tessaly.load_gray(self.path("bomb.png"), max_megapixels=400)
        with self.assertRaisesRegex(ValueError, "image: 640 x 480 pixels"):
            tessaly.detect_harris(self.images[0], max_megapixels=0.1)
        with self.assertRaisesRegex(ValueError, "max_megapixels must be a positive number"):
            tessaly.detect_harris(self.images[0], max_megapixels=float("nan"))


class InterruptionTest(unittest.TestCase):
    def setUp(self):
        self.image = np.random.default_rng(3).integers(0, 256, (3000, 3000), dtype=np.uint8)

    def test_signals_are_handled_between_chunks_of_a_long_call(self):
        ticks = []
        previous = signal.signal(signal.SIGALRM, lambda *_: ticks.append(1))
        try:
            # A signal every few milliseconds; without the checks between chunks its handler would run
            # once, after the call.
            signal.setitimer(signal.ITIMER_REAL, 0.002, 0.002)
            tessaly.detect_harris(self.image, threshold=1e30)
            signal.setitimer(signal.ITIMER_REAL, 0, 0)
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0, 0)
            signal.signal(signal.SIGALRM, previous)
        self.assertGreater(len(ticks), 1)

    def test_ctrl_c_raises_keyboard_interrupt_and_the_module_goes_on(self):
        large = np.random.default_rng(4).integers(0, 256, (8000, 8000), dtype=np.uint8)
        timer = threading.Timer(0.05, lambda: os.kill(os.getpid(), signal.SIGINT))
        with self.assertRaises(KeyboardInterrupt):
            timer.start()
            tessaly.detect_harris(large, threshold=1e30)
        timer.join()
        self.assertEqual(tessaly.detect_harris(self.image[:100, :100], threshold=1e30).shape, (0, 2))


if __name__ == "__main__":
    unittest.main()
