// Shared by the benchmark programs: the program's directory (where shaders/
// lies) and a DICOM input read through the program's own pipeline.
#pragma once

#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

#include "data/DCMDataStruct.h"
#include "data/Import.h"
#include "data/VolumeLoad.h"

namespace bench {

inline std::string programDirectory() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  const std::string s(path);
  return s.substr(0, s.find_last_of('/'));
}

// A DICOM file or series loaded as the program loads it: import into the
// fixed layout, rescale and equalise, extents, largest value and histogram.
inline bool loadDicom(const std::string& path, _DCMDataStruct& data, std::string* error) {
  const std::unique_ptr<Import> import = VolumeLoad_import(path);
  if (!import->isValid()) {
    *error = import->errorMessage();
    return false;
  }
  data = std::move(*import->getDataStruct());
  return true;
}

}  // namespace bench
