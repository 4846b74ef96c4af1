// NIfTI-1 and NIfTI-2 headers as the import reads them before the NIfTI
// library sees the file: the header bytes are parsed here (either byte
// order, .nii, .nii.gz, .hdr/.img pairs), every field that sizes or places
// the volume is checked, and the data file is checked to hold the first
// volume. Only a file that passes is handed to the library (in the import
// worker), and what the library then reports is compared with this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// NIfTI data type codes the import reads.
enum NiftiDataType {
  NIFTI_DT_UINT8 = 2,
  NIFTI_DT_INT16 = 4,
  NIFTI_DT_INT32 = 8,
  NIFTI_DT_FLOAT32 = 16,
  NIFTI_DT_FLOAT64 = 64,
  NIFTI_DT_INT8 = 256,
  NIFTI_DT_UINT16 = 512,
  NIFTI_DT_UINT32 = 768,
};

struct NiftiHeader {
  int version = 0;         // 1 or 2
  bool swapped = false;    // stored in the other byte order
  bool singleFile = true;  // .nii ("n+1"/"n+2"); false for a .hdr/.img pair
  int64_t dim[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int datatype = 0;
  int bitpix = 0;
  double pixdim[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int64_t voxOffset = 0;
  double voxOffsetValue = 0;  // as stored (a float in NIfTI-1)
  double sclSlope = 0, sclInter = 0;
  int xyztUnits = 0;
  int qformCode = 0, sformCode = 0;
  double quatern[3] = {0, 0, 0};
  double qoffset[3] = {0, 0, 0};
  double srow[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  int intentCode = 0;
  std::string description;  // descrip, up to its first zero byte
};

// Bytes of a header: 348 for NIfTI-1, 540 for NIfTI-2.
constexpr std::size_t kNifti1HeaderSize = 348;
constexpr std::size_t kNifti2HeaderSize = 540;

// True when the path names a NIfTI file by its ending (.nii, .nii.gz, .hdr,
// .hdr.gz, any case), or an image file (.img, .img.gz) whose header file
// (.hdr or .hdr.gz beside it) exists.
bool Nifti_hasNiftiName(const std::string& path);
// True when the file's first bytes (decompressed if it is gzip) are a
// NIfTI-1 or NIfTI-2 header size in either byte order.
bool Nifti_looksLikeNifti(const std::string& path);

// Parses header bytes (at least 348 for NIfTI-1, 540 for NIfTI-2). False
// with a reason when they are not a NIfTI header (the magic is checked;
// Analyze 7.5 headers are refused).
bool Nifti_parseHeader(const uint8_t* bytes, std::size_t size, NiftiHeader* header, std::string* reason);

// The bytes one sample takes for a supported data type; 0 for the others.
int Nifti_bytesPerSample(int datatype);
// A short name of a data type code ("uint8", "float32", "RGB24" ...).
std::string Nifti_dataTypeName(int datatype);

// What a checked header describes.
struct NiftiVolume {
  int64_t nx = 0, ny = 0, nz = 0;
  int64_t volumes = 1;  // 3D volumes in the file (the product of dims 4..7)
  int bytesPerSample = 0;
  uint64_t volumeBytes = 0;         // nx ny nz bytesPerSample
  double spacing[3] = {0, 0, 0};    // millimetres
  double slope = 1, intercept = 0;  // scaling to apply (slope 0 in the file: none)
};

// Checks the fields that size and place the volume: dimensions (three of at
// least 2 and at most maxDimension voxels, higher ones at least 1), data
// type and bits per sample, vox_offset, voxel spacing (finite, positive,
// within 0.001 to 1000 mm after the unit), scaling, and the orientation
// (sform or qform) when its code is set. False with a reason that names
// the field.
bool Nifti_checkHeader(const NiftiHeader& header, int maxDimension, NiftiVolume* volume, std::string* reason);

// Reads and parses the header of `path` (.nii, .nii.gz, .hdr, .img: the
// header of a pair is read from its .hdr). `dataPath` receives the file
// that holds the voxels. False with a reason when the file cannot be read
// or is not a NIfTI file.
bool Nifti_readHeader(const std::string& path, NiftiHeader* header, std::string* dataPath, std::string* reason);

// True when the data file holds the first volume: vox_offset plus the
// volume's bytes, read through (decompressing it when it is gzip, which
// also finds a damaged stream). False with a reason otherwise.
bool Nifti_checkDataLength(const std::string& dataPath, const NiftiHeader& header, const NiftiVolume& volume,
                           std::string* reason);

// The orientation of the stored axes in the patient axes of DICOM (+X left,
// +Y posterior, +Z superior): unit vectors of increasing i, j, k and the
// position of voxel (0, 0, 0) in millimetres. From the sform when its code
// is set, else the qform, else the stored order (i to the patient's right,
// j anterior, k superior, as NIfTI reads a file without orientation); then
// `note` says so. False when the chosen transform is degenerate.
bool Nifti_orientation(const NiftiHeader& header, double row[3], double column[3], double slice[3], double origin[3],
                       std::string* note);
