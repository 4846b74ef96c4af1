// DICOM as it comes from scanners, CDs and archives: spacing from where it
// stands, every transfer syntax read the same, damaged compressed data
// refused before the decoder sees it, padded pixel data accepted, volumes
// that cannot be shown refused with the reason, stray files skipped and a
// folder of several series offered for choice.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "DicomFixture.h"
#include "TestPaths.h"
#include "data/Import.h"

namespace {

using dicomfixture::Anatomy;
using dicomfixture::Encoding;
using dicomfixture::Format;
using dicomfixture::Layout;

using dicomfixture::compareWithAnatomy;

// Reads the whole file as raw bytes through stream-buffer iterators. A file that cannot be opened
// gives an empty string, so a later marker search in find reports the marker as missing.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates before writing, so a shorter damaged copy leaves no tail of the bytes it replaces. The
// mutation loop relies on this when it rewrites mutant.dcm for every variant.
void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// 5 (left) x 6 (posterior) x 7 (superior) voxels of 1 x 1.25 x 1.5 mm.
Anatomy phantom(uint16_t most = 3000) { return dicomfixture::makeGradient(5, 6, 7, 1.0, 1.25, 1.5, most); }

// One row of the spacing table: the format to write, whether Slice Thickness and Pixel Spacing are
// written, and the text a refusal must contain.
struct SpacingCase {
  const char* name;
  Format format;
  bool thickness, pixelSpacing;
  const char* refusal;  // null: imported with the phantom's spacing
};

// Slice Thickness is optional: Pixel Spacing stands on its own and the
// slice step comes from the positions; what is still missing is refused.
TEST(ImportFaults, SpacingWithoutSliceThickness) {
  // Two rows import and three are refused. Every refusal here must mention voxel spacing somewhere
  // in errorMessage.
  const SpacingCase cases[] = {
      {"directory without thickness", Format::Directory, false, true, nullptr},
      {"enhanced without thickness", Format::EnhancedMultiFrame, false, true, nullptr},
      {"plain multi-frame without thickness", Format::MultiFrame, false, true, "voxel spacing"},
      {"directory without pixel spacing", Format::Directory, true, false, "voxel spacing"},
      {"enhanced without any spacing", Format::EnhancedMultiFrame, false, false, "voxel spacing"},
  };
  const Anatomy a = phantom();
  int n = 0;
  for (const SpacingCase& c : cases) {
    Layout l;  // sagittal: slices along patient X
    l.format = c.format;
    l.writeThickness = c.thickness;
    l.writePixelSpacing = c.pixelSpacing;
    l.sliceSign = -1;
    // The counter gives each case its own path, so the series written for one row never mixes with
    // the next.
    const std::string path = testpaths::scratchDir("ImportFaultsSpacing") + "/case" + std::to_string(n++);
    ASSERT_TRUE(dicomfixture::writeSeries(a, l, path));
    Import import(path);
    if (c.refusal) {
      EXPECT_FALSE(import.isValid()) << c.name;
      // A refusal is matched as a substring of errorMessage, not as exact text. The continue then
      // skips the spacing and voxel checks, which only a valid import can answer.
      EXPECT_NE(import.errorMessage().find(c.refusal), std::string::npos) << c.name << ": " << import.errorMessage();
      continue;
    }
    ASSERT_TRUE(import.isValid()) << c.name << ": " << import.errorMessage();
    const _DCMDataStruct& r = *import.getDataStruct();
    // The layout is sagittal, so the phantom's 1 mm along X becomes the slice step: dz is 1.0,
    // while the in-plane dx and dy are 1.25 and 1.5.
    EXPECT_FLOAT_EQ(r.dx, 1.25f) << c.name;
    EXPECT_FLOAT_EQ(r.dy, 1.5f) << c.name;
    EXPECT_FLOAT_EQ(r.dz, 1.0f) << c.name;
    // compareWithAnatomy gives an empty string when the imported volume matches the phantom. Any
    // other text it returns is printed as the failure.
    EXPECT_EQ(compareWithAnatomy(r, a), "") << c.name;
  }
}

struct EncodingCase {
  const char* name;
  Format format;
  int bits;
};

// Implicit VR, big endian and deflated files give the very volume of the
// explicit little-endian file: attributes are read once, in host order.
TEST(ImportFaults, EveryTransferSyntaxGivesTheSameVolume) {
  // Each of the four layouts is written and then re-encoded three ways. That gives twelve imports,
  // all compared with one phantom.
  const EncodingCase cases[] = {
      {"multi-frame 16 bits", Format::MultiFrame, 16},
      {"multi-frame 8 bits", Format::MultiFrame, 8},
      {"enhanced 16 bits", Format::EnhancedMultiFrame, 16},
      {"directory 16 bits", Format::Directory, 16},
  };
  const Encoding encodings[] = {Encoding::ImplicitLittle, Encoding::ExplicitBig, Encoding::Deflated};
  const char* encodingNames[] = {"implicit", "big endian", "deflated"};
  const Anatomy a = phantom(200);
  int n = 0;
  for (const EncodingCase& c : cases) {
    // e indexes encodings and encodingNames together, so both arrays must keep the same length and
    // order.
    for (int e = 0; e < 3; ++e) {
      Layout l;
      l.format = c.format;
      l.bitsAllocated = l.bitsStored = c.bits;
      const std::string what = std::string(c.name) + ", " + encodingNames[e];
      // Single-file formats get a .dcm suffix. A directory path names the folder that writeSeries
      // fills with slices.
      const std::string path = testpaths::scratchDir("ImportFaultsEncoding") + "/case" + std::to_string(n++) +
                               (c.format == Format::Directory ? "" : ".dcm");
      ASSERT_TRUE(dicomfixture::writeSeries(a, l, path));
      std::vector<std::string> files{path};
      // For a directory, every slice file is re-encoded, so no series mixes transfer syntaxes.
      if (c.format == Format::Directory) {
        files.clear();
        for (const auto& f : std::filesystem::directory_iterator(path)) files.push_back(f.path().string());
      }
      for (const std::string& f : files) {
        std::string error;
        ASSERT_TRUE(dicomfixture::reencode(f, encodings[e], &error)) << error;
      }
      Import import(path);
      ASSERT_TRUE(import.isValid()) << what << ": " << import.errorMessage();
      EXPECT_EQ(compareWithAnatomy(*import.getDataStruct(), a), "") << what;
      EXPECT_FLOAT_EQ(import.getDataStruct()->dx, 1.25f) << what;
      if (c.format != Format::Directory) {
        // getImageDim is asked only about single files, which must still report three dimensions
        // after re-encoding.
        EXPECT_EQ(getImageDim(path), 3) << what;
      }
    }
  }
}

TEST(ImportFaults, PaddedPixelDataIsAcceptedUnlessItCouldHideAFrame) {
  const Anatomy a = phantom();
  // Frames are 6 x 7 x 2 = 84 bytes. A tail of 2 or 12 bytes is shorter than any frame and is
  // accepted. 84 extra bytes could be one more frame, so that case must be refused with "pixel
  // data holds".
  struct Pad {
    const char* name;
    int bytes;  // after the 6 x 7 x 2-byte frames
    bool accepted;
  } pads[] = {{"even pad", 2, true}, {"a row's worth of trailing bytes", 12, true}, {"a whole frame more", 84, false}};
  for (const Pad& p : pads) {
    Layout l;
    l.format = Format::MultiFrame;
    // Every pad case uses the same path, and writeSeries writes it again before padPixelData pads
    // it.
    const std::string path = testpaths::scratchDir("ImportFaultsPad") + "/volume.dcm";
    ASSERT_TRUE(dicomfixture::writeSeries(a, l, path));
    ASSERT_TRUE(dicomfixture::padPixelData(path, p.bytes));
    Import import(path);
    EXPECT_EQ(import.isValid(), p.accepted) << p.name << ": " << import.errorMessage();
    if (p.accepted) {
      EXPECT_EQ(compareWithAnatomy(*import.getDataStruct(), a), "") << p.name;
    } else {
      EXPECT_NE(import.errorMessage().find("pixel data holds"), std::string::npos);
    }
  }
  // One padded slice in a directory.
  const std::string dir = testpaths::scratchDir("ImportFaultsPadDir") + "/series";
  // A directory series in which only slice_0002.dcm carries a 2-byte pad must still import voxel
  // for voxel.
  ASSERT_TRUE(dicomfixture::writeSeries(a, Layout(), dir));
  ASSERT_TRUE(dicomfixture::padPixelData(dir + "/slice_0002.dcm", 2));
  Import import(dir);
  ASSERT_TRUE(import.isValid()) << import.errorMessage();
  EXPECT_EQ(compareWithAnatomy(*import.getDataStruct(), a), "");
}

// Where a byte sits in a file.
std::size_t find(const std::string& bytes, const std::string& what, std::size_t from = 0) {
  // Records a failed expectation when the marker is absent and then returns 0 instead of npos.
  // This keeps the damage lambdas indexing inside the string.
  const std::size_t at = bytes.find(what, from);
  EXPECT_NE(at, std::string::npos) << "marker not found";
  return at == std::string::npos ? 0 : at;
}

// A named damage: apply edits a copy of the file's bytes in place, and reason is the substring the
// refusal must contain.
struct Damage {
  const char* name;
  std::function<void(std::string&)> apply;
  const char* reason;
};

// Damaged RLE and JPEG Lossless files are refused with the reason before the
// decoder sees them (the library crashes or aborts on several of them), and
// no single damaged byte anywhere in them ends the program.
TEST(ImportFaults, DamagedCompressedFilesAreRefusedBeforeDecoding) {
  const Anatomy a = dicomfixture::makeGradient(3, 4, 5, 1, 1, 1, 200);
  const std::string dir = testpaths::scratchDir("ImportFaultsCompressed");
  Layout l;
  l.format = Format::MultiFrame;  // frames of 4 x 5, 16 bits
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir + "/rle.dcm"));
  ASSERT_TRUE(dicomfixture::recompressRLE(dir + "/rle.dcm"));
  ASSERT_TRUE(dicomfixture::writeSeries(a, l, dir + "/jpeg.dcm"));
  ASSERT_TRUE(dicomfixture::recompressJPEGLossless(dir + "/jpeg.dcm"));
  // The clean bytes of both files are kept, and each damage case and each mutant starts from a
  // fresh copy of them.
  const std::string rle = readBytes(dir + "/rle.dcm"), jpeg = readBytes(dir + "/jpeg.dcm");
  {
    // Both undamaged compressed files must import first. A refusal of a damaged copy below then
    // comes from the damage, not from the compression itself.
    Import whole(dir + "/rle.dcm");
    ASSERT_TRUE(whole.isValid()) << whole.errorMessage();
    EXPECT_EQ(compareWithAnatomy(*whole.getDataStruct(), a), "");
    Import wholeJpeg(dir + "/jpeg.dcm");
    ASSERT_TRUE(wholeJpeg.isValid()) << wholeJpeg.errorMessage();
    EXPECT_EQ(compareWithAnatomy(*wholeJpeg.getDataStruct(), a), "");
  }
  // The first RLE frame header: 2 segments at offsets 64 and more.
  const std::size_t rleFrame = find(rle, std::string("\x02\x00\x00\x00\x40\x00\x00\x00", 8));
  // sof is the first place the two-byte marker appears in the JPEG file. The JPEG cases change
  // single bytes at fixed distances past it, and each case name says which field is changed.
  const std::size_t sof = find(jpeg, "\xff\xc3");
  // rows is the first match of this four-byte marker in the RLE file. The 4096 case rewrites the
  // two-byte values 8 and 18 bytes past it.
  const std::size_t rows = find(rle, std::string("\x28\x00\x10\x00", 4));
  // The first two RLE cases edit the frame header found at rleFrame: the segment count byte
  // itself, and a byte inside the offset table.
  const Damage rleCases[] = {
      {"RLE segment count", [&](std::string& b) { b[rleFrame] = 3; }, "segments"},
      {"RLE segment offset past the frame", [&](std::string& b) { b[rleFrame + 9] = 0x7f; }, "segment table"},
      {"RLE claiming 4096 x 4096 samples",
       [&](std::string& b) {
         // Writing 0 then 0x10 and reading them little-endian gives 0x1000 = 4096. Both values
         // then claim 4096, so the frame would need 4096 x 4096 samples.
         b[rows + 8] = 0;
         b[rows + 9] = 0x10;
         b[rows + 18] = 0;
         b[rows + 19] = 0x10;
       },
       "RLE frame 1"},
  };
  const Damage jpegCases[] = {
      {"JPEG frame header rows", [&](std::string& b) { b[sof + 6] = 9; }, "frame header"},
      {"JPEG sample precision", [&](std::string& b) { b[sof + 4] = 17; }, "frame header"},
      {"JPEG header cut", [&](std::string& b) { b[sof + 2] = 0x7f; }, "cut off"},
  };
  int n = 0;
  // Loops over both tables through pointers to the arrays. The pointer comparison on the next line
  // picks which clean file each case damages.
  for (const auto* set : {&rleCases, &jpegCases}) {
    for (const Damage& d : *set) {
      std::string bytes = set == &rleCases ? rle : jpeg;
      d.apply(bytes);
      // "damaged" plus the counter gives every case its own file, numbered across both tables.
      const std::string path = dir + "/damaged" + std::to_string(n++) + ".dcm";
      writeBytes(path, bytes);
      Import import(path);
      EXPECT_FALSE(import.isValid()) << d.name;
      EXPECT_NE(import.errorMessage().find(d.reason), std::string::npos) << d.name << ": " << import.errorMessage();
    }
  }
  // Every byte of both files set to 0 and to 255, imported in this process:
  // refused or imported, never a crash.
  testing::internal::CaptureStdout();
  // Output is captured for the whole mutation sweep and then thrown away, which keeps it off the
  // test log.
  testing::internal::CaptureStderr();
  int refused = 0, imported = 0;
  for (const std::string* whole : {&rle, &jpeg}) {
    // Each byte position is tried with 0 and with 255. A value the byte already holds is skipped,
    // because that copy would equal the clean file.
    for (std::size_t pos = 0; pos < whole->size(); ++pos) {
      for (char value : {'\0', '\xff'}) {
        if ((*whole)[pos] == value) continue;
        std::string bytes = *whole;
        bytes[pos] = value;
        writeBytes(dir + "/mutant.dcm", bytes);
        ImportOptions options;
        options.fileChecks = true;
        // The mutants are imported with fileChecks on and a memory budget of 64 << 20 = 67,108,864
        // bytes, that is 64 MiB.
        options.memoryBudget = uint64_t(64) << 20;
        Import import(dir + "/mutant.dcm", options);
        (import.isValid() ? imported : refused) += 1;
      }
    }
  }
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  // More than 100 of each shows the sweep produced both refused and still-importable mutants. A
  // sweep where every mutant was refused would fail here.
  EXPECT_GT(refused, 100);
  EXPECT_GT(imported, 100);
}

