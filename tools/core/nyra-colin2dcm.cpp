// nyra-colin2dcm: writes a NIfTI head (for example Debian's
// /usr/share/mricron/templates/ch2.nii.gz) as a DICOM series in a chosen
// acquisition layout, for tests, the demo and benchmarks.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "DicomFixture.h"

namespace {

void usage() {
  std::cerr << "usage: nyra-colin2dcm [options] INPUT.nii[.gz] OUTPUT\n"
               "  --layout axial|sagittal|coronal   slice orientation (default axial)\n"
               "  --axes RC                         row and column patient axes instead, e.g. YX\n"
               "  --signs SSS                       signs of rows, columns, slice order, e.g. +-+\n"
               "  --format dir|multiframe|enhanced  one file per slice (OUTPUT is a directory)\n"
               "                                    or one multi-frame file (default dir)\n"
               "  --bits 8|16                       bits allocated (default 16: values x 16, 12 bits stored)\n"
               "  --shuffle                         file names in random order\n";
}

// Maps X, Y or Z in either case to axis 0, 1 or 2 and any other character to -1, so callers treat
// a result below zero as a bad letter; "YX" gives rows along 1 and columns along 0.
int axisOf(char c) { return c == 'X' || c == 'x' ? 0 : c == 'Y' || c == 'y' ? 1 : c == 'Z' || c == 'z' ? 2 : -1; }

}  // namespace

int main(int argc, char** argv) {
  // Starts from the axial layout (rows along X, columns along Y, every sign +1), which the options
  // below may override.
  dicomfixture::Layout layout;
  layout.rowAxis = dicomfixture::AXIS_X;
  layout.columnAxis = dicomfixture::AXIS_Y;
  layout.rowSign = layout.columnSign = layout.sliceSign = 1;
  layout.seriesDescription = "Colin head";
  layout.patientName = "Colin^Holmes";
  int bits = 16;
  std::string signs;
  std::string positional[2];
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value matches only when another argument follows it, so a trailing
    // "--bits" falls through to the final branch and prints the usage.
    const bool hasValue = i + 1 < argc;
    if (a == "--layout" && hasValue) {
      const std::string v = argv[++i];
      if (v == "axial") {
        // Both --layout and --axes write the row and column axes, so whichever comes later on the
        // command line wins; these presets never touch sliceSign.
        layout.rowAxis = 0, layout.columnAxis = 1, layout.rowSign = 1, layout.columnSign = 1;
      } else if (v == "sagittal") {
        layout.rowAxis = 1, layout.columnAxis = 2, layout.rowSign = 1, layout.columnSign = -1;
      } else if (v == "coronal") {
        layout.rowAxis = 0, layout.columnAxis = 2, layout.rowSign = 1, layout.columnSign = -1;
      } else {
        usage();
        return 2;
      }
    } else if (a == "--axes" && hasValue) {
      const std::string v = argv[++i];
      // Rejects a wrong length, unknown letters and a repeated axis such as "XX", since rows and
      // columns must run along two different patient axes.
      if (v.size() != 2 || axisOf(v[0]) < 0 || axisOf(v[1]) < 0 || axisOf(v[0]) == axisOf(v[1])) {
        usage();
        return 2;
      }
      layout.rowAxis = axisOf(v[0]);
      layout.columnAxis = axisOf(v[1]);
    } else if (a == "--signs" && hasValue) {
      // Only stored here and checked after the loop, so --signs overrides the signs of any
      // --layout, whatever their order.
      signs = argv[++i];
    } else if (a == "--format" && hasValue) {
      const std::string v = argv[++i];
      if (v == "dir")
        layout.format = dicomfixture::Format::Directory;
      else if (v == "multiframe")
        layout.format = dicomfixture::Format::MultiFrame;
      else if (v == "enhanced")
        layout.format = dicomfixture::Format::EnhancedMultiFrame;
      else {
        usage();
        return 2;
      }
    } else if (a == "--bits" && hasValue) {
      // atoi gives 0 for text that is not a number, which the check below rejects.
      bits = std::atoi(argv[++i]);
      if (bits != 8 && bits != 16) {
        usage();
        return 2;
      }
    } else if (a == "--shuffle") {
      layout.shuffleNames = true;
    } else if (!a.empty() && a[0] != '-' && count < 2) {
      positional[count++] = a;
    } else {
      usage();
      return 2;
    }
  }
  if (count != 2) {
    usage();
    return 2;
  }
  // An empty string keeps the current signs; "+-+" gives rowSign 1, columnSign -1 and sliceSign 1.
  if (!signs.empty()) {
    if (signs.size() != 3 || signs.find_first_not_of("+-") != std::string::npos) {
      usage();
      return 2;
    }
    layout.rowSign = signs[0] == '-' ? -1 : 1;
    layout.columnSign = signs[1] == '-' ? -1 : 1;
    layout.sliceSign = signs[2] == '-' ? -1 : 1;
  }
  layout.bitsAllocated = bits;
  // 16 bits allocated store 12 bits, while 8 allocated store all 8.
  layout.bitsStored = bits == 16 ? 12 : 8;
  dicomfixture::Anatomy head;
  std::string error;
  // Passes 16 for 16-bit output and 1 otherwise, matching the "values x 16" the usage text
  // promises. Load and write failures exit with 1, usage errors with 2.
  if (!dicomfixture::loadNifti(positional[0], &head, &error, bits == 16 ? 16 : 1)) {
    std::cerr << error << std::endl;
    return 1;
  }
  if (!dicomfixture::writeSeries(head, layout, positional[1], &error)) {
    std::cerr << error << std::endl;
    return 1;
  }
  // head.n holds the voxel counts along the three axes.
  std::cout << "Wrote " << dicomfixture::describe(layout) << " " << head.n[0] << " x " << head.n[1] << " x "
            << head.n[2] << " to " << positional[1] << std::endl;
  return 0;
}
