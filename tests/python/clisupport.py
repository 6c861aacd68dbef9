"""What the Python tests share: the sample triplet, tessaly-cli and reading its output files."""

import json
import os
import subprocess
import tempfile
import unittest

import numpy as np

import tessaly

SOURCE_DIR = os.environ["TESSALY_SOURCE_DIR"]
CLI = os.environ["TESSALY_CLI"]
SAMPLE = os.path.join(SOURCE_DIR, "data", "sample")
IMAGES = [os.path.join(SAMPLE, f"image{k}.png") for k in (1, 2, 3)]
CAMERA_FILES = [os.path.join(SAMPLE, f"P{k}.P") for k in (1, 2, 3)]
# The sample's geometry as the command line derives it; independent of the order of the tensor file.
GEOMETRY_OPTIONS = ["--cameras", *CAMERA_FILES]


def cli(*args):
    """Runs tessaly-cli; returns its stdout, failing the test with its stderr if it fails."""
    done = subprocess.run([CLI, *map(str, args)], capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"tessaly-cli {' '.join(map(str, args))} exited {done.returncode}: {done.stderr}")
    return done.stdout


def cli_json(*args):
    return json.loads(cli(*args))


def read_rows(path, columns):
    """The integer rows of a .corners or .matches file, as the int32 array the module returns."""
    with open(path) as f:
        numbers = [int(token) for token in f.read().split()]
    return np.array(numbers, dtype=np.int32).reshape(-1, columns)


class SampleTest(unittest.TestCase):
    """Gives each test a temporary folder and the sample's images, cameras, F and T."""

    @classmethod
    def setUpClass(cls):
        cls.images = [tessaly.load_gray(path) for path in IMAGES]
        cls.cameras = [tessaly.read_p(path) for path in CAMERA_FILES]
        cls.F, cls.T = tessaly.geometry_from_cameras(*cls.cameras)

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.dir = self._folder.name

    def tearDown(self):
        self._folder.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def assertRecordsEqual(self, actual, expected):
        """Same dtype, shape and every record in the same order."""
        self.assertEqual(actual.dtype, np.int32)
        self.assertEqual(actual.shape, expected.shape)
        self.assertTrue(np.array_equal(actual, expected), "records differ")
