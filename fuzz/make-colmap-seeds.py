#!/usr/bin/env python3
"""Writes the seed corpus of the COLMAP model harness (fuzz/corpus/colmap_model/): small text and binary
cameras and images files, sound ones and the ones each rule of the reader refuses, so that the fuzzer
starts from every branch. The first byte of a seed picks the file (bit 0: images, bit 1: binary), as
fuzz/ColmapModelFuzz.cpp reads it. Run it again after changing it; ctest replays the seeds."""

import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "colmap_model")
CAMERAS_TXT, IMAGES_TXT, CAMERAS_BIN, IMAGES_BIN = 0, 1, 2, 3


def cameras_bin(cameras, count=None, tail=b""):
    """cameras: (id, model id, width, height, params)."""
    out = struct.pack("<Q", len(cameras) if count is None else count)
    for camera_id, model, width, height, params in cameras:
        out += struct.pack("<IiQQ", camera_id, model, width, height) + struct.pack("<%dd" % len(params), *params)
    return out + tail


def images_bin(images, count=None, tail=b""):
    """images: (id, q, t, camera id, name, 2-D points as (x, y, point id))."""
    out = struct.pack("<Q", len(images) if count is None else count)
    for image_id, q, t, camera_id, name, points in images:
        out += struct.pack("<I4d3dI", image_id, *q, *t, camera_id) + name + b"\0"
        out += struct.pack("<Q", len(points))
        for x, y, point in points:
            out += struct.pack("<ddq", x, y, point)
    return out + tail


def image_lines(records, points=True):
    text = "# Image list with two lines of data per image:\n"
    for image_id, q, t, camera_id, name in records:
        text += "%d %s %s %d %s\n" % (image_id, " ".join(map(repr, q)), " ".join(map(repr, t)), camera_id, name)
        if points:
            text += "10.5 20.5 -1 30.5 40.5 7\n"
    return text.encode()


Q = (1.0, 0.0, 0.0, 0.0)
T = (0.1, -0.2, 3.0)
SEEDS = {
    "cameras-txt-models": (CAMERAS_TXT, b"# Camera list\n1 SIMPLE_PINHOLE 640 480 500 320 240\n"
                           b"2 PINHOLE 640 480 500 510 320 240\n3 SIMPLE_RADIAL 640 480 500 320 240 0\n"
                           b"4 OPENCV 640 480 500 510 320 240 0 0 0 0\n4294967295 PINHOLE 8 8 1 1 4 4\n"),
    "images-txt-two-lines": (IMAGES_TXT, image_lines([(1, Q, T, 1, "a.png"), (2, Q, T, 1, "sub/b.png")])),
    "images-txt-empty-points": (IMAGES_TXT, b"1 1 0 0 0 0 0 1 1 a.png\n\n2 1 0 0 0 0 0 1 1 b.png\n\n"),
    "images-txt-no-points-lines": (IMAGES_TXT, image_lines([(1, Q, T, 1, "a.png"), (2, Q, T, 1, "b.png"),
                                                            (3, Q, T, 1, "c.png")], points=False)),
    "images-txt-parent-name": (IMAGES_TXT, image_lines([(1, Q, T, 1, "../../../../etc/passwd")])),
    "images-txt-absolute-name": (IMAGES_TXT, image_lines([(1, Q, T, 1, "/etc/shadow")])),
    "images-txt-same-name": (IMAGES_TXT, image_lines([(1, Q, T, 1, "a.png"), (2, Q, T, 1, "a.png")])),
    "images-txt-control-name": (IMAGES_TXT, image_lines([(1, Q, T, 1, "\x1b[31mred.png")])),
    "images-txt-huge-pose": (IMAGES_TXT, image_lines([(1, Q, (1e308, 0.0, 1e308), 1, "a.png")])),
    "cameras-bin-largest-id": (CAMERAS_BIN, cameras_bin([(0xFFFFFFFF, 1, 640, 480, (500, 510, 320, 240))])),
    "cameras-bin-huge-focal": (CAMERAS_BIN, cameras_bin([(1, 0, 640, 480, (1e308, 320, 240))])),
    "cameras-bin-count-short": (CAMERAS_BIN, cameras_bin([(1, 0, 64, 48, (50, 32, 24)), (2, 0, 64, 48, (50, 32, 24))],
                                                         count=1)),
    "images-bin-points": (IMAGES_BIN, images_bin([(1, Q, T, 1, b"a.png", [(1.5, 2.5, -1), (3.5, 4.5, 9)]),
                                                  (2, Q, T, 0xFFFFFFFF, b"b.png", [])])),
    "images-bin-count-short": (IMAGES_BIN, images_bin([(1, Q, T, 1, b"a.png", []), (2, Q, T, 1, b"b.png", [])],
                                                      count=1)),
    "images-bin-parent-name": (IMAGES_BIN, images_bin([(1, Q, T, 1, b"..\\..\\x.png", [])])),
}

for name, (kind, content) in SEEDS.items():
    with open(os.path.join(HERE, name), "wb") as seed:
        seed.write(bytes([kind]) + content)
print("wrote %d seeds to %s" % (len(SEEDS), HERE))
