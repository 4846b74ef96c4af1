/*
 * Connects the transfer-function editor frame's widgets to the control rules and to the editing
 * canvas. InitializeVariables should run before GenerateCanvasTF1D, because the canvas is built
 * with the interactions pointer kept there. Each control handler first updates controlRules, then
 * applyRules copies the rules' state back onto the widgets and the canvas model, and then the
 * canvas is repainted through the interaction state if one is set, or directly if not. Whole
 * documents go through applyTransferFunctions, which tries the curves on a copy of the model
 * before keeping them.
 */
#include "tf/NyraframeTF1D.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>

#include "interaction/Interactions.h"

NyraframeTF1D::NyraframeTF1D(wxWindow* parent)
    : frameTF1D(parent, wxID_ANY, _("Transfer Function Editor"), wxDefaultPosition, wxSize(705, 270),
                wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL) {
  // PaintFrame only constructs a wxPaintDC, which wxWidgets requires in every paint handler even
  // when nothing is drawn.
  Bind(wxEVT_PAINT, &NyraframeTF1D::PaintFrame, this);
}

NyraframeTF1D::~NyraframeTF1D() = default;

TFControlState NyraframeTF1D::shownControls() const {
  return {choiceColorMap->GetSelection(), radioBoxChannels->GetSelection(), checkShowHideChannels->GetValue()};
}

void NyraframeTF1D::InitializeVariables(Interactions* inter) {
  interactions = inter;
  if (interactions) interactions->setFrameTF1D(this);
  checkTFSelection->Enable(false);
  // Both transfer functions start from whatever the colour map, channel and show-all widgets show
  // at this moment.
  controlRules.initialize(shownControls());
}

void NyraframeTF1D::GenerateCanvasTF1D(int* attribList, _DCMDataStruct* data, TFUploadHook upload) {
  // A later call replaces the old canvas: Clear(true) destroys the windows the sizer holds, the
  // old canvas among them, before the pointers are dropped.
  if (canvasSizer) {
    canvasSizer->Clear(true);
    panelCanvas->SetSizer(nullptr);
    canvasSizer = nullptr;
    transferCanvas = nullptr;
  }
  transferCanvas = new Transfer1D(panelCanvas, attribList, data, interactions, std::move(upload));
  // The new canvas's model takes the rules' current controls before it is laid out.
  controlRules.applyTo(transferCanvas->model());
  canvasSizer = new wxBoxSizer(wxVERTICAL);
  canvasSizer->Add(transferCanvas, 1, wxEXPAND | wxALL, 0);
  panelCanvas->SetSizer(canvasSizer);
  // Resizing the panel by a pixel and back makes it lay out the canvas now.
  const wxSize size = panelCanvas->GetSize();
  panelCanvas->SetSize(size.x + 1, size.y);
  panelCanvas->SetSize(size);
  panelCanvas->Layout();
  transferCanvas->SetTextCtrl(textPosX, textPosY);
  transferCanvas->SetStaticTextCtrl(staticDataValue);
}

void NyraframeTF1D::CleanEnvironment() {
  if (canvasSizer) {
    canvasSizer->Clear(true);
    panelCanvas->SetSizer(nullptr);
    canvasSizer = nullptr;
  }
  // Cleared even when no sizer existed, so later refreshes and applies find no canvas.
  transferCanvas = nullptr;
  interactions = nullptr;
  choiceColorMap->SetSelection(0);
  radioBoxChannels->SetSelection(1);
  checkShowHideChannels->SetValue(true);
  textPosX->Clear();
  textPosY->Clear();
  // SetValue sends no wxWidgets event, so OnCheckTFSelection does not run and the selection flag
  // is left as it was.
  checkTFSelection->SetValue(false);
}

void NyraframeTF1D::RefreshCanvasTF() {
  if (transferCanvas) transferCanvas->Refresh(false);
}

void NyraframeTF1D::EnableTFSwitchingControls(bool enable) { checkTFSelection->Enable(enable); }

void NyraframeTF1D::setTFSelectionChecked(bool checked) {
  checkTFSelection->SetValue(checked);
  // SetValue alone sends no event, so a matching checkbox event is built and the handler is called
  // directly; the handler reads the box's value.
  wxCommandEvent event(wxEVT_CHECKBOX, checkTFSelection->GetId());
  event.SetEventObject(checkTFSelection);
  event.SetInt(checked ? 1 : 0);
  OnCheckTFSelection(event);
}

void NyraframeTF1D::applyRules() {
  const TFControlState& c = controlRules.controls;
  if (choiceColorMap->GetSelection() != c.choice) choiceColorMap->SetSelection(c.choice);
  if (radioBoxChannels->GetSelection() != c.radio) radioBoxChannels->SetSelection(c.radio);
  if (checkShowHideChannels->GetValue() != c.showAll) checkShowHideChannels->SetValue(c.showAll);
  if (transferCanvas) controlRules.applyTo(transferCanvas->model());
}

