/*
 * Writes a head phantom as an axial DICOM series with 12 bits stored into a fresh scratch
 * directory, returning that series path, or an empty string on failure.
 */
#include "PhantomSeries.h"

#include "TestPaths.h"

namespace phantom {

std::string writeSeries(const dicomfixture::Anatomy& head, const std::string& name, std::string* error) {
  dicomfixture::Layout layout;
  layout.rowAxis = dicomfixture::AXIS_X;
  layout.columnAxis = dicomfixture::AXIS_Y;
  layout.bitsStored = 12;
  const std::string dir = testpaths::scratchDir(name) + "/series";
  return dicomfixture::writeSeries(head, layout, dir, error) ? dir : std::string();
}

}  // namespace phantom
