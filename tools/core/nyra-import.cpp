// nyra-import [--series N] SOURCE BASE: imports a DICOM file or folder or a
// NIfTI file with the program's import (in its worker process: parse,
// decode, reorientation), enhances it and writes the project BASE.dat, BASE.raw and
// BASE.ctr with noise threshold 0. A folder holding several series is
// refused with their numbered list on standard error; --series N imports
// the N-th of that list.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "data/Import.h"
#include "data/VolumeLoad.h"
#include "project/ProjectFiles.h"

namespace {

// Returns 2 so that callers can write "return usage();".
int usage() {
  std::cerr << "usage: nyra-import [--series N] SOURCE BASE\n"
               "  SOURCE      a DICOM file (a 3D multi-frame image), a folder holding a series, or a\n"
               "              NIfTI file (.nii, .nii.gz, .hdr/.img)\n"
               "  BASE        writes BASE.dat, BASE.raw and BASE.ctr\n"
               "  --series N  the N-th series of a folder that holds several (as listed when it is refused)\n";
  return 2;
}

// Prints the opening text with the source, then the reason on its own line when there is one, then
// the fixed cancellation line.
void refuse(const std::string& opening, const std::string& source, const std::string& reason) {
  std::cerr << opening << source << "\n";
  if (!reason.empty()) std::cerr << reason << "\n";
  std::cerr << "Import operation will be cancelled." << std::endl;
}

}  // namespace

// Exit codes are 0 for a written project, 1 for a failed import or write, 2 for bad arguments and
// 3 when a folder holds several series.
int main(int argc, char** argv) {
  std::string series;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--series") {
      // "--series" as the last argument has no number and is a usage error.
      if (i + 1 >= argc) return usage();
      const std::string n = argv[++i];
      // Accepts only plain digits with a value of at least 1, so "0", "-1" and "2a" are all
      // refused.
      if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos || std::atoi(n.c_str()) < 1)
        return usage();
      // "--series 2" becomes "#2", the form handed to the import in its options.
      series = "#" + n;
    } else {
      // Every other argument counts as positional, unknown options included, so these fail the
      // count check below.
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return usage();
  const std::string source = positional[0], base = positional[1];
  std::error_code ec;
  ImportOptions options;
  // Because the error_code overload does not throw, a missing path counts as not a directory and
  // keeps the file checks on.
  options.fileChecks = !std::filesystem::is_directory(source, ec);
  options.series = series;
  std::unique_ptr<Import> import = Import::isolated(source, options);
  switch (import->outcome()) {
    case IMPORT_DONE:
      break;
    case IMPORT_UNREADABLE:
      refuse("An error occurred when reading the 3D image file: ", source, import->errorMessage());
      return 1;
    case IMPORT_NO_IMAGE:
      refuse("The DICOM file cannot be read: ", source, import->errorMessage());
      return 1;
    case IMPORT_NOT_3D:
      refuse("The DICOM image is not a 3D image: ", source, import->errorMessage());
      return 1;
    case IMPORT_CHOOSE_SERIES: {
      std::cerr << source << " holds several series; choose one with --series N:\n";
      int n = 0;
      // Numbering starts at 1, the same numbering --series N expects.
      for (const DicomSeries& s : import->series()) {
        std::cerr << "  " << ++n << ". " << (s.patientName.empty() ? "(no patient name)" : s.patientName) << ", "
                  << (s.studyDate.empty() ? "(no study date)" : s.studyDate) << ", " << DicomSeries_describe(s);
        // Series that cannot be imported are still listed, so the numbers stay aligned with
        // --series.
        if (!s.usable) std::cerr << " - cannot be imported: " << s.problem;
        std::cerr << "\n";
      }
      std::cerr.flush();
      return 3;
    }
    default:
      std::cerr << import->errorMessage() << std::endl;
      return 1;
  }
  // A warning is printed but does not stop the import.
  if (!import->warningMessage().empty()) std::cerr << import->warningMessage() << std::endl;
  _DCMDataStruct* data = import->getDataStruct();
  // Modifies the volume in place before it is written.
  VolumeLoad_enhance(data);
  std::string error;
  if (!Project_write(base, *data, 0, &error)) {
    std::cerr << error << std::endl;
    return 1;
  }
  std::printf("Dimensions: %d x %d x %d\n", data->width, data->height, data->depth);
  std::printf("Spacing: %g %g %g mm\n", data->dx, data->dy, data->dz);
  std::printf("Data type: %s\n", DataType_name(data->dataType));
  return 0;
}