// A named input that no view can show. write builds it from a base path, adds .dcm for single
// files, and returns whether writing succeeded.
struct Unshowable {
  const char* name;
  std::function<bool(const std::string&)> write;
  const char* reason;
};

// Inputs that cannot make a volume the views can show.
TEST(ImportFaults, VolumesThatCannotBeShownAreRefusedWithTheReason) {
  const Anatomy a = phantom();
  const Unshowable cases[] = {
      {"frames that go out and come back",
       [&](const std::string& p) {
         Layout l;
         l.format = Format::EnhancedMultiFrame;
         l.fault = dicomfixture::Fault::FramesOutAndBack;
         return dicomfixture::writeSeries(a, l, p + ".dcm");
       },
       "do not advance"},
      {"a single-frame file",
       [&](const std::string& p) {
         Layout l;
         l.format = Format::MultiFrame;
         return dicomfixture::writeSeries(dicomfixture::makeBox(1, 6, 7, 1, 1, 1, 5), l, p + ".dcm");
       },
       "single 2D image"},
      {"a folder of one slice",
       [&](const std::string& p) {
         return dicomfixture::writeSeries(dicomfixture::makeBox(1, 6, 7, 1, 1, 1, 5), Layout(), p);
       },
       "single slice"},
      {"a mosaic",
       [&](const std::string& p) {
         Layout l;
         l.format = Format::MultiFrame;
         l.imageType = "ORIGINAL\\PRIMARY\\M\\ND\\MOSAIC";
         return dicomfixture::writeSeries(a, l, p + ".dcm");
       },
       "mosaics are not supported"},
  };
  int n = 0;
  for (const Unshowable& c : cases) {
    const std::string base = testpaths::scratchDir("ImportFaultsUnshowable") + "/case" + std::to_string(n++);
    ASSERT_TRUE(c.write(base)) << c.name;
    // A folder case writes to base itself and a file case writes to base.dcm, so whichever of the
    // two exists is imported.
    const std::string path = std::filesystem::exists(base) ? base : base + ".dcm";
    Import import(path);
    EXPECT_FALSE(import.isValid()) << c.name;
    // The refusal must name the input path as well as the reason.
    EXPECT_NE(import.errorMessage().find(path), std::string::npos) << c.name << ": " << import.errorMessage();
    EXPECT_NE(import.errorMessage().find(c.reason), std::string::npos) << c.name << ": " << import.errorMessage();
  }
}

