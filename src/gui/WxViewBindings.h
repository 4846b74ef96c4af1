// wx implementations of the widget interfaces the interaction state updates.
#pragma once

#include <wx/gauge.h>
#include <wx/scrolbar.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "interaction/ViewBindings.h"

// Adapts a wxScrollBar to ScrollBarView; the bar is held by raw pointer and never deleted here, so
// it must outlive the adapter.
class WxScrollBarView : public ScrollBarView {
 public:
  explicit WxScrollBarView(wxScrollBar* bar) : bar_(bar) {}
  void setScrollbar(int position, int thumbSize, int range, int pageSize) override {
    bar_->SetScrollbar(position, thumbSize, range, pageSize);
  }
  int getRange() const override { return bar_->GetRange(); }
  int getThumbPosition() const override { return bar_->GetThumbPosition(); }
  void setThumbPosition(int position) override { bar_->SetThumbPosition(position); }

 private:
  wxScrollBar* bar_;
};

class WxTextFieldView : public TextFieldView {
 public:
  explicit WxTextFieldView(wxTextCtrl* field) : field_(field) {}
  // ChangeValue, unlike SetValue, sends no text-changed event, so a value written from the
  // interaction state does not come back as user input.
  void setValue(const std::string& text) override { field_->ChangeValue(wxString::FromUTF8(text)); }
  std::string getValue() const override { return field_->GetValue().ToStdString(); }

 private:
  wxTextCtrl* field_;
};

class WxLabelView : public LabelView {
 public:
  explicit WxLabelView(wxStaticText* label) : label_(label) {}
  void setLabel(const std::string& text) override { label_->SetLabel(wxString::FromUTF8(text)); }
  void show(bool visible) override {
    // Returning early when the label is already in that state avoids a needless relayout of the
    // parent.
    if (label_->IsShown() == visible) return;
    label_->Show(visible);
    // The strip places its shown labels again.
    if (wxWindow* parent = label_->GetParent()) parent->Layout();
  }

 private:
  wxStaticText* label_;
};

class WxGaugeView : public GaugeView {
 public:
  explicit WxGaugeView(wxGauge* gauge) : gauge_(gauge) {}
  void setRange(int range) override { gauge_->SetRange(range); }
  void setValue(int value) override { gauge_->SetValue(value); }
  // Update repaints the gauge at once, so progress is shown during a long loop that gives the
  // event loop no time.
  void update() override { gauge_->Update(); }

 private:
  wxGauge* gauge_;
};

#include <wx/grid.h>
#include <wx/treectrl.h>

#include "control/MeasurementViews.h"

// Tree item ids cross the toolkit-free interface as integer handles: the wx id's opaque pointer is
// cast to MeasurementItemId here and back in WxTree_itemId.
inline MeasurementItemId WxTree_itemHandle(const wxTreeItemId& id) {
  return reinterpret_cast<MeasurementItemId>(id.GetID());
}
inline wxTreeItemId WxTree_itemId(MeasurementItemId handle) { return wxTreeItemId(reinterpret_cast<void*>(handle)); }

class WxMeasurementTreeView : public MeasurementTreeView {
 public:
  explicit WxMeasurementTreeView(wxTreeCtrl* tree) : tree_(tree) {}
  void deleteAllItems() override { tree_->DeleteAllItems(); }
  MeasurementItemId addRoot(const std::string& text) override {
    // Root and appended texts pass through wxGetTranslation; setItemText stores its text
    // untranslated.
    return WxTree_itemHandle(tree_->AddRoot(wxGetTranslation(wxString::FromUTF8(text))));
  }
  MeasurementItemId appendItem(MeasurementItemId parent, const std::string& text) override {
    // A missing parent yields kNoMeasurementItem instead of reaching the tree with an invalid id;
    // deleteItem, getItemText and setItemText likewise ignore that handle.
    if (parent == kNoMeasurementItem) return kNoMeasurementItem;
    return WxTree_itemHandle(tree_->AppendItem(WxTree_itemId(parent), wxGetTranslation(wxString::FromUTF8(text))));
  }
  void deleteItem(MeasurementItemId item) override {
    if (item != kNoMeasurementItem) tree_->Delete(WxTree_itemId(item));
  }
  std::string getItemText(MeasurementItemId item) const override {
    if (item == kNoMeasurementItem) return std::string();
    return tree_->GetItemText(WxTree_itemId(item)).utf8_string();
  }
  void setItemText(MeasurementItemId item, const std::string& text) override {
    if (item != kNoMeasurementItem) tree_->SetItemText(WxTree_itemId(item), wxString::FromUTF8(text));
  }
  void expandAll() override { tree_->ExpandAll(); }

 private:
  wxTreeCtrl* tree_;
};

class WxMeasurementGridView : public MeasurementGridView {
 public:
  explicit WxMeasurementGridView(wxGrid* grid) : grid_(grid) {}
  // All rows and columns are deleted before appending, so the grid ends exactly rows x cols with
  // fresh empty cells; a zero or negative count leaves that dimension empty.
  void resize(int rows, int cols) override {
    if (grid_->GetNumberRows() > 0) grid_->DeleteRows(0, grid_->GetNumberRows());
    if (grid_->GetNumberCols() > 0) grid_->DeleteCols(0, grid_->GetNumberCols());
    if (rows > 0) grid_->AppendRows(rows);
    if (cols > 0) grid_->AppendCols(cols);
  }
  void setRowLabel(int row, const std::string& text) override {
    grid_->SetRowLabelValue(row, wxString::FromUTF8(text));
  }
  void setColLabel(int col, const std::string& text) override {
    grid_->SetColLabelValue(col, wxString::FromUTF8(text));
  }
  void setColFormatFloat(int col, int width, int precision) override {
    grid_->SetColFormatFloat(col, width, precision);
  }
  void setColSize(int col, int pixels) override { grid_->SetColSize(col, pixels); }
  void setCellValue(int row, int col, const std::string& text) override {
    grid_->SetCellValue(row, col, wxString::FromUTF8(text));
  }
  void fitLabels() override {
    // wxGRID_AUTOSIZE fits the label areas to the labels already set, so this belongs after
    // setRowLabel and setColLabel.
    grid_->SetRowLabelSize(wxGRID_AUTOSIZE);
    grid_->SetColLabelSize(wxGRID_AUTOSIZE);
  }
  void forceRefresh() override { grid_->ForceRefresh(); }

 private:
  wxGrid* grid_;
};
