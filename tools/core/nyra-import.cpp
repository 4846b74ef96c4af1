// nyra-import SOURCE BASE: imports a DICOM file or directory with the
// program's import code (import, reorientation, enhancement) and writes the
// project BASE.dat, BASE.raw and BASE.ctr with noise threshold 0.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "data/Enhance.h"
#include "data/Import.h"
#include "project/ProjectFiles.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: nyra-import SOURCE BASE\n"
                 "  SOURCE  a DICOM file (a 3D multi-frame image) or a directory of one series\n"
                 "  BASE    writes BASE.dat, BASE.raw and BASE.ctr\n";
    return 2;
  }
  const std::string source = argv[1], base = argv[2];
  std::error_code ec;
  if (!std::filesystem::is_directory(source, ec)) {
    const int dims = getImageDim(source);
    if (dims == 0) {
      std::cerr << "The DICOM file cannot be read: " << source << "\nImport operation will be cancelled." << std::endl;
      return 1;
    }
    if (dims < 3) {
      std::cerr << "The DICOM image is not a 3D image: " << source << "\nImport operation will be cancelled."
                << std::endl;
      return 1;
    }
  }
  Import import(source);
  if (!import.isValid()) {
    std::cerr << import.errorMessage() << std::endl;
    return 1;
  }
  if (!import.warningMessage().empty()) std::cerr << import.warningMessage() << std::endl;
  _DCMDataStruct* data = import.getDataStruct();
  Enhance enhance(data);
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
