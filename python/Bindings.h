#pragma once
// One function per bound area, each in the file of that name; Module.cpp calls them in this order.

#include <pybind11/pybind11.h>

namespace tessaly::python {

void BindImages(pybind11::module_& module);       // ImageBindings.cpp
void BindGeometry(pybind11::module_& module);     // GeometryBindings.cpp
void BindPointFiles(pybind11::module_& module);   // PointFileBindings.cpp
void BindDetection(pybind11::module_& module);    // DetectionBindings.cpp
void BindMatching(pybind11::module_& module);     // MatchingBindings.cpp
void BindRun(pybind11::module_& module);          // RunBinding.cpp
void BindEvaluation(pybind11::module_& module);   // EvaluationBindings.cpp
void BindTracks(pybind11::module_& module);       // TrackBindings.cpp
void BindTrackFiles(pybind11::module_& module);   // TrackFileBindings.cpp
void BindSubpixel(pybind11::module_& module);     // SubpixelBindings.cpp
void BindExport(pybind11::module_& module);       // ExportBindings.cpp

}  // namespace tessaly::python
