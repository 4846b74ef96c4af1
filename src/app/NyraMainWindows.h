// The main window's behaviour: owns the pipeline of the one loaded volume
// (importer, record, interaction state, the four view canvases) and rebuilds
// it on every import or open.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <vector>

#include "app/ControlStates.h"
#include "gui/Dialogs.h"
#include "gui/MainWindows.h"
#include "gui/WxViewBindings.h"
#include "interaction/InteractionEvents.h"
#include "interaction/Interactions.h"
#include "project/ProjectFiles.h"

#include <wx/dcclient.h>
#include <wx/filehistory.h>

struct _DCMDataStruct;
class Import;
class NyraframeTF1D;
class NyraframeQueryTools;
class wxGLVolumeRender;

// Lays its windows out as the largest square that fits, centred (the 3D
// view keeps its aspect ratio whatever shape its panel has), or, for a slice
// view that fits its slice to any shape, over the whole panel. Either way the
// canvas asks for no size of its own.
class CenteredSquareSizer : public wxBoxSizer {
 public:
  explicit CenteredSquareSizer(bool square = true);
  wxSize CalcMin() override;
  void RepositionChildren(const wxSize& minSize) override;

 private:
  bool square;
};

class NyraMainWindows : public MainWindows, public InteractionHost {
 public:
  NyraMainWindows(wxWindow* parent, NyraframeTF1D* tfFrame, NyraframeQueryTools* qtFrame);
  ~NyraMainWindows() override;

  // Imports a DICOM file or directory and, when the importer accepts it,
  // replaces the current importer and record with it, enhanced (the previous
  // pipeline is cleared first). A refused input leaves everything as it was
  // and reports the reason to the user; returns false then.
  bool importDICOM(const std::string& path, const std::string& directory);
  // The import commands as the menu and the tool row run them, and as the
  // program runs them for a path given at start-up.
  bool importDICOMFileCommand(const std::string& path, const std::string& directory);
  bool importDICOMDirectoryCommand(const std::string& path);
  // Imports a NIfTI file (.nii, .nii.gz, .hdr/.img) as the "Import NIfTI..."
  // command does, with the same worker, progress and messages.
  bool importNiftiCommand(const std::string& path);
  // Project storage: asks for a header and reads the project / asks for
  // confirmation and a base path and writes it. False when cancelled or
  // refused (the current volume stays then).
  bool openNyradata();
  bool saveNyradata();
  // Reads the project whose header is `datPath` and, when it is sound,
  // replaces the current volume with it and rebuilds the pipeline as the
  // Open command does. A refused project is reported and changes nothing.
  bool openProjectCommand(const std::string& datPath, const std::string& directory);
  // The side files of a project that keep the exploration: the measurement
  // objects and both transfer functions, as they are now.
  std::vector<ProjectExtraFile> explorationFiles() const;
  // Restores what those files hold into the new pipeline; what cannot be
  // read is added to `errors` (named by file) and left out.
  void restoreExploration(const std::string& base, const std::vector<ProjectExtraFile>& files,
                          std::vector<std::string>* errors);
  // "Save picture...": view `view` (a canvas kind) drawn at `scale` times
  // its size into a PNG file. "Save turntable...": `frames` PNG pictures of
  // a full turn of the 3D view about its vertical axis, named after `path`
  // (head.png: head-001.png, ...); `progress(done, total)` after each frame
  // returns false to stop. Both say on the status bar what they saved; the
  // commands ask through the prompts and show failures in message boxes.
  bool savePicture(int view, int scale, const std::string& path, std::string* error);
  int saveTurntable(const std::string& path, int frames, int scale, const std::function<bool(int, int)>& progress,
                    std::string* error);
  void savePictureCommand();
  void saveTurntableCommand();
  // The program's one optional start-up argument: a DICOM directory or file
  // or a NIfTI file is imported, a project header (.dat) opened, as the matching command
  // would. Relative paths are taken from the current directory.
  bool openStartupArgument(const wxString& argument);
  // Paths dropped on the window: one DICOM folder or file, NIfTI file or
  // project header opens as its command would (the same checks, messages
  // and progress); several DICOM slices dropped together import their
  // folder. Anything else is refused with a message.
  bool openDroppedPaths(const wxArrayString& paths);
  // The recent-files list of the File menu (the last kRecentFileCount
  // inputs opened, most recent first; kept in the user's configuration).
  static constexpr int kRecentFileCount = 8;
  wxFileHistory* getRecentFiles() const { return recentFiles.get(); }
  // The clock (milliseconds) by which a directory import decides that it
  // takes long enough to show its progress dialog; null restores the
  // steady clock. Tests replace it.
  void setImportClock(std::function<long long()> clock);
  void initPipeline();
  void initCanvas();
  void clearCanvas();
  void CleanEnvironment();
  void showCanvas(int which, bool show);
  // The import's step of the controls: records that an import has
  // succeeded (the curvilinear page starts ready to paint) and applies the
  // enabled states; false leaves only what works without a volume, as at
  // start.
  void EnableDependentControls(bool enable);
  // The state the enabled states are derived from, and their one
  // application to the widgets (after every command that changes it).
  MainWindowState controlState() const;
  void applyControlStates();

  // Repaint of the four views and the transfer-function canvas after a command.
  void refreshViews();

  // Read access for tests and tools.
  _DCMDataStruct* getVolumeData() const { return volumeData; }
  DialogMeasurements* getMeasurementsDialog() const { return measurementsDialog; }
  DialogGauge* getGaugeDialog() const { return gaugeDialog; }
  const std::string& getWorkingDirectory() const { return workingDirectory; }
  Interactions* getInteractions() const { return interactions.get(); }
  wxGLVolumeRender* getCanvas(int kind) const;

