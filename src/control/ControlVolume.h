// The control volume: four tag bytes per voxel in the record's
// `controlVolume` array, aligned voxel for voxel with the image. Tools write
// tags here on the processor; the shaders read the uploaded copy. The tag
// arithmetic is plain C++; the upload is done by the GL layer through
// ControlVolumeUploader.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "control/MeasurementFile.h"
#include "control/MeasurementViews.h"
#include "control/Point3D.h"

struct _DCMDataStruct;

// Values of channel 0.
enum ControlTag : unsigned char {
  TAG_NONE = 0,
  TAG_ERASED = 1,
  TAG_PAINTED = 2,
  TAG_POR = 3,
  TAG_POI = 4,
  TAG_LINE = 5,
  TAG_ERASING = 6,
  TAG_SPHERE = 7
};

// The point record exchanged by the interaction tools, the control volume and
// the mesh. x, y, z are texture coordinates (0..1 along width, height, depth).

// A pair of voxel cells.
struct _MeshCell {
  Point3D first;
  Point3D second;
};

// A point of reference or of interest with its tree item. The point is unset
// while x, y and z are all -1.
struct _PointList {
  Point3D point;
  MeasurementItemId treeId = kNoMeasurementItem;
};

// A measurement poly-line: its vertices in order and its tree item.
struct _LineList {
  std::vector<Point3D> points;
  MeasurementItemId treeId = kNoMeasurementItem;
};

// Uploads the whole tag array into the control-volume 3D texture. The GL
// layer implements it; without one, nothing is uploaded.
class ControlVolumeUploader {
 public:
  virtual ~ControlVolumeUploader() = default;
  // Returns false when the upload could not be made.
  virtual bool uploadControlVolume(const _DCMDataStruct& data, unsigned int textureID) = 0;
};

class ControlVolume {
 public:
  // Brush edge in millimetres used while tagging the painted region.
  static constexpr unsigned char kPaintBrushSize = 3;
  // Edge in millimetres of the footprint with which each crop layer is tagged.
  static constexpr unsigned char kLayerFootprint = 1;

  // Takes the voxel count from the record and uploads the tags once.
  ControlVolume(_DCMDataStruct* record, unsigned int textureName, ControlVolumeUploader* uploader = nullptr);
  ControlVolume(const ControlVolume&) = delete;
  ControlVolume& operator=(const ControlVolume&) = delete;

  void setUploader(ControlVolumeUploader* uploader) { this->uploader = uploader; }
  unsigned int getTextureID() const { return textureID; }
  // Voxels covered: bufferLength for 8-bit, bufferLength / 2 for 16-bit, 0 otherwise.
  int32_t getVoxelCount() const { return voxelCount; }

  // Brush tagging around voxel (x, y, z): every voxel of the brush box inside
  // the volume whose byte in `channel` is 0 gets `value`; tagged voxels keep
  // their tag. The box spans trunc(brush / spacing) voxels per axis, and at
  // least the voxel under the brush. Tagging the painted region (value
  // TAG_PAINTED) uses a 3 mm brush without changing the user's brush size.
  // No upload.
  void setTag(unsigned int x, unsigned int y, unsigned int z, unsigned int channel, unsigned char value);
  // The same with the crop's own footprint (kLayerFootprint, at least one
  // voxel per axis), whatever the eraser's brush. No upload.
  void setLayerTag(unsigned int x, unsigned int y, unsigned int z, unsigned int channel, unsigned char value);
  // setTag on the voxel of p (trunc(width x), trunc(height y), trunc(depth z)).
  void setTag(const Point3D& p, unsigned int channel, unsigned char value);
  // The eight voxels {i-1, i} x {j-1, j} x {k-1, k} around p's voxel that lie
  // inside the volume get `value`, also over existing tags. No upload.
  void setTagCursor3D(const Point3D& p, unsigned int channel, unsigned char value);
  // Every byte of `channel` equal to `from` becomes `to`. No upload.
  void replaceTag(unsigned char channel, unsigned char from, unsigned char to);
  // value 0: zero the channel everywhere; otherwise zero only the bytes equal
  // to value. Then uploads.
  void clearControlVolume(unsigned char channel, unsigned char value);
  // Hands the whole array to the uploader; true when there is none to call or
  // it succeeded.
  bool LoadControlVolume();

  // Stores the brush edge (mm) and redraws the measurement marks with it.
  void setBrushSize(unsigned char size);
  unsigned char getBrushSize() const { return brushSize; }

  // --- Measurements --------------------------------------------------------
  // Texts of the tree items as they are created.
  static const char* const kPORItemText;      // "Click the 3D reference point"
  static const char* const kPOIItemText;      // "Click the 3D interest point"
  static const char* const kLineItemText;     // "Draw the line"
  static const char* const kLineColumnLabel;  // "Line width"

  // The widgets; not owned, may be null (then nothing is shown).
  void setTreeCtrl(MeasurementTreeView* tree) { treeCtrl = tree; }
  void setPORTreeId(MeasurementItemId id) { PORTreeId = id; }
  void setPOITreeId(MeasurementItemId id) { POITreeId = id; }
  void setLINETreeId(MeasurementItemId id) { LINETreeId = id; }
  void setMeasurementsGrid(MeasurementGridView* grid) { measurementsGrid = grid; }
  // Fills `tree` afresh: the root "Root" and under it the group nodes
  // "Points of Reference", "Points of Interest" and "Lines", whose ids are
  // stored; the tree becomes this control volume's tree.
  void initMeasurementTree(MeasurementTreeView* tree);