// Besides the text, each case gives the ImportOutcome the import must report.
struct FileRefusal {
  const char* name;
  std::function<void(const std::string&)> write;
  ImportOutcome outcome;
  const char* reason;
};

// A single file that cannot be imported says why.
TEST(ImportFaults, FileRefusalsSayWhy) {
  const Anatomy a = phantom();
  Layout mf;
  mf.format = Format::MultiFrame;
  // Apart from "text" and "eight bytes", each writer starts from a plain multi-frame file and then
  // damages or relabels it.
  const FileRefusal cases[] = {
      {"text", [](const std::string& p) { std::ofstream(p) << "Dear radiologist,\n"; }, IMPORT_UNREADABLE,
       "The file is not DICOM"},
      {"eight bytes", [](const std::string& p) { writeBytes(p, std::string("\x02\0\0\0\0\0\0\0", 8)); },
       IMPORT_UNREADABLE, "The file is not DICOM"},
      {"truncated",
       [&](const std::string& p) {
         dicomfixture::writeSeries(a, mf, p);
         const std::string b = readBytes(p);
         // Keeping only the first half of the bytes cuts the file off at half its length.
         writeBytes(p, b.substr(0, b.size() / 2));
       },
       IMPORT_UNREADABLE, "truncated"},
      {"unsupported transfer syntax",
       [&](const std::string& p) {
         dicomfixture::writeSeries(a, mf, p);
         dicomfixture::setTransferSyntax(p, "1.2.840.10008.1.2.4.100");
       },
       IMPORT_UNREADABLE, "transfer syntax 1.2.840.10008.1.2.4.100 is not supported"},
      {"unknown value representation",
       [&](const std::string& p) {
         dicomfixture::writeSeries(a, mf, p);
         std::string b = readBytes(p);
         // The search starts at 132, past the 128-byte preamble and the four-byte prefix that
         // begin a DICOM file. The first SH found there loses its first letter.
         b[b.find("SH", 132)] = 'Q';  // a file meta element of VR "QH"
         writeBytes(p, b);
       },
       IMPORT_UNREADABLE, "no valid value representation"},
      {"report",
       [&](const std::string& p) {
         Layout l = mf;
         l.fault = dicomfixture::Fault::NotImage;
         dicomfixture::writeSeries(a, l, p);
       },
       IMPORT_NO_IMAGE, "not an image"},
      {"2D",
       [&](const std::string& p) { dicomfixture::writeSeries(dicomfixture::makeBox(1, 6, 7, 1, 1, 1, 5), mf, p); },
       IMPORT_NOT_3D, "single 2D image (6 x 7)"},
  };
  int n = 0;
  for (const FileRefusal& c : cases) {
    const std::string path = testpaths::scratchDir("ImportFaultsFile") + "/case" + std::to_string(n++) + ".dcm";
    c.write(path);
    ImportOptions options;
    options.fileChecks = true;
    // Only stdout is captured around the import, and it is thrown away.
    testing::internal::CaptureStdout();
    Import import(path, options);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(import.outcome(), c.outcome) << c.name << ": " << import.errorMessage();
    EXPECT_NE(import.errorMessage().find(c.reason), std::string::npos) << c.name << ": " << import.errorMessage();
  }
}