  // InteractionHost
  void showInformation(const std::string& caption, const std::string& text) override;
  bool queryGpuLimits(int limits[4]) override;
  bool renderExactDepth3D() override;
  void beginPaintFeedback() override;
  void paintFeedbackLine(int x0, int y0, int x1, int y1) override;
  void endPaintFeedback() override;
  void restoreVolumeData() override;
  void voxelizeMesh() override;

 protected:
  void CloseWindow(wxCloseEvent& event) override;
  void OnPaintFrame(wxPaintEvent& event) override;
  void OnButtonClick(wxCommandEvent& event) override;
  void OnClickMenuItemTFEditor(wxCommandEvent& event) override;
  void OnClickMenuItemQTShow(wxCommandEvent& event) override;
  void OnClickAbout(wxCommandEvent& event) override;
  void OnScroll(wxScrollEvent& event) override;
  void OnTreeClick(wxTreeEvent& event) override;
  void OnTreeEndLabelEdit(wxTreeEvent& event) override;
  void OnCheckbox(wxCommandEvent& event) override;
  void OnSized(wxSizeEvent& event);
  void OnActivated(wxActivateEvent& event);
  // A recent-files entry: opened as its kind asks; a missing one is removed
  // with a message.
  void OnRecentFile(wxCommandEvent& event);
  void rememberRecentFile(const std::string& path);
  void saveRecentFiles();
  std::unique_ptr<wxFileHistory> recentFiles;
  wxMenu* menuRecent = nullptr;
  wxMenuItem* menuItemRecent = nullptr;

  // The curvilinear page: "Paint", "Reset", "Crop", the depth slider and
  // the depth text field.
  void curvilinearCommand(int id);
  // The curvilinear page ready to paint: paint buffers, mesh, layers and
  // painted tags cleared, depth 0, transformation mode.
  void resetCurvilinearPage();
  // The curvilinear page's step (which of Paint, Reset, Crop and the depth
  // row work), applied to the widgets.
  void setCurvilinearPage(CurvilinearPage page);

  // A failure of the graphics card, reported by the views: shown to the
  // user; a volume that cannot be drawn is closed.
  void onGPUFailure(int kind, const std::string& message);
  // Drops the pipeline and the volume: the window as before the first import.
  void closeVolume();
  // Maximise or restore one viewport (0 sagittal, 1 coronal, 2 axial, 3 3D view).
  void toggleMaximized(int view);
  // The maximised view (numbered as above), or -1.
  int maximizedView() const;
  // Lays the viewports out as the maximised flags say, at the frame's
  // present size, and enables the maximise buttons that can act: after
  // every pipeline build, resize and maximise or restore.
  void applyViewLayout();
  // The import's memory budget less what the current volume holds.
  uint64_t remainingMemoryBudget() const;

  std::unique_ptr<Import> importer;
  // The record of an opened project (the importer's record after an import).
  std::unique_ptr<_DCMDataStruct> openedRecord;
  std::unique_ptr<Interactions> interactions;
  wxGLVolumeRender* canvas3D = nullptr;
  wxGLVolumeRender* canvasAxial = nullptr;
  wxGLVolumeRender* canvasSagittal = nullptr;
  wxGLVolumeRender* canvasCoronal = nullptr;
  // Drawing context on the 3D canvas while a region is painted.
  std::unique_ptr<wxClientDC> paintDC;
  // The main window's widgets as the interaction state sees them.
  std::vector<std::unique_ptr<ScrollBarView>> scrollBarViews;
  std::vector<std::unique_ptr<TextFieldView>> textFieldViews;
  std::vector<std::unique_ptr<LabelView>> labelViews;
  std::unique_ptr<GaugeView> gaugeView;
  std::unique_ptr<MeasurementTreeView> treeView;
  std::unique_ptr<MeasurementGridView> gridView;
  std::function<long long()> importClock;
  // Set while the program writes the brush field itself.
  bool updatingBrushText = false;

  wxBoxSizer* canvasSizer3D = nullptr;
  wxBoxSizer* canvasSizerAxial = nullptr;
  wxBoxSizer* canvasSizerSagittal = nullptr;
  wxBoxSizer* canvasSizerCoronal = nullptr;
  DialogMeasurements* measurementsDialog = nullptr;
  DialogGauge* gaugeDialog = nullptr;
  NyraframeTF1D* tfEditorFrame = nullptr;
  NyraframeQueryTools* queryToolsFrame = nullptr;
  _DCMDataStruct* volumeData = nullptr;
  std::string rawFileName, datFileName, ctrFileName;
  std::string workingDirectory;
  bool sagittalMaximized = false;
  bool coronalMaximized = false;
  bool axialMaximized = false;
  bool view3DMaximized = false;
  // What the enabled states depend on besides the volume and the maximised
  // view: an import since the window was last empty (the volume-side buttons
  // wait for one), the curvilinear page's step, and whether the volume's
  // controls are on.
  bool importedSinceEmpty = false;
  CurvilinearPage curvilinearPage = CURVILINEAR_READY;
  bool volumeControlsOn = false;
  // Gradient shading of the 3D view (View menu), kept across volumes.
  bool shadingOn = false;
  wxPoint saved3DPosition{0, 0};
  wxSize saved3DSize{0, 0};
  int noiseThresholdValue = 0;
  int pipelineCount = 0;
};

// The OpenGL attributes of the view canvases and the transfer-function canvas:
// RGBA, double buffered, 16-bit depth buffer.
extern int args[];