  // New objects: an item under the group node (expanded), an unset point or
  // an empty line. POR and POI rebuild the table; a line does not. The new
  // item becomes the current one. Returns the item, or kNoMeasurementItem
  // (and adds nothing) when there is no tree.
  MeasurementItemId addPOR();
  MeasurementItemId addPOI();
  MeasurementItemId addLINE();
  // The first POI, else POR, carrying `id` moves to p (x, y, z); else the
  // first line carrying it gets p appended as a vertex; then the marks are
  // redrawn and the table rebuilt. An unknown id changes nothing.
  void setTreePoint(MeasurementItemId id, const Point3D& p);
  // Deletes the object carrying `id` (POR, else POI, else line) and its tree
  // item. Group nodes and ids no object carries delete nothing. The marks are
  // redrawn and the table rebuilt in every case.
  void removeTreeItem(MeasurementItemId id);
  // Distance in millimetres between two points; -1 when either is unset.
  float calcDistance(const Point3D& a, const Point3D& b) const;
  // Length of a line: the sum of calcDistance over its consecutive pairs.
  float lineLength(const _LineList& line) const;
  // Rebuilds the table: one row per POI then per line, one column per POR
  // (or the single column "Line width" when there are lines but no POR).
  void calcMeasurementsGrid();
  // Removes the marks (TAG_POR, TAG_POI, TAG_LINE in channel 0) and brush-tags
  // every set POR (3), POI (4) and every line segment (5) anew; one upload.
  void drawMeasurementTags();
  // Samples the segment a-b one voxel of the longest axis apart (both ends
  // included; a alone when it is shorter than one step) and appends the
  // samples (x, y, z only) to *out. dims: width, height, depth.
  static void voxelizeLine(const Point3D& a, const Point3D& b, std::vector<Point3D>* out, const int* dims);
  static bool isUnset(const Point3D& p) { return p.x == -1.0f && p.y == -1.0f && p.z == -1.0f; }

  // The item the user selected or created last: the one that M-clicks place.
  MeasurementItemId getCurrentTreeItem() const { return currentTreeItem; }
  // Selection change in the tree: `item` becomes current, the table is rebuilt
  // (so renamed items show their new names).
  void TreeClick(MeasurementItemId item);
  // An M-click or M-drag in the 3D view: setTreePoint on the current item,
  // then upload.
  void setCurrentTreePoint(const Point3D& p);
  // A name the user may give a measurement object: any text that is not blank
  // (empty or only white space).
  static bool isAcceptableItemName(const std::string& text);
  // The user renamed the tree item `id` to `text`. The rename stands when `id`
  // carries a POR, POI or line (not a group node) and the name is acceptable:
  // the item takes the text and the table is rebuilt at once, so its labels
  // show the new name. Otherwise nothing changes; returns whether it stands.
  bool renameTreeItem(MeasurementItemId id, const std::string& text);
  // "Delete": removeTreeItem on the current item, then upload. The current
  // item is forgotten once its object is gone.
  void removeTreePoint();

  // Every measurement object with its current name, points of reference
  // first, then points of interest, then lines (the order the table uses).
  std::vector<MeasurementObject> measurementObjects() const;
  // Adds `objects` after the present ones, each under its group node with
  // its name (the item text for its kind when the name is blank), then
  // redraws the marks and rebuilds the table. Points outside 0..1 are not
  // placed. False (nothing added) without a tree.
  bool restoreMeasurements(const std::vector<MeasurementObject>& objects);

  const std::vector<_PointList>& getPORList() const { return porList; }
  const std::vector<_PointList>& getPOIList() const { return poiList; }
  const std::vector<_LineList>& getLineList() const { return lineList; }

 private:
  // Voxels that can be tagged: the grid of the record when its dimensions,
  // voxel count and tag array agree, else 0 (nothing is tagged).
  int64_t taggableVoxels() const;
  void brushTag(int64_t x, int64_t y, int64_t z, unsigned int channel, unsigned char value, unsigned char size);
  bool voxelOf(const Point3D& p, int64_t* i, int64_t* j, int64_t* k) const;
  // Zeroes the channel-0 bytes equal to any of values[0..count). No upload.
  void clearTags(const unsigned char* values, int count);
  MeasurementItemId addPoint(std::vector<_PointList>* list, MeasurementItemId group, const char* text);
  std::string itemText(MeasurementItemId id) const;

  _DCMDataStruct* volumeData;
  unsigned int textureID;
  std::vector<_PointList> poiList;
  std::vector<_PointList> porList;
  std::vector<_LineList> lineList;
  std::vector<_MeshCell> meshCells;  // kept for the record; nothing fills it
  int32_t voxelCount = 0;
  MeasurementTreeView* treeCtrl = nullptr;
  MeasurementItemId PORTreeId = kNoMeasurementItem;
  MeasurementItemId POITreeId = kNoMeasurementItem;
  MeasurementItemId LINETreeId = kNoMeasurementItem;
  MeasurementGridView* measurementsGrid = nullptr;
  MeasurementItemId currentTreeItem = kNoMeasurementItem;
  unsigned char brushSize = 0;
  ControlVolumeUploader* uploader;
};

// Whether a channel-0 tag is a mark of a measurement or of the sphere (V):
// marks are shown, never written into a project.
bool ControlVolume_isMarkTag(uint8_t tag);
