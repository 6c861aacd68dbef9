"""Builds the module `tessaly` with CMake for the interpreter that runs this (pyproject.toml).

build_ext configures the project with only the module on (no dialog, tests or benchmarks), builds the
target tessaly_python, and puts in the wheel the module and, in tessaly.libs/ beside it, the library
libtessaly-codecs.so through which the module loads OpenCV's codec module (its RUNPATH names that
folder). Everything built lies in build-pip/ of the checkout, or in TESSALY_BUILD_DIR: CMake's build
folder in cmake/ (kept, so that another build only compiles what changed), setuptools' in setuptools/.
CMAKE_BUILD_PARALLEL_LEVEL, CMAKE_CXX_COMPILER_LAUNCHER and TESSALY_CMAKE_ARGS (more -D options,
space-separated) reach CMake.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent
BUILD = Path(os.environ.get("TESSALY_BUILD_DIR") or SOURCE / "build-pip").resolve()
BUILD_BASE = BUILD / "setuptools"


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*Tessaly\s+VERSION\s+([0-9.]+)", text)
    if not found:
        raise RuntimeError("no project version in CMakeLists.txt")
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = BUILD / "cmake"
        configure = [
            "cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython_EXECUTABLE={sys.executable}", "-DTESSALY_PYTHON=ON", "-DTESSALY_PYTHON_WHEEL=ON",
            "-DTESSALY_GUI=OFF", "-DTESSALY_TESTS=OFF", "-DTESSALY_BENCH=OFF",
        ]
        configure += shlex.split(os.environ.get("TESSALY_CMAKE_ARGS", ""))
        subprocess.run(configure, check=True)
        compile_ = ["cmake", "--build", str(build), "--target", "tessaly_python"]
        if self.parallel:
            compile_ += ["--parallel", str(self.parallel)]
        subprocess.run(compile_, check=True)

        modules = sorted((build / "python").glob("tessaly.*.so"))
        if len(modules) != 1:
            raise RuntimeError(f"expected one module in {build / 'python'}, found {modules}")
        target = Path(self.get_ext_fullpath(ext.name))
        libs = target.parent / "tessaly.libs"
        libs.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(modules[0], target)
        shutil.copyfile(build / "libtessaly-codecs.so", libs / "libtessaly-codecs.so")


BUILD_BASE.mkdir(parents=True, exist_ok=True)
setup(
    version=project_version(),
    ext_modules=[Extension("tessaly", sources=[])],
    packages=[],  # the module alone: no package discovery among the folders of the checkout
    py_modules=[],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(BUILD_BASE)}, "egg_info": {"egg_base": str(BUILD_BASE)}},
)
