// Phantoms of the window and renderer tests written as DICOM series.
#pragma once

#include <string>

#include "DicomFixture.h"

namespace phantom {

// Writes `head` as a DICOM series of axial slices (rows towards the
// patient's left, 12 of 16 bits stored) to <scratch directory `name`>/series.
// Returns that directory, empty (with the reason in `error`) when it could
// not be written.
std::string writeSeries(const dicomfixture::Anatomy& head, const std::string& name, std::string* error = nullptr);

}  // namespace phantom
