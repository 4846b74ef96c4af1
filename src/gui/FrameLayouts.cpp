/*
 * Builds the window contents of two tool frames, a transfer-function editor and a query-tools
 * panel, and defines the quick-help text shown at the bottom of the query tools. Each constructor
 * follows the same order: it creates controls into the public member pointers declared in the
 * header, arranges them in sizers, fixes the frame to one computed size, and binds each control's
 * event last. The handlers are protected virtuals that only skip the event, so subclasses supply
 * the behaviour. Every control is created with the frame as parent, and the frame's sizer owns the
 * layout objects.
 */
#include "gui/FrameLayouts.h"

#include <algorithm>

#include <wx/settings.h>
#include <wx/sizer.h>

// Lines are broken with literal newlines rather than wrapped by the label. The string reaches the
// screen through _() where it is used, so a translation catalogue keyed on this exact text can
// replace it.
const char* const kQueryToolsHelpText =
    "Query tools quick help:\n\n3D volume transformation mode:\n(1) Rotate 3D volume by dragging the mouse with the "
    "Left Button pressed.\n(2) Scale 3D volume by scrolling the mouse wheel .\n(3) Select \"Clip\" check box on "
    "the leftmost column to cut the 3D volume.\n(4) Select \"Draw\" check box on the leftmost column to show the "
    "clip plane.\n(5) Click on the button on the left corner of slice  images to\nmaximize/minimize the "
    "slices.\n\nQuery tools mode:\n\n(1) Move any tool on xy-plane by dragging the mouse with the RIGHT BUTTON\n "
    "pressed.\nThe \"Cursor 3D\" can be displaced along z-direction by pressing  KEY \"F\" (move \nforwards) and "
    "the KEY \"B\" (move backwards).\nThe \"Probe\" can be displaced along z-direction by pressing the KEY Z\nwhile "
    "the RIGHT mouse button is being dragging vertically ( upward or downward).\n(2) When the \"Probe\" is enabled. "
    "the the \"Selection TF\"  in Transfer Function \nEditor is enabled  and a distinguishing TF for the volume "
    "inside the probe may\n be defined. To modify the probe's size, displace  the \"Radius\" slider.\n(3) When the "
    "\"Moving Lens\" is enabled, move the \"Radius\" slider and the\n\"Lens Zoom\" slider to resize and to vary the "
    "% of magnification,\n respectively. Choose the image composition mode of the region under\n the lens via "
    "\"Single slice mode\". ";

