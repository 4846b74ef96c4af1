/*
 * Turns a list of measurement objects into line-based text and reads such text back for one
 * volume. Writing multiplies each texture coordinate by the volume's dimension to give voxel
 * units, and parsing divides by it again, so a file made for one volume only loads on a volume of
 * the same size. Parsing checks the header line, then the "Volume" line against `dims`, then each
 * object header "<kind> <count> <name>" followed by exactly `count` point lines. Objects are built
 * in a local vector and handed over only when the whole text is accepted.
 */
#include "control/MeasurementFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "project/PlainText.h"

namespace {

const char* const kMagic = "NyraMeasurements";

// Any kind other than POR or POI is written as "LINE", so the writer never emits a name that
// kindFromName rejects.
const char* kindName(MeasurementKind kind) {
  switch (kind) {
    case MEASUREMENT_POR:
      return "POR";
    case MEASUREMENT_POI:
      return "POI";
    default:
      return "LINE";
  }
}

// Case-sensitive exact match; on false `*kind` is left as it was.
bool kindFromName(const std::string& s, MeasurementKind* kind) {
  if (s == "POR")
    *kind = MEASUREMENT_POR;
  else if (s == "POI")
    *kind = MEASUREMENT_POI;
  else if (s == "LINE")
    *kind = MEASUREMENT_LINE;
  else
    return false;
  return true;
}

// Shortest text that reads back as the same double.
std::string exact(double v) {
  char text[64];
  // std::to_chars without a format gives the shortest text that parses back to the same double,
  // and 64 characters always holds that.
  auto res = std::to_chars(text, text + sizeof text, v);
  return std::string(text, res.ptr);
}

}  // namespace

std::string Measurements_write(const std::vector<MeasurementObject>& objects, const int dims[3]) {
  std::string s = std::string(kMagic) + " " + std::to_string(Measurements_kFormatVersion) + "\n";
  s += "Volume " + std::to_string(dims[0]) + " " + std::to_string(dims[1]) + " " + std::to_string(dims[2]) + "\n";
  for (const MeasurementObject& o : objects) {
    // Truncating to kMaxName keeps the name within the limit that parsing enforces.
    std::string name = o.name.substr(0, Measurements_kMaxName);
    // A line break would split the header line, and parsing takes everything after the second
    // blank as the name, so inner blanks survive as they are.
    for (char& c : name)
      if (c == '\n' || c == '\r') c = ' ';
    s += std::string(kindName(o.kind)) + " " + std::to_string(o.points.size()) + " " + name + "\n";
    // For example, x = 0.5 on a width of 181 is written as 90.5.
    for (const Point3D& p : o.points) {
      // Products of a float and a dimension are exact in double, so the
      // division on reading gives back the same float.
      s +=
          exact(double(p.x) * dims[0]) + " " + exact(double(p.y) * dims[1]) + " " + exact(double(p.z) * dims[2]) + "\n";
    }
  }
  return s;
}

bool Measurements_parse(const std::string& text, const int dims[3], std::vector<MeasurementObject>* objects,
                        std::string* error) {
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  // The message carries the number of the line read last; returning false lets each check end with
  // `return fail(...)`.
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  auto next = [&]() {
    if (!std::getline(in, line)) return false;
    ++lineNumber;
    // Dropping a trailing CR lets files with CRLF line ends parse like LF files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  if (!next() ||
      PlainText_words(line) != std::vector<std::string>{kMagic, std::to_string(Measurements_kFormatVersion)}) {
    lineNumber = 1;
    return fail("this is not a measurement file of a version this program reads.");
  }
  if (!next()) return fail("the volume's dimensions are missing.");
  {
    const auto w = PlainText_words(line);
    long long d[3];
    if (w.size() != 4 || w[0] != "Volume" || !PlainText_parseInt(w[1], &d[0]) || !PlainText_parseInt(w[2], &d[1]) ||
        !PlainText_parseInt(w[3], &d[2]))
      return fail("the volume's dimensions cannot be read.");
    // Points are stored in voxel units, so on other dimensions they would map to other texture
    // coordinates.
    if (d[0] != dims[0] || d[1] != dims[1] || d[2] != dims[2])
      return fail("the measurements were made on a volume of " + std::to_string(d[0]) + " x " + std::to_string(d[1]) +
                  " x " + std::to_string(d[2]) + " voxels, not on this one.");
  }
  std::vector<MeasurementObject> read;
  std::size_t totalPoints = 0;
  while (next()) {
    // Blank lines are skipped only between objects; a blank point line fails the three-word check.
    if (line.empty()) continue;
    // "<KIND> <count> <name...>"
    const std::size_t firstBlank = line.find(' ');
    const std::size_t secondBlank =
        firstBlank == std::string::npos ? std::string::npos : line.find(' ', firstBlank + 1);
    MeasurementObject o;
    long long count = -1;
    if (firstBlank == std::string::npos || !kindFromName(line.substr(0, firstBlank), &o.kind) ||
        !PlainText_parseInt(
            line.substr(firstBlank + 1,
                        secondBlank == std::string::npos ? std::string::npos : secondBlank - firstBlank - 1),
            &count))
      return fail("a measurement object cannot be read.");
    o.name = secondBlank == std::string::npos ? std::string() : line.substr(secondBlank + 1);
    if (o.name.size() > Measurements_kMaxName) return fail("a measurement's name is too long.");
    if (read.size() >= Measurements_kMaxObjects)
      return fail("the file holds more than " + std::to_string(Measurements_kMaxObjects) + " measurements.");
    // A point of reference or interest holds 0 or 1 point; only a line may hold many.
    const long long maxCount = o.kind == MEASUREMENT_LINE ? static_cast<long long>(Measurements_kMaxPoints) : 1;
    if (count < 0 || count > maxCount) return fail("a measurement has an impossible number of points.");
    // Both the running total and `count` are at most kMaxPoints here, so the sum cannot overflow.
    if (totalPoints + static_cast<std::size_t>(count) > Measurements_kMaxPoints)
      return fail("the file holds more points than the program keeps.");
    totalPoints += static_cast<std::size_t>(count);
    for (long long i = 0; i < count; ++i) {
      if (!next()) return fail("the file ends inside a measurement.");
      const auto w = PlainText_words(line);
      double v[3];
      if (w.size() != 3 || !PlainText_parseDouble(w[0], &v[0]) || !PlainText_parseDouble(w[1], &v[1]) ||
          !PlainText_parseDouble(w[2], &v[2]))
        return fail("a point cannot be read.");
      Point3D p;
      for (int a = 0; a < 3; ++a)
        if (v[a] < 0.0 || v[a] > dims[a]) return fail("a point lies outside the volume.");
      // For example, 90.5 / 181 gives back 0.5.
      p.x = static_cast<float>(v[0] / dims[0]);
      p.y = static_cast<float>(v[1] / dims[1]);
      p.z = static_cast<float>(v[2] / dims[2]);
      o.points.push_back(p);
    }
    read.push_back(std::move(o));
  }
  // A null `objects` makes the call a check of the text alone.
  if (objects) *objects = std::move(read);
  return true;
}
