// nyra-import: the same project bytes from every acquisition layout, and
// refusals reported with the reason and a non-zero exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DicomFixture.h"
#include "TestPaths.h"

namespace {

// Runs the nyra-import program as a child process and checks what it prints, its exit status and
// the files it writes. A small graded head and, when installed, a template head are written in
// many DICOM layouts, and every layout must import to byte-identical raw voxels with the same
// reported dimensions and spacing. Refused inputs must exit non-zero with a message and leave no
// .dat file behind. A folder holding several series must be listed and refused until --series
// picks one. run captures standard output and error together, readFile loads the written files,
// and the fixture helpers write each source into a per-test scratch directory.
struct Result {
  int status = -1;
  std::string output;
};

// Standard error is folded into the captured text with 2>&1 so refusal messages can be searched
// like normal output. status stays -1 when popen fails or the child did not exit normally, so such
// a run fails every comparison with 0, 1, 2 or 3 below.
Result run(const std::string& arguments) {
  Result r;
  const std::string command = testpaths::programDir() + "/nyra-import " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char chunk[512];
  // fread returns the byte count actually read; only that many bytes are appended, and the loop
  // ends at end of file or on a read error.
  std::size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) r.output.append(chunk, n);
  const int status = pclose(pipe);
  // pclose returns a wait status, not the exit code; WIFEXITED and WEXITSTATUS extract the code
  // the program passed to exit.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Reads the whole file in binary mode so the voxel bytes come back unchanged; a file that cannot
// be opened yields an empty string instead of an exception, which then fails the size checks.
std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A small graded head (5 left x 6 posterior x 7 superior voxels, distinct
// spacings, a marker at the left anterior superior corner) in all 48
// directory layouts: the same project bytes every time.
TEST(ImportTool, EveryDirectoryLayoutGivesTheSameProjectBytes) {
  dicomfixture::Anatomy head = dicomfixture::makeGradient(5, 6, 7, 1.0, 1.25, 1.5, 3000);
  head.at(4, 0, 6) = 4000;
  const std::string dir = testpaths::scratchDir("ImportToolLayouts");
  std::string first, error;
  int n = 0;
  for (dicomfixture::Layout l : dicomfixture::allLayouts(dicomfixture::Format::Directory)) {
    // Alternating shuffled file names with a per-layout seed shows that the order of files in the
    // folder does not change the imported bytes.
    l.shuffleNames = (n % 2) == 0;
    l.seed = static_cast<unsigned>(n);
    const std::string source = dir + "/" + dicomfixture::describe(l);
    ASSERT_TRUE(dicomfixture::writeSeries(head, l, source, &error)) << error;
    // n is incremented here, so each layout writes to its own out<N> base and n counts the layouts
    // once the loop ends.
    const std::string base = dir + "/out" + std::to_string(n++);
    const Result r = run(source + " " + base);
    ASSERT_EQ(r.status, 0) << dicomfixture::describe(l) << "\n" << r.output;
    // The import reports the axes reordered: the fixture's 5 left x 6 posterior x 7 superior with
    // spacings 1, 1.25, 1.5 becomes 6 x 7 x 5 with spacing 1.25 1.5 1, the same order the marker
    // index below assumes.
    EXPECT_NE(r.output.find("Dimensions: 6 x 7 x 5"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Spacing: 1.25 1.5 1 mm"), std::string::npos) << r.output;
    const std::string raw = readFile(base + ".raw");
    // Two bytes per voxel: 2 x 5 x 6 x 7 = 420 bytes.
    ASSERT_EQ(raw.size(), 2u * 5 * 6 * 7);
    // The first layout's bytes become the reference every later layout must match exactly.
    if (first.empty())
      first = raw;
    else
      EXPECT_TRUE(raw == first) << dicomfixture::describe(l);
  }
  EXPECT_EQ(n, 48);
  // The marker is the brightest voxel: x 0 (anterior), y 6 (superior), z 4 (left).
  uint16_t marker = 0, brightest = 0;
  // Raw index is x + 6 * (y + 7 * z): with x 0, y 6, z 4 that is 6 * 34 = 204, so the marker's two
  // bytes start at byte 408.
  std::memcpy(&marker, &first[2 * (0 + 6 * (6 + 7 * 4))], 2);
  // Scans every 16-bit voxel in host byte order for the largest value.
  for (std::size_t i = 0; i < first.size(); i += 2) {
    uint16_t v;
    std::memcpy(&v, &first[i], 2);
    brightest = std::max(brightest, v);
  }
  EXPECT_EQ(marker, brightest);
  // A positive marker rules out an all-zero volume, in which any voxel would equal the brightest.
  EXPECT_GT(marker, 0);
}

TEST(ImportTool, EveryLayoutOfTheHeadGivesTheSameProjectBytes) {
  const char* colin = "/usr/share/mricron/templates/ch2.nii.gz";
  // The test skips rather than fails when the template file is absent.
  if (!std::filesystem::exists(colin)) GTEST_SKIP() << colin << " is missing (package mricron-data)";
  dicomfixture::Anatomy head;
  std::string error;
  ASSERT_TRUE(dicomfixture::loadNifti(colin, &head, &error, 16)) << error;
  const std::string dir = testpaths::scratchDir("ImportTool");
  // Each case sets the Layout's row axis, column axis and the three signs, plus the file format to
  // write.
  struct Case {
    int row, column, rowSign, columnSign, sliceSign;
    dicomfixture::Format format;
  } cases[] = {
      {0, 1, 1, 1, 1, dicomfixture::Format::Directory},             // axial
      {1, 2, 1, -1, -1, dicomfixture::Format::Directory},           // sagittal
      {0, 2, -1, -1, 1, dicomfixture::Format::Directory},           // coronal, rows towards the right
      {1, 0, 1, 1, 1, dicomfixture::Format::MultiFrame},            // axial, transposed
      {2, 1, -1, 1, 1, dicomfixture::Format::EnhancedMultiFrame},   // sagittal, transposed
      {2, 0, 1, -1, -1, dicomfixture::Format::EnhancedMultiFrame},  // coronal, transposed
  };
  std::string first;
  int n = 0;
  for (const Case& c : cases) {
    dicomfixture::Layout l;
    l.rowAxis = c.row;
    l.columnAxis = c.column;
    l.rowSign = c.rowSign;
    l.columnSign = c.columnSign;
    l.sliceSign = c.sliceSign;
    l.format = c.format;
    // All cases store 12 bits so the head is written the same way whatever its layout.
    l.bitsStored = 12;
    // Directory layouts are written as a folder of files, the multi-frame formats as a single .dcm
    // file.
    const std::string source =
        dir + "/" + dicomfixture::describe(l) + (c.format == dicomfixture::Format::Directory ? "" : ".dcm");
    ASSERT_TRUE(dicomfixture::writeSeries(head, l, source, &error)) << error;
    const std::string base = dir + "/out" + std::to_string(n++);
    const Result r = run(source + " " + base);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Dimensions: 217 x 181 x 181"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Spacing: 1 1 1 mm"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Data type: DATA_16BIT"), std::string::npos) << r.output;
    const std::string raw = readFile(base + ".raw");
    EXPECT_EQ(raw.size(), 2u * 217 * 181 * 181);
    // The .ctr file holds four bytes per voxel, twice the size of the 16-bit raw file.
    EXPECT_EQ(std::filesystem::file_size(base + ".ctr"), 4u * 217 * 181 * 181);
    EXPECT_NE(readFile(base + ".dat").find("NoiseThreshold:0\n"), std::string::npos);
    if (first.empty())
      first = raw;
    else
      EXPECT_TRUE(raw == first) << dicomfixture::describe(l);
  }
}

TEST(ImportTool, RefusedInputsExitWithTheReason) {
  const std::string dir = testpaths::scratchDir("ImportToolRefusal");
  dicomfixture::Anatomy a = dicomfixture::makeBox(4, 5, 6, 1, 1, 1, 100);
  dicomfixture::Layout l;
  // The Fault makes the folder hold a second series, so no single volume can be formed.
  l.fault = dicomfixture::Fault::OtherSeries;
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir + "/mixed"));
  Result r = run(dir + "/mixed " + dir + "/out");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("none of its 2 series can form a volume"), std::string::npos) << r.output;
  // A refused import writes no .dat file.
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.dat"));

  // A plain layout is written as one file per slice, and a single slice file is then given as the
  // input.
  ASSERT_TRUE(dicomfixture::writeSeries(a, dicomfixture::Layout(), dir + "/slices"));
  r = run(dir + "/slices/slice_0000.dcm " + dir + "/out");
  EXPECT_NE(r.status, 0);
  // The message says why, between the file and the cancellation.
  EXPECT_NE(r.output.find("The DICOM image is not a 3D image: " + dir +
                          "/slices/slice_0000.dcm\n"
                          "The file holds a single 2D image (5 x 6), not a 3D volume.\n"
                          "Import operation will be cancelled."),
            std::string::npos)
      << r.output;

  // The path does not exist, so the reading error is reported with the path.
  r = run(dir + "/nothing.dcm " + dir + "/out");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("An error occurred when reading the 3D image file: " + dir + "/nothing.dcm\n"),
            std::string::npos)
      << r.output;
}

