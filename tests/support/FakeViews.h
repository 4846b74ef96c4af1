// Display-free stand-ins for what the interaction state and the control
// volume talk to: text fields, labels and the tag-volume upload.
#pragma once

#include <string>

#include "control/ControlVolume.h"
#include "interaction/ViewBindings.h"

struct FakeText : TextFieldView {
  void setValue(const std::string& text) override { value = text; }
  std::string getValue() const override { return value; }
  std::string value;
};

struct FakeLabel : LabelView {
  explicit FakeLabel(bool shown = true) : visible(shown) {}
  void setLabel(const std::string& text) override { label = text; }
  void show(bool v) override { visible = v; }
  std::string label;
  bool visible;
};

// The position label's first line: the voxel indices (the second gives
// millimetres).
inline std::string indexLine(const std::string& label) { return label.substr(0, label.find('\n')); }

// Counts the uploads of the tag volume and hands each to `next` (when given).
struct CountingUploader : ControlVolumeUploader {
  explicit CountingUploader(ControlVolumeUploader* next = nullptr) : next(next) {}
  bool uploadControlVolume(const _DCMDataStruct& data, unsigned int texture) override {
    ++uploads;
    lastTexture = texture;
    return next ? next->uploadControlVolume(data, texture) : true;
  }
  ControlVolumeUploader* next;
  int uploads = 0;
  unsigned int lastTexture = 0;
};
