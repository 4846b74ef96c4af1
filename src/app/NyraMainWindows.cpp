/*
 * Builds and runs the main window of a volume viewer. It reads a DICOM file or folder or a NIfTI
 * file through an isolated import worker with a delayed progress dialog, or opens a saved project
 * with its side files. Each volume gets a pipeline: initPipeline makes one Interactions object and
 * four GL canvases (3D, axial, sagittal, coronal) that share it, then initCanvas places the
 * canvases and links the widgets to it. clearCanvas tears the pipeline down before any volume is
 * replaced or closed. Which controls are enabled follows from a small state record passed through
 * MainWindow_controlStates on every change. Recent inputs are kept in the user configuration.
 */
#include "app/NyraMainWindows.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/glcanvas.h>
#include <wx/progdlg.h>

#include "control/ControlVolume.h"
#include "control/MeasurementFile.h"
#include "data/DCMDataStruct.h"
#include "data/Import.h"
#include "data/Progress.h"
#include "data/VolumeLoad.h"
#include "gui/PathDropTarget.h"
#include "gui/UserPrompts.h"
#include "interaction/NyraframeQueryTools.h"
#include "project/ProjectFiles.h"
#include "render/PictureRender.h"
#include "render/PngImage.h"
#include "render/wxGLVolumeRender.h"
#include "tf/NyraframeTF1D.h"
#include "tf/TransferFunctionFile.h"
#include "tf/TransferFunctionModel.h"

// GL attribute list shared by every canvas, including the transfer-function canvas: RGBA, double
// buffered, a 16-bit depth buffer, ended by 0.
int args[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};

