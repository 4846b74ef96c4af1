// wx implementations of the widget interfaces the interaction state updates.
#pragma once

#include <wx/gauge.h>
#include <wx/scrolbar.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "interaction/ViewBindings.h"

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
  void setValue(const std::string& text) override { field_->ChangeValue(wxString::FromUTF8(text)); }
  std::string getValue() const override { return field_->GetValue().ToStdString(); }

 private:
  wxTextCtrl* field_;
};

class WxLabelView : public LabelView {
 public:
  explicit WxLabelView(wxStaticText* label) : label_(label) {}
  void setLabel(const std::string& text) override { label_->SetLabel(wxString::FromUTF8(text)); }
  void show(bool visible) override { label_->Show(visible); }

 private:
  wxStaticText* label_;
};

class WxGaugeView : public GaugeView {
 public:
  explicit WxGaugeView(wxGauge* gauge) : gauge_(gauge) {}
  void setRange(int range) override { gauge_->SetRange(range); }
  void setValue(int value) override { gauge_->SetValue(value); }
  void update() override { gauge_->Update(); }

 private:
  wxGauge* gauge_;
};