// Folders as CDs and archives hold them.
TEST(ImportFaults, FoldersWithStrayFilesSubfoldersAndSeveralSeries) {
  const Anatomy t1 = dicomfixture::makeGradient(6, 5, 7, 1, 1, 1, 1000);
  const Anatomy t2 = dicomfixture::makeGradient(8, 4, 3, 1, 1, 2, 1000);
  const std::string dir = testpaths::scratchDir("ImportFaultsFolders");
  ASSERT_TRUE(dicomfixture::writeArchiveFolder(dir + "/cd", t1, t2));
  testing::internal::CaptureStdout();
  Import scan(dir + "/cd");
  const std::string out = testing::internal::GetCapturedStdout();
  // The folder holds three series. With none chosen, the import stops at IMPORT_CHOOSE_SERIES with
  // an empty voxel buffer and lists them all.
  EXPECT_EQ(scan.outcome(), IMPORT_CHOOSE_SERIES) << scan.errorMessage();
  EXPECT_TRUE(scan.getDataStruct()->buffer.empty());
  ASSERT_EQ(scan.series().size(), 3u);
  EXPECT_EQ(scan.skipped().size(), 3u);
  // Each stray file must appear in a "skipped" log line that gives its full path followed by a
  // colon.
  for (const char* stray : {"/cd/DICOMDIR: ", "/cd/README: ", "/cd/thumbnail.jpg: "})
    EXPECT_NE(out.find("Import: skipped " + dir + stray), std::string::npos) << stray << "\n" << out;
  // The first listed series is unusable: three slices of mixed orientation. Choosing it below is
  // refused with "different orientations".
  const DicomSeries& localizer = scan.series()[0];
  EXPECT_FALSE(localizer.usable);
  EXPECT_EQ(localizer.slices, 3);
  EXPECT_EQ(localizer.orientation, "mixed");
  EXPECT_EQ(scan.series()[1].key, "uid:1.2.826.0.1.3680043.9.7423.1.8");
  ImportOptions options;
  // A series is chosen by its key string. "#3" below picks by position instead, and gives t2,
  // where series()[1] gives t1.
  options.series = scan.series()[1].key;
  Import first(dir + "/cd", options);
  ASSERT_TRUE(first.isValid()) << first.errorMessage();
  EXPECT_EQ(compareWithAnatomy(*first.getDataStruct(), t1), "");
  options.series = "#3";
  Import second(dir + "/cd", options);
  ASSERT_TRUE(second.isValid()) << second.errorMessage();
  EXPECT_EQ(compareWithAnatomy(*second.getDataStruct(), t2), "");
  options.series = scan.series()[0].key;
  Import refused(dir + "/cd", options);
  EXPECT_FALSE(refused.isValid());
  EXPECT_NE(refused.errorMessage().find("different orientations"), std::string::npos) << refused.errorMessage();

  // The file GDCM aborted on, in an otherwise clean series folder: skipped.
  ASSERT_TRUE(dicomfixture::writeSeries(t1, dicomfixture::axialLayout(), dir + "/clean"));
  // These are the eight bytes that were refused as not DICOM when imported alone. Among valid
  // slices the file is only skipped and recorded in skipped().
  writeBytes(dir + "/clean/eight-bytes", std::string("\x02\0\0\0\0\0\0\0", 8));
  testing::internal::CaptureStdout();
  Import clean(dir + "/clean");
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(clean.isValid()) << clean.errorMessage();
  EXPECT_EQ(compareWithAnatomy(*clean.getDataStruct(), t1), "");
  ASSERT_EQ(clean.skipped().size(), 1u);
  EXPECT_NE(clean.skipped()[0].name.find("eight-bytes"), std::string::npos);

  // A damaged DICOM file among the slices may be one of them: refused, named.
  const std::string cut = readBytes(dir + "/clean/slice_0003.dcm");
  // Dropping the last 10 bytes of one slice makes the folder refusal name slice_0003.dcm, unlike
  // the stray eight-byte file, which is only skipped.
  writeBytes(dir + "/clean/slice_0003.dcm", cut.substr(0, cut.size() - 10));
  Import damaged(dir + "/clean");
  EXPECT_FALSE(damaged.isValid());
  EXPECT_NE(damaged.errorMessage().find("slice_0003.dcm: "), std::string::npos) << damaged.errorMessage();
}

