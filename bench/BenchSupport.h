// Shared by the benchmark programs: the program's directory (where shaders/
// lies) and a DICOM input read through the program's own pipeline.
#pragma once

#include <unistd.h>

#include <string>

#include "data/DCMDataStruct.h"
#include "data/Enhance.h"
#include "data/Import.h"
#include "data/Preprocessing.h"

namespace bench {

inline std::string programDirectory() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  const std::string s(path);
  return s.substr(0, s.find_last_of('/'));
}

// A DICOM file or series: import into the fixed layout, rescale and
// equalise, largest value and histogram (what the program shows).
inline bool loadDicom(const std::string& path, _DCMDataStruct& data, std::string* error) {
  Import import(path);
  if (!import.isValid()) {
    *error = import.errorMessage();
    return false;
  }
  data = *import.getDataStruct();
  Enhance enhance(&data);
  Preprocessing preprocessing(&data);
  return true;
}

}  // namespace bench