frameTF1D::frameTF1D(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size,
                     long style)
    : wxFrame(parent, id, title, pos, size, style) {
  // This first fixed size is only provisional. Further down, the hints are cleared and replaced by
  // the larger of 705 x 270 and the size the finished layout needs.
  SetSizeHints(wxSize(705, 270), wxSize(705, 270));
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  // A single highlight colour is read once and shared by the title and the help label, so both
  // follow the desktop theme.
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);

  // Cells of a flex grid fill in row-major order. Each of the three rows must therefore add
  // exactly three items, spacers included, or later widgets shift into the wrong column.
  auto* grid = new wxFlexGridSizer(3, 3, 0, 0);
  grid->SetFlexibleDirection(wxBOTH);

  // Row 1: title, buttons and position fields, empty cell.
  staticTitle = new wxStaticText(this, wxID_ANY, _("TRANSFER FUNCTION"));
  staticTitle->SetBackgroundColour(highlight);
  grid->Add(staticTitle, 0, wxALL, 3);
  auto* topRow = new wxBoxSizer(wxHORIZONTAL);
  buttonLoad = new wxButton(this, wxID_ANY, _("Load..."));
  buttonLoad->SetToolTip(_("Load a transfer function from a file into the one being edited"));
  buttonSave = new wxButton(this, wxID_ANY, _("Save..."));
  buttonSave->SetToolTip(_("Save the transfer function being edited to a file"));
  buttonResetCurrent = new wxButton(this, wxID_ANY, _("Reset Current"));
  buttonResetCurrent->SetToolTip(_("Reset currect color channel"));
  buttonResetAll = new wxButton(this, wxID_ANY, _("Reset All"));
  buttonResetAll->SetToolTip(_("Reset all color channels"));
  // Builds both read-only position fields the same way. Width is measured with the field's own
  // font, so it grows with larger desktop fonts but never falls below 50 pixels. For example, if
  // the sample text measures 80 pixels, the field becomes 110 pixels wide.
  auto makePosField = [&]() {
    auto* field =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY | wxTE_RIGHT);
    // Room for the widest value either field shows (a value of the file such
    // as -3.1e+04 or 65535 with a short unit, and 0.00).
    // (GTK entries add their frame and padding, about 30 pixels, to the text.)
    const int width = std::max(50, field->GetTextExtent("-3.1e+04 BQML").x + 30);
    field->SetMinSize(wxSize(width, 20));
    // Max width equals min width while max height is -1. The horizontal sizer therefore cannot
    // stretch the field sideways, but its height stays free.
    field->SetMaxSize(wxSize(width, -1));
    return field;
  };
  textPosX = makePosField();
  textPosY = makePosField();
  // Adds the four buttons left to right in this order, each with a 3-pixel border, ahead of the
  // position labels and fields.
  for (wxWindow* w : std::initializer_list<wxWindow*>{buttonLoad, buttonSave, buttonResetCurrent, buttonResetAll})
    topRow->Add(w, 0, wxALL, 3);
  topRow->Add(new wxStaticText(this, wxID_ANY, _("Pos")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  topRow->Add(new wxStaticText(this, wxID_ANY, _("X")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  topRow->Add(textPosX, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  topRow->Add(new wxStaticText(this, wxID_ANY, _("Y")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  topRow->Add(textPosY, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  grid->Add(topRow, 1, wxEXPAND, 3);
  // The third cell of the first row is left empty.
  grid->AddSpacer(0);

  // Row 2: colour map controls, the canvas column, empty cell.
  auto* left = new wxBoxSizer(wxVERTICAL);
  const wxString maps[] = {_("Gray scale"), _("Color"), _("Hot Iron")};
  // The count 3 must match the length of maps. Index 0, gray scale, is preselected.
  choiceColorMap = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, maps);
  choiceColorMap->SetSelection(0);
  choiceColorMap->SetToolTip(_("Selecting colormaps"));
  const wxString channels[] = {_("Alpha"), _("Intensity"), _("Red"), _("Green"), _("Blue")};
  // The count 5 must match the channels array. A single column (wxRA_SPECIFY_COLS with 1) stacks
  // the five options vertically, and Alpha (index 0) starts selected.
  radioBoxChannels = new wxRadioBox(this, wxID_ANY, _("Color Channels"), wxDefaultPosition, wxDefaultSize, 5, channels,
                                    1, wxRA_SPECIFY_COLS);
  radioBoxChannels->SetSelection(0);
  radioBoxChannels->SetToolTip(_("Select a color channel"));
  checkShowHideChannels = new wxCheckBox(this, wxID_ANY, _("Show / Hide Channels"));
  // Starts checked, so the channel curves are shown from the start.
  checkShowHideChannels->SetValue(true);
  checkShowHideChannels->SetToolTip(_("Show/Hide colormap channels"));
  for (wxWindow* w : std::initializer_list<wxWindow*>{choiceColorMap, radioBoxChannels, checkShowHideChannels})
    left->Add(w, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
  grid->Add(left, 1, wxEXPAND, 5);

  auto* middle = new wxBoxSizer(wxVERTICAL);
  // Unlike most controls here, the panel gets an explicit id instead of wxID_ANY.
  // wxFULL_REPAINT_ON_RESIZE repaints the whole panel on every size change, not only the newly
  // exposed strip.
  panelCanvas = new wxPanel(this, 1000, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE);
  panelCanvas->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));
  // Guarantees at least 512 x 152 pixels of drawing area. This minimum feeds the fitting size
  // computed below and so the frame's final size.
  panelCanvas->SetMinSize(wxSize(512, 152));
  middle->Add(panelCanvas, 1, wxEXPAND | wxALL, 2);
  staticHelp = new wxStaticText(this, wxID_ANY,
                                _("Add Point: Double Left button click on the curve. To Remove Point: Double Right "
                                  "button click on the point"));
  // A 7-point Sans face keeps the one-line instructions narrow enough to sit under the canvas.
  staticHelp->SetFont(wxFont(7, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Sans"));
  staticHelp->SetBackgroundColour(highlight);
  middle->Add(staticHelp, 0, wxALL, 2);
  auto* bottomRow = new wxBoxSizer(wxHORIZONTAL);
  checkTFSelection = new wxCheckBox(this, 1001, _("Selection TF "));
  checkTFSelection->SetToolTip(_("Use Selection Transfer Function"));
  separatorLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL);
  separatorLine->SetToolTip(_("Mix transfer functions"));
  staticDataValue = new wxStaticText(this, wxID_ANY, _("Data Value"));
  // Room for the widest value the label shows.
  staticDataValue->SetMinSize(wxSize(staticDataValue->GetTextExtent("Data Value = -3.1e+04").x + 4, -1));
  bottomRow->Add(checkTFSelection, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  bottomRow->Add(separatorLine, 0, wxEXPAND | wxALL, 2);
  // Proportion 1 makes this label absorb any spare width in the bottom row, which pushes the
  // preset choice to the right edge.
  bottomRow->Add(staticDataValue, 1, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  const wxString presets[] = {_("Presets..."), _("Grey ramp (default)"), _("Skin surface"), _("Brain under the skin"),
                              _("High contrast")};
  // Entry 0 is the prompt and starts selected, so choosing any real preset changes the selection
  // and raises the event.
  choicePreset = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 5, presets);
  choicePreset->SetSelection(0);
  choicePreset->SetToolTip(_("Built-in transfer functions for MRI heads, applied to the one being edited"));
  bottomRow->Add(choicePreset, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
  middle->Add(bottomRow, 0, wxEXPAND, 0);
  grid->Add(middle, 1, wxEXPAND, 0);
  grid->AddSpacer(0);

  // Row 3: empty.
  grid->AddSpacer(0);
  grid->AddSpacer(0);
  grid->AddSpacer(0);

  SetSizer(grid);
  // 705 x 270, or wider where the fonts of the desktop need it for every
  // control to show its text in full.
  SetSizeHints(wxDefaultSize, wxDefaultSize);
  // The fitting size is taken only after the earlier fixed hints are cleared, so it is not held to
  // the provisional 705 x 270.
  const wxSize best = grid->ComputeFittingWindowSize(this);
  // Each dimension takes the larger of its floor and the fitted value. For example, a fitted 680 x
  // 290 gives 705 x 290.
  const wxSize fixed(std::max(705, best.x), std::max(270, best.y));
  // Equal min and max hints stop the user from resizing the frame. SetSize then applies the size,
  // since hints alone do not change it, and Layout places the children within it.
  SetSizeHints(fixed, fixed);
  SetSize(fixed);
  Layout();
  Centre(wxBOTH);

  // Bind takes pointers to virtual member functions, so each call dispatches to a subclass
  // override. Binding comes after the layout, when every member pointer is already set.
  Bind(wxEVT_CLOSE_WINDOW, &frameTF1D::CloseFrameTF1D, this);
  buttonLoad->Bind(wxEVT_BUTTON, &frameTF1D::TF1DLoadFromFile, this);
  buttonSave->Bind(wxEVT_BUTTON, &frameTF1D::TF1DSaveToFile, this);
  buttonResetCurrent->Bind(wxEVT_BUTTON, &frameTF1D::TF1DResetCurrent, this);
  buttonResetAll->Bind(wxEVT_BUTTON, &frameTF1D::TF1DResetAll, this);
  choiceColorMap->Bind(wxEVT_CHOICE, &frameTF1D::OnChoiceColorMap, this);
  radioBoxChannels->Bind(wxEVT_RADIOBOX, &frameTF1D::OnRadioBoxChannels, this);
  checkShowHideChannels->Bind(wxEVT_CHECKBOX, &frameTF1D::OnCheckShowHideChannels, this);
  checkTFSelection->Bind(wxEVT_CHECKBOX, &frameTF1D::OnCheckTFSelection, this);
  choicePreset->Bind(wxEVT_CHOICE, &frameTF1D::OnChoicePreset, this);
}

frameQueryTools::frameQueryTools(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  // Zero rows and one column: the grid adds a row for each item, so the frame is a single column
  // in the order of the Add calls below.
  auto* column = new wxFlexGridSizer(0, 1, 0, 0);
  column->SetFlexibleDirection(wxBOTH);

  // Section titles use a bold copy of the frame's own font, so they keep the desktop's size and
  // face.
  wxFont bold = GetFont();
  bold.SetWeight(wxFONTWEIGHT_BOLD);
  // Each helper adds to column at the moment it is called, so the order of the title_, row and
  // line calls alone sets the vertical order of the sections.
  auto title_ = [&](const wxString& text) {
    auto* t = new wxStaticText(this, wxID_ANY, text);
    t->SetFont(bold);
    column->Add(t, 0, wxLEFT | wxTOP, 4);
  };
  // The new horizontal sizer is placed in the column immediately. Controls added to it afterwards
  // still appear in that row's position.
  auto row = [&]() {
    auto* r = new wxBoxSizer(wxHORIZONTAL);
    column->Add(r, 0, wxEXPAND | wxLEFT, 4);
    return r;
  };
  auto text = [&](const wxString& s) { return new wxStaticText(this, wxID_ANY, s); };
  auto line = [&]() {
    column->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
                wxEXPAND | wxALL, 3);
  };
  const int centre = wxALIGN_CENTER_VERTICAL | wxALL;

  title_(_("Cursor"));
  wxSizer* r = row();
  r->Add(text(_("Enable: ")), 0, centre, 2);
  checkCursor3D = new wxCheckBox(this, wxID_ANY, _("3D Cursor"));
  r->Add(checkCursor3D, 0, centre, 2);
  line();

  title_(_("Volumetric Probe"));
  r = row();
  r->Add(text(_("Enable: ")), 0, centre, 2);
  checkProbe = new wxCheckBox(this, wxID_ANY, _("Volumetric Probe"));
  r->Add(checkProbe, 0, centre, 2);
  r->Add(text(_("Radius:")), 0, centre, 2);
  // Range 0..100, starting at 40. It starts disabled, as do the visibility checkbox and all lens
  // controls; only the enable checkboxes are active at first.
  sliderProbeRadius = new wxSlider(this, wxID_ANY, 40, 0, 100, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
  sliderProbeRadius->SetToolTip(_("Slice to select the radius"));
  sliderProbeRadius->Enable(false);
  r->Add(sliderProbeRadius, 0, centre, 2);
  // The value labels keep room for their widest text.
  auto valueLabel = [&](const wxString& initial) {
    wxStaticText* label = text(initial);
    label->SetMinSize(wxSize(label->GetTextExtent("0.00").x + 4, -1));
    return label;
  };
  labelProbeRadius = valueLabel("0.0");
  r->Add(labelProbeRadius, 0, centre, 2);
  checkProbeVisible = new wxCheckBox(this, wxID_ANY, _("Show geometry"));
  checkProbeVisible->SetToolTip(_("Turn on /off visible"));
  checkProbeVisible->Enable(false);
  r->Add(checkProbeVisible, 0, centre, 2);
  line();

  title_(_("Moving Lens"));
  r = row();
  r->Add(text(_("Enable: ")), 0, centre, 2);
  checkLens = new wxCheckBox(this, wxID_ANY, _("Moving Lens"));
  r->Add(checkLens, 0, centre, 2);
  r->Add(text(_("Radius:")), 0, centre, 2);
  sliderLensRadius = new wxSlider(this, wxID_ANY, 40, 0, 100, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
  sliderLensRadius->Enable(false);
  r->Add(sliderLensRadius, 0, centre, 2);
  labelLensRadius = valueLabel("0.0");
  r->Add(labelLensRadius, 0, centre, 2);
  r = row();
  r->Add(text(_("Zoom Factor:")), 0, centre, 2);
  // The zoom slider runs 0..35 from 0, while its label starts at "1.0".
  sliderLensZoom = new wxSlider(this, wxID_ANY, 0, 0, 35, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
  sliderLensZoom->Enable(false);
  r->Add(sliderLensZoom, 0, centre, 2);
  labelLensZoom = valueLabel("1.0");
  r->Add(labelLensZoom, 0, centre, 2);
  checkLensComposition = new wxCheckBox(this, wxID_ANY, _("Single slice mode"));
  // Starts checked and disabled, so single slice mode is the initial setting once the lens
  // controls are enabled.
  checkLensComposition->SetValue(true);
  checkLensComposition->Enable(false);
  r->Add(checkLensComposition, 0, centre, 2);
  line();

  helpText = new wxStaticText(this, wxID_ANY, _(kQueryToolsHelpText));
  helpText->SetFont(wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
  column->Add(helpText, 0, wxALL, 4);

  SetSizer(column);
  // A fixed size, large enough for every control and the whole quick help.
  wxSize fixed = GetSizer()->ComputeFittingWindowSize(this);
  fixed.IncTo(wxSize(640, 380));
  SetSizeHints(fixed, fixed);
  SetSize(fixed);
  Layout();
  Centre(wxBOTH);

  Bind(wxEVT_CLOSE_WINDOW, &frameQueryTools::CloseQueryTools, this);
  checkCursor3D->Bind(wxEVT_CHECKBOX, &frameQueryTools::OnCheckCursor3D, this);
  checkProbe->Bind(wxEVT_CHECKBOX, &frameQueryTools::OnCheckProbeSphere, this);
  // The sliders are bound only to wxEVT_SCROLL_CHANGED, so their handlers run when a change is
  // finished (thumb released or key pressed), not on each step of a drag.
  sliderProbeRadius->Bind(wxEVT_SCROLL_CHANGED, &frameQueryTools::OnScrollSliderProbeRadio, this);
  checkProbeVisible->Bind(wxEVT_CHECKBOX, &frameQueryTools::OnCheckProbeVisible, this);
  checkLens->Bind(wxEVT_CHECKBOX, &frameQueryTools::OnCheckLens, this);
  sliderLensRadius->Bind(wxEVT_SCROLL_CHANGED, &frameQueryTools::OnScrollSliderLensRadio, this);
  sliderLensZoom->Bind(wxEVT_SCROLL_CHANGED, &frameQueryTools::OnScrollSliderLensZoom, this);
  checkLensComposition->Bind(wxEVT_CHECKBOX, &frameQueryTools::OnCheckLensComposition, this);
}