void NyraframeTF1D::refreshCanvasThroughInteractions() {
  // With no interaction state, only this frame's canvas is repainted.
  if (interactions)
    interactions->RefreshCanvas(4);
  else
    RefreshCanvasTF();
}

bool NyraframeTF1D::applyTransferFunctions(const TFDocument& document) {
  if (!transferCanvas) return false;
  TransferFunctionModel& model = transferCanvas->model();
  // Checked on a copy first: a curve that does not fit changes nothing.
  TransferFunctionModel trial = model;
  // Example: a document holding only side 1 leaves side 0 untouched; if any held side fails, the
  // function returns before `model` is assigned.
  for (int side = 0; side < 2; ++side)
    if (document.hasSide[side] &&
        !TransferFunction_applyCurves(trial, side == 1, document.sides[side], document.maxValue, document.height))
      return false;
  model = trial;
  for (int side = 0; side < 2; ++side)
    if (document.hasSide[side]) controlRules.setSideControls(side == 1, document.sides[side].controls);
  applyRules();
  // A colour-map choice with no render mode (negative result) falls back to TF_MODE_GRAY.
  auto modeOf = [&](bool selection) {
    const int mode = TransferFunction_choiceToRenderMode(controlRules.sideControls(selection).choice);
    return static_cast<RenderModeTF>(mode < 0 ? TF_MODE_GRAY : mode);
  };
  // Both tables are rebuilt even when the document held one side, so the renderer always gets a
  // matching pair.
  transferCanvas->recomputeTables(modeOf(false), modeOf(true));
  refreshCanvasThroughInteractions();
  if (interactions) interactions->RefreshCanvas(3);
  return true;
}

bool NyraframeTF1D::applyToCurrentSide(const TFSideSettings& side, int32_t fromMax, int fromHeight) {
  TFDocument document;
  document.maxValue = fromMax;
  document.height = fromHeight;
  // While the selection function is shown, index 1 (B) is written; the other side's hasSide stays
  // false, so applyTransferFunctions keeps it.
  const int current = controlRules.selectionShown ? 1 : 0;
  document.hasSide[current] = true;
  document.sides[current] = side;
  return applyTransferFunctions(document);
}

// --- handlers ----------------------------------------------------------------------

void NyraframeTF1D::CloseFrameTF1D(wxCloseEvent&) { Show(false); }

void NyraframeTF1D::TF1DLoadFromFile(wxCommandEvent&) {}

void NyraframeTF1D::TF1DSaveToFile(wxCommandEvent&) {}

void NyraframeTF1D::TF1DResetCurrent(wxCommandEvent&) {
  // The static useSelTF flag decides whether A or B has its current channel reset.
  if (transferCanvas) transferCanvas->model().ResetCurrentChannel(Interactions::renderVars.useSelTF);
  refreshCanvasThroughInteractions();
}

void NyraframeTF1D::TF1DResetAll(wxCommandEvent&) {
  if (transferCanvas) transferCanvas->model().ResetAllChannel(Interactions::renderVars.useSelTF);
  // The rules are reset as well, and applyRules then shows their start state on the widgets.
  controlRules.resetAll();
  applyRules();
  refreshCanvasThroughInteractions();
}

void NyraframeTF1D::OnChoiceColorMap(wxCommandEvent&) {
  controlRules.chooseColorMap(choiceColorMap->GetSelection());
  applyRules();
  refreshCanvasThroughInteractions();
}

void NyraframeTF1D::OnRadioBoxChannels(wxCommandEvent&) {
  controlRules.pickChannel(radioBoxChannels->GetSelection());
  applyRules();
  refreshCanvasThroughInteractions();
}

void NyraframeTF1D::OnCheckShowHideChannels(wxCommandEvent&) {
  controlRules.setShowAll(checkShowHideChannels->GetValue());
  applyRules();
  refreshCanvasThroughInteractions();
}

void NyraframeTF1D::OnCheckTFSelection(wxCommandEvent&) {
  const bool selection = checkTFSelection->GetValue();
  // Without an interaction state, the static render flag is set directly so the renderer still
  // sees the choice.
  if (interactions)
    interactions->setTFSelection(selection);
  else
    Interactions::renderVars.useSelTF = selection;
  // The rules switch to the chosen function's saved controls, which applyRules then shows.
  controlRules.switchTransferFunction(selection);
  applyRules();
  refreshCanvasThroughInteractions();
  if (interactions) interactions->RefreshCanvas(3);
}

void NyraframeTF1D::PaintFrame(wxPaintEvent&) { wxPaintDC dc(this); }
