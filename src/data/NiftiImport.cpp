// The NIfTI side of the import: our own header checks first (sizes, type,
// offsets, the length of the data), then the NIfTI reference library reads
// the first volume, which is mapped onto the displayable range, oriented
// from the sform or qform and put into the fixed layout through the same
// reorientation as a DICOM volume.
#include <nifti2_io.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "data/Import.h"
#include "data/Nifti.h"
#include "data/Progress.h"
#include "data/Samples.h"

namespace {

// Upper limit on each of the first three dimensions, passed to Nifti_checkHeader.
constexpr int kMaxNiftiDimension = 4096;

// Covers the same eight codes as Nifti_bytesPerSample. The unsupported-type failure after the
// header check is reached only if these two switches disagree.
bool sampleKindOf(int datatype, SampleKind* kind) {
  switch (datatype) {
    case NIFTI_DT_UINT8:
      *kind = SAMPLE_U8;
      return true;
    case NIFTI_DT_INT8:
      *kind = SAMPLE_I8;
      return true;
    case NIFTI_DT_UINT16:
      *kind = SAMPLE_U16;
      return true;
    case NIFTI_DT_INT16:
      *kind = SAMPLE_I16;
      return true;
    case NIFTI_DT_UINT32:
      *kind = SAMPLE_U32;
      return true;
    case NIFTI_DT_INT32:
      *kind = SAMPLE_I32;
      return true;
    case NIFTI_DT_FLOAT32:
      *kind = SAMPLE_F32;
      return true;
    case NIFTI_DT_FLOAT64:
      *kind = SAMPLE_F64;
      return true;
    default:
      return false;
  }
}

// Deleters for unique_ptr, so the library image and its malloc'd voxel buffer are freed on every
// early return.
struct ImageFree {
  void operator()(nifti_image* nim) const { nifti_image_free(nim); }
};
struct MallocFree {
  void operator()(void* p) const { std::free(p); }
};

// Returns the text after the last '/', or the whole path when there is none.
std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The name test comes first; the content test opens the file and reads its first bytes.
bool Import_isNiftiPath(const std::string& path) { return Nifti_hasNiftiName(path) || Nifti_looksLikeNifti(path); }

bool Import::importNifti(const std::string& path, ProgressObserver* progress) {
  NiftiHeader h;
  std::string dataPath, why;
  if (!Nifti_readHeader(path, &h, &dataPath, &why)) return fail(path + ": " + why);
  NiftiVolume v;
  if (!Nifti_checkHeader(h, kMaxNiftiDimension, &v, &why)) return fail(path + ": " + why);
  SampleKind kind;
  if (!sampleKindOf(h.datatype, &kind))
    return fail(path + ": the data type " + Nifti_dataTypeName(h.datatype) + " is not supported.");
  // The library's copy of the volume, the mapped samples and the tags.
  const uint64_t voxels = static_cast<uint64_t>(v.nx) * static_cast<uint64_t>(v.ny) * static_cast<uint64_t>(v.nz);
  // Memory estimate: the raw volume, 2 bytes per mapped voxel and 4 per voxel for the control
  // volume. A 256³ int16 file needs 32 + 32 MiB, plus 64 MiB with the control volume.
  const uint64_t needed = v.volumeBytes + voxels * 2 + (allocateControlVolume ? 4 * voxels : 0);
  if (needed > budget)
    return fail(path + ": the volume needs " + std::to_string(needed / (1024 * 1024)) + " MiB, more than the " +
                std::to_string(budget / (1024 * 1024)) + " MiB available.");
  if (progress) progress->begin("Reading NIfTI file", 3);
  if (!Nifti_checkDataLength(dataPath, h, v, &why)) {
    if (progress) progress->end();
    return fail(path + ": " + why);
  }
  if (progress) progress->step(1);

  // The header has passed: now the library reads it and the first volume.
  nifti_set_debug_level(0);
  // The second argument 0 reads the header only; the voxels are read by the collapsed read below.
  std::unique_ptr<nifti_image, ImageFree> nim(nifti_image_read(path.c_str(), 0));
  if (!nim) {
    if (progress) progress->end();
    return fail(path + ": the NIfTI library cannot read the file.");
  }
  // The library's own reading must match the checked header, or the sizes used for mapping would
  // be wrong.
  if (nim->nx != v.nx || nim->ny != v.ny || nim->nz != v.nz || nim->datatype != h.datatype ||
      nim->nbyper != v.bytesPerSample) {
    if (progress) progress->end();
    return fail(path + ": the NIfTI library reads another size or data type than the header holds.");
  }
  // -1 keeps the whole of dims 1 to 3 and 0 picks index 0 of dims 4 to 7, so only the first volume
  // is read.
  const int64_t first[8] = {0, -1, -1, -1, 0, 0, 0, 0};
  void* raw = nullptr;
  const int64_t got = nifti_read_collapsed_image(nim.get(), first, &raw);
  // The library allocates the buffer when raw is null; ownership passes to samples here.
  std::unique_ptr<void, MallocFree> samples(raw);
  if (progress) progress->step(2);
  if (got < 0 || !raw || static_cast<uint64_t>(got) != v.volumeBytes) {
    if (progress) progress->end();
    return fail(path + ": the NIfTI library cannot read the voxels.");
  }

  record.numberOfSlices = 1;
  record.width = static_cast<int32_t>(v.nx);
  record.height = static_cast<int32_t>(v.ny);
  record.depth = static_cast<int32_t>(v.nz);
  record.dx = static_cast<float>(v.spacing[0]);
  record.dy = static_cast<float>(v.spacing[1]);
  record.dz = static_cast<float>(v.spacing[2]);
  record.serieDescription = h.description;
  record.patientName = baseName(path);
  SampleMapping mapping;
  Samples_map(kind, static_cast<const uint8_t*>(raw), static_cast<int64_t>(voxels), v.slope, v.intercept, record.buffer,
              &mapping);
  // Both library buffers are freed as soon as the samples are mapped, before orientation and
  // reorientation run.
  samples.reset();
  nim.reset();
  record.bufferLength = static_cast<int64_t>(record.buffer.size());
  record.dataType = mapping.type;
  record.bitsAllocated = record.bitsStored = mapping.type == DATA_8BIT ? 8 : 16;
  record.highBit = static_cast<uint16_t>(record.bitsStored - 1);
  record.pixelRepresentation = 0;
  // The file's scaling was passed to Samples_map, so the record's own slope and intercept stay at
  // identity.
  record.slope = 1.0f;
  record.intercept = 0.0f;
  record.valueScale = mapping.scale;
  record.valueOffset = mapping.offset;

  double row[3], column[3], slice[3], origin[3];
  std::string note;
  if (!Nifti_orientation(h, row, column, slice, origin, &note)) {
    if (progress) progress->end();
    return fail(path + ": the orientation (sform or qform) is degenerate.");
  }
  for (int k = 0; k < 3; ++k) {
    record.rowDirection[k] = static_cast<float>(row[k]);
    record.columnDirection[k] = static_cast<float>(column[k]);
    record.sliceDirection[k] = static_cast<float>(slice[k]);
    record.origin[k] = static_cast<float>(origin[k]);
  }
  if (!ReorientImageVolume(&record)) {
    if (progress) progress->end();
    return fail(path + ": the image orientation is too oblique to be put into the axis layout.");
  }
  if (progress) {
    progress->step(3);
    progress->end();
  }
  // Sized from the record after reorientation, so it follows the final dimensions.
  if (allocateControlVolume)
    LargeBuffer_allocate(record.controlVolume, static_cast<std::size_t>(DCMData_controlVolumeSize(record)));

  // Each message goes on its own line after any warning already held.
  auto say = [&](const std::string& s) {
    if (!warning.empty()) warning += "\n";
    warning += s;
  };
  if (v.volumes > 1) say("The file holds " + std::to_string(v.volumes) + " volumes; the first is shown.");
  if (!note.empty()) say(note);
  if (mapping.nonFinite > 0)
    say(std::to_string(mapping.nonFinite) + " voxels hold no number (NaN or infinite); they are shown as " +
        Samples_valueText(mapping.offset) + ".");
  return true;
}
