#include "app/NyraMainWindows.h"

#include <clocale>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/glcanvas.h>

#include "data/DCMDataStruct.h"
#include "gui/UserPrompts.h"
#include "interaction/NyraframeQueryTools.h"
#include "tf/NyraframeTF1D.h"

int args[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};

namespace {

/* XPM */
const char* const sample_xpm[] = {
    "32 32 6 1",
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

}  // namespace

NyraMainWindows::NyraMainWindows(wxWindow* parent, NyraframeTF1D* tfFrame, NyraframeQueryTools* qtFrame)
    : MainWindows(parent, -1, _("Nyra 2.0 - Lumeward for 3D MRI Neuro-Images"), wxDefaultPosition,
                  wxSize(1090, 687), wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL) {
  SetIcon(wxIcon(sample_xpm));
  std::setlocale(LC_ALL, "C");

  tfEditorFrame = tfFrame;
  queryToolsFrame = qtFrame;
  canvasSizer3D = new wxBoxSizer(wxVERTICAL);
  canvasSizerAxial = new wxBoxSizer(wxVERTICAL);
  canvasSizerSagittal = new wxBoxSizer(wxVERTICAL);
  canvasSizerCoronal = new wxBoxSizer(wxVERTICAL);

  measurementsDialog = new DialogMeasurements(this, 1000, _("Measurements Table (distance in milimeters)"),
                                              wxDefaultPosition, wxDefaultSize,
                                              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxSTAY_ON_TOP);
  gaugeDialog = new DialogGauge(this, -1, _("Cropping processing"), wxDefaultPosition, wxSize(329, 49),
                                wxSTAY_ON_TOP | wxFULL_REPAINT_ON_RESIZE);

  // The shaders stay under the start-up directory even after a file dialog
  // has moved the current directory elsewhere.
  workingDirectory = wxGetCwd().ToStdString();

  for (wxPanel* panel : {canvasPanel3D, canvasPanelAxial, canvasPanelSagittal, canvasPanelCoronal})
    panel->SetBackgroundColour(wxColour(127, 127, 127, 255));
  gaugeDialog->Hide();

  Bind(wxEVT_SIZE, &NyraMainWindows::OnSized, this);
}

NyraMainWindows::~NyraMainWindows() {
  // Sizers not (or no longer) attached to a panel belong to us.
  for (wxBoxSizer* sizer : {canvasSizer3D, canvasSizerAxial, canvasSizerSagittal, canvasSizerCoronal}) {
    bool attached = false;
    for (wxPanel* panel : {canvasPanel3D, canvasPanelAxial, canvasPanelSagittal, canvasPanelCoronal})
      attached = attached || panel->GetSizer() == sizer;
    if (!attached) delete sizer;
  }
}

void NyraMainWindows::initPipeline() {}

void NyraMainWindows::initCanvas() {
  if (!volumeData) return;
  struct Placement {
    wxPanel* panel;
    wxBoxSizer* sizer;
  };
  for (const Placement& p : {Placement{canvasPanel3D, canvasSizer3D}, Placement{canvasPanelAxial, canvasSizerAxial},
                             Placement{canvasPanelSagittal, canvasSizerSagittal},
                             Placement{canvasPanelCoronal, canvasSizerCoronal}}) {
    p.panel->SetSizer(p.sizer, false);
    const wxSize size = p.panel->GetSize();
    p.panel->SetSize(size.GetWidth() + 1, size.GetHeight());
    p.panel->SetSize(size);
  }

  // Each scroll bar runs over the slices along its plane's axis: the sagittal
  // plane moves along z, the coronal along x, the axial along y.
  struct Bar {
    wxScrollBar* bar;
    wxTextCtrl* total;
    int range;
  };
  for (const Bar& b : {Bar{scrollAxial, textTotalAxial, volumeData->height},
                       Bar{scrollSagittal, textTotalSagittal, volumeData->depth},
                       Bar{scrollCoronal, textTotalCoronal, volumeData->width}}) {
    b.bar->SetScrollbar(0, 0, b.range, 0);
    b.total->Clear();
    b.total->SetValue(wxString::Format("%i", b.range));
  }

  sliderNoise->SetRange(0, static_cast<int>(std::pow(2.0, volumeData->bitsStored) - 1));
  sliderNoise->SetValue(noiseThresholdValue);

  treeMeasurements->DeleteAllItems();
  const wxTreeItemId root = treeMeasurements->AddRoot(_("Root"));
  treeMeasurements->AppendItem(root, _("Points of Reference"));
  treeMeasurements->AppendItem(root, _("Points of Interest"));
  treeMeasurements->AppendItem(root, _("Lines"));

  menuItemOpen->Enable(true);
  menuItemImportFile->Enable(true);
  menuItemImportDirectory->Enable(true);
  menuItemExit->Enable(true);
  menuItemReset->Enable(true);
  menuItemTFEditor->Enable(true);
  menuItemQTShow->Enable(true);
  menuItemSaveAs->Enable(false);
  buttonOpen->Enable(true);
  buttonImport->Enable(true);
  buttonSave->Enable(false);
  checkFlipPlane->Enable(true);

  textNoise->SetValue(wxString::Format("%i", noiseThresholdValue));
  sliderDepth->SetValue(0);
  textDepth->Clear();

  toolBook->Enable(true);
  toolBook->SetSelection(2);

  for (wxFrame* frame : {static_cast<wxFrame*>(tfEditorFrame), static_cast<wxFrame*>(queryToolsFrame)}) {
    if (!frame) continue;
    frame->Move(5, 5);
    frame->Hide();
    frame->Raise();
  }
}

void NyraMainWindows::clearCanvas() {
  for (wxBoxSizer* sizer : {canvasSizer3D, canvasSizerAxial, canvasSizerSagittal, canvasSizerCoronal})
    sizer->Clear(true);
  CleanEnvironment();
  if (tfEditorFrame) tfEditorFrame->CleanEnvironment();
  if (queryToolsFrame) queryToolsFrame->CleanEnvironment();
  pipelineCount = 0;
}

void NyraMainWindows::CleanEnvironment() {
  checkEnableEraser->SetValue(false);
  sliderBrush->SetValue(1);
  sliderNoise->SetValue(0);
  for (wxCheckBox* c : {checkDrawAxial, checkClipAxial, checkDrawSagittal, checkClipSagittal, checkDrawCoronal,
                        checkClipCoronal})
    c->SetValue(false);
}

void NyraMainWindows::showCanvas(int which, bool show) {
  switch (which) {
    case 0: viewportSagittal->Show(show); break;
    case 1: viewportCoronal->Show(show); break;
    case 2: viewportAxial->Show(show); break;
    case 3: viewport3D->Show(show); break;
    case 5:
      toolBook->Show(show);
      toolBookLine->Show(show);
      break;
    default: break;
  }
}

void NyraMainWindows::EnableDependentControls(bool enable) {
  toolBook->Enable(enable);
  buttonPaint->Enable(enable);
  buttonSave->Enable(enable);
  menuItemSaveAs->Enable(enable);
  buttonEraserReset->Enable(enable);
  textNoise->Enable(enable);
  sliderNoise->Enable(enable);
  checkEnableEraser->Enable(enable);
  for (wxWindow* w : std::initializer_list<wxWindow*>{
           buttonZoomIn, buttonZoomOut, buttonEraser, buttonTF, buttonQueryTools, buttonFront, buttonBack,
           buttonRight, buttonLeft, buttonBottom, buttonTop, buttonBox, sliderBrush, textBrush, buttonMaximize3D,
           buttonMaximizeAxial, buttonMaximizeSagittal, buttonMaximizeCoronal, checkDrawAxial, checkClipAxial,
           checkDrawSagittal, checkClipSagittal, checkDrawCoronal, checkClipCoronal})
    w->Enable(enable);
}

void NyraMainWindows::refreshViews() {}

void NyraMainWindows::CloseWindow(wxCloseEvent&) {
  // A normal quit: the tool frames go with the main window so the event loop
  // ends and the process reports success.
  if (tfEditorFrame) tfEditorFrame->Destroy();
  if (queryToolsFrame) queryToolsFrame->Destroy();
  tfEditorFrame = nullptr;
  queryToolsFrame = nullptr;
  Destroy();
}

void NyraMainWindows::OnPaintFrame(wxPaintEvent&) {
  wxPaintDC dc(this);
}

void NyraMainWindows::OnSized(wxSizeEvent& event) {
  Layout();
  event.Skip(false);
}

void NyraMainWindows::OnButtonClick(wxCommandEvent& event) {
  switch (event.GetId()) {
    case ID_MENU_EXIT:
      Close(false);
      return;
    default:
      break;
  }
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
  info.SetLicence(_("Nyra is free software for research and clinical exploration of MRI volumes.\n"
                    "It comes with no warranty; it is not a certified medical device."));
  UserPrompts::get().about(info, this);
}

void NyraMainWindows::OnScroll(wxScrollEvent&) {}

void NyraMainWindows::OnTreeClick(wxTreeEvent&) {}

void NyraMainWindows::OnCheckbox(wxCommandEvent&) {}
