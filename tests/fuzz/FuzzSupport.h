// What the harnesses share: a scratch folder of the process and the checks
// every imported volume must pass.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/DCMDataStruct.h"
#include "data/Import.h"

// Aborts (a finding for the fuzzer) with `what` when `ok` is false.
inline void FuzzSupport_check(bool ok, const char* subject, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s breaks an invariant: %s\n", subject, what);
    std::abort();
  }
}

// A folder of this process, in memory where the system has one; empty when
// none can be made.
inline const std::string& FuzzSupport_folder() {
  static const std::string dir = [] {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/nyra-fuzz-XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const char* made = mkdtemp(name.data());
    return made ? std::string(made) : std::string();
  }();
  return dir;
}

// The record of an import: a refusal says why; an accepted volume's buffers
// fit its dimensions and its spacing is finite and positive. The record, or
// null after a refusal.
inline _DCMDataStruct* FuzzSupport_checkedImport(Import& import) {
  if (!import.isValid()) {
    FuzzSupport_check(!import.errorMessage().empty(), "accepted volume", "a refusal without a message");
    return nullptr;
  }
  _DCMDataStruct* r = import.getDataStruct();
  const int64_t voxels = static_cast<int64_t>(r->width) * r->height * r->depth;
  FuzzSupport_check(r->bufferLength == voxels * static_cast<int64_t>(DataType_elementSize(r->dataType)),
                    "accepted volume", "buffer length");
  FuzzSupport_check(static_cast<int64_t>(r->buffer.size()) == r->bufferLength, "accepted volume", "buffer size");
  FuzzSupport_check(static_cast<int64_t>(r->controlVolume.size()) == 4 * voxels, "accepted volume",
                    "control volume size");
  for (float s : {r->dx, r->dy, r->dz}) FuzzSupport_check(std::isfinite(s) && s > 0, "accepted volume", "spacing");
  return r;
}

// What the views are given: a loaded volume's extents are finite and the
// longest is 1; an 8- or 16-bit volume has its largest value within its type
// and one finite, non-negative histogram bin for each value up to it.
inline void FuzzSupport_checkLoaded(const _DCMDataStruct& r) {
  const char* const loaded = "loaded volume";
  float longest = 0;
  for (int i = 0; i < 3; ++i) {
    const float e = r.normalizedExtent[i];
    FuzzSupport_check(std::isfinite(e) && e > 0 && e <= 1, loaded, "extent");
    longest = std::max(longest, e);
  }
  FuzzSupport_check(longest == 1.0f, loaded, "longest extent");
  if (!DataType_isDisplayable(r.dataType)) return;
  const int largest = r.dataType == DATA_8BIT ? 255 : 65535;
  FuzzSupport_check(r.maxScalarValue >= 0 && r.maxScalarValue <= largest, loaded, "largest value");
  FuzzSupport_check(r.histogram.size() == static_cast<std::size_t>(r.maxScalarValue) + 1, loaded, "histogram bins");
  for (float bin : r.histogram) FuzzSupport_check(std::isfinite(bin) && bin >= 0, loaded, "histogram bin");
}
