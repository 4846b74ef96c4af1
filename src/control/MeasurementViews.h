// The two widgets the measurements fill: the tree of measurement objects and
// the table of distances. The window layer implements them over its tree and
// grid controls; the measurement code only talks to these interfaces.
#pragma once

#include <cstdint>
#include <string>

// An opaque handle of a tree item (the toolkit's item id turned into an
// integer). 0 is "no item".
using MeasurementItemId = std::uintptr_t;
constexpr MeasurementItemId kNoMeasurementItem = 0;

class MeasurementTreeView {
 public:
  virtual ~MeasurementTreeView() = default;
  // Removes every item, the root included.
  virtual void deleteAllItems() = 0;
  // Adds the (hidden) root item and returns it.
  virtual MeasurementItemId addRoot(const std::string& text) = 0;
  // Appends an item with `text` as the last child of `parent`; returns its id,
  // or kNoMeasurementItem when it could not be made.
  virtual MeasurementItemId appendItem(MeasurementItemId parent, const std::string& text) = 0;
  // Deletes the item and its children.
  virtual void deleteItem(MeasurementItemId item) = 0;
  // The item's current text (the user may have renamed it).
  virtual std::string getItemText(MeasurementItemId item) const = 0;
  virtual void setItemText(MeasurementItemId item, const std::string& text) = 0;
  virtual void expandAll() = 0;
};

class MeasurementGridView {
 public:
  virtual ~MeasurementGridView() = default;
  // Deletes all rows and columns, then inserts `rows` rows and `cols` columns
  // with default labels and empty cells.
  virtual void resize(int rows, int cols) = 0;
  virtual void setRowLabel(int row, const std::string& text) = 0;
  virtual void setColLabel(int col, const std::string& text) = 0;
  // Shows the column's values as floats of `width` and `precision`.
  virtual void setColFormatFloat(int col, int width, int precision) = 0;
  virtual void setColSize(int col, int pixels) = 0;
  virtual void setCellValue(int row, int col, const std::string& text) = 0;
  // Sizes the row and column label areas to fit their current labels.
  virtual void fitLabels() = 0;
  virtual void forceRefresh() = 0;
};
