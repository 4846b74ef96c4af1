// The side files that keep an exploration with a project: measurement
// objects and transfer functions written as text, read back exactly, and
// refused with a message when damaged; and their place among the project's
// crash-consistent side files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "TestPaths.h"
#include "VolumeBuilder.h"
#include "control/MeasurementFile.h"
#include "data/DCMDataStruct.h"
#include "project/ProjectFiles.h"
#include "tf/TransferFunctionFile.h"

namespace {

namespace fs = std::filesystem;

// Builds a Point3D from three normalised coordinates.
Point3D at(float x, float y, float z) {
  Point3D p;
  p.x = x;
  p.y = y;
  p.z = z;
  return p;
}

// Four objects that the round trip must keep. They include a POI with no points, a name with two
// spaces and a colon, a three-point line, and coordinates such as 1/3, 0.999999 and 0.123456789f,
// which survive only if the written text gives back the exact float.
std::vector<MeasurementObject> sampleMeasurements() {
  std::vector<MeasurementObject> objects(4);
  objects[0] = {MEASUREMENT_POR, "Nasion", {at(0.1f, 1.0f / 3.0f, 0.999999f)}};
  objects[1] = {MEASUREMENT_POI, "Click the 3D interest point", {}};  // not placed
  objects[2] = {MEASUREMENT_LINE, "Left  ventricle: 2nd", {at(0, 0, 0), at(1, 1, 1), at(0.123456789f, 0.5f, 0.7f)}};
  objects[3] = {MEASUREMENT_POI, "Tumour", {at(0.25f, 0.75f, 0.5f)}};
  return objects;
}

TEST(MeasurementFile, RoundTripKeepsKindsNamesAndExactPoints) {
  const int dims[3] = {181, 217, 181};
  const auto objects = sampleMeasurements();
  // dims are voxel counts per axis: points are written in voxels and divided back by them when
  // parsed.
  const std::string text = Measurements_write(objects, dims);
  std::vector<MeasurementObject> read;
  std::string error;
  ASSERT_TRUE(Measurements_parse(text, dims, &read, &error)) << error << "\n" << text;
  ASSERT_EQ(read.size(), objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(read[i].kind, objects[i].kind) << i;
    EXPECT_EQ(read[i].name, objects[i].name) << i;
    ASSERT_EQ(read[i].points.size(), objects[i].points.size()) << i;
    for (std::size_t k = 0; k < objects[i].points.size(); ++k) {
      // Compared exactly, without a tolerance: the float read back must equal the float written.
      EXPECT_EQ(read[i].points[k].x, objects[i].points[k].x);
      EXPECT_EQ(read[i].points[k].y, objects[i].points[k].y);
      EXPECT_EQ(read[i].points[k].z, objects[i].points[k].z);
    }
  }
  // Points are written in voxels: the POR at x 0.1 of 181 voxels is 18.1.
  EXPECT_NE(text.find("\nPOR 1 Nasion\n18.1"), std::string::npos) << text;
  // A line feed in a name cannot break the file.
  std::vector<MeasurementObject> odd{{MEASUREMENT_POR, "two\nlines", {}}};
  ASSERT_TRUE(Measurements_parse(Measurements_write(odd, dims), dims, &read, &error)) << error;
  ASSERT_EQ(read.size(), 1u);
  // The line feed in the name comes back as a space.
  EXPECT_EQ(read[0].name, "two lines");
}

TEST(MeasurementFile, DamagedFilesAreRefusedWithAMessage) {
  const int dims[3] = {10, 20, 30};
  // head is a valid header for a 10 x 20 x 30 volume. The count after the kind says how many point
  // lines follow. A POR may carry at most one point, 99999999999 exceeds any count, and a z of
  // 30.5 lies past the 30-voxel axis.
  const std::string head = "NyraMeasurements 1\nVolume 10 20 30\n";
  struct Case {
    const char* name;
    std::string text;
    // A piece of text the error message must contain.
    const char* says;
  } cases[] = {
      {"empty", "", "not a measurement file"},
      {"other format", "NyraTransferFunction 1\n", "not a measurement file"},
      {"newer version", "NyraMeasurements 2\nVolume 10 20 30\n", "not a measurement file"},
      {"other volume", "NyraMeasurements 1\nVolume 10 20 31\n", "10 x 20 x 31"},
      {"no volume line", "NyraMeasurements 1\n", "dimensions"},
      {"unknown kind", head + "ARC 0 x\n", "cannot be read"},
      {"negative count", head + "LINE -1 x\n", "impossible number"},
      {"two points for a POR", head + "POR 2 x\n1 1 1\n2 2 2\n", "impossible number"},
      {"huge count", head + "LINE 99999999999 x\n", "impossible number"},
      {"truncated", head + "LINE 3 x\n1 1 1\n2 2 2\n", "ends inside"},
      {"outside", head + "POI 1 x\n1 1 30.5\n", "outside the volume"},
      {"negative", head + "POI 1 x\n-0.1 1 1\n", "outside the volume"},
      {"not a number", head + "POI 1 x\nnan 1 1\n", "cannot be read"},
      {"two values", head + "POI 1 x\n1 1\n", "cannot be read"},
  };
  for (const Case& c : cases) {
    // The target starts with one object named kept, and a refused file must leave it as it was.
    std::vector<MeasurementObject> read{{MEASUREMENT_POR, "kept", {}}};
    std::string error;
    EXPECT_FALSE(Measurements_parse(c.text, dims, &read, &error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    ASSERT_EQ(read.size(), 1u) << c.name;
    EXPECT_EQ(read[0].name, "kept") << c.name;
  }
}

// A model with every curve of A and B edited differently, in colour on A and
// the fixed map on B.
TransferFunctionModel editedModel(int32_t maxValue) {
  TransferFunctionModel m(maxValue);
  const TFWorkspace& ws = m.workspace();
  for (int side = 0; side < 2; ++side)
    for (int c = 0; c < 5; ++c) {
      // Dividing by 7 + c + side gives each curve its own x steps, and 3 * step stays below
      // maxValue, so for the maxima used here the nodes rise strictly from 0 to maxValue. For 255,
      // curve 0 of A has x at 0, 36, 108 and 255.
      const int step = ws.maxValue / (7 + c + side);
      // The y values vary with c and side, and A ends at 0 while B ends at the full height, so no
      // two curves are alike.
      EXPECT_TRUE(m.setCurve(side == 1, c,
                             {{0, ws.height / (2 + c)},
                              {step, ws.height},
                              {3 * step, (c * ws.height) / 5},
                              {ws.maxValue, side * ws.height}}));
    }
  return m;
}

TEST(TransferFunctionFile, BothSidesRoundTripToTheSameTables) {
  for (int32_t maxValue : {255, 4095, 65535}) {
    TransferFunctionModel model = editedModel(maxValue);
    // The rules keep controls per side. A gets colour map 1, the green channel and channels
    // hidden; after switching to B, B gets map 2 and keeps the intensity channel with channels
    // shown, as the expected TFControlState values show.
    TransferFunctionFrameRules rules;
    rules.initialize({0, TF_INTENSITY, true});
    rules.chooseColorMap(1);  // A in colour, green channel, channels hidden
    rules.pickChannel(TF_GREEN);
    rules.setShowAll(false);
    rules.switchTransferFunction(true);  // B shown: the fixed map
    rules.chooseColorMap(2);
    const TFDocument document = TransferFunction_capture(model, rules);
    std::string error;
    TFDocument read;
    ASSERT_TRUE(TransferFunction_parse(TransferFunction_write(document), &read, &error)) << error;
    // selection comes back true because B was the side shown when captured.
    EXPECT_TRUE(read.selection);
    EXPECT_EQ(read.sides[0].controls, (TFControlState{1, TF_GREEN, false}));
    EXPECT_EQ(read.sides[1].controls, (TFControlState{2, TF_INTENSITY, true}));

    // The parsed curves, applied to a fresh model of the same maxValue, must rebuild equal tables
    // in colour and grey mode. A and B must still differ, so the check cannot pass with both sides
    // built from one curve set.
    TransferFunctionModel fresh(maxValue);
    for (int side = 0; side < 2; ++side)
      ASSERT_TRUE(TransferFunction_applyCurves(fresh, side == 1, read.sides[side], read.maxValue, read.height));
    for (RenderModeTF mode : {TF_MODE_COLOR, TF_MODE_GRAY}) {
      TFTable a, b, freshA, freshB;
      model.ComputeAllControlPoint_TF_A(mode, a);
      model.ComputeAllControlPoint_TF_B(mode, b);
      fresh.ComputeAllControlPoint_TF_A(mode, freshA);
      fresh.ComputeAllControlPoint_TF_B(mode, freshB);
      EXPECT_TRUE(a == freshA) << maxValue;
      EXPECT_TRUE(b == freshB) << maxValue;
      EXPECT_FALSE(a == b);
    }
  }
}

TEST(TransferFunctionFile, DamagedFilesAreRefusedWithAMessage) {
  TransferFunctionModel model(255);
  TransferFunctionFrameRules rules;
  rules.initialize({0, TF_INTENSITY, true});
  // The file of an untouched model with maxValue 255. Its default curves appear as two nodes, from
  // (0, 0) to (255, 100), in a workspace of height 100.
  const std::string good = TransferFunction_write(TransferFunction_capture(model, rules));
  // Replaces the first occurrence of from. The EXPECT fails if the writer no longer emits that
  // text, because the case would otherwise parse the good file unchanged.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"empty", "", "empty"},
      {"other format", "NyraMeasurements 1\n", "not a transfer-function file"},
      {"newer version", replaced("NyraTransferFunction 1", "NyraTransferFunction 9"), "not a transfer-function file"},
      {"zero workspace", replaced("Workspace 255 100", "Workspace 0 100"), "workspace"},
      {"choice out of range", replaced("Controls 0", "Controls 7"), "controls"},
      {"node beyond M", replaced("Curve alpha 2 0 0 255 100", "Curve alpha 2 0 0 256 100"), "outside"},
      {"node above H", replaced("Curve alpha 2 0 0 255 100", "Curve alpha 2 0 0 255 101"), "outside"},
      {"not ending at M", replaced("Curve alpha 2 0 0 255 100", "Curve alpha 2 0 0 200 100"), "run from 0"},
      {"falling x", replaced("Curve alpha 2 0 0 255 100", "Curve alpha 4 0 0 90 5 80 5 255 100"), "rising"},
      {"count disagrees", replaced("Curve alpha 2 0 0 255 100", "Curve alpha 5 0 0 255 100"), "number of nodes"},
      {"huge count", replaced("Curve alpha 2", "Curve alpha 999999999999"), "number of nodes"},
      {"unknown channel", replaced("Curve alpha", "Curve beta"), "beta"},
      {"missing curve", replaced("Curve blue 2 0 0 255 100\nSide B", "Side B"), "no blue curve"},
      {"side twice", replaced("Side B", "Side A"), "twice"},
      {"unknown entry", good + "Lens 3\n", "unknown entry"},
  };
  for (const Case& c : cases) {
    TFDocument read;
    // maxValue starts at 77 so the test can see that a refused file writes nothing into the
    // target.
    read.maxValue = 77;
    std::string error;
    EXPECT_FALSE(TransferFunction_parse(c.text, &read, &error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(read.maxValue, 77) << c.name;
  }
}

// From maxValue 65535 and height 1000 into the 255 workspace of height 100, x is scaled by 255 /
// 65535 and rounded, and y is divided by 10. 16384 and 16400 give 63.75 and 63.8, both 64; 49151
// gives 191.25, which becomes 191; y values 100 and 500 give 10 and 50.
TEST(TransferFunctionFile, CurvesScaleIntoOtherWorkspaces) {
  const TFWorkspace big = TransferFunction_workspace(65535), small = TransferFunction_workspace(255),
                    tiny = TransferFunction_workspace(2);
  const std::vector<TFPoint> curve{{0, 100}, {16384, 500}, {16400, 1000}, {49151, 250}, {65535, 0}};
  // Into the 65535 workspace no two nodes merge, so all five are kept.
  EXPECT_EQ(TransferFunction_scaleCurve(curve, 65535, 1000, big).size(), curve.size());
  const auto s = TransferFunction_scaleCurve(curve, 65535, 1000, small);
  // 16384 and 16400 both land on 64: the second is left out.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].x, 0);
  EXPECT_EQ(s[0].y, 10);
  EXPECT_EQ(s[1].x, 64);
  EXPECT_EQ(s[1].y, 50);
  EXPECT_EQ(s[2].x, 191);
  EXPECT_EQ(s[3].x, 255);
  EXPECT_EQ(s[3].y, 0);
  // Everything inner lands on an end: only the ends stay.
  const auto t = TransferFunction_scaleCurve(curve, 65535, 1000, tiny);
  for (std::size_t i = 1; i < t.size(); ++i) EXPECT_LT(t[i - 1].x, t[i].x);
  EXPECT_EQ(t.front().x, 0);
  EXPECT_EQ(t.back().x, 2);
}

TEST(TransferFunctionFile, PresetsFitEveryWorkspaceAndDiffer) {
  // Workspaces from maxValue 1 up: every preset must have a non-empty name and apply to side A
  // without refusal. Its table is computed in the render mode that its control choice maps to.
  for (int32_t maxValue : {1, 3, 255, 2000, 65535}) {
    TransferFunctionModel model(maxValue);
    const TFWorkspace& ws = model.workspace();
    std::vector<TFTable> tables;
    for (int preset = 0; preset < TF_PRESET_COUNT; ++preset) {
      EXPECT_STRNE(TransferFunction_presetName(preset), "");
      const TFSideSettings side = TransferFunction_preset(preset, ws);
      ASSERT_TRUE(TransferFunction_applyCurves(model, false, side, ws.maxValue, ws.height))
          << preset << " " << maxValue;
      TFTable table;
      const int mode = TransferFunction_choiceToRenderMode(side.controls.choice);
      model.ComputeAllControlPoint_TF_A(static_cast<RenderModeTF>(mode), table);
      tables.push_back(table);
    }
    // The default ramp is the model's own default.
    TransferFunctionModel fresh(maxValue);
    TFTable defaultTable, rampTable;
    fresh.ComputeAllControlPoint_TF_A(TF_MODE_GRAY, defaultTable);
    EXPECT_EQ(TransferFunction_preset(TF_PRESET_GREY_RAMP, ws).controls, (TFControlState{0, TF_INTENSITY, true}));
    EXPECT_TRUE(tables[TF_PRESET_GREY_RAMP] == defaultTable) << maxValue;
    // Distinct preset tables are required only from maxValue 255 up.
    if (maxValue >= 255) {
      for (int a = 0; a < TF_PRESET_COUNT; ++a)
        for (int b = a + 1; b < TF_PRESET_COUNT; ++b) EXPECT_FALSE(tables[a] == tables[b]) << a << " " << b;
    }
  }
}

// 4 x 3 x 2 voxels of 8-bit samples, all 9, with empty tags.
_DCMDataStruct smallVolume() {
  // 24 samples, the buffer size that the damaged-project reads check.
  return testdata::VolumeBuilder(4, 3, 2).bytes([](std::size_t) { return 9; }).tags().build();
}

// Reads a whole file as bytes, embedded NULs included.
std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProjectExtraFiles, AreWrittenListedAndReadBack) {
  const std::string dir = testpaths::scratchDir("project_extras");
  const std::string base = dir + "/head";
  // The tf data holds a NUL byte, so side files must be written and read as bytes, not as C
  // strings.
  const std::vector<ProjectExtraFile> extras{{"msr", "measurements\n"}, {"tf", std::string("t\0f", 3)}};
  std::string error;
  ASSERT_TRUE(Project_write(base, smallVolume(), 4, &error, nullptr, &extras)) << error;
  EXPECT_EQ(readFile(base + ".msr"), "measurements\n");
  const std::string dat = readFile(base + ".dat");
  // The header lists each side file with its byte count and a crc32c. 13 is the twelve letters of
  // measurements plus the line feed.
  EXPECT_NE(dat.find("\nSideFile:msr 13 crc32c "), std::string::npos) << dat;
  EXPECT_NE(dat.find("\nSideFile:tf 3 crc32c "), std::string::npos) << dat;
  // The entry count also catches any extra file that the write leaves in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 5);

  _DCMDataStruct r;
  std::vector<ProjectExtraFile> read;
  std::vector<std::string> problems;
  // Side files come back in the order they were listed.
  ASSERT_TRUE(Project_read(base, &r, nullptr, &error, 0, &read, &problems)) << error;
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].suffix, "msr");
  EXPECT_EQ(read[0].data, "measurements\n");
  EXPECT_EQ(read[1].suffix, "tf");
  EXPECT_EQ(read[1].data, std::string("t\0f", 3));

  // Names the project's own files use, or that are no plain suffix, are refused before anything is written.
  for (const char* bad : {"raw", "dat", "a.b", ""}) {
    const std::vector<ProjectExtraFile> wrong{{bad, "x"}};
    EXPECT_FALSE(Project_write(dir + "/other", smallVolume(), 0, &error, nullptr, &wrong)) << bad;
    // No .dat file means the refusal came before the header was written.
    EXPECT_FALSE(fs::exists(dir + "/other.dat")) << bad;
  }
}

TEST(ProjectExtraFiles, OldProjectsHaveNoneAndDamagedOnesAreLeftOutWithAMessage) {
  const std::string dir = testpaths::scratchDir("project_extras_damaged");
  const std::string base = dir + "/head";
  std::string error;
  // A project of an earlier version: a header without the side-file list.
  ASSERT_TRUE(Project_write(base, smallVolume(), 0, &error)) << error;
  {
    std::string dat = readFile(base + ".dat");
    dat = dat.substr(0, dat.find("SideFile:"));
    std::ofstream(base + ".dat", std::ios::binary) << dat;
    std::ofstream(base + ".msr", std::ios::binary) << "stray";  // not listed: not read
  }
  _DCMDataStruct r;
  // read and problems start non-empty; Project_read must replace them, not append to them.
  std::vector<ProjectExtraFile> read{{"x", "y"}};
  std::vector<std::string> problems{"old"};
  ASSERT_TRUE(Project_read(base, &r, nullptr, &error, 0, &read, &problems)) << error;
  EXPECT_TRUE(read.empty());
  EXPECT_TRUE(problems.empty());

  const std::vector<ProjectExtraFile> extras{{"msr", "measurements\n"}, {"tf", "curves\n"}};
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* says;
  } cases[] = {
      {"changed", [&] { std::ofstream(base + ".msr", std::ios::binary) << "measurementX\n"; }, "checksum differs"},
      {"shortened", [&] { std::ofstream(base + ".msr", std::ios::binary) << "meas"; }, "holds 4 bytes"},
      {"missing", [&] { fs::remove(base + ".msr"); }, "cannot be opened"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Project_write(base, smallVolume(), 0, &error, nullptr, &extras)) << error;
    c.damage();
    read.clear();
    problems.clear();
    // Damage to a side file does not fail the read. The volume still loads, one message names the
    // damaged file and its fault, and the undamaged tf file is still delivered.
    ASSERT_TRUE(Project_read(base, &r, nullptr, &error, 0, &read, &problems)) << c.name << ": " << error;
    ASSERT_EQ(problems.size(), 1u) << c.name;
    EXPECT_NE(problems[0].find(base + ".msr"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find(c.says), std::string::npos) << c.name << ": " << problems[0];
    ASSERT_EQ(read.size(), 1u) << c.name;  // the transfer functions still come
    EXPECT_EQ(read[0].suffix, "tf");
    EXPECT_EQ(r.buffer.size(), 24u);
  }
}

TEST(ProjectValueTable, RoundTripsExactlyAndRefusesWhatDoesNotFit) {
  _DCMDataStruct r;
  r.dataType = DATA_8BIT;
  // One value for each 8-bit sample, 256 in all. The 1e-9 added above k = 200 makes any rounding
  // in the written digits show on reading back.
  for (int k = 0; k < 256; ++k) r.fileValues.push_back(-1024.0 + k * 0.1 + (k > 200 ? 1e-9 : 0));
  const std::string text = DCMData_writeFileValues(r);
  std::vector<double> read;
  std::string error;
  ASSERT_TRUE(DCMData_parseFileValues(text, DATA_8BIT, &read, &error)) << error;
  // Compared with ==, so every double must come back exactly.
  EXPECT_TRUE(read == r.fileValues);
  r.fileValues.clear();
  // An empty table writes nothing.
  EXPECT_EQ(DCMData_writeFileValues(r), "");
  const std::string good = text;
  struct Case {
    const char* name;
    std::string text;
    DataType type;
  } cases[] = {
      {"other type", good, DATA_16BIT},
      {"float volume", good, DATA_FLOAT},
      {"one missing", good.substr(0, good.rfind('\n', good.size() - 2) + 1), DATA_8BIT},
      {"one more", good + "5000\n", DATA_8BIT},
      {"not a number", std::string(good).replace(good.find("\n-1024\n") + 1, 5, "abcde"), DATA_8BIT},
      {"falling", std::string(good).replace(good.find("\n-1024\n") + 1, 5, "50000"), DATA_8BIT},
      {"cut", good.substr(0, good.size() - 1), DATA_8BIT},
  };
  for (const Case& c : cases) {
    std::vector<double> kept{1.0};
    EXPECT_FALSE(DCMData_parseFileValues(c.text, c.type, &kept, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(kept.size(), 1u) << c.name;
  }
}

TEST(ProjectValueTable, KeepsTheUnitAndReadsTablesWithout) {
  _DCMDataStruct r;
  r.dataType = DATA_8BIT;
  for (int k = 0; k < 256; ++k) r.fileValues.push_back(-1024.0 + 8 * k);
  r.valueUnit = "HU";
  // With a unit set, the table carries it, and the optional unit argument returns it on parsing.
  const std::string withUnit = DCMData_writeFileValues(r);
  std::vector<double> read;
  std::string unit = "old", error;
  ASSERT_TRUE(DCMData_parseFileValues(withUnit, DATA_8BIT, &read, &error, &unit)) << error;
  EXPECT_EQ(unit, "HU");
  EXPECT_TRUE(read == r.fileValues);
  // Without a unit the table is written as before, and read with none.
  r.valueUnit.clear();
  const std::string without = DCMData_writeFileValues(r);
  // Without a unit, the text starts with the version-1 line and Count 256, and parsing sets unit
  // to empty.
  EXPECT_EQ(without.rfind("NyraValues 1\nCount 256\n", 0), 0u);
  ASSERT_TRUE(DCMData_parseFileValues(without, DATA_8BIT, &read, &error, &unit)) << error;
  EXPECT_EQ(unit, "");
  // A unit the read-outs may not show is not written.
  r.valueUnit = "A\nB";
  EXPECT_EQ(DCMData_writeFileValues(r), without);
  // The count line and the values without the version line, so other headers can be put before
  // them.
  const std::string values = without.substr(std::string("NyraValues 1\n").size());
  // Refused: an empty unit, 17 characters, a tab, an extra space before the unit, version 2
  // without a Unit line, a unit with no values after it, and version 3. Unit and values keep their
  // old contents.
  const std::string refused[] = {
      "NyraValues 2\nUnit \n" + values,
      "NyraValues 2\nUnit ABCDEFGHIJKLMNOPQ\n" + values,
      "NyraValues 2\nUnit H\tU\n" + values,
      "NyraValues 2\nUnit  HU\n" + values,
      "NyraValues 2\n" + values,
      "NyraValues 2\nUnit HU",
      "NyraValues 3\nUnit HU\n" + values,
  };
  for (const std::string& text : refused) {
    std::vector<double> kept{1.0};
    unit = "kept";
    EXPECT_FALSE(DCMData_parseFileValues(text, DATA_8BIT, &kept, &error, &unit)) << text.substr(0, 40);
    EXPECT_EQ(unit, "kept");
    EXPECT_EQ(kept.size(), 1u);
  }
}

TEST(ValueUnit, OnlyShortPrintableTextIsAUnitAndReadOutsShowItBesideFileValues) {
  const struct {
    std::string text, unit;
  } cases[] = {
      {"HU", "HU"},
      {"  BQML \0", "BQML"},
      {"mm2/s", "mm2/s"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
      {"ABCDEFGHIJKLMNOPQ", ""},
      {"H\x01U", ""},
      {"\xc2\xb5V", ""},
      {"", ""},
      {"   ", ""},
  };
  // cleanUnit trims surrounding spaces and keeps short printable ASCII text. The 16-letter unit
  // stays, while one letter more, a control byte, bytes outside ASCII, or nothing but spaces give
  // an empty unit.
  for (const auto& c : cases) EXPECT_EQ(DCMData_cleanUnit(c.text), c.unit) << c.text;
  _DCMDataStruct r;
  r.valueUnit = "HU";
  EXPECT_EQ(DCMData_readOut(&r, "-1024"), "-1024") << "samples without a table of values have no unit";
  r.fileValues.assign(256, 0.0);
  // The unit is appended after a space only when the record holds a table of file values and a
  // unit; with no record, the text comes back unchanged.
  EXPECT_EQ(DCMData_readOut(&r, "-1024"), "-1024 HU");
  r.valueUnit.clear();
  EXPECT_EQ(DCMData_readOut(&r, "-1024"), "-1024");
  EXPECT_EQ(DCMData_readOut(nullptr, "7"), "7");
}

}  // namespace