// Splits the first frame fragment of a file's encapsulated pixel data into
// two fragments (a frame may span several fragments).
bool splitFirstFragment(const std::string& path) {
  std::string b = readBytes(path);
  // Takes the last match of the pixel data marker with undefined length, and p walks the items
  // that follow it.
  const std::size_t pixels = b.rfind(std::string("\xe0\x7f\x10\x00OB\x00\x00\xff\xff\xff\xff", 12));
  if (pixels == std::string::npos) return false;
  // Reads four bytes at an offset into a uint32_t in host byte order. memcpy avoids an unaligned
  // read.
  auto le32 = [&](std::size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
  };
  std::size_t p = pixels + 12;
  // Skips the first item, which is 8 bytes of marker and length plus its value, so p lands on the
  // first frame's fragment.
  p += 8 + le32(p + 4);  // the offset table
  const uint32_t length = le32(p + 4);
  // The cut falls after the code stream header, as where writers cut long frames.
  const uint32_t half = (length - 2) & ~1u, rest = length - half;
  // Each new item repeats the item marker and a four-byte length in host order, followed by its
  // share of the old value.
  std::string two = std::string("\xfe\xff\x00\xe0", 4) + std::string(reinterpret_cast<const char*>(&half), 4) +
                    b.substr(p + 8, half) + std::string("\xfe\xff\x00\xe0", 4) +
                    std::string(reinterpret_cast<const char*>(&rest), 4) + b.substr(p + 8 + half, rest);
  // Replaces the old item, header and value, with the two new items, so the file grows by exactly
  // 8 bytes.
  b.replace(p, 8 + length, two);
  writeBytes(path, b);
  return true;
}

