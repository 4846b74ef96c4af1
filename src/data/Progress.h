// Progress of long work (directory import, crop). The core reports through
// this interface; the wx side shows it in a dialog or gauge. Tests may count.
#pragma once

#include <cstdint>
#include <string>

class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;
  // Work of `total` steps starts; `what` is a short text for the user.
  virtual void begin(const std::string& what, int64_t total) = 0;
  // `done` of `total` steps are finished.
  virtual void step(int64_t done) = 0;
  // The work has ended (successfully or not).
  virtual void end() = 0;
  // Called every tenth of a second or so while the work waits on another
  // process (the import worker): a window can handle its events here.
  virtual void waiting() {}
  // True once the user asked to stop the work (checked after waiting()).
  virtual bool cancelled() const { return false; }
};