namespace {

/* XPM */
const char* const sample_xpm[] = {"32 32 6 1",
                                  "  c None",
                                  ". c #28344A",
                                  "+ c #E1B496",
                                  "@ c #C8846E",
                                  "# c #2870C8",
                                  "$ c #F0F0F0",
                                  "                                ",
                                  "           ..........           ",
                                  "         ..++++++++++..         ",
                                  "       ..++++++++++++++..       ",
                                  "      .++++++++++++++++++.      ",
                                  "     .++++@@@@@@@@@@@++++.      ",
                                  "    .+++@@@@@@@@@@@@@@@+++.     ",
                                  "    .++@@@@@@@@@@@@@@@@@++.     ",
                                  "   .++@@@@@@@@@@@@@@@@@@@++.    ",
                                  "   .++@@@@@@@@@@@@@@@@@@@++.    ",
                                  "  .++@@@@@@@@@@@@@@@@@@@@@++.   ",
                                  "  .++@@@@@@@@@@@@@@@@@@@@@++.   ",
                                  "  .++@@@@@@@@@@@@@@@@@@@@@++.   ",
                                  "  .++@@@@@@@@@@@@@@@@@@@@@++.   ",
                                  "  .++@@@@@@@@@@@@@@@@@@@@@++.   ",
                                  "  .++@@@@@@@@@@@@@@@@@@@@@++.   ",
                                  "  .+++@@@@@@@@@@@@@@@@@@@+++.   ",
                                  "   .++@@@@@@@@@@@@@@@@@@@++.    ",
                                  "   .+++@@@@@@@@@@@@@@@@@+++.    ",
                                  "    .+++@@@@@@@@@@@@@@@+++.     ",
                                  "    .++++@@@@@@@@@@@@@++++.     ",
                                  "     .+++++@@@@@@@@@+++++.      ",
                                  "      .++++++++++++++++++.      ",
                                  "       ..++++++++++++++..       ",
                                  "         ..++++++++++..         ",
                                  "           ...++++...           ",
                                  "             .++++.             ",
                                  "   ##########.++++.##########   ",
                                  "   #$$$$$$$$$$$$$$$$$$$$$$$$#   ",
                                  "   #$$$$$$$$$$$$$$$$$$$$$$$$#   ",
                                  "   ##########################   ",
                                  "                                "};

// Milliseconds of a monotonic clock.
long long steadyMilliseconds() {
  // The steady clock does not jump when the wall clock is changed, so the elapsed times of an
  // import never run backwards. It is the import clock unless setImportClock supplies another.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Shows the progress of a directory import (the folder scanned, then the
// series read) once it has taken longer than half a second by `clock`; the
// dialog stays until finish().
class ImportProgress : public ProgressObserver {
 public:
  // The clock is injected so the half-second and one-second thresholds can be driven by a clock
  // other than the steady one. parent_ only parents the dialog.
  ImportProgress(wxWindow* parent, std::function<long long()> clock) : parent_(parent), clock_(std::move(clock)) {}
  // Running finish here destroys the dialog on any exit from the enclosing scope, an exception
  // included.
  ~ImportProgress() override { finish(); }
  void begin(const std::string& what, int64_t total) override {
    // The start time is taken only at the first begin after a finish. The scanning and reading
    // phases of one directory import therefore share one half-second threshold.
    if (!started_) start_ = clock_();
    started_ = true;
    total_ = total;
    // The phase text sets the wording of the messages: a "Scanning" phase counts files scanned,
    // and a "NIfTI" phase switches titles and text to the NIfTI forms.
    scanning_ = what.find("Scanning") != std::string::npos;
    nifti_ = what.find("NIfTI") != std::string::npos;
    // A dialog already open for an earlier phase takes the new phase's total as its range.
    if (dialog_ && total_ > 0) dialog_->SetRange(static_cast<int>(total_));
  }
  void step(int64_t done) override {
    // A phase with no known total sends no dialog updates from step. waiting() covers that case
    // with a pulsing dialog.
    if (total_ <= 0) return;
    const long long elapsed = clock_() - start_;
    // The dialog opens only while work remains and after more than 500 ms. For example, with a
    // total of 200, step(50) at 600 ms opens a dialog of range 200 with a remaining-time estimate,
    // while step(200) at that time opens nothing.
    if (!dialog_ && done < total_ && elapsed > 500) open(static_cast<int>(total_), wxPD_REMAINING_TIME);
    done_ = std::min(done, total_);
    // Update returns false once the user presses Cancel. The flag is sticky: nothing sets it back.
    if (dialog_ && !dialog_->Update(gaugeValue(), message())) cancelled_ = true;
  }
  // The phases of one import end together, in finish().
  void end() override {}
  // While the worker reads, the dialog (once shown) keeps the windows alive.
  // A single file sends no steps: after a second the dialog shows the work
  // going on, so the user sees it and can cancel it.
  void waiting() override {
    // The wait is timed from the first waiting() call after a finish, separately from the step
    // timing.
    if (!waitStarted_) waitStart_ = clock_();
    waitStarted_ = true;
    // A pulsing dialog (range 100, no remaining-time estimate) appears only when no total is known
    // and the wait has lasted more than a second.
    if (!dialog_ && total_ <= 0 && clock_() - waitStart_ > 1000) open(100, 0);
    if (!dialog_) return;
    // Each call either moves the gauge or pulses it. Either way the dialog processes its events,
    // so Cancel stays responsive while the worker runs.
    const bool going = total_ > 0 ? dialog_->Update(gaugeValue(), message()) : dialog_->Pulse(message());
    if (!going) cancelled_ = true;
  }
  // Still readable after finish(), which leaves cancelled_ as it is. importDICOM relies on this
  // when it checks for a cancelled import after closing the dialog.
  bool cancelled() const override { return cancelled_; }
  void finish() {
    // The dialog is a top-level window, so it is released with Destroy rather than delete.
    if (dialog_) dialog_->Destroy();
    dialog_ = nullptr;
    // Clearing both start flags lets a second import run in the same scope time itself afresh,
    // such as the run after the user has chosen a series.
    started_ = false;
    waitStarted_ = false;
  }

 private:
  // A progress dialog that reaches its maximum waits for the user to close
  // it (or hides when told to, and stays hidden through the next phase):
  // the gauge stops one short, the text says how far the work is.
  int gaugeValue() const { return static_cast<int>(std::max<int64_t>(0, std::min(done_, total_ - 1))); }
  // The dialog is application-modal and can be aborted. style adds wxPD_REMAINING_TIME only for
  // counted phases.
  void open(int range, int style) {
    dialog_ = new wxProgressDialog(nifti_ ? _("Importing NIfTI file") : _("Importing DICOM directory"),
                                   nifti_ ? _("Reading the NIfTI file...") : _("Reading the DICOM files..."), range,
                                   parent_, wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | style);
  }
  // With no total the text only says reading is going on. NIfTI phases show the step being worked
  // on, done + 1, so with done 0 and total 3 the text reads "Step 1 of 3". DICOM phases show the
  // plain count.
  wxString message() const {
    if (total_ <= 0) return nifti_ ? _("Reading the NIfTI file...") : _("Reading the DICOM data...");
    if (nifti_)
      return wxString::Format(_("Step %lld of %lld: checking, reading, orienting"), static_cast<long long>(done_ + 1),
                              static_cast<long long>(total_));
    return wxString::Format(scanning_ ? _("%lld of %lld files scanned") : _("%lld of %lld files read"),
                            static_cast<long long>(done_), static_cast<long long>(total_));
  }
  wxWindow* parent_;
  std::function<long long()> clock_;
  // Null until a threshold is passed. It is owned through Destroy in finish().
  wxProgressDialog* dialog_ = nullptr;
  long long start_ = 0;
  long long waitStart_ = 0;
  bool started_ = false;
  bool waitStarted_ = false;
  bool cancelled_ = false;
  bool scanning_ = false;
  bool nifti_ = false;
  // A total of 0 or less means the phase's size is unknown.
  int64_t total_ = 0;
  int64_t done_ = 0;
};

// The largest noise threshold of a volume: 2^bitsStored - 1 for the sample
// types the views show (at most the bits of a sample), 0 for those they
// cannot show (32-bit integer and floating-point samples).
int noiseThresholdMaximum(const _DCMDataStruct& data) {
  // 32-bit integer and floating-point samples get no threshold. The noise slider then stays
  // disabled and at 0.
  if (!DataType_isDisplayable(data.dataType)) return 0;
  const int sampleBits = static_cast<int>(8 * DataType_elementSize(data.dataType));
  // bitsStored is clamped to the bits of one sample and to 30, so the shift below stays within
  // int. Examples: 16-bit samples with bitsStored 12 give 4095, and bitsStored 20 on 16-bit
  // samples is clamped to 16 and gives 65535.
  const int bits = std::clamp(static_cast<int>(data.bitsStored), 0, std::min(sampleBits, 30));
  return static_cast<int>((int64_t{1} << bits) - 1);
}

// What the user can do about a volume the graphics card refuses.
wxString gpuAdvice() {
  // Shared advice added to the import, project-open and GPU-failure messages.
  return _(
      "Use a volume of lower resolution, close other programs that use the graphics card, or use a graphics "
      "card with larger 3D textures and more memory.");
}

// The caption follows the nifti flag, and the DICOM caption is the default.
void showImportError(const wxString& text, bool nifti = false) {
  UserPrompts::get().message(text, nifti ? _("Error reading NIfTI file") : _("Error reading DICOM file"),
                             wxOK | wxICON_ERROR);
}

}  // namespace

// One sizer type serves both kinds of view: square centres one side-by-side box, and non-square
// fills the panel.
CenteredSquareSizer::CenteredSquareSizer(bool square_) : wxBoxSizer(wxVERTICAL), square(square_) {}

// A 1 x 1 minimum lets the view panels shrink without limit, whatever the canvases' own minimum
// sizes are.
wxSize CenteredSquareSizer::CalcMin() { return wxSize(1, 1); }

void CenteredSquareSizer::RepositionChildren(const wxSize&) {
  if (!square) {
    // Each child covers the whole area, kept at least 1 x 1 so a collapsed panel never gives a
    // canvas a zero size.
    for (wxSizerItem* item : GetChildren())
      item->SetDimension(m_position, wxSize(std::max(1, m_size.x), std::max(1, m_size.y)));
    return;
  }
  // The side is the shorter extent, and the square is centred on the other axis. Example: an area
  // of 800 x 600 at (0, 0) gives side 600 and corner (100, 0).
  const int side = std::max(1, std::min(m_size.x, m_size.y));
  const wxPoint corner(m_position.x + (m_size.x - side) / 2, m_position.y + (m_size.y - side) / 2);
  for (wxSizerItem* item : GetChildren()) item->SetDimension(corner, wxSize(side, side));
}

NyraMainWindows::NyraMainWindows(wxWindow* parent, NyraframeTF1D* tfFrame, NyraframeQueryTools* qtFrame)
    : MainWindows(parent, -1, _("Nyra 2.0 - Lumeward for 3D MRI Neuro-Images"), wxDefaultPosition, wxSize(1090, 687),
                  wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL) {
  // The icon comes from the XPM image above.
  SetIcon(wxIcon(sample_xpm));
  // The C locale makes C library number formatting and parsing (printf, strtol) use a '.' decimal
  // separator whatever the user's locale is.
  std::setlocale(LC_ALL, "C");

  // The tool frames are top-level windows made without a parent. CloseWindow destroys them and
  // nulls these pointers.
  tfEditorFrame = tfFrame;
  queryToolsFrame = qtFrame;
  // The probe and the lens switch the editor's selection transfer function.
  if (queryToolsFrame) queryToolsFrame->setFrameTF1D(tfEditorFrame);
  // The sizers are created unattached. initCanvas attaches them, and the destructor deletes any
  // sizer that no panel holds.
  canvasSizer3D = new CenteredSquareSizer();
  canvasSizerAxial = new CenteredSquareSizer(false);
  canvasSizerSagittal = new CenteredSquareSizer(false);
  canvasSizerCoronal = new CenteredSquareSizer(false);

  measurementsDialog =
      new DialogMeasurements(this, 1000, _("Measurements Table (distance in milimeters)"), wxDefaultPosition,
                             wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxSTAY_ON_TOP);
  // The gauge dialog is shown only while a crop runs, and its gauge becomes the Interactions
  // progress bar in initCanvas.
  gaugeDialog = new DialogGauge(this, -1, _("Cropping processing"), wxDefaultPosition, wxSize(329, 49),
                                wxSTAY_ON_TOP | wxFULL_REPAINT_ON_RESIZE);

  // The shaders stay under the start-up directory even after a file dialog
  // has moved the current directory elsewhere.
  workingDirectory = wxGetCwd().ToStdString();

  // The grey background shows wherever no canvas covers a panel, before the first import or after
  // a close.
  for (wxPanel* panel : {canvasPanel3D, canvasPanelAxial, canvasPanelSagittal, canvasPanelCoronal})
    panel->SetBackgroundColour(wxColour(127, 127, 127, 255));
  gaugeDialog->Hide();

  Bind(wxEVT_SIZE, &NyraMainWindows::OnSized, this);
  Bind(wxEVT_ACTIVATE, &NyraMainWindows::OnActivated, this);
  // The handler is static and shared by all canvases. The destructor sets it back to null so no
  // later failure reaches a destroyed window.
  wxGLVolumeRender::setFailureHandler(
      [this](wxGLVolumeRender::GPUFailure kind, const std::string& message) { onGPUFailure(kind, message); });
  // Files and folders dropped anywhere on the window (the views included).
  SetDropTarget(new PathDropTarget([this](const wxArrayString& paths) {
    // The drop ends before the import starts: the source application is
    // not kept waiting, and the import's dialogs are not nested in the drag.
    CallAfter([this, paths] { openDroppedPaths(paths); });
    // Returning true accepts the drop at once. The paths are opened later through CallAfter.
    return true;
  }));
  // The last eight inputs, kept in the user's configuration.
  menuRecent = new wxMenu();
  // The "Recent files" submenu is inserted just below the NIfTI import item, at the position found
  // for that item.
  std::size_t importPosition = 0;
  menuFile->FindChildItem(ID_MENU_IMPORT_NIFTI, &importPosition);
  menuItemRecent = menuFile->Insert(importPosition + 1, wxID_ANY, _("Recent files"), menuRecent,
                                    _("Opens one of the last inputs again"));
  // wxFileHistory gives its menu entries the ids wxID_FILE1 onwards, which the binding below
  // routes to OnRecentFile.
  recentFiles = std::make_unique<wxFileHistory>(kRecentFileCount);
  recentFiles->UseMenu(menuRecent);
  if (wxConfigBase* config = wxConfigBase::Get()) {
    // The history lives in its own configuration group. The path is set back to the root so other
    // readers of the configuration are not affected.
    config->SetPath("/RecentFiles");
    recentFiles->Load(*config);
    config->SetPath("/");
  }
  // An empty history leaves the submenu disabled. saveRecentFiles keeps this up to date.
  menuItemRecent->Enable(recentFiles->GetCount() > 0);
  Bind(wxEVT_MENU, &NyraMainWindows::OnRecentFile, this, wxID_FILE1, wxID_FILE9);
  // The shading state is static in Interactions, so it is set before any pipeline exists. The
  // first applyControlStates shows the window with no volume.
  Interactions::setShading(shadingOn);
  applyControlStates();
}

void NyraMainWindows::saveRecentFiles() {
  // The submenu's enabled state follows every change of the history, removals included.
  menuItemRecent->Enable(recentFiles->GetCount() > 0);
  wxConfigBase* config = wxConfigBase::Get();
  if (!config) return;
  // Entries beyond the current count are removed first (Save writes only those it has).
  config->DeleteGroup("/RecentFiles");
  config->SetPath("/RecentFiles");
  recentFiles->Save(*config);
  config->SetPath("/");
  // Flush writes the history out at once instead of at program exit.
  config->Flush();
}

void NyraMainWindows::rememberRecentFile(const std::string& path) {
  if (!recentFiles || path.empty()) return;
  // An absolute path keeps the entry valid after a file dialog moves the current directory.
  // wxFileHistory moves an entry already present to the top instead of adding it twice.
  recentFiles->AddFileToHistory(wxFileName(wxString::FromUTF8(path)).GetAbsolutePath());
  saveRecentFiles();
}

void NyraMainWindows::OnRecentFile(wxCommandEvent& event) {
  // The entry's position in the history is its id minus wxID_FILE1. Ids outside the history are
  // ignored.
  const int index = event.GetId() - wxID_FILE1;
  if (!recentFiles || index < 0 || index >= static_cast<int>(recentFiles->GetCount())) return;
  const wxString path = recentFiles->GetHistoryFile(static_cast<std::size_t>(index));
  // An entry whose file or folder has gone is removed and the history saved before the warning, so
  // the menu is already updated when the user reads it.
  if (!wxFileExists(path) && !wxDirExists(path)) {
    recentFiles->RemoveFileFromHistory(static_cast<std::size_t>(index));
    saveRecentFiles();
    UserPrompts::get().message(_("The file or folder no longer exists and was removed from the recent files:\n") + path,
                               _("Recent files"), wxOK | wxICON_WARNING);
    return;
  }
  // An entry opens as a start-up argument would, so its kind (folder, project, NIfTI or DICOM
  // file) is decided again from the path.
  openStartupArgument(path);
}

NyraMainWindows::~NyraMainWindows() {
  // The static failure handler must not outlive this window.
  wxGLVolumeRender::setFailureHandler(nullptr);
  // The canvases go before the interaction state they report to: left to
  // the toolkit, they would be destroyed with the frame's children, after
  // this object's members.
  clearCanvas();
  // Sizers not (or no longer) attached to a panel belong to us.
  for (wxBoxSizer* sizer : {canvasSizer3D, canvasSizerAxial, canvasSizerSagittal, canvasSizerCoronal}) {
    // A sizer counts as attached only if a panel holds it at this moment.
    bool attached = false;
    for (wxPanel* panel : {canvasPanel3D, canvasPanelAxial, canvasPanelSagittal, canvasPanelCoronal})
      attached = attached || panel->GetSizer() == sizer;
    if (!attached) delete sizer;
  }
}

// The budget left for an import or project read, so that the old volume and the new one do not
// together exceed the default budget.
uint64_t NyraMainWindows::remainingMemoryBudget() const {
  // The volume on screen stays in memory until its successor is complete.
  uint64_t held = 0;
  if (volumeData)
    held = volumeData->buffer.capacity() + volumeData->controlVolume.capacity() +
           volumeData->histogram.capacity() * sizeof(float);
  const uint64_t budget = Import::defaultMemoryBudget();
  // The result is never below 1. Example: a budget of 4 GiB with 1 GiB held leaves 3 GiB, and with
  // 5 GiB held it leaves 1 byte.
  return held < budget ? budget - held : 1;
}

// On every failure the volume on screen stays as it was. The old pipeline and record are released
// only after the new volume has passed both the import and the GPU fit check.
bool NyraMainWindows::importDICOM(const std::string& path, const std::string& directory) {
  // The worker does the reading, in a process of its own; a folder of
  // several series asks the user which one.
  ImportProgress progress(this, importClock ? importClock : steadyMilliseconds);
  ImportOptions options;
  options.progress = &progress;
  options.memoryBudget = remainingMemoryBudget();
  // Only a path that is not a folder can be NIfTI, and the per-file checks run only for a single
  // DICOM file.
  const bool nifti = !wxDirExists(wxString::FromUTF8(path)) && Import_isNiftiPath(path);
  options.fileChecks = !wxDirExists(wxString::FromUTF8(path)) && !nifti;
  ImportIsolation isolation;
  const std::string beside = workingDirectory + "/nyra-import-worker";
  // A worker program under the start-up directory is used when it exists. Otherwise the isolation
  // keeps its default worker path.
  if (wxFileExists(wxString::FromUTF8(beside))) isolation.workerPath = beside;
  std::unique_ptr<Import> candidate = Import::isolated(path, options, isolation);
  if (candidate->outcome() == IMPORT_CHOOSE_SERIES) {
    // The progress dialog is closed before the series chooser so the two modal windows are not
    // stacked.
    progress.finish();
    const int chosen = UserPrompts::get().chooseSeries(this, wxString::FromUTF8(path), candidate->series());
    // A cancelled chooser gives a negative index. It and any index outside the series list end the
    // import with nothing changed.
    if (chosen < 0 || chosen >= static_cast<int>(candidate->series().size())) return false;
    options.series = candidate->series()[chosen].key;
    // The second run imports only the chosen series, by its key, with the same options and
    // isolation.
    candidate = Import::isolated(path, options, isolation);
  }
  progress.finish();
  // A cancelled import keeps what is on screen without a message.
  if (!candidate->isValid() && progress.cancelled()) return false;
  if (!candidate->isValid()) {
    const wxString p = wxString::FromUTF8(path);
    const wxString why = wxString::FromUTF8(candidate->errorMessage());
    const wxString cancelled = _("Import operation will be cancelled.");
    // The three known outcomes name the path. Any other outcome shows only the importer's reason,
    // with the NIfTI caption when it was a NIfTI file.
    switch (candidate->outcome()) {
      case IMPORT_UNREADABLE:
        showImportError(_("An error occurred when reading the 3D image file: ") + p + "\n" + why + "\n" + cancelled);
        break;
      case IMPORT_NO_IMAGE:
        showImportError(_("The DICOM file cannot be read: ") + p + "\n" + why + "\n" + cancelled);
        break;
      case IMPORT_NOT_3D:
        showImportError(_("The DICOM image is not a 3D image: ") + p + "\n" + why + "\n" + cancelled);
        break;
      default:
        showImportError(why + "\n" + cancelled, nifti);
        break;
    }
    return false;
  }
  // A volume the graphics card cannot hold is refused while the old one stays.
  std::string gpuWhy;
  // The fit check runs while the old pipeline still draws, so a refused volume never clears the
  // views.
  if (!wxGLVolumeRender::checkVolumeFits(*candidate->getDataStruct(), &gpuWhy)) {
    showImportError(_("The graphics card cannot show the 3D image: ") + wxString::FromUTF8(path) + "\n" +
                        wxString::FromUTF8(gpuWhy) + "\n" + gpuAdvice() + "\n" +
                        _("Import operation will be cancelled."),
                    nifti);
    return false;
  }
  // The new volume replaces the old one: the old pipeline goes first, then
  // the importer that owns the old record.
  clearCanvas();
  importer.reset();
  openedRecord.reset();
  volumeData = nullptr;
  // An imported volume starts with a threshold of 0. A project sets its saved value instead.
  noiseThresholdValue = 0;
  importer = std::move(candidate);
  // From here volumeData points into the record owned by importer, which must outlive the pipeline
  // built on it.
  volumeData = importer->getDataStruct();
  volumeData->path = path;
  // directory is empty for a folder import and the file's folder for a single file.
  volumeData->directory = directory;
  VolumeLoad_enhance(volumeData);
  rememberRecentFile(path);
  // An imported volume has no project files until it is saved.
  rawFileName.clear();
  datFileName.clear();
  ctrFileName.clear();
  // Warnings of a successful import come only after the new volume is in place.
  if (!importer->warningMessage().empty())
    UserPrompts::get().message(wxString::FromUTF8(importer->warningMessage()),
                               nifti ? _("NIfTI import") : _("DICOM import"), wxOK | wxICON_WARNING);
  return true;
}

void NyraMainWindows::onGPUFailure(int kind, const std::string& message) {
  const wxString why = wxString::FromUTF8(message);
  // Capability and volume failures close the volume. A size failure only warns and returns, so the
  // user can make the window smaller and keep the volume.
  switch (kind) {
    case wxGLVolumeRender::GPU_FAILURE_CAPABILITY:
      UserPrompts::get().message(
          _("Nyra cannot draw with this computer's graphics card:\n") + why +
              _("\n\nNyra needs OpenGL 2.0 with GLSL shaders, framebuffer objects, float and 3D textures, and its "
                "shader files in the folder \"shaders\" beside the program. Update the graphics driver, or install "
                "Nyra again.\nThe volume was closed."),
          _("Graphics card"), wxOK | wxICON_ERROR);
      break;
    case wxGLVolumeRender::GPU_FAILURE_VOLUME:
      UserPrompts::get().message(_("The graphics card cannot show this volume:\n") + why + "\n\n" + gpuAdvice() +
                                     _("\nThe volume was closed."),
                                 _("Graphics card"), wxOK | wxICON_ERROR);
      break;
    default:
      UserPrompts::get().message(
          _("The 3D view cannot be drawn at this size:\n") + why + _("\n\nMake the window smaller."),
          _("Graphics card"), wxOK | wxICON_WARNING);
      return;
  }
  // What cannot be drawn is closed: the window is as before the first
  // import, and nothing tries to draw it again.
  closeVolume();
}

void NyraMainWindows::closeVolume() {
  // The same teardown as a replacement, without a successor. The importer and the project record
  // are both released after the canvases.
  clearCanvas();
  importer.reset();
  openedRecord.reset();
  volumeData = nullptr;
  rawFileName.clear();
  datFileName.clear();
  ctrFileName.clear();
  // Passing false also clears importedSinceEmpty, so the controls look as they did before the
  // first import.
  EnableDependentControls(false);
  for (wxTextCtrl* field :
       {textSliceAxial, textTotalAxial, textSliceSagittal, textTotalSagittal, textSliceCoronal, textTotalCoronal})
    field->Clear();
  for (wxStaticText* label : {labelViewAxial, labelViewSagittal, labelViewCoronal}) label->SetLabel(wxEmptyString);
  statusBar->SetStatusText(wxEmptyString, 0);
  // applyViewLayout also reapplies the control states.
  applyViewLayout();
}

// Affects the next importDICOM. An empty function falls back to the steady clock, since
// importDICOM tests it before use.
void NyraMainWindows::setImportClock(std::function<long long()> clock) { importClock = std::move(clock); }

// The checks run in a fixed order: an existing folder, then a ".dat" ending in any letter case,
// then a NIfTI path, and anything else as a DICOM file with its folder as directory. A project
// gets its folder with the volume name.
bool NyraMainWindows::openStartupArgument(const wxString& argument) {
  const wxFileName source(argument);
  const wxString path = source.GetAbsolutePath();
  bool opened = false;
  if (wxDirExists(path))
    opened = importDICOMDirectoryCommand(path.utf8_string());
  else if (path.Lower().EndsWith(".dat"))
    opened = openProjectCommand(path.utf8_string(), wxFileName(path).GetPath(wxPATH_GET_VOLUME).utf8_string());
  else if (Import_isNiftiPath(path.utf8_string()))
    opened = importNiftiCommand(path.utf8_string());
  else
    opened = importDICOMFileCommand(path.utf8_string(), wxFileName(path).GetPath().utf8_string());
  // The views are redrawn only when something was opened.
  if (opened) refreshViews();
  return opened;
}

bool NyraMainWindows::importDICOMFileCommand(const std::string& path, const std::string& directory) {
  // The status bar is emptied before the import, whatever the import's result.
  statusBar->SetStatusText(wxEmptyString, 0);
  // The file checks (readable DICOM, an image of three dimensions) run in
  // the import worker, before the import itself.
  if (!importDICOM(path, directory)) return false;
  // The order of steps is needed: initPipeline makes the canvases and Interactions, initCanvas
  // places them and links the widgets, and only then are the controls enabled and the views laid
  // out.
  initPipeline();
  initCanvas();
  EnableDependentControls(true);
  applyViewLayout();
  return true;
}

bool NyraMainWindows::openDroppedPaths(const wxArrayString& paths) {
  if (paths.empty()) return false;
  // A single dropped path is opened as a start-up argument would be.
  if (paths.size() == 1) return openStartupArgument(paths[0]);
  // Several files: the slices of one DICOM series, from one folder.
  const wxString folder = wxFileName(paths[0]).GetPath();
  bool slices = true;
  for (const wxString& p : paths) {
    const std::string path = p.utf8_string();
    // Every path must be an existing file in the folder of the first one, and none a project or a
    // NIfTI file. Example: three slices from one folder qualify, but a slice together with a
    // ".dat" file does not.
    slices = slices && wxFileExists(p) && wxFileName(p).GetPath() == folder && !p.Lower().EndsWith(".dat") &&
             !Import_isNiftiPath(path);
  }
  if (!slices) {
    UserPrompts::get().message(_("Drop one DICOM folder or file, NIfTI file or project (.dat) at a time, or the "
                                 "slices of one DICOM series from one folder."),
                               _("Open dropped files"), wxOK | wxICON_INFORMATION);
    return false;
  }
  // The whole folder is imported, not only the dropped files, so the importer sees every slice of
  // the series.
  const bool opened = importDICOMDirectoryCommand(folder.utf8_string());
  if (opened) refreshViews();
  return opened;
}

bool NyraMainWindows::importNiftiCommand(const std::string& path) {
  // The status bar names the file before the import is tried.
  statusBar->SetStatusText(wxString::FromUTF8(path), 0);
  // The file's folder is recorded as the volume's directory.
  if (!importDICOM(path, wxFileName(wxString::FromUTF8(path)).GetPath().utf8_string())) return false;
  initPipeline();
  initCanvas();
  EnableDependentControls(true);
  return true;
}

bool NyraMainWindows::importDICOMDirectoryCommand(const std::string& path) {
  // The status bar names the folder on screen, never a refused one.
  if (!importDICOM(path, std::string())) return false;
  statusBar->SetStatusText(wxString::FromUTF8(path), 0);
  initPipeline();
  initCanvas();
  EnableDependentControls(true);
  applyViewLayout();
  return true;
}

bool NyraMainWindows::openNyradata() {
  // wxFD_CHANGE_DIR moves the current directory. workingDirectory keeps the start-up folder for
  // the shaders and the worker.
  const FileChoice choice = UserPrompts::get().chooseFile(this, _("Open Nyra data (*.dat files)"), "*.dat",
                                                          wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
  if (!choice.chosen) return false;
  return openProjectCommand(choice.path.utf8_string(), choice.directory.utf8_string());
}

bool NyraMainWindows::openProjectCommand(const std::string& datPath, const std::string& directory) {
  // The base path drops the ".dat" suffix; the header read is base + ".dat".
  const std::string base = datPath.size() >= 4 ? datPath.substr(0, datPath.size() - 4) : datPath;
  auto record = std::make_unique<_DCMDataStruct>();
  int noise = 0;
  std::string error;
  std::vector<ProjectExtraFile> extras;
  std::vector<std::string> extraErrors;
  // The read is limited to the memory not held by the volume on screen. Side files come back in
  // extras, and their failures in extraErrors without failing the read.
  if (!Project_read(base, record.get(), &noise, &error, remainingMemoryBudget(), &extras, &extraErrors)) {
    std::fprintf(stderr, "NyraMainWindow::openNyradata Error reading %s\n", error.c_str());
    UserPrompts::get().message(_("The project cannot be opened:\n") + wxString::FromUTF8(error), _("Open Nyra data"),
                               wxOK | wxICON_ERROR);
    return false;
  }
  // Floating-point samples of earlier versions' projects are displayed as
  // an import displays them.
  if (Project_mapWideSamples(record.get())) VolumeLoad_enhance(record.get());
  std::string gpuWhy;
  // As with an import, a volume too large for the graphics card is refused before anything on
  // screen is torn down.
  if (!wxGLVolumeRender::checkVolumeFits(*record, &gpuWhy)) {
    UserPrompts::get().message(
        _("The graphics card cannot show the project's volume:\n") + wxString::FromUTF8(gpuWhy) + "\n" + gpuAdvice(),
        _("Open Nyra data"), wxOK | wxICON_ERROR);
    return false;
  }
  // The canvases go before the record they draw is replaced.
  clearCanvas();
  statusBar->SetStatusText(wxString::FromUTF8(datPath), 0);
  // The opened record keeps what the header does not hold from the volume it replaces.
  if (volumeData) {
    record->location = volumeData->location;
    for (int a = 0; a < 3; ++a) {
      record->origin[a] = volumeData->origin[a];
      record->rowDirection[a] = volumeData->rowDirection[a];
      record->columnDirection[a] = volumeData->columnDirection[a];
      record->sliceDirection[a] = volumeData->sliceDirection[a];
    }
    record->pixelRepresentation = volumeData->pixelRepresentation;
    record->numberOfSlices = volumeData->numberOfSlices;
  }
  // The importer is released only after its record has been copied from, because volumeData
  // pointed into it.
  importer.reset();
  openedRecord = std::move(record);
  volumeData = openedRecord.get();
  volumeData->path = datPath;
  volumeData->directory = directory;
  // All three file names follow from the base, so a later save suggests the same project.
  datFileName = base + ".dat";
  rawFileName = base + ".raw";
  ctrFileName = base + ".ctr";
  // The saved threshold is clamped by initCanvas to what the volume's sample type allows.
  noiseThresholdValue = noise;

  // The opened volume's controls are on, its curvilinear page shows the
  // crop depth; the volume-side buttons keep waiting for an import.
  volumeControlsOn = true;
  curvilinearPage = CURVILINEAR_CROPPED;
  initPipeline();
  initCanvas();
  applyViewLayout();
  // The interaction volume is loaded after initCanvas, which has linked the widgets Interactions
  // reports to.
  interactions->LoadInteractionVolume(volumeData);
  // The project opens in the mode its "Enable eraser" box shows: unticked,
  // so a click or a drag only turns the view.
  restoreExploration(base, extras, &extraErrors);
  const std::string warning = Project_displayWarning(*volumeData, datPath);
  if (!warning.empty())
    UserPrompts::get().message(wxString::FromUTF8(warning), _("Open Nyra data"), wxOK | wxICON_WARNING);
  // All side-file problems are shown in one message, after the project is fully open.
  if (!extraErrors.empty()) {
    wxString text = _("The project was opened, but some of what was saved with it could not be read:");
    for (const std::string& why : extraErrors) text += "\n" + wxString::FromUTF8(why);
    UserPrompts::get().message(text, _("Open Nyra data"), wxOK | wxICON_WARNING);
  }
  // Only a project that opened is added to the recent files.
  rememberRecentFile(datPath);
  return true;
}

std::vector<ProjectExtraFile> NyraMainWindows::explorationFiles() const {
  // Each entry is a suffix and its serialized text. Nothing is added without a volume.
  std::vector<ProjectExtraFile> files;
  if (!volumeData) return files;
  // Measurements are written only when a pipeline with a control volume exists, and checked
  // against the volume's dimensions.
  if (const ControlVolume* cv = interactions ? interactions->getControlVolume() : nullptr) {
    const int dims[3] = {volumeData->width, volumeData->height, volumeData->depth};
    files.push_back({Project_kMeasurementSuffix, Measurements_write(cv->measurementObjects(), dims)});
  }
  // File values are written only when the volume has any.
  if (!volumeData->fileValues.empty()) files.push_back({Project_kValuesSuffix, DCMData_writeFileValues(*volumeData)});
  // Both transfer functions are captured from the editor's model together with its rules, only
  // while the editor has a canvas.
  if (tfEditorFrame && tfEditorFrame->getCanvas())
    files.push_back(
        {Project_kTransferFunctionSuffix, TransferFunction_write(TransferFunction_capture(
                                              tfEditorFrame->getCanvas()->model(), tfEditorFrame->rules()))});
  return files;
}

void NyraMainWindows::restoreExploration(const std::string& base, const std::vector<ProjectExtraFile>& files,
                                         std::vector<std::string>* errors) {
  // Each side file is handled on its own. A failure adds a message to errors and the others are
  // still read. Suffixes not listed here are ignored.
  for (const ProjectExtraFile& file : files) {
    std::string why;
    const std::string name = base + "." + file.suffix;
    if (file.suffix == Project_kMeasurementSuffix) {
      ControlVolume* cv = interactions ? interactions->getControlVolume() : nullptr;
      const int dims[3] = {volumeData->width, volumeData->height, volumeData->depth};
      std::vector<MeasurementObject> objects;
      // A parse failure and a refused restore give different messages. An empty measurement list
      // is not restored at all.
      if (!Measurements_parse(file.data, dims, &objects, &why))
        errors->push_back(name + ": the measurements cannot be read (" + why + ")");
      else if (cv && !objects.empty() && !cv->restoreMeasurements(objects))
        errors->push_back(name + ": the measurements cannot be shown.");
    } else if (file.suffix == Project_kValuesSuffix) {
      // The values and their unit are parsed straight into the volume record. On failure the
      // read-outs fall back to the samples, as the message says.
      if (!DCMData_parseFileValues(file.data, volumeData->dataType, &volumeData->fileValues, &why,
                                   &volumeData->valueUnit))
        errors->push_back(name + ": the values of the file cannot be read (" + why +
                          "); the read-outs show the samples instead.");
    } else if (file.suffix == Project_kTransferFunctionSuffix) {
      TFDocument document;
      if (!TransferFunction_parse(file.data, &document, &why))
        errors->push_back(name + ": the transfer functions cannot be read (" + why + ")");
      else if (tfEditorFrame && !tfEditorFrame->applyTransferFunctions(document))
        errors->push_back(name + ": the transfer functions do not fit this volume.");
    }
  }
  // One redraw after all side files have been applied.
  if (interactions) interactions->RefreshCanvas(3);
}

bool NyraMainWindows::saveNyradata() {
  if (!volumeData) return false;
  bool sphere = false;
  const LargeBytes& tags = volumeData->controlVolume;
  // Tags are read from the first byte of each group of four. Scanning stops at the first sphere
  // tag.
  for (std::size_t i = 0; i < tags.size() && !sphere; i += 4) sphere = tags[i] == TAG_SPHERE;
  if (sphere) {
    // Only a confirmed OK goes on. Cancel or closing the prompt leaves no file written.
    if (UserPrompts::get().message(_("The sphere marks stay on screen, but they are not saved with the project.\n"
                                     "Save the project without them?"),
                                   _("Saving data"), wxOK | wxCANCEL | wxICON_QUESTION) != wxOK)
      return false;
  }
  const FileChoice choice = UserPrompts::get().chooseFile(
      this, _("Save Volume RAW data to directory (*.raw, *.ctr, *.grd *.tf)"), "*", wxFD_SAVE | wxFD_CHANGE_DIR);
  if (!choice.chosen) return false;
  const std::string base = choice.path.utf8_string();
  statusBar->SetStatusText(choice.path, 0);
  // The three project names are set from the chosen base before writing, whatever the write's
  // result.
  datFileName = base + ".dat";
  rawFileName = base + ".raw";
  ctrFileName = base + ".ctr";
  std::string error;
  bool committed = false;
  // Measurement and sphere marks are not written into a project; the views keep them.
  // The measurements and both transfer functions go into side files of their own.
  const std::vector<ProjectExtraFile> exploration = explorationFiles();
  // The threshold saved is the slider's current value.
  if (!Project_write(base, *volumeData, sliderNoise->GetValue(), &error, &committed, &exploration)) {
    // committed means the project files are in place but a later step failed. The save then counts
    // as done and returns true.
    if (committed)
      UserPrompts::get().message(
          _("The project was saved, but not completely tidied up.\n") + wxString::FromUTF8(error), _("Saving data"),
          wxOK | wxICON_WARNING);
    else
      UserPrompts::get().message(_("The project could not be saved; any earlier project of that name is unchanged.\n") +
                                     wxString::FromUTF8(error),
                                 _("Saving data"), wxOK | wxICON_ERROR);
    return committed;
  }
  return true;
}

bool NyraMainWindows::savePicture(int view, int scale, const std::string& path, std::string* error) {
  // A view id with no canvas, or no volume at all, gives the "No volume is shown." error.
  wxGLVolumeRender* canvas = getCanvas(view);
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  if (!canvas) {
    if (error) *error = "No volume is shown.";
    return false;
  }
  // Both the rendering and the PNG writing report their reason through error. On success the
  // status bar shows the picture's pixel size.
  if (!canvas->renderPicture(scale, &rgba, &w, &h, error)) return false;
  if (!PngImage_write(path, w, h, rgba, error)) return false;
  statusBar->SetStatusText(wxString::Format(_("Picture saved: %s (%d x %d pixels)"), wxString::FromUTF8(path), w, h),
                           0);
  return true;
}

int NyraMainWindows::saveTurntable(const std::string& path, int frames, int scale,
                                   const std::function<bool(int, int)>& progress, std::string* error) {
  if (!canvas3D) {
    if (error) *error = "No volume is shown.";
    return 0;
  }
  int w = 0, h = 0;
  // The writer reads w and h when each frame is written, by reference, and renderTurntable fills
  // them as outputs. progress can stop the run. The result is the number of frames written.
  const int written = canvas3D->renderTurntable(
      frames, scale,
      [&](int index, const std::vector<uint8_t>& rgba, std::string* why) {
        // Each frame gets its own file name, derived from path and the frame index.
        return PngImage_write(PictureRender_turntableFrameName(path, index), w, h, rgba, why);
      },
      progress, &w, &h, error);
  // The status bar reports both the frames written and the frames asked for, naming the first
  // frame's file.
  statusBar->SetStatusText(
      wxString::Format(_("Turntable: %d of %d frames saved as %s ... (%d x %d pixels)"), written, frames,
                       wxString::FromUTF8(PictureRender_turntableFrameName(path, 0)), w, h),
      0);
  return written;
}

void NyraMainWindows::savePictureCommand() {
  if (!canvas3D) return;
  // The dialog is offered the 3D view's client size, whichever view is then chosen.
  const PictureChoice choice = UserPrompts::get().choosePicture(this, false, canvas3D->GetClientSize());
  if (!choice.chosen) return;
  std::string error;
  if (!savePicture(choice.view, choice.scale, choice.path.utf8_string(), &error))
    UserPrompts::get().message(_("The picture could not be saved:\n") + wxString::FromUTF8(error), _("Save picture"),
                               wxOK | wxICON_ERROR);
}

void NyraMainWindows::saveTurntableCommand() {
  if (!canvas3D) return;
  const PictureChoice choice = UserPrompts::get().choosePicture(this, true, canvas3D->GetClientSize());
  if (!choice.chosen) return;
  wxProgressDialog dialog(_("Save turntable"), _("Drawing the frames..."), choice.frames, this,
                          wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME | wxPD_AUTO_HIDE);
  std::string error;
  const int written = saveTurntable(
      choice.path.utf8_string(), choice.frames, choice.scale,
      [&](int done, int total) {
        // Returning the Update result lets the Cancel button stop the turntable. Example: with 36
        // frames, frame 36 still shows 35 on the gauge.
        return dialog.Update(std::min(done, total - 1), wxString::Format(_("%d of %d frames saved"), done, total));
      },
      &error);
  dialog.Update(choice.frames);
  // An error message takes precedence. A shortfall without an error means the user stopped the
  // turntable.
  if (!error.empty())
    UserPrompts::get().message(
        wxString::Format(_("The turntable stopped after %d of %d frames:\n"), written, choice.frames) +
            wxString::FromUTF8(error),
        _("Save turntable"), wxOK | wxICON_ERROR);
  else if (written < choice.frames)
    UserPrompts::get().message(
        wxString::Format(_("The turntable was stopped: %d of %d frames were saved."), written, choice.frames),
        _("Save turntable"), wxOK | wxICON_INFORMATION);
  refreshViews();
}

void NyraMainWindows::initPipeline() {
  // Without a volume no pipeline is made and the canvas pointers stay as they are.
  if (!volumeData) return;
  VolumeLoad_prepare(volumeData);
  // One Interactions object serves all four canvases and both tool frames. clearCanvas releases it
  // after their links are cut.
  interactions = std::make_unique<Interactions>(volumeData);
  interactions->setHost(this);
  // The 3D canvas takes pipelineCount before the increment and the slice canvases after it.
  // Example: after clearCanvas the 3D canvas gets 0 and the three slices get 1.
  canvas3D = new wxGLVolumeRender(canvasPanel3D, args, volumeData, interactions.get(), VOLUME3D, pipelineCount,
                                  workingDirectory);
  ++pipelineCount;
  canvasAxial = new wxGLVolumeRender(canvasPanelAxial, args, volumeData, interactions.get(), AXIAL, pipelineCount,
                                     workingDirectory);
  canvasSagittal = new wxGLVolumeRender(canvasPanelSagittal, args, volumeData, interactions.get(), SAGITTAL,
                                        pipelineCount, workingDirectory);
  canvasCoronal = new wxGLVolumeRender(canvasPanelCoronal, args, volumeData, interactions.get(), CORONAL, pipelineCount,
                                       workingDirectory);
  // The control volume belongs to the 3D canvas and is shared with Interactions, which reports
  // through it.
  interactions->setControlVolume(canvas3D->getControlVolume());

  // The transfer-function canvas of this volume; each table it computes
  // reaches the renderer (at once, or when the renderer is made).
  if (tfEditorFrame) {
    tfEditorFrame->InitializeVariables(interactions.get());
    // Table a goes to slot 0 and table b to slot 1. Each entry's components are appended in order,
    // four bytes per entry as the reserve assumes. The setter is static, so a table sent before
    // the canvases exist is kept for them.
    tfEditorFrame->GenerateCanvasTF1D(args, volumeData, [](const TFTable& a, const TFTable& b) {
      for (int which = 0; which < 2; ++which) {
        const TFTable& table = which == 0 ? a : b;
        std::vector<uint8_t> bytes;
        bytes.reserve(table.size() * 4);
        for (const auto& entry : table) bytes.insert(bytes.end(), entry.begin(), entry.end());
        wxGLVolumeRender::setTransferFunction(which, bytes);
      }
    });
  }
  // The query tools get the same Interactions object.
  if (queryToolsFrame) queryToolsFrame->InitializeVariables(interactions.get());
}

wxGLVolumeRender* NyraMainWindows::getCanvas(int kind) const {
  switch (kind) {
    case VOLUME3D:
      return canvas3D;
    case AXIAL:
      return canvasAxial;
    case SAGITTAL:
      return canvasSagittal;
    case CORONAL:
      return canvasCoronal;
    default:
      // Any other kind gives null. savePicture turns that into its "No volume is shown." error.
      return nullptr;
  }
}

void NyraMainWindows::showInformation(const std::string& caption, const std::string& text) {
  UserPrompts::get().message(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxICON_INFORMATION);
}

bool NyraMainWindows::queryGpuLimits(int limits[4]) { return wxGLVolumeRender::queryGpuLimits(limits); }

// False when no 3D canvas exists.
bool NyraMainWindows::renderExactDepth3D() { return canvas3D && canvas3D->renderExactDepth(); }

void NyraMainWindows::beginPaintFeedback() {
  // The pen is cyan and ten pixels wide. It draws straight onto the 3D canvas until
  // endPaintFeedback.
  if (canvas3D) paintDC = std::make_unique<wxClientDC>(canvas3D);
  if (paintDC) paintDC->SetPen(wxPen(wxColour(0, 255, 255), 10, wxPENSTYLE_SOLID));
}

void NyraMainWindows::paintFeedbackLine(int x0, int y0, int x1, int y1) {
  if (!paintDC || !canvas3D) return;
  // The interaction state works in drawable pixels, the client DC in logical ones.
  const double scale = canvas3D->pixelScale();
  // Example: with a pixel scale of 2, a drawable x of 301 becomes logical 151, rounded to nearest.
  auto logical = [scale](int v) { return static_cast<int>(std::lround(v / scale)); };
  paintDC->DrawLine(logical(x0), logical(y0), logical(x1), logical(y1));
}

// Releasing the client DC ends the direct drawing on the canvas.
void NyraMainWindows::endPaintFeedback() { paintDC.reset(); }

void NyraMainWindows::restoreVolumeData() {
  if (canvas3D) canvas3D->RestoreVolumeData();
}

void NyraMainWindows::voxelizeMesh() {
  if (!canvas3D) return;
  // A client DC made for this call only is passed to the voxelizing render.
  wxClientDC dc(canvas3D);
  canvas3D->RenderVoxelize(dc);
}

void NyraMainWindows::setCurvilinearPage(CurvilinearPage page) {
  // Every page change goes through the control states, which decide the curvilinear buttons.
  curvilinearPage = page;
  applyControlStates();
}

void NyraMainWindows::resetCurvilinearPage() {
  Interactions* in = interactions.get();
  if (!in) return;
  // Reset undoes painting and cropping: the interaction buffers, the painting buffer and the same
  // two control-volume clears the crop runs. It then returns to turning the view.
  in->ResetInteractionsBuffers();
  in->ClearInteractionPaintingBuffer();
  if (ControlVolume* cv = in->getControlVolume()) {
    cv->clearControlVolume(1, 0);
    cv->clearControlVolume(0, TAG_PAINTED);
  }
  in->setInteractionMode(INTERACTION_TRANSFORMATION);
  setCurvilinearPage(CURVILINEAR_READY);
  // The depth slider and text go back to 0. ChangeValue sends no text event, so ID_TEXT_DEPTH is
  // not triggered.
  sliderDepth->SetValue(0);
  textDepth->ChangeValue(wxString::Format("%i", 0));
}

void NyraMainWindows::curvilinearCommand(int id) {
  Interactions* in = interactions.get();
  if (!in) return;
  // May be null. Only the crop uses it, and only after a check.
  ControlVolume* cv = in->getControlVolume();
  switch (id) {
    case ID_BUTTON_PAINT:
      // The interaction volume is reloaded before painting, so painting starts from the volume's
      // present state.
      setCurvilinearPage(CURVILINEAR_PAINTING);
      in->LoadInteractionVolume(volumeData);
      in->setInteractionMode(INTERACTION_PAINTING);
      in->ResetInteractionsBuffers();
      break;
    case ID_BUTTON_CURV_RESET:
      resetCurvilinearPage();
      break;
    case ID_BUTTON_CROP: {
      // The dialog is centred and raised before the long synchronous crop starts.
      gaugeDialog->Show(true);
      gaugeDialog->CentreOnParent();
      gaugeDialog->Raise();
      // Let the dialog appear before the work holds the event loop (its
      // mapping would otherwise arrive after it is hidden again and leave it
      // marked as shown). Only display events: no input is handled meanwhile.
      if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
      // No interaction is handled while cropping. Afterwards the mode always returns to
      // transformation, whatever the result.
      in->setInteractionMode(INTERACTION_NONE);
      if (cv) {
        cv->clearControlVolume(1, 0);
        cv->clearControlVolume(0, TAG_PAINTED);
      }
      std::string why;
      // The crop reports through the gauge linked in initCanvas and gives its reason through why
      // when nothing is cropped.
      const bool cropped = in->ProcessCropping(&why);
      in->setInteractionMode(INTERACTION_TRANSFORMATION);
      gaugeDialog->Hide();
      if (cropped) {
        setCurvilinearPage(CURVILINEAR_CROPPED);
      } else {
        // Nothing was peeled: say why, and start the painting afresh.
        resetCurvilinearPage();
        // When no reason is given, a generic one is shown.
        showInformation("Cropping processing", why.empty() ? "The region could not be cropped." : why);
      }
      break;
    }
    case ID_TEXT_DEPTH: {
      // Text that does not start with a number gives 0.
      const long value = std::strtol(textDepth->GetValue().utf8_str(), nullptr, 10);
      sliderDepth->SetValue(static_cast<int>(value));
      break;
    }
    default:
      break;
  }
}

void NyraMainWindows::initCanvas() {
  if (!volumeData) return;
  // One record per view ties its panel, its sizer and the canvas made by initPipeline.
  struct Placement {
    wxPanel* panel;
    wxBoxSizer* sizer;
    wxWindow* canvas;
  };
  for (const Placement& p :
       {Placement{canvasPanel3D, canvasSizer3D, canvas3D}, Placement{canvasPanelAxial, canvasSizerAxial, canvasAxial},
        Placement{canvasPanelSagittal, canvasSizerSagittal, canvasSagittal},
        Placement{canvasPanelCoronal, canvasSizerCoronal, canvasCoronal}}) {
    // The 3D view keeps its square aspect, centred in its panel; a slice
    // view covers its panel and fits its slice to it.
    if (p.canvas) p.sizer->Add(p.canvas, 1, wxEXPAND, 0);
    // false keeps the panel from deleting its previous sizer, which is the same object being set
    // again.
    p.panel->SetSizer(p.sizer, false);
    const wxSize size = p.panel->GetSize();
    // Growing the panel by one pixel and restoring it forces two size events, so the new sizer
    // lays out the canvas at once.
    p.panel->SetSize(size.GetWidth() + 1, size.GetHeight());
    p.panel->SetSize(size);
  }

  // Each scroll bar runs over the slices along its plane's axis.
  scrollBarViews.clear();
  textFieldViews.clear();
  labelViews.clear();
  // Each helper stores a new wrapper and returns its raw pointer for Interactions.
  auto scrollView = [&](wxScrollBar* bar) {
    scrollBarViews.push_back(std::make_unique<WxScrollBarView>(bar));
    return scrollBarViews.back().get();
  };
  auto textView = [&](wxTextCtrl* field) {
    textFieldViews.push_back(std::make_unique<WxTextFieldView>(field));
    return textFieldViews.back().get();
  };
  auto labelView = [&](wxStaticText* label) {
    labelViews.push_back(std::make_unique<WxLabelView>(label));
    return labelViews.back().get();
  };
  interactions->setScrollBar(AXIAL, scrollView(scrollAxial));
  interactions->setScrollBar(SAGITTAL, scrollView(scrollSagittal));
  interactions->setScrollBar(CORONAL, scrollView(scrollCoronal));
  interactions->setStaticText(AXIAL, textView(textSliceAxial), textView(textTotalAxial));
  interactions->setStaticText(SAGITTAL, textView(textSliceSagittal), textView(textTotalSagittal));
  interactions->setStaticText(CORONAL, textView(textSliceCoronal), textView(textTotalCoronal));
  // The totals are emptied before initSliceScrollBars fills the scroll bars and their text fields.
  for (wxTextCtrl* total : {textTotalAxial, textTotalSagittal, textTotalCoronal}) total->Clear();
  interactions->initSliceScrollBars();
  interactions->SetStaticTextCursor3DPosInfo(labelView(labelPos3D));
  interactions->SetStaticTextCursor3DDataValue(labelView(labelDataValue));
  interactions->setSliceViewLabel(AXIAL, labelView(labelViewAxial));
  interactions->setSliceViewLabel(SAGITTAL, labelView(labelViewSagittal));
  interactions->setSliceViewLabel(CORONAL, labelView(labelViewCoronal));
  gaugeView = std::make_unique<WxGaugeView>(gaugeDialog->gauge);
  interactions->setProgressBar(gaugeView.get());
  interactions->setBrushSizeTextCtrl(textView(textBrush));
  interactions->setCurvilinearReformattingDepthTextCtrl(textView(textDepth));

  // A volume the views cannot show has no threshold: its slider stays at 0
  // and disabled (see MainWindow_enabledControls).
  const int noiseMaximum = noiseThresholdMaximum(*volumeData);
  if (noiseMaximum > 0) sliderNoise->SetRange(0, noiseMaximum);
  noiseThresholdValue = std::clamp(noiseThresholdValue, 0, noiseMaximum);
  sliderNoise->SetValue(noiseThresholdValue);

  treeView = std::make_unique<WxMeasurementTreeView>(treeMeasurements);
  gridView = std::make_unique<WxMeasurementGridView>(measurementsDialog->grid);
  // With a control volume the tree is filled from its measurements. Without one the tree gets only
  // a root and the three empty groups.
  if (ControlVolume* cv = interactions->getControlVolume()) {
    cv->initMeasurementTree(treeView.get());
    interactions->setMeasurementsGrid(gridView.get());
  } else {
    treeView->deleteAllItems();
    const MeasurementItemId root = treeView->addRoot("Root");
    for (const char* group : {"Points of Reference", "Points of Interest", "Lines"}) treeView->appendItem(root, group);
  }

  interactions->resetTransformations();
  // The brush size is taken from the slider, which CleanEnvironment set to 1.
  if (ControlVolume* cv = interactions->getControlVolume())
    cv->setBrushSize(static_cast<unsigned char>(sliderBrush->GetValue()));

  // The text, the threshold and the slider all show the clamped value.
  textNoise->SetValue(wxString::Format("%i", noiseThresholdValue));
  interactions->setNoiseThreshold(static_cast<unsigned int>(noiseThresholdValue));
  // The slicing depth starts at 0 with an empty depth text.
  interactions->setDepthOfSlicing(0.0f);
  sliderDepth->SetValue(0);
  textDepth->Clear();

  applyControlStates();
  // The fixed page index 2 of the tool book is shown after every load.
  toolBook->SetSelection(2);

  // The tool frames are put back at the top left and hidden after every load.
  for (wxFrame* frame : {static_cast<wxFrame*>(tfEditorFrame), static_cast<wxFrame*>(queryToolsFrame)}) {
    if (!frame) continue;
    // (Raising a hidden frame would show it on GTK: move and hide only.)
    frame->Move(5, 5);
    frame->Hide();
  }
}

void NyraMainWindows::clearCanvas() {
  for (wxBoxSizer* sizer : {canvasSizer3D, canvasSizerAxial, canvasSizerSagittal, canvasSizerCoronal})
    sizer->Clear(true);
  canvas3D = canvasAxial = canvasSagittal = canvasCoronal = nullptr;
  paintDC.reset();
  // The frames' canvases and links go before the interaction state they use.
  if (tfEditorFrame) tfEditorFrame->CleanEnvironment();
  if (queryToolsFrame) queryToolsFrame->CleanEnvironment();
  interactions.reset();
  CleanEnvironment();
  // pipelineCount starts again at 0, so the next pipeline numbers its canvases as the first one
  // did.
  pipelineCount = 0;
}

void NyraMainWindows::CleanEnvironment() {
  // Each widget a pipeline reads at start is put back to its default.
  checkEnableEraser->SetValue(false);
  // A new pipeline clips on side 1 again.
  checkFlipPlane->SetValue(false);
  sliderBrush->SetValue(1);
  // The guard stops the brush-text handler from setting the slider back while the text is written.
  updatingBrushText = true;
  textBrush->ChangeValue("1");
  updatingBrushText = false;
  sliderNoise->SetValue(0);
  for (wxCheckBox* c :
       {checkDrawAxial, checkClipAxial, checkDrawSagittal, checkClipSagittal, checkDrawCoronal, checkClipCoronal})
    c->SetValue(false);
}

void NyraMainWindows::showCanvas(int which, bool show) {
  // The indices are sagittal 0, coronal 1, axial 2 and 3D 3, the order maximizedView uses. 5 is
  // the tool book with its line, and any other value does nothing.
  switch (which) {
    case 0:
      viewportSagittal->Show(show);
      break;
    case 1:
      viewportCoronal->Show(show);
      break;
    case 2:
      viewportAxial->Show(show);
      break;
    case 3:
      viewport3D->Show(show);
      break;
    case 5:
      toolBook->Show(show);
      toolBookLine->Show(show);
      break;
    default:
      break;
  }
}

void NyraMainWindows::EnableDependentControls(bool enable) {
  // importedSinceEmpty follows enable, so a close clears it and an import sets it.
  volumeControlsOn = enable;
  importedSinceEmpty = enable;
  // Only an enable resets the curvilinear page, to ready.
  if (enable) curvilinearPage = CURVILINEAR_READY;
  applyControlStates();
}

MainWindowState NyraMainWindows::controlState() const {
  MainWindowState state;
  // A volume counts as loaded only while its controls are on as well.
  state.volumeLoaded = volumeData && volumeControlsOn;
  state.importedSinceEmpty = importedSinceEmpty;
  state.noiseThresholdUsable = volumeData && noiseThresholdMaximum(*volumeData) > 0;
  state.curvilinear = curvilinearPage;
  state.maximizedView = maximizedView();
  state.shading = shadingOn;
  return state;
}

void NyraMainWindows::applyControlStates() {
  // The widget of each control: a menu item or a window.
  struct Widget {
    wxMenuItem* item;
    wxWindow* window;
  };
  // Each control maps to a menu item or a window. MAIN_CONTROL_COUNT and any control not listed
  // map to neither and are skipped.
  auto widget = [this](MainControl control) -> Widget {
    switch (control) {
      case MAIN_MENU_OPEN:
        return {menuItemOpen, nullptr};
      case MAIN_MENU_IMPORT_FILE:
        return {menuItemImportFile, nullptr};
      case MAIN_MENU_IMPORT_DIRECTORY:
        return {menuItemImportDirectory, nullptr};
      case MAIN_MENU_IMPORT_NIFTI:
        return {menuItemImportNifti, nullptr};
      case MAIN_MENU_SAVE_AS:
        return {menuItemSaveAs, nullptr};
      case MAIN_MENU_SAVE_PICTURE:
        return {menuItemSavePicture, nullptr};
      case MAIN_MENU_SAVE_TURNTABLE:
        return {menuItemSaveTurntable, nullptr};
      case MAIN_MENU_EXIT:
        return {menuItemExit, nullptr};
      case MAIN_MENU_RESET:
        return {menuItemReset, nullptr};
      case MAIN_MENU_SHADING:
        return {menuItemShading, nullptr};
      case MAIN_MENU_TOOLS_CURVILINEAR:
        return {menuItemToolsCurvilinear, nullptr};
      case MAIN_MENU_TOOLS_MEASUREMENT:
        return {menuItemToolsMeasurement, nullptr};
      case MAIN_MENU_TF_EDITOR:
        return {menuItemTFEditor, nullptr};
      case MAIN_MENU_QT_SHOW:
        return {menuItemQTShow, nullptr};
      case MAIN_MENU_ABOUT:
        return {menuItemAbout, nullptr};
      case MAIN_BUTTON_OPEN:
        return {nullptr, buttonOpen};
      case MAIN_BUTTON_IMPORT:
        return {nullptr, buttonImport};
      case MAIN_BUTTON_SAVE:
        return {nullptr, buttonSave};
      case MAIN_BUTTON_ZOOM_IN:
        return {nullptr, buttonZoomIn};
      case MAIN_BUTTON_ZOOM_OUT:
        return {nullptr, buttonZoomOut};
      case MAIN_BUTTON_ERASER:
        return {nullptr, buttonEraser};
      case MAIN_BUTTON_CURVILINEAR_MODE:
        return {nullptr, buttonCurvRef};
      case MAIN_BUTTON_MEASUREMENT_MODE:
        return {nullptr, buttonMeasure};
      case MAIN_BUTTON_BOX:
        return {nullptr, buttonBox};
      case MAIN_BUTTON_TF:
        return {nullptr, buttonTF};
      case MAIN_BUTTON_QUERY_TOOLS:
        return {nullptr, buttonQueryTools};
      case MAIN_BUTTON_FRONT:
        return {nullptr, buttonFront};
      case MAIN_BUTTON_BACK:
        return {nullptr, buttonBack};
      case MAIN_BUTTON_RIGHT:
        return {nullptr, buttonRight};
      case MAIN_BUTTON_LEFT:
        return {nullptr, buttonLeft};
      case MAIN_BUTTON_BOTTOM:
        return {nullptr, buttonBottom};
      case MAIN_BUTTON_TOP:
        return {nullptr, buttonTop};
      case MAIN_CHECK_FLIP_PLANE:
        return {nullptr, checkFlipPlane};
      case MAIN_TOOL_BOOK:
        return {nullptr, toolBook};
      case MAIN_BUTTON_PAINT:
        return {nullptr, buttonPaint};
      case MAIN_BUTTON_CURV_RESET:
        return {nullptr, buttonCurvReset};
      case MAIN_BUTTON_CROP:
        return {nullptr, buttonCrop};
      case MAIN_LABEL_DEPTH:
        return {nullptr, labelDepth};
      case MAIN_SLIDER_DEPTH:
        return {nullptr, sliderDepth};
      case MAIN_TEXT_DEPTH:
        return {nullptr, textDepth};
      case MAIN_CHECK_ENABLE_ERASER:
        return {nullptr, checkEnableEraser};
      case MAIN_BUTTON_ERASER_RESET:
        return {nullptr, buttonEraserReset};
      case MAIN_SLIDER_BRUSH:
        return {nullptr, sliderBrush};
      case MAIN_TEXT_BRUSH:
        return {nullptr, textBrush};
      case MAIN_TEXT_NOISE:
        return {nullptr, textNoise};
      case MAIN_SLIDER_NOISE:
        return {nullptr, sliderNoise};
      case MAIN_BUTTON_MAXIMIZE_SAGITTAL:
        return {nullptr, buttonMaximizeSagittal};
      case MAIN_BUTTON_MAXIMIZE_CORONAL:
        return {nullptr, buttonMaximizeCoronal};
      case MAIN_BUTTON_MAXIMIZE_AXIAL:
        return {nullptr, buttonMaximizeAxial};
      case MAIN_BUTTON_MAXIMIZE_3D:
        return {nullptr, buttonMaximize3D};
      case MAIN_CHECK_DRAW_SAGITTAL:
        return {nullptr, checkDrawSagittal};
      case MAIN_CHECK_CLIP_SAGITTAL:
        return {nullptr, checkClipSagittal};
      case MAIN_CHECK_DRAW_CORONAL:
        return {nullptr, checkDrawCoronal};
      case MAIN_CHECK_CLIP_CORONAL:
        return {nullptr, checkClipCoronal};
      case MAIN_CHECK_DRAW_AXIAL:
        return {nullptr, checkDrawAxial};
      case MAIN_CHECK_CLIP_AXIAL:
        return {nullptr, checkClipAxial};
      case MAIN_CONTROL_COUNT:
        break;
    }
    return {nullptr, nullptr};
  };
  // One pass sets every control from a state derived in one place.
  const MainControlView states = MainWindow_controlStates(controlState());
  for (int c = 0; c < MAIN_CONTROL_COUNT; ++c) {
    const Widget w = widget(static_cast<MainControl>(c));
    if (w.item) w.item->Enable(states.enabled[c]);
    if (w.window) w.window->Enable(states.enabled[c]);
    // Only checkable menu items are checked or unchecked, for example the shading item.
    if (w.item && w.item->IsCheckable()) w.item->Check(states.checked[c]);
  }
}

void NyraMainWindows::refreshViews() {
  if (!interactions) return;
  // The view kind 3 is redrawn only while the window is shown. Kind 4 is always redrawn.
  if (IsShown()) interactions->RefreshCanvas(3);
  interactions->RefreshCanvas(4);
}

int NyraMainWindows::maximizedView() const {
  // The first flag set wins. The indices match showCanvas and toggleMaximized.
  const bool flags[4] = {sagittalMaximized, coronalMaximized, axialMaximized, view3DMaximized};
  for (int view = 0; view < 4; ++view)
    if (flags[view]) return view;
  return -1;
}

void NyraMainWindows::toggleMaximized(int view) {
  // Only indices 0 to 3 are accepted.
  if (view < 0 || view > 3) return;
  bool* flags[4] = {&sagittalMaximized, &coronalMaximized, &axialMaximized, &view3DMaximized};
  const int current = maximizedView();
  // Only the maximised view can be restored while one is maximised.
  if (current >= 0 && current != view) return;
  if (current < 0) {
    if (view == 3) {
      // The 3D panel's size and position are recorded when it is maximised.
      saved3DSize = viewport3D->GetSize();
      saved3DPosition = viewport3D->GetPosition();
    }
    *flags[view] = true;
  } else {
    *flags[view] = false;
  }
  applyViewLayout();
}

void NyraMainWindows::applyViewLayout() {
  wxPanel* viewports[4] = {viewportSagittal, viewportCoronal, viewportAxial, viewport3D};
  const int view = maximizedView();
  // Every panel goes back to its cell first; a maximised one then covers
  // the main area again at its present size.
  showCanvas(5, view < 0);
  showCanvas(3, view < 0 || view == 3);
  for (int slice = 0; slice < 3; ++slice) showCanvas(slice, true);
  // The frame and main area are laid out first. The maximised panel is then resized over its cell.
  Layout();
  mainAreaPanel->Layout();
  if (view == 3) {
    // The 3D panel covers the main area's client rectangle from its origin.
    viewport3D->SetSize(wxRect(wxPoint(0, 0), mainAreaPanel->GetClientSize()));
  } else if (view >= 0) {
    // A maximised slice panel takes the main area's rectangle and is raised above its sibling
    // panels.
    viewports[view]->SetSize(mainAreaPanel->GetRect());
    viewports[view]->Raise();
  }
  for (wxPanel* panel : viewports) panel->Layout();
  // With a view maximised only its own button can act (it restores).
  applyControlStates();
}

void NyraMainWindows::CloseWindow(wxCloseEvent&) {
  // A normal quit: the tool frames go with the main window so the event loop
  // ends and the process reports success.
  if (queryToolsFrame) queryToolsFrame->setFrameTF1D(nullptr);
  if (tfEditorFrame) tfEditorFrame->Destroy();
  if (queryToolsFrame) queryToolsFrame->Destroy();
  // Nulling the pointers makes clearCanvas, which the destructor runs, skip the destroyed frames.
  tfEditorFrame = nullptr;
  queryToolsFrame = nullptr;
  Destroy();
}

void NyraMainWindows::OnPaintFrame(wxPaintEvent&) {
  // The paint context validates the damaged region; the canvases paint themselves.
  wxPaintDC dc(this);
  // Update draws any pending damage at once, but only while the window is shown.
  if (IsShown()) Update();
}

void NyraMainWindows::OnActivated(wxActivateEvent& event) {
  // Keys let go in another window are never seen here: none is held any more.
  if (!event.GetActive() && interactions) interactions->releaseHeldKeys();
  event.Skip();
}

void NyraMainWindows::OnSized(wxSizeEvent& event) {
  applyViewLayout();
  // The event is not passed on. The layout is done by applyViewLayout alone.
  event.Skip(false);
}

void NyraMainWindows::OnButtonClick(wxCommandEvent& event) {
  // May be null before the first import. Each command checks it before use.
  Interactions* in = interactions.get();
  switch (event.GetId()) {
    case ID_MENU_EXIT:
      // Close(false) may be vetoed, and it reaches CloseWindow.
      Close(false);
      return;
    case ID_MENU_OPEN:
    case ID_BUTTON_OPEN:
      // Cancelled dialogs and failed imports return at once, skipping the eraser sync and the
      // redraw at the end.
      if (!openNyradata()) return;
      break;
    case ID_MENU_SAVE_AS:
    case ID_BUTTON_SAVE:
      saveNyradata();
      break;
    case ID_MENU_SAVE_PICTURE:
      savePictureCommand();
      break;
    case ID_MENU_SAVE_TURNTABLE:
      saveTurntableCommand();
      break;
    case ID_MENU_IMPORT_FILE:
    case ID_BUTTON_IMPORT: {
      const FileChoice choice =
          UserPrompts::get().chooseFile(this, _("Choose a DICOM file to open"), _("DICOM Files (*)|*"),
                                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
      if (!choice.chosen) return;
      if (!importDICOMFileCommand(choice.path.utf8_string(), choice.directory.utf8_string())) return;
      break;
    }
    case ID_MENU_IMPORT_NIFTI: {
      const FileChoice choice = UserPrompts::get().chooseFile(
          this, _("Choose a NIfTI file to open"),
          _("NIfTI files (*.nii;*.nii.gz;*.hdr;*.img)|*.nii;*.nii.gz;*.hdr;*.img;*.hdr.gz;*.img.gz|All files (*)|*"),
          wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
      if (!choice.chosen) return;
      if (!importNiftiCommand(choice.path.utf8_string())) return;
      break;
    }
    case ID_MENU_IMPORT_DIRECTORY: {
      UserPrompts::get().message(_("The chosen DICOM directory must only contain ONE sequence of 2D DICOM images!!!\n"),
                                 _("Reading DICOM directory"), wxOK | wxICON_EXCLAMATION);
      const FileChoice choice = UserPrompts::get().chooseDirectory(this, _("Open Directory (containing *.dcm files)"),
                                                                   wxDD_DIR_MUST_EXIST | wxDD_CHANGE_DIR);
      if (!choice.chosen) return;
      if (!importDICOMDirectoryCommand(choice.path.utf8_string())) return;
      break;
    }
    case ID_MENU_RESET:
      if (in) in->resetTransformations();
      break;
    case ID_MENU_SHADING:
      // The menu item toggles itself; the window's state says what is in force.
      shadingOn = !shadingOn;
      Interactions::setShading(shadingOn);
      applyControlStates();
      if (in) in->Refresh3D();
      break;
    case ID_BUTTON_ZOOM_IN:
      // Each press changes the scale by 0.1 either way.
      if (in) in->incrementScale(0.1f);
      break;
    case ID_BUTTON_ZOOM_OUT:
      if (in) in->incrementScale(-0.1f);
      break;
    case ID_BUTTON_BOX:
      if (in) in->setBoundingBox();
      break;
    case ID_BUTTON_FRONT:
      if (in) in->setFrontVolumeSide();
      break;
    case ID_BUTTON_BACK:
      if (in) in->setBackVolumeSide();
      break;
    case ID_BUTTON_RIGHT:
      if (in) in->setRightVolumeSide();
      break;
    case ID_BUTTON_LEFT:
      if (in) in->setLeftVolumeSide();
      break;
    case ID_BUTTON_BOTTOM:
      if (in) in->setBottomVolumeSide();
      break;
    case ID_BUTTON_TOP:
      if (in) in->setTopVolumeSide();
      break;
    case ID_CHECK_FLIP_PLANE:
      if (in) in->setFlipPlaneSide1(checkFlipPlane->GetValue());
      break;
    case ID_BUTTON_MAXIMIZE_3D:
      toggleMaximized(3);
      break;
    case ID_BUTTON_MAXIMIZE_AXIAL:
      toggleMaximized(AXIAL);
      break;
    case ID_BUTTON_MAXIMIZE_SAGITTAL:
      toggleMaximized(SAGITTAL);
      break;
    case ID_BUTTON_MAXIMIZE_CORONAL:
      toggleMaximized(CORONAL);
      break;
    // Eraser page.
    case ID_BUTTON_ERASER:
      // The button toggles the box and then acts as a click on it.
      checkEnableEraser->SetValue(!checkEnableEraser->GetValue());
      [[fallthrough]];
    case ID_CHECK_ENABLE_ERASER:
      if (in) in->setInteractionMode(checkEnableEraser->GetValue() ? INTERACTION_ERASING : INTERACTION_TRANSFORMATION);
      break;
    case ID_BUTTON_ERASER_RESET:
      // Clearing uploads the tags itself.
      if (in && in->getControlVolume()) in->getControlVolume()->clearControlVolume(0, TAG_ERASED);
      break;
    case ID_TEXT_BRUSH:
      if (!updatingBrushText) {
        long value = 0;
        // Strict parsing is tried first. Otherwise leading digits are kept, so "7px" gives 7 and
        // "px" gives 0.
        if (!textBrush->GetValue().ToLong(&value, 10))
          value = std::strtol(textBrush->GetValue().utf8_str(), nullptr, 10);
        sliderBrush->SetValue(static_cast<int>(value));
      }
      break;
    // Measurement page.
    case ID_BUTTON_NEW_POR:
      if (in) {
        // Each measurement command switches to measurement mode before acting, which also leaves
        // the eraser.
        in->setInteractionMode(INTERACTION_MEASUREMENT);
        in->addPOR();
      }
      break;
    case ID_BUTTON_NEW_POI:
      if (in) {
        in->setInteractionMode(INTERACTION_MEASUREMENT);
        in->addPOI();
      }
      break;
    case ID_BUTTON_NEW_LINE:
      if (in) {
        in->setInteractionMode(INTERACTION_MEASUREMENT);
        in->addLINE();
      }
      break;
    case ID_BUTTON_DELETE:
      if (in) {
        in->setInteractionMode(INTERACTION_MEASUREMENT);
        in->removeTreePoint();
      }
      break;
    case ID_BUTTON_TF:
      tfEditorFrame->Show(true);
      tfEditorFrame->Raise();
      break;
    case ID_BUTTON_QUERY_TOOLS:
      queryToolsFrame->Show(true);
      queryToolsFrame->Raise();
      break;
    // Curvilinear page.
    case ID_BUTTON_PAINT:
    case ID_BUTTON_CURV_RESET:
    case ID_BUTTON_CROP:
    case ID_TEXT_DEPTH:
      // The curvilinear page's commands share one handler.
      curvilinearCommand(event.GetId());
      break;
    case ID_BUTTON_VIEW_MEASUREMENTS:
      measurementsDialog->Show(true);
      measurementsDialog->Raise();
      break;
    default:
      break;
  }
  // The box shows the mode in force: the measurement and painting commands
  // leave the eraser.
  if (interactions) checkEnableEraser->SetValue(interactions->getInteractionMode() == INTERACTION_ERASING);
  refreshViews();
}

void NyraMainWindows::OnClickMenuItemTFEditor(wxCommandEvent&) {
  tfEditorFrame->Show(true);
  tfEditorFrame->Raise();
}

void NyraMainWindows::OnClickMenuItemQTShow(wxCommandEvent&) {
  queryToolsFrame->Show(true);
  queryToolsFrame->Raise();
}

void NyraMainWindows::OnClickAbout(wxCommandEvent&) {
  // Shows the program's name, description and licence through the prompt service.
  wxAboutDialogInfo info;
  info.SetName("Nyra - Lumeward for 3D MRI Neuro-Images");
  info.SetVersion("2.0");
  info.SetDescription(
      _("Nyra uses advanced technology of Direct Volume Rendering based on GPU\nproviding an interactive interface "
        "for exploring the human brain with\na 3D cursor. It comprises planar and curvilinear cropping, "
        "erasing\nof samples 3D, length measurements, customizable 1D transfer function\nand two dynamic query "
        "tools: probe and lens. \n"));
  info.AddDeveloper("The Nyra developers");
  info.SetCopyright("(C) 2026 The Nyra developers");
  info.SetWebSite("https://nyra.example.org", "https://nyra.example.org");
  info.SetLicence(
      _("Nyra is free software for research and clinical exploration of MRI volumes.\n"
        "It comes with no warranty; it is not a certified medical device."));
  UserPrompts::get().about(info, this);
}

void NyraMainWindows::OnScroll(wxScrollEvent& event) {
  // Without a pipeline scrolling does nothing.
  if (!interactions) return;
  switch (event.GetId()) {
    case ID_SCROLL_AXIAL:
      interactions->setSlicingPlanePosition(AXIAL, event.GetPosition());
      break;
    case ID_SCROLL_SAGITTAL:
      interactions->setSlicingPlanePosition(SAGITTAL, event.GetPosition());
      break;
    case ID_SCROLL_CORONAL:
      interactions->setSlicingPlanePosition(CORONAL, event.GetPosition());
      break;
    case ID_SLIDER_BRUSH: {
      const int position = event.GetPosition();
      // The slider position is cast to unsigned char for the brush. The brush text is written
      // under the guard so it does not feed back into the slider.
      if (ControlVolume* cv = interactions->getControlVolume()) cv->setBrushSize(static_cast<unsigned char>(position));
      interactions->RefreshCanvas(3);
      updatingBrushText = true;
      textBrush->ChangeValue(wxString::Format("%i", position));
      updatingBrushText = false;
      sliderBrush->SetValue(position);
      break;
    }
    case ID_SLIDER_DEPTH: {
      const int v = event.GetPosition();
      // Example: with v = 10, a displace offset of 0.01 and a voxel size of 0.5 mm, the depth set
      // is 0.2 and the text shows "5", truncated to whole millimetres.
      interactions->setDepthOfSlicing(2.0f * static_cast<float>(v) * interactions->getDisplaceOffset());
      interactions->RefreshCanvas(3);
      // ChangeValue: no text event follows.
      textDepth->ChangeValue(
          wxString::Format("%i", static_cast<int>(static_cast<float>(v) * interactions->getVoxelSizeInMM())));
      sliderDepth->SetValue(v);
      break;
    }
    case ID_SLIDER_NOISE:
      // ChangeValue writes the number without a text event.
      textNoise->ChangeValue(wxString::Format("%i", event.GetPosition()));
      interactions->setNoiseThreshold(static_cast<unsigned int>(event.GetPosition()));
      break;
    default:
      break;
  }
}

void NyraMainWindows::OnTreeClick(wxTreeEvent& event) {
  // Only clicks on the measurement tree are passed on, as handles.
  if (interactions && event.GetId() == ID_TREE_MEASUREMENTS)
    interactions->TreeClick(WxTree_itemHandle(event.GetItem()));
}

void NyraMainWindows::OnTreeEndLabelEdit(wxTreeEvent& event) {
  if (event.IsEditCancelled() || event.GetId() != ID_TREE_MEASUREMENTS) return;
  // The measurement takes the new name and the table shows it at once; a
  // refused name (blank, or a group node's) leaves the item as it was.
  ControlVolume* cv = interactions ? interactions->getControlVolume() : nullptr;
  // Without a control volume every edit is vetoed.
  if (!cv || !cv->renameTreeItem(WxTree_itemHandle(event.GetItem()), event.GetLabel().utf8_string())) event.Veto();
}

void NyraMainWindows::OnCheckbox(wxCommandEvent& event) {
  const bool checked = event.GetInt() != 0;
  switch (event.GetId()) {
    // A drawn plane shows from either side.
    case ID_CHECK_DRAW_AXIAL:
      // The setters are static, so a box changes the plane state even with no pipeline. Only the
      // redraw below needs one.
      Interactions::setDrawPlaneSide1(AXIAL, checked);
      Interactions::setDrawPlaneSide2(AXIAL, checked);
      break;
    case ID_CHECK_CLIP_AXIAL:
      // Clipping uses side 1 only. The flip box decides which side that is.
      Interactions::setClippingPlaneSide1(AXIAL, checked);
      break;
    case ID_CHECK_DRAW_SAGITTAL:
      Interactions::setDrawPlaneSide1(SAGITTAL, checked);
      Interactions::setDrawPlaneSide2(SAGITTAL, checked);
      break;
    case ID_CHECK_CLIP_SAGITTAL:
      Interactions::setClippingPlaneSide1(SAGITTAL, checked);
      break;
    case ID_CHECK_DRAW_CORONAL:
      Interactions::setDrawPlaneSide1(CORONAL, checked);
      Interactions::setDrawPlaneSide2(CORONAL, checked);
      break;
    case ID_CHECK_CLIP_CORONAL:
      Interactions::setClippingPlaneSide1(CORONAL, checked);
      break;
    default:
      break;
  }
  // The redraw happens only when a pipeline exists.
  if (interactions) interactions->RefreshCanvas(3);
}
