// The measurement objects of a volume as a plain text file kept beside a
// project: each object's kind, name and points, the points in voxel
// coordinates (0..width, 0..height, 0..depth) so that they mean the same
// place whatever reads them. Plain C++; everything read is checked before
// use.
//
//   NyraMeasurements 1
//   Volume 181 217 181
//   POR 1 Nasion
//   90.5 20.25 100
//   POI 0 Click the 3D interest point        (0 points: not placed yet)
//   LINE 2 Left ventricle
//   80 100 60
//   82 101 60
#pragma once

#include <string>
#include <vector>

#include "control/Point3D.h"

enum MeasurementKind { MEASUREMENT_POR = 0, MEASUREMENT_POI = 1, MEASUREMENT_LINE = 2 };

// One measurement object. Points carry texture coordinates (x, y, z in 0..1);
// a point of reference or of interest has one point, or none while unset.
struct MeasurementObject {
  MeasurementKind kind = MEASUREMENT_POR;
  std::string name;
  std::vector<Point3D> points;
};

constexpr int Measurements_kFormatVersion = 1;
constexpr std::size_t Measurements_kMaxObjects = 10000;
constexpr std::size_t Measurements_kMaxPoints = 2000000;  // over all objects
constexpr std::size_t Measurements_kMaxName = 1000;

// The file text for `objects` of a volume of `dims` (width, height, depth).
// Line feeds in names become blanks. Coordinates round-trip exactly.
std::string Measurements_write(const std::vector<MeasurementObject>& objects, const int dims[3]);
// Reads a file written by Measurements_write for a volume of `dims`. False,
// with a message saying what is wrong (and `objects` unchanged), for an
// unknown format or version, a volume of other dimensions, counts beyond the
// limits, or points that are no numbers or lie outside the volume.
bool Measurements_parse(const std::string& text, const int dims[3], std::vector<MeasurementObject>* objects,
                        std::string* error);
