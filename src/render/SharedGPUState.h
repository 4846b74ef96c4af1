// The GPU state that the view canvases share in their one context, gathered
// in one object: the shader programs, the renderer of the current pipeline
// as the receiver of uploads, the transfer-function tables and control-volume
// changes that wait until the context can be made current, the renderers of
// ended pipelines that wait to be freed in it, and the frame counts.
// It knows nothing of windows: the window side makes the context current and
// then calls flush (or tells endRenderer that it is current).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ShaderLibrary;
class VolumeRenderer;
struct _DCMDataStruct;

// What receives the pending uploads (the pipeline's renderer).
class GPUUploadTarget {
 public:
  virtual ~GPUUploadTarget() = default;
  // Transfer function A (which = 0) or B (which = 1) from `entries` RGBA
  // floats in 0..1.
  virtual bool uploadTransferFunction(int which, const float* rgba, int entries, std::string* error) = 0;
  // The record's control volume again.
  virtual bool uploadControlVolume(std::string* error) = 0;
};

class SharedGPUState {
 public:
  SharedGPUState();
  ~SharedGPUState();
  SharedGPUState(const SharedGPUState&) = delete;
  SharedGPUState& operator=(const SharedGPUState&) = delete;

  // With the context current, once: GLEW and the fixed GL state, then every
  // program from <basePath>/shaders/. False with the reason otherwise (the
  // reason is kept as lastError).
  bool buildPrograms(const std::string& basePath, std::string* error);
  // True once the programs are built.
  bool isReady() const { return ready; }
  ShaderLibrary* getShaders() const { return shaders.get(); }
  const std::string& lastError() const { return error; }
  void setLastError(const std::string& text) { error = text; }
  // A new pipeline: a failed program build or renderer may be tried again
  // (once).
  void beginPipeline();
  // True once building the programs failed in this pipeline: not tried
  // again until the next one.
  bool programsFailed() const { return buildFailed; }

  // With the context current and the programs built: the renderer of
  // `data`, its offscreen images sized width x height. One attempt per
  // pipeline: after a refusal (kept as lastError) it returns null at once.
  std::unique_ptr<VolumeRenderer> makeRenderer(_DCMDataStruct* data, int width, int height);
  bool rendererRefused() const { return refused; }
  // Renderers this object tried to make (for tests).
  long rendererAttempts() const { return attempts; }

  // GL limits (texture units, texture image units, texture coordinates,
  // colour attachments) with the context current; false before it is ready.
  bool queryLimits(int limits[4]) const;

  // The pipeline's renderer was made (with the context current): it takes
  // the kept tables at once in place of its defaults, and nothing waits any
  // more (its control volume is the record's own). Not owned.
  void attachRenderer(GPUUploadTarget* renderer);
  GPUUploadTarget* attachedRenderer() const { return attached; }
  // The pipeline's renderer ends (taken over here): freed now when the
  // context is current, else at the next flush. No uploads reach it any
  // more.
  void endRenderer(std::unique_ptr<GPUUploadTarget> renderer, bool contextCurrent);
  // Renderers waiting to be freed.
  std::size_t retiredCount() const { return retired.size(); }

  // A table of the transfer-function editor (RGBA bytes, 0 = A, 1 = B). It
  // is kept for renderers made later and waits for the next flush.
  void setTransferFunction(int which, const std::vector<uint8_t>& rgbaBytes);
  // The control volume changed: while a renderer is attached it waits for
  // the next flush (a renderer made later reads the record itself).
  void controlVolumeChanged();
  // True while a table or the control volume waits.
  bool uploadsPending() const;
  // With the context current: frees the ended renderers and sends what
  // waits to the attached renderer. Failed uploads print a line on standard
  // error.
  void flush();

  // Frames drawn by each kind of view (0 .. 3).
  void countFrame(int canvasType);
  long framesDrawn(int canvasType) const;

 private:
  void sendTable(int which);

  std::unique_ptr<ShaderLibrary> shaders;
  bool ready = false;
  bool buildFailed = false;
  bool refused = false;
  long attempts = 0;
  std::string error;
  GPUUploadTarget* attached = nullptr;
  std::vector<std::unique_ptr<GPUUploadTarget>> retired;
  std::vector<uint8_t> tables[2];
  bool tablePending[2] = {false, false};
  bool controlVolumePending = false;
  std::vector<float> scratch;  // a table as floats while it is sent
  long frames[4] = {0, 0, 0, 0};
};