// A folder of several series is refused with their numbered list; --series
// N imports the N-th; stray files are skipped and named on standard output.
TEST(ImportTool, SeveralSeriesAreListedAndOneIsChosenByNumber) {
  const std::string dir = testpaths::scratchDir("ImportToolSeries");
  const dicomfixture::Anatomy t1 = dicomfixture::makeGradient(6, 5, 7, 1, 1, 1, 1000);
  const dicomfixture::Anatomy t2 = dicomfixture::makeGradient(8, 4, 3, 1, 1, 2, 1000);
  std::string error;
  ASSERT_TRUE(dicomfixture::writeArchiveFolder(dir + "/cd", t1, t2, &error)) << error;

  Result r = run(dir + "/cd " + dir + "/out");
  // Exit status 3 marks a folder that needs --series; a series that is absent or cannot be
  // imported exits with 1, and an unreadable --series argument with 2.
  EXPECT_EQ(r.status, 3) << r.output;
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.dat"));
  const std::size_t list = r.output.find(dir + "/cd holds several series; choose one with --series N:\n");
  ASSERT_NE(list, std::string::npos) << r.output;
  // Searching only from the list heading on keeps matches from landing in earlier output.
  const std::string lines = r.output.substr(list);
  const std::size_t one = lines.find("  1. Phantom^Test, ");
  const std::size_t two = lines.find("  2. Phantom^Test, ");
  const std::size_t three = lines.find("  3. Phantom^Test, ");
  ASSERT_TRUE(one != std::string::npos && two != std::string::npos && three != std::string::npos) << lines;
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
  // The #1, #3 and #5 are series numbers taken from the files, not the list positions --series
  // uses: position 1 is the localizer, 2 the T1 (#3) and 3 the T2 (#5), as the runs below rely on.
  EXPECT_NE(lines.find("#1 \"localizer\" (MR, 8 x 8 x 3, mixed) - cannot be imported: its slices lie in different "
                       "orientations"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("#3 \"T1 axial\" (MR, 5 x 6 x 7, axial)"), std::string::npos) << lines;
  EXPECT_NE(lines.find("#5 \"T2 sagittal\" (MR, 3 x 4 x 8, sagittal)"), std::string::npos) << lines;

  r = run("--series 3 " + dir + "/cd " + dir + "/t2");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Dimensions: 4 x 3 x 8"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Spacing: 1 2 1 mm"), std::string::npos) << r.output;
  // Files that are not part of any series are named on the output with the reason they were
  // skipped, and the import still succeeds.
  for (const char* stray : {"/cd/README", "/cd/thumbnail.jpg", "/cd/DICOMDIR"})
    EXPECT_NE(r.output.find("Import: skipped " + dir + stray + ": "), std::string::npos) << stray << "\n" << r.output;

  r = run("--series 2 " + dir + "/cd " + dir + "/t1");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Dimensions: 5 x 7 x 6"), std::string::npos) << r.output;

  r = run("--series 1 " + dir + "/cd " + dir + "/loc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("different orientations"), std::string::npos) << r.output;
  r = run("--series 4 " + dir + "/cd " + dir + "/none");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("holds no series #4"), std::string::npos) << r.output;
  r = run("--series x " + dir + "/cd " + dir + "/none");
  EXPECT_EQ(r.status, 2);
  // Neither the refused localizer nor the absent series may leave a .dat file.
  EXPECT_FALSE(std::filesystem::exists(dir + "/loc.dat") || std::filesystem::exists(dir + "/none.dat"));

  // One series in a nested folder beside stray files imports directly.
  ASSERT_TRUE(dicomfixture::writeArchiveFolder(dir + "/single", t1, dicomfixture::Anatomy(), &error)) << error;
  // Deleting that subfolder leaves the folder with one series beside its stray files, so no
  // --series is needed.
  std::filesystem::remove_all(dir + "/single/DICOM/0001");
  r = run(dir + "/single " + dir + "/single-out");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Dimensions: 5 x 7 x 6"), std::string::npos) << r.output;
}

}  // namespace