// A slice whose JPEG code stream spans two fragments is as valid as one in a
// single fragment, and the library decodes both alike.
TEST(ImportFaults, JpegSliceSpanningTwoFragmentsIsImported) {
  const Anatomy a = phantom(200);
  const std::string dir = testpaths::scratchDir("ImportFaultsFragments") + "/jpeg";
  ASSERT_TRUE(dicomfixture::writeSeries(a, Layout(), dir));
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    // Every slice is recompressed and then split, so each slice the import reads spans two
    // fragments.
    ASSERT_TRUE(dicomfixture::recompressJPEGLossless(f.path().string()));
    ASSERT_TRUE(splitFirstFragment(f.path().string()));
  }
  Import import(dir);
  ASSERT_TRUE(import.isValid()) << import.errorMessage();
  EXPECT_EQ(compareWithAnatomy(*import.getDataStruct(), a), "");
}

// A series the import cannot read (a transfer syntax it does not support)
// beside the one the user wants is listed or skipped, not a refusal of the
// whole folder.
TEST(ImportFaults, AnUnreadableOtherSeriesDoesNotBlockTheFolder) {
  const Anatomy t1 = dicomfixture::makeGradient(6, 5, 7, 1, 1, 1, 1000);
  const std::string dir = testpaths::scratchDir("ImportFaultsOtherSeries") + "/cd";
  ASSERT_TRUE(dicomfixture::writeSeries(t1, dicomfixture::axialLayout(), dir + "/mr"));
  Layout video = dicomfixture::axialLayout();
  // The second UID keeps these slices a separate series from mr in the same folder.
  video.seriesUID = "1.2.826.0.1.3680043.9.7423.1.99";
  ASSERT_TRUE(dicomfixture::writeSeries(t1, video, dir + "/video"));
  for (const auto& f : std::filesystem::directory_iterator(dir + "/video"))
    ASSERT_TRUE(dicomfixture::setTransferSyntax(f.path().string(), "1.2.840.10008.1.2.4.100"));
  testing::internal::CaptureStdout();
  // No series is chosen in the options, yet the import is valid and yields t1. The unreadable
  // series causes neither a choice nor a refusal.
  Import import(dir);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(import.isValid()) << import.errorMessage();
  EXPECT_EQ(compareWithAnatomy(*import.getDataStruct(), t1), "");
}

}  // namespace
