// Layouts of the two tool frames: the transfer-function editor and the query
// tools. Their handlers do nothing here; the logic classes override them.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Editor frame with only layout and empty handlers. The controls are public so outside code can
// read and update them directly. Each pointer stays null until the constructor has created its
// control.
class frameTF1D : public wxFrame {
 public:
  frameTF1D(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size, long style);
  ~frameTF1D() override = default;

  wxStaticText* staticTitle = nullptr;
  wxButton* buttonLoad = nullptr;
  wxButton* buttonSave = nullptr;
  wxButton* buttonResetCurrent = nullptr;
  wxButton* buttonResetAll = nullptr;
  wxTextCtrl* textPosX = nullptr;
  wxTextCtrl* textPosY = nullptr;
  wxChoice* choiceColorMap = nullptr;
  wxRadioBox* radioBoxChannels = nullptr;
  wxCheckBox* checkShowHideChannels = nullptr;
  wxPanel* panelCanvas = nullptr;
  wxStaticText* staticHelp = nullptr;
  wxCheckBox* checkTFSelection = nullptr;
  wxStaticLine* separatorLine = nullptr;
  wxStaticText* staticDataValue = nullptr;
  // The built-in transfer functions (entry 0 is the prompt).
  wxChoice* choicePreset = nullptr;

 protected:
  // Each default handler only calls Skip, which passes the event on to normal processing. For the
  // close event this lets the default handling destroy the frame unless an override stops it.
  virtual void OnChoicePreset(wxCommandEvent& event) { event.Skip(); }
  virtual void CloseFrameTF1D(wxCloseEvent& event) { event.Skip(); }
  virtual void TF1DLoadFromFile(wxCommandEvent& event) { event.Skip(); }
  virtual void TF1DSaveToFile(wxCommandEvent& event) { event.Skip(); }
  virtual void TF1DResetCurrent(wxCommandEvent& event) { event.Skip(); }
  virtual void TF1DResetAll(wxCommandEvent& event) { event.Skip(); }
  virtual void OnChoiceColorMap(wxCommandEvent& event) { event.Skip(); }
  virtual void OnRadioBoxChannels(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCheckShowHideChannels(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCheckTFSelection(wxCommandEvent& event) { event.Skip(); }
};

// Query-tools frame, built the same way as the editor: public control pointers and virtual
// handlers that skip.
class frameQueryTools : public wxFrame {
 public:
  frameQueryTools(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size, long style);
  ~frameQueryTools() override = default;

  wxCheckBox* checkCursor3D = nullptr;
  wxCheckBox* checkProbe = nullptr;
  wxSlider* sliderProbeRadius = nullptr;
  wxStaticText* labelProbeRadius = nullptr;
  wxCheckBox* checkProbeVisible = nullptr;
  wxCheckBox* checkLens = nullptr;
  wxSlider* sliderLensRadius = nullptr;
  wxStaticText* labelLensRadius = nullptr;
  wxSlider* sliderLensZoom = nullptr;
  wxStaticText* labelLensZoom = nullptr;
  wxCheckBox* checkLensComposition = nullptr;
  wxStaticText* helpText = nullptr;

 protected:
  virtual void CloseQueryTools(wxCloseEvent& event) { event.Skip(); }
  virtual void OnCheckCursor3D(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCheckProbeSphere(wxCommandEvent& event) { event.Skip(); }
  // The slider handlers take wxScrollEvent because the constructor binds them to
  // wxEVT_SCROLL_CHANGED, not to a command event.
  virtual void OnScrollSliderProbeRadio(wxScrollEvent& event) { event.Skip(); }
  virtual void OnCheckProbeVisible(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCheckLens(wxCommandEvent& event) { event.Skip(); }
  virtual void OnScrollSliderLensRadio(wxScrollEvent& event) { event.Skip(); }
  virtual void OnScrollSliderLensZoom(wxScrollEvent& event) { event.Skip(); }
  virtual void OnCheckLensComposition(wxCommandEvent& event) { event.Skip(); }
};

// Declared here and defined in the .cpp, so code outside the layout file can reuse the same help
// text.
extern const char* const kQueryToolsHelpText;
