/*
 * Builds the main window of a volume viewer: a menu bar, a row of bitmap tool buttons, a left
 * choicebook with curvilinear, measurement and eraser pages, a 3D viewport, a column of three
 * slice viewports and a status bar. The constructor calls the build helpers in a fixed order,
 * because buildToolBook and build3DViewport parent their widgets to mainAreaPanel.
 * buildSliceViewport returns its widgets in a SliceViewport value, which is copied into per-plane
 * members. connectEvents runs last and sends most buttons, menu items, checkboxes and text fields
 * to OnButtonClick, and sliders and scroll bars to OnScroll. Those handlers must tell sources
 * apart by the event.
 */
#include "gui/MainWindows.h"

#include <algorithm>

#include <wx/cshelp.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/statusbr.h>

// Fixed newlines break this help text into lines. quickHelp passes it through _() when it creates
// the label.
const char* const kCurvilinearHelpText =
    "Curvilinear reformatting quick help:\n\n(1) Click the \"Paint\" button.\n(2) Press and drag the LEFT MOUSE "
    "BUTTON \naround the area of interest while hold pressed \nthe KEY \"P\".  Only one region (closed curve "
    "or\n connected region) is allowed.\n(3) Click the \"Reset\" button to restore the \npainted region. Actions "
    "(1) and (2) are necessary \nif new painted region is desired.\n(4) Click the \"Crop\" button to crop per "
    "layer \nthe painted region towards the center of the \nhead.\n(5) Move the \"Depth\" slider to see the "
    "cropped \nlayers.  An approximate current depth is given \nin mm.\n";

const char* const kMeasurementHelpText =
    "Measurement quick help:\n\n(1) Click the \"New Point of Reference (POR)\" or \n\"New Point of Interest "
    "(POI)\" button to add a \npoint markup. Select it in the left menu list \nbefore defining its spatial "
    "position. To rename \nit,  click LEFT MOUSE BUTTON on the highlighted\nlabel. To set a spatial position, "
    "click \nLEFTH MOUSE BUTTON directly on the volume  \nwhile the KEY \"M\" is kept pressed.\n(2) Click the "
    "\"New Line\" to add a line over the\nvolume. Select it in the left menu list. To rename \nit,  click with "
    "LEFT MOUSE  BUTTON on the \nhighlighted label. Drag (or do multiple\n clicks) the mouse over the volume "
    "with the LEFT\n MOUSE BUTTON and the  KEY \"M\" held pressed.\n(3) Click the \"Delete\" button to remove "
    "the\nselected item (POR, POI or a line).\n(4) Click the \"View Measurements\" to open a\ntable with all "
    "measurements among the POR, POI\nand lines: distances of POI with respect to POR \nand the length of "
    "lines.\n";

const char* const kEraserHelpText =
    "Erasing quick help:\n\nErasing mode:\n(1) Check/Unchek the \"Enable eraser\" to activate\n/deactivate the "
    "Eraser Tool.\n(2) Press the \"Reset\" button to restore all erased\nvoxels.\n(3) Move the \"Brush size\" "
    "slider to modify the \neraser size. The current size is given in mm.\n(4) Paint in transparency the noisy "
    "region with \nthe LEFT MOUSE BUTTON and the KEY \"E\" held \npressed.\n\nThershold mode:\n(1) Move the "
    "\"Noise threshold\" slider to set the \nintensity value below which the voxels are pinted\nin "
    "transparency.\n \nObs. The two modes are complementary.\n";

namespace {

// Reads "media/<name>" relative to the current directory. A missing or
// unreadable file gives a plain face-coloured image so the button stays usable.
wxBitmap mediaBitmap(const wxString& name) {
  // wxLogNull silences the toolkit's error messages until the function returns, so a failed image
  // load shows no log window.
  wxLogNull quiet;
  wxImage image;
  // The existence check comes first so LoadFile is never tried on a missing file. IsOk guards
  // against a load that reports success but yields an empty image.
  if (wxFileExists("media/" + name) && image.LoadFile("media/" + name, wxBITMAP_TYPE_ANY) && image.IsOk())
    return wxBitmap(image);
  // The fallback is 24 x 24 pixels in the button-face colour, so this function always returns a
  // bitmap.
  wxImage blank(24, 24);
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  blank.SetRGB(wxRect(0, 0, 24, 24), face.Red(), face.Green(), face.Blue());
  return wxBitmap(blank);
}

// Images of a bitmap button: normal, disabled, selected, focused, hovered.
struct ButtonImages {
  // File names relative to media/, one for each button state, in the order the braced initialisers
  // below fill them.
  wxString normal, disabled, selected, focused, hovered;
};

// The same file serves every state. makeBitmapButton then sees disabled equal to normal and greys
// the normal image for the disabled look.
ButtonImages allStates(const wxString& file) { return {file, file, file, file, file}; }
// For example, base "maximize" gives maximize.bmp, maximize_disabled.bmp, maximize_selected.bmp,
// maximize.bmp again for focus, and maximize_hover.bmp.
ButtonImages fiveStates(const wxString& base) {
  return {base + ".bmp", base + "_disabled.bmp", base + "_selected.bmp", base + ".bmp", base + "_hover.bmp"};
}

wxBitmapButton* makeBitmapButton(wxWindow* parent, int id, const ButtonImages& images, long style,
                                 const wxString& tooltip, const wxString& help, bool onlyNormal = false) {
  // The normal image is loaded once and reused both for creating the button and as the base of the
  // greyed disabled image.
  const wxBitmap normal = mediaBitmap(images.normal);
  auto* button = new wxBitmapButton(parent, id, normal, wxDefaultPosition, wxDefaultSize, style);
  // A disabled button must look disabled: without a drawing of its own it
  // shows its image greyed.
  const bool ownDisabled = !onlyNormal && images.disabled != images.normal;
  // A separate disabled file is loaded only when onlyNormal is false and its name differs from the
  // normal one. Otherwise, as for every allStates button, ConvertToDisabled greys the normal
  // image.
  if (normal.IsOk()) button->SetBitmapDisabled(ownDisabled ? mediaBitmap(images.disabled) : normal.ConvertToDisabled());
  // With onlyNormal the pressed, focus and hover images are never set. Otherwise each is loaded,
  // and a missing file gives the blank face-coloured square.
  if (!onlyNormal) {
    button->SetBitmapPressed(mediaBitmap(images.selected));
    button->SetBitmapFocus(mediaBitmap(images.focused));
    button->SetBitmapCurrent(mediaBitmap(images.hovered));
  }
  // Empty strings are skipped. A non-empty help text is kept by the help provider that the
  // constructor installs before any button is made.
  if (!tooltip.empty()) button->SetToolTip(tooltip);
  if (!help.empty()) button->SetHelpText(help);
  return button;
}

wxStaticLine* separator(wxWindow* parent) {
  return new wxStaticLine(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL);
}

// The C string goes through _() here, so a translation replaces the whole text at once. The
// 7-point Sans on the highlight colour matches the transfer-function editor's help line.
wxStaticText* quickHelp(wxWindow* parent, const char* text, const wxString& tooltip) {
  auto* help = new wxStaticText(parent, wxID_ANY, _(text));
  help->SetFont(wxFont(7, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Sans"));
  help->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
  if (!tooltip.empty()) help->SetToolTip(tooltip);
  return help;
}

// The narrow numeric fields (depth, brush size, slice numbers).
const wxFont& smallFieldFont() {
  // A function-local static is built on the first call, which happens while the toolkit is already
  // running, and then shared by every small field.
  static const wxFont font(7, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
  return font;
}

const wxFont& smallButtonFont() {
  // Matches the field font but also names the Sans face, like the quick-help labels.
  static const wxFont font(7, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Sans");
  return font;
}

}  // namespace

MainWindows::MainWindows(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size,
                         long style)
    : wxFrame(parent, id, title, pos, size, style) {
  // Context help texts are kept by the help provider; without one the
  // toolkit drops them.
  if (!wxHelpProvider::Get()) wxHelpProvider::Set(new wxSimpleHelpProvider);
  // Clears any size hints so the sizers below set the frame's minimum size freely.
  SetSizeHints(wxDefaultSize, wxDefaultSize);
  const wxFont normal = *wxNORMAL_FONT;
  // Sets a regular-weight font at the default point size on the frame before any child exists, so
  // controls created afterwards can inherit it.
  SetFont(wxFont(normal.GetPointSize(), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

  // Menus come first. connectEvents later binds three menu items by the ids generated here.
  buildMenus();

  auto* frameSizer = new wxBoxSizer(wxVERTICAL);
  auto* toolRow = new wxBoxSizer(wxHORIZONTAL);
  buildToolRow(toolRow);
  frameSizer->Add(toolRow, 0, wxEXPAND, 2);
  frameSizer->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
                  wxEXPAND | wxALL, 1);

  // A 1 x 3 grid holds the main area, a vertical line and the slice column. Only column 0 and row
  // 0 grow, so the slice column keeps its minimum width and the main area takes all spare space.
  auto* workArea = new wxFlexGridSizer(1, 3, 0, 0);
  workArea->AddGrowableCol(0);
  workArea->AddGrowableRow(0);
  workArea->SetFlexibleDirection(wxBOTH);

  // wxCLIP_CHILDREN keeps the panel's own painting out of its children's areas.
  mainAreaPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE | wxCLIP_CHILDREN);
  auto* mainArea = new wxFlexGridSizer(1, 3, 0, 0);
  // Only column 2, the 3D viewport, grows. The tool book keeps its fixed 250-pixel width and the
  // line its natural width.
  mainArea->AddGrowableCol(2);
  mainArea->AddGrowableRow(0);
  mainArea->SetFlexibleDirection(wxBOTH);
  // Must run after mainAreaPanel is created, since the tool book and its pages are parented to
  // that panel.
  buildToolBook();
  mainArea->Add(toolBook, 0, wxEXPAND | wxALL, 2);
  toolBookLine = new wxStaticLine(mainAreaPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL);
  toolBookLine->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVEBORDER));
  mainArea->Add(toolBookLine, 0, wxEXPAND | wxALL, 2);
  build3DViewport();
  mainArea->Add(viewport3D, 1, wxEXPAND | wxALL, 2);
  mainAreaPanel->SetSizer(mainArea);
  workArea->Add(mainAreaPanel, 1, wxEXPAND, 0);

  workAreaLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL);
  workArea->Add(workAreaLine, 0, wxEXPAND | wxALL, 2);

  auto* sliceColumn = new wxFlexGridSizer(3, 1, 0, 0);
  // All three rows grow with proportion 1, so the axial, sagittal and coronal views share the
  // column's height equally.
  sliceColumn->AddGrowableRow(0, 1);
  sliceColumn->AddGrowableRow(1, 1);
  sliceColumn->AddGrowableRow(2, 1);
  sliceColumn->SetFlexibleDirection(wxBOTH);
  // Only the sagittal call passes true as the last argument, which gives its canvas row a minimum
  // width of 280.
  SliceViewport axial =
      buildSliceViewport(ID_LABEL_AXIAL, _("Axial   "), _("Axial plane visualization viewport"), ID_CHECK_DRAW_AXIAL,
                         ID_CHECK_CLIP_AXIAL, ID_BUTTON_MAXIMIZE_AXIAL, _("Maximize/Restore Transversal Viewport"),
                         ID_PANEL_CANVAS_AXIAL, ID_SCROLL_AXIAL, true, false);
  SliceViewport sagittal = buildSliceViewport(
      ID_LABEL_SAGITTAL, _("Sagittal  "), _("Sagittal plane visualization viewport"), ID_CHECK_DRAW_SAGITTAL,
      ID_CHECK_CLIP_SAGITTAL, ID_BUTTON_MAXIMIZE_SAGITTAL, _("Maximize/Restore Sagittal Viewport"),
      ID_PANEL_CANVAS_SAGITTAL, ID_SCROLL_SAGITTAL, false, true);
  SliceViewport coronal = buildSliceViewport(
      ID_LABEL_CORONAL, _("Coronal   "), _("Coronal plane visualization viewport"), ID_CHECK_DRAW_CORONAL,
      ID_CHECK_CLIP_CORONAL, ID_BUTTON_MAXIMIZE_CORONAL, _("Maximize/Restore Coronal Viewport"),
      ID_PANEL_CANVAS_CORONAL, ID_SCROLL_CORONAL, false, false);
  // The returned structs are temporaries; their pointers are copied into per-plane members. The
  // windows themselves are owned by their parents, not by the structs.
  viewportAxial = axial.viewport;
  labelAxial = axial.label;
  labelViewAxial = axial.viewLabel;
  textSliceAxial = axial.slice;
  textTotalAxial = axial.total;
  checkDrawAxial = axial.draw;
  checkClipAxial = axial.clip;
  buttonMaximizeAxial = axial.maximize;
  canvasPanelAxial = axial.canvas;
  scrollAxial = axial.scroll;
  viewportSagittal = sagittal.viewport;
  labelSagittal = sagittal.label;
  labelViewSagittal = sagittal.viewLabel;
  textSliceSagittal = sagittal.slice;
  textTotalSagittal = sagittal.total;
  checkDrawSagittal = sagittal.draw;
  checkClipSagittal = sagittal.clip;
  buttonMaximizeSagittal = sagittal.maximize;
  canvasPanelSagittal = sagittal.canvas;
  scrollSagittal = sagittal.scroll;
  viewportCoronal = coronal.viewport;
  labelCoronal = coronal.label;
  labelViewCoronal = coronal.viewLabel;
  textSliceCoronal = coronal.slice;
  textTotalCoronal = coronal.total;
  checkDrawCoronal = coronal.draw;
  checkClipCoronal = coronal.clip;
  buttonMaximizeCoronal = coronal.maximize;
  canvasPanelCoronal = coronal.canvas;
  scrollCoronal = coronal.scroll;
  sliceColumn->Add(viewportAxial, 1, wxEXPAND | wxALL, 2);
  sliceColumn->Add(viewportSagittal, 1, wxEXPAND | wxALL, 2);
  sliceColumn->Add(viewportCoronal, 1, wxEXPAND | wxALL, 2);
  workArea->Add(sliceColumn, 0, wxEXPAND, 0);

  frameSizer->Add(workArea, 1, wxEXPAND, 0);
  SetSizer(frameSizer);
  Layout();

  // One status field with a size grip. It is created after Layout; adding it changes the client
  // area, which the frame sizer handles.
  statusBar = CreateStatusBar(1, wxSTB_SIZEGRIP);

  // Runs last because it dereferences nearly every member pointer and menu item created above.
  connectEvents();
  Centre(wxBOTH);
}

MainWindows::~MainWindows() = default;

void MainWindows::buildMenus() {
  menuBar = new wxMenuBar(0);

  menuFile = new wxMenu();
  // The text after the tab is the accelerator. The Save As item below uses Ctrl+Shift+S as its
  // main accelerator.
  menuItemOpen = new wxMenuItem(menuFile, ID_MENU_OPEN, _("Open Nyra data") + "\tCtrl+O", wxEmptyString, wxITEM_NORMAL);
  menuFile->Append(menuItemOpen);
  menuDicom = new wxMenu();
  menuItemImportFile = new wxMenuItem(menuDicom, ID_MENU_IMPORT_FILE, _("&Import DICOM volume...") + "\tCtrl+I",
                                      _("Imports a DICOM file"), wxITEM_NORMAL);
  menuDicom->Append(menuItemImportFile);
  menuItemImportDirectory =
      new wxMenuItem(menuDicom, ID_MENU_IMPORT_DIRECTORY, _("Import &DICOM Directory...") + "\tCtrl+D",
                     _("Imports a DICOM Directory"), wxITEM_NORMAL);
  menuDicom->Append(menuItemImportDirectory);
  menuFile->AppendSubMenu(menuDicom, _("DICOM"));
  menuItemImportNifti = new wxMenuItem(menuFile, ID_MENU_IMPORT_NIFTI, _("Import NIfTI...") + "\tCtrl+Shift+N",
                                       _("Imports a NIfTI volume (.nii, .nii.gz, .hdr/.img)"), wxITEM_NORMAL);
  menuFile->Append(menuItemImportNifti);
  menuItemSaveAs = new wxMenuItem(menuFile, ID_MENU_SAVE_AS, _("Save As...") + "\tCtrl+Shift+S",
                                  _("Save current volume file as..."), wxITEM_NORMAL);
  // The tool row promises Ctrl+S for saving as well.
  menuItemSaveAs->AddExtraAccel(wxAcceleratorEntry(wxACCEL_CTRL, 'S'));
  menuFile->Append(menuItemSaveAs);
  // Save As starts disabled, as do the picture, turntable, reset, shading, tools, editor and
  // query-tools items. Only Open, the imports, Exit and About are active at start.
  menuItemSaveAs->Enable(false);
  menuItemSavePicture = new wxMenuItem(menuFile, ID_MENU_SAVE_PICTURE, _("Save picture..."),
                                       _("Saves a view as a PNG picture, at its size or larger"), wxITEM_NORMAL);
  menuFile->Append(menuItemSavePicture);
  menuItemSavePicture->Enable(false);
  menuItemSaveTurntable = new wxMenuItem(menuFile, ID_MENU_SAVE_TURNTABLE, _("Save turntable..."),
                                         _("Saves PNG pictures of a full turn of the 3D view"), wxITEM_NORMAL);
  menuFile->Append(menuItemSaveTurntable);
  menuItemSaveTurntable->Enable(false);
  menuFile->AppendSeparator();
  menuItemExit = new wxMenuItem(menuFile, ID_MENU_EXIT, _("&Exit") + "\tAlt+F4", _("Quit application"), wxITEM_NORMAL);
  menuFile->Append(menuItemExit);
  menuBar->Append(menuFile, _("File"));

  menuView = new wxMenu();
  menuItemReset = new wxMenuItem(menuView, ID_MENU_RESET, _("Reset transformations"), wxEmptyString, wxITEM_NORMAL);
  menuView->Append(menuItemReset);
  menuItemReset->Enable(false);
  menuView->AppendSeparator();
  // AppendCheckItem creates and returns the item, so a check mark is shown and toggled for
  // gradient shading.
  menuItemShading =
      menuView->AppendCheckItem(ID_MENU_SHADING, _("Gradient shading"),
                                _("Lights the 3D view from the viewer along the gradients of the values"));
  menuItemShading->Enable(false);
  menuBar->Append(menuView, _("View"));

  menuTools = new wxMenu();
  menuItemToolsCurvilinear =
      new wxMenuItem(menuTools, ID_MENU_TOOLS_CURVILINEAR, _("Curvilinear Reformatting"),
                     _("Show curvilinear reformatting options in the left choice book"), wxITEM_NORMAL);
  menuTools->Append(menuItemToolsCurvilinear);
  menuItemToolsCurvilinear->Enable(false);
  menuItemToolsMeasurement = new wxMenuItem(menuTools, ID_MENU_TOOLS_MEASUREMENT, _("Measurement"),
                                            _("Show measurement options in the left choice book"), wxITEM_NORMAL);
  menuTools->Append(menuItemToolsMeasurement);
  menuItemToolsMeasurement->Enable(false);
  menuBar->Append(menuTools, _("Tools"));

  menuTransferFunction = new wxMenu();
  // Created with wxID_ANY, so the toolkit assigns an id. connectEvents binds this item, and the
  // query-tools and About items, through GetId rather than a constant.
  menuItemTFEditor =
      new wxMenuItem(menuTransferFunction, wxID_ANY, _("Transfer Function Editor"), wxEmptyString, wxITEM_NORMAL);
  menuTransferFunction->Append(menuItemTFEditor);
  menuItemTFEditor->Enable(false);
  menuBar->Append(menuTransferFunction, _("Transfer Function"));

  menuQueryTools = new wxMenu();
  menuItemQTShow = new wxMenuItem(menuQueryTools, wxID_ANY, _("Show Query Tools"), wxEmptyString, wxITEM_NORMAL);
  menuQueryTools->Append(menuItemQTShow);
  menuItemQTShow->Enable(false);
  menuBar->Append(menuQueryTools, _("Query Tools"));

  menuHelp = new wxMenu();
  menuItemAbout = new wxMenuItem(menuHelp, wxID_ANY, _("About"), _("Show about dialog"), wxITEM_NORMAL);
  menuHelp->Append(menuItemAbout);
  menuBar->Append(menuHelp, _("Help"));

  SetMenuBar(menuBar);
}

void MainWindows::buildToolRow(wxSizer* row) {
  // File, zoom, eraser and mode buttons are drawn borderless. The remaining buttons use
  // wxBU_AUTODRAW, so the toolkit draws their frames.
  const long flat = wxBORDER_NONE;
  const long autoDraw = wxBU_AUTODRAW;
  auto add = [&](wxWindow* w) { row->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2); };
  auto addSeparator = [&]() { row->Add(separator(this), 0, wxEXPAND | wxALL, 3); };

  // fiveStates expects open_toolbar.bmp and its _disabled, _selected and _hover variants in
  // media/.
  buttonOpen = makeBitmapButton(this, ID_BUTTON_OPEN, fiveStates("open_toolbar"), flat, _("Open a Nyra file (Ctrl+O)"),
                                _("Open a Nyra file"));
  add(buttonOpen);
  buttonImport = makeBitmapButton(this, ID_BUTTON_IMPORT, fiveStates("import_toolbar"), flat, _("Import DICOM file"),
                                  _("Import DICOM file"));
  add(buttonImport);
  buttonSave = makeBitmapButton(this, ID_BUTTON_SAVE, fiveStates("save_toolbar"), flat, _("Save Nyra file (Ctrl+S)"),
                                _("Save Nyra file (Ctrl+S)"));
  buttonSave->Enable(false);
  add(buttonSave);
  addSeparator();
  buttonZoomIn = makeBitmapButton(this, ID_BUTTON_ZOOM_IN, allStates("zoom_in.bmp"), flat, _("Zoom In"), _("Zoom In"));
  buttonZoomIn->Enable(false);
  add(buttonZoomIn);
  buttonZoomOut =
      makeBitmapButton(this, ID_BUTTON_ZOOM_OUT, allStates("zoom_out.bmp"), flat, _("Zoom Out"), _("Zoom Out"));
  buttonZoomOut->Enable(false);
  add(buttonZoomOut);
  addSeparator();
  buttonEraser = makeBitmapButton(this, ID_BUTTON_ERASER, allStates("eraser.bmp"), flat, _("Eraser"), _("Eraser"));
  buttonEraser->Enable(false);
  add(buttonEraser);
  // Built with onlyNormal and then hidden. It stays in the row, but a sizer gives hidden windows
  // no space.
  buttonArcBall = makeBitmapButton(
      this, wxID_ANY, allStates("arcball_toolbar.bmp"), flat,
      _("Toggle the ArcBall interaction tool. When enabled, \nmove the mouse while keeping a button pressed:\n\n- "
        "Left mouse button: rotate\n- Middle mouse button: translate\n- Right mouse button: zoom"),
      _("Toggle the ArcBall interaction tool."), true);
  buttonArcBall->Hide();
  add(buttonArcBall);
  buttonCurvRef = makeBitmapButton(this, wxID_ANY, allStates("curvref_toolbar.bmp"), flat,
                                   _("Curvilinear reformatting mode"), _("Curvilinear reformatting mode"), true);
  buttonCurvRef->Enable(false);
  add(buttonCurvRef);
  buttonMeasure = makeBitmapButton(this, wxID_ANY, allStates("measure_toolbar.bmp"), flat, _("Measurement mode"),
                                   _("Measurement mode"), true);
  buttonMeasure->Enable(false);
  add(buttonMeasure);
  addSeparator();
  buttonBox = makeBitmapButton(this, ID_BUTTON_BOX, allStates("box.bmp"), autoDraw, _("Visible bounding volume"), "");
  buttonBox->Enable(false);
  add(buttonBox);
  addSeparator();
  buttonTF =
      makeBitmapButton(this, ID_BUTTON_TF, allStates("color.bmp"), autoDraw, _("Display transfer function editor"), "");
  buttonTF->Enable(false);
  add(buttonTF);
  addSeparator();
  buttonQueryTools = makeBitmapButton(this, ID_BUTTON_QUERY_TOOLS, allStates("lens.bmp"), autoDraw,
                                      _("Show the query tools enviroment"), "");
  buttonQueryTools->Enable(false);
  add(buttonQueryTools);
  addSeparator();
  // Each entry holds the address of a member pointer, so the loop writes every created button back
  // into its field.
  struct Side {
    wxBitmapButton** button;
    int id;
    const char* image;
    const char* tooltip;
  };
  // Array order is the left-to-right order of the six view buttons.
  const Side sides[] = {
      {&buttonFront, ID_BUTTON_FRONT, "front.bmp", "Show the front volume side"},
      {&buttonBack, ID_BUTTON_BACK, "back.bmp", "Show the back volume side"},
      {&buttonRight, ID_BUTTON_RIGHT, "right.bmp", "Show the right volume side"},
      {&buttonLeft, ID_BUTTON_LEFT, "left.bmp", "Show the left volume side"},
      {&buttonBottom, ID_BUTTON_BOTTOM, "bottom.bmp", "Show the bottom volume side"},
      {&buttonTop, ID_BUTTON_TOP, "top.bmp", "Show the top volume side"},
  };
  for (const Side& side : sides) {
    *side.button = makeBitmapButton(this, side.id, allStates(side.image), autoDraw, _(side.tooltip), "", true);
    (*side.button)->Enable(false);
    add(*side.button);
    // A separator follows each side button, including the last one, before the Flip Plane
    // checkbox.
    addSeparator();
  }
  checkFlipPlane = new wxCheckBox(this, ID_CHECK_FLIP_PLANE, _("Flip Plane"));
  checkFlipPlane->Enable(false);
  add(checkFlipPlane);
  addSeparator();
}

void MainWindows::buildToolBook() {
  // Equal min and max widths of 250 keep the choicebook from growing or shrinking when the main
  // area resizes.
  toolBook = new wxChoicebook(mainAreaPanel, wxID_ANY, wxDefaultPosition, wxSize(250, -1), wxCHB_DEFAULT);
  toolBook->SetMinSize(wxSize(250, -1));
  toolBook->SetMaxSize(wxSize(250, -1));

  // Curvilinear reformatting page.
  pageCurvilinear = new wxPanel(toolBook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* curv = new wxBoxSizer(wxVERTICAL);
  auto* curvButtons = new wxBoxSizer(wxHORIZONTAL);
  buttonPaint =
      new wxButton(pageCurvilinear, ID_BUTTON_PAINT, _("Paint"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  buttonCurvReset =
      new wxButton(pageCurvilinear, ID_BUTTON_CURV_RESET, _("Reset"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  buttonCrop =
      new wxButton(pageCurvilinear, ID_BUTTON_CROP, _("Crop"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  for (wxButton* b : {buttonPaint, buttonCurvReset, buttonCrop}) {
    b->Enable(false);
    curvButtons->Add(b, 0, wxALL, 3);
  }
  curv->Add(curvButtons, 0, wxEXPAND, 0);
  auto* depthRow = new wxBoxSizer(wxHORIZONTAL);
  labelDepth = new wxStaticText(pageCurvilinear, wxID_ANY, _("Depth:"));
  labelDepth->SetToolTip(_("Select the cropping depth"));
  labelDepth->Enable(false);
  sliderDepth =
      new wxSlider(pageCurvilinear, ID_SLIDER_DEPTH, 0, 0, 99, wxDefaultPosition, wxSize(130, -1), wxSL_HORIZONTAL);
  sliderDepth->SetToolTip(_("Select the cropping depth"));
  sliderDepth->Enable(false);
  // Read-only and limited to two characters, which covers the depth slider's range of 0..99.
  textDepth = new wxTextCtrl(pageCurvilinear, ID_TEXT_DEPTH, "0", wxDefaultPosition, wxSize(30, -1), wxTE_READONLY);
  textDepth->SetMaxLength(2);
  textDepth->SetFont(smallFieldFont());
  textDepth->Enable(false);
  labelDepthUnit = new wxStaticText(pageCurvilinear, wxID_ANY, _("mm"));
  depthRow->Add(labelDepth, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  depthRow->Add(sliderDepth, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
  depthRow->Add(textDepth, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
  depthRow->Add(labelDepthUnit, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  curv->Add(depthRow, 0, wxEXPAND, 0);
  helpCurvilinear =
      quickHelp(pageCurvilinear, kCurvilinearHelpText, _("Quick help for using the curvilinear reformatting tool"));
  curv->Add(helpCurvilinear, 0, wxALL, 3);
  pageCurvilinear->SetSizer(curv);
  // Passing true selects this page as it is added, so the curvilinear page is the one shown first.
  toolBook->AddPage(pageCurvilinear, _("Curvilinear Reformatting tool"), true);

  // Measurement page.
  pageMeasurement = new wxPanel(toolBook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* meas = new wxBoxSizer(wxVERTICAL);
  auto* pointRow = new wxBoxSizer(wxHORIZONTAL);
  buttonNewPOR = new wxButton(pageMeasurement, ID_BUTTON_NEW_POR, _("New Point of Reference"), wxDefaultPosition,
                              wxDefaultSize, wxBU_EXACTFIT);
  buttonNewPOR->SetToolTip(_("Create a new measure"));
  buttonNewPOI = new wxButton(pageMeasurement, ID_BUTTON_NEW_POI, _("New Point of Interest"), wxDefaultPosition,
                              wxDefaultSize, wxBU_EXACTFIT);
  for (wxButton* b : {buttonNewPOR, buttonNewPOI}) {
    b->SetFont(smallButtonFont());
    pointRow->Add(b, 0, wxALL, 2);
  }
  meas->Add(pointRow, 0, wxEXPAND, 0);
  // wxTR_HIDE_ROOT shows the root's children as top-level entries. wxTR_EDIT_LABELS allows
  // in-place renaming, which connectEvents routes to OnTreeEndLabelEdit. The vertical scroll bar
  // is always shown.
  treeMeasurements = new wxTreeCtrl(
      pageMeasurement, ID_TREE_MEASUREMENTS, wxDefaultPosition, wxDefaultSize,
      wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_EDIT_LABELS | wxTR_HIDE_ROOT | wxVSCROLL | wxALWAYS_SHOW_SB);
  meas->Add(treeMeasurements, 1, wxEXPAND | wxALL, 2);
  auto* lineRow = new wxBoxSizer(wxHORIZONTAL);
  buttonNewLine =
      new wxButton(pageMeasurement, ID_BUTTON_NEW_LINE, _("New Line"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  buttonDelete =
      new wxButton(pageMeasurement, ID_BUTTON_DELETE, _("Delete"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  buttonViewMeasurements = new wxButton(pageMeasurement, ID_BUTTON_VIEW_MEASUREMENTS, _("View Measurements"),
                                        wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  for (wxButton* b : {buttonNewLine, buttonDelete, buttonViewMeasurements}) {
    b->SetFont(smallButtonFont());
    lineRow->Add(b, 0, wxALL, 2);
  }
  meas->Add(lineRow, 0, wxEXPAND, 0);
  helpMeasurement = quickHelp(pageMeasurement, kMeasurementHelpText, _("Quick help for using the measurement tool"));
  meas->Add(helpMeasurement, 0, wxALL, 3);
  pageMeasurement->SetSizer(meas);
  toolBook->AddPage(pageMeasurement, _("Measurement tool"), false);

  // Eraser page.
  pageEraser = new wxPanel(toolBook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* eraser = new wxBoxSizer(wxVERTICAL);
  auto* enableRow = new wxBoxSizer(wxHORIZONTAL);
  checkEnableEraser = new wxCheckBox(pageEraser, ID_CHECK_ENABLE_ERASER, _("Enable eraser"));
  checkEnableEraser->Enable(false);
  buttonEraserReset = new wxButton(pageEraser, ID_BUTTON_ERASER_RESET, _("Reset"));
  buttonEraserReset->Enable(false);
  enableRow->Add(checkEnableEraser, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  enableRow->Add(buttonEraserReset, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  eraser->Add(enableRow, 0, wxEXPAND, 0);
  auto* brushRow = new wxBoxSizer(wxHORIZONTAL);
  labelBrushSize = new wxStaticText(pageEraser, wxID_ANY, _("Brush size:"));
  // Brush size runs 1..9 and starts at 1. Its text field, limited to one character, fits a single
  // digit.
  sliderBrush = new wxSlider(pageEraser, ID_SLIDER_BRUSH, 1, 1, 9, wxDefaultPosition, wxSize(100, -1), wxSL_HORIZONTAL);
  sliderBrush->Enable(false);
  textBrush = new wxTextCtrl(pageEraser, ID_TEXT_BRUSH, "1", wxDefaultPosition, wxSize(26, -1), wxTE_READONLY);
  textBrush->SetMaxLength(1);
  textBrush->SetFont(smallFieldFont());
  textBrush->Enable(false);
  labelBrushUnit = new wxStaticText(pageEraser, wxID_ANY, _("mm"));
  brushRow->Add(labelBrushSize, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  brushRow->Add(sliderBrush, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
  brushRow->Add(textBrush, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
  brushRow->Add(labelBrushUnit, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  eraser->Add(brushRow, 0, wxEXPAND, 0);
  eraserLine = new wxStaticLine(pageEraser, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
  eraser->Add(eraserLine, 0, wxEXPAND | wxALL, 3);
  auto* noiseRow = new wxBoxSizer(wxHORIZONTAL);
  labelNoise = new wxStaticText(pageEraser, wxID_ANY, _("Noise threshold: "));
  textNoise = new wxTextCtrl(pageEraser, ID_TEXT_NOISE, "0", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  textNoise->Enable(false);
  noiseRow->Add(labelNoise, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  noiseRow->Add(textNoise, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
  eraser->Add(noiseRow, 0, wxEXPAND, 0);
  sliderNoise = new wxSlider(pageEraser, ID_SLIDER_NOISE, 0, 0, 100, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
  sliderNoise->Enable(false);
  eraser->Add(sliderNoise, 0, wxEXPAND | wxALL, 3);
  // An empty tooltip string makes quickHelp skip the tooltip for the eraser help.
  helpEraser = quickHelp(pageEraser, kEraserHelpText, "");
  eraser->Add(helpEraser, 0, wxALL, 3);
  pageEraser->SetSizer(eraser);
  toolBook->AddPage(pageEraser, _("Eraser tool"), false);

  // The first page is shown, but the whole book starts disabled.
  toolBook->SetSelection(0);
  toolBook->Enable(false);
}

void MainWindows::build3DViewport() {
  viewport3D = new wxPanel(mainAreaPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* column = new wxBoxSizer(wxVERTICAL);
  strip3D = new wxPanel(viewport3D, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* strip = new wxBoxSizer(wxHORIZONTAL);
  labelInformation = new wxStaticText(strip3D, wxID_ANY, _("Information:"));
  labelPos3D = new wxStaticText(strip3D, wxID_ANY, _("Pos3D ="));
  // Wide enough for three indices of four digits: the value label beside it
  // never moves under it.
  // Two lines: the voxel indices and the millimetres from the volume's
  // corner, for volumes of up to four-digit indices and 999.9 mm.
  const wxSize posSize = labelPos3D->GetTextExtent("Pos3D = 9999,9999,9999");
  const wxSize mmSize = labelPos3D->GetTextExtent("999.9, 999.9, 999.9 mm");
  // The width is the wider of the two sample lines plus 4 pixels, but at least 120. The height is
  // the two line heights added. For example, samples of 150 and 140 pixels give a width of 154.
  labelPos3D->SetMinSize(wxSize(std::max(120, std::max(posSize.x, mmSize.x) + 4), posSize.y + mmSize.y));
  labelDataValue = new wxStaticText(strip3D, wxID_ANY, _("Data Value = "));
  buttonMaximize3D = makeBitmapButton(strip3D, ID_BUTTON_MAXIMIZE_3D, fiveStates("maximize"), wxBORDER_NONE,
                                      _("Maximize/Restore 3D Viewport"), "");
  buttonMaximize3D->Enable(false);
  // The value under "Information:", beside the two lines of the position:
  // the strip stays narrow enough for the 3D view at the window's first size.
  labelDataValue->SetMinSize(wxSize(labelDataValue->GetTextExtent("Data Value = 65535").x + 4, -1));
  auto* information = new wxBoxSizer(wxVERTICAL);
  information->Add(labelInformation, 0, wxALIGN_LEFT, 0);
  information->Add(labelDataValue, 0, wxALIGN_LEFT, 0);
  strip->Add(information, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  strip->Add(labelPos3D, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  // The stretch spacer takes all spare width, pinning the maximize button to the strip's right
  // end.
  strip->AddStretchSpacer(1);
  strip->Add(buttonMaximize3D, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
  strip3D->SetSizer(strip);
  // Two lines of text whether the cursor's labels are shown or hidden: the
  // 3D view below keeps its place when they appear.
  strip3D->SetMinSize(wxSize(-1, posSize.y + mmSize.y + 6));
  column->Add(strip3D, 0, wxEXPAND, 0);
  canvasPanel3D = new wxPanel(viewport3D, ID_PANEL_CANVAS_3D, wxDefaultPosition, wxDefaultSize,
                              wxBORDER_SIMPLE | wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE);
  canvasPanel3D->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));
  // The 3D canvas gets a 5-point default-family font of its own.
  canvasPanel3D->SetFont(wxFont(5, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
  column->Add(canvasPanel3D, 1, wxEXPAND, 0);
  viewport3D->SetSizer(column);
}

MainWindows::SliceViewport MainWindows::buildSliceViewport(int labelId, const wxString& name,
                                                           const wxString& nameTooltip, int drawId, int clipId,
                                                           int maximizeId, const wxString& maximizeTooltip, int panelId,
                                                           int scrollId, bool, bool sagittal) {
  // Value-initialisation sets every pointer in the struct to null before the fields are filled.
  SliceViewport v{};
  v.viewport = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* strip = new wxBoxSizer(wxHORIZONTAL);
  // The label keeps the caller's id, unlike the Slice caption and the slash, which use wxID_ANY.
  v.label = new wxStaticText(v.viewport, labelId, name, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  v.label->SetToolTip(nameTooltip);
  strip->Add(v.label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  strip->Add(new wxStaticText(v.viewport, wxID_ANY, _("Slice")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  auto makeField = [&]() {
    auto* field = new wxTextCtrl(v.viewport, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_READONLY | wxTE_RIGHT);
    // Limited to three characters, like the slice numbers it shows.
    field->SetMaxLength(3);
    // Three digits in a small font; GTK's entry padding leaves room for only
    // two in 30 pixels.
    field->SetFont(smallFieldFont());
    // Equal min and max sizes pin the field at 40 x 20, whatever the font or the theme's padding.
    field->SetMinSize(wxSize(40, 20));
    field->SetMaxSize(wxSize(40, 20));
    return field;
  };
  v.slice = makeField();
  strip->Add(v.slice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
  strip->Add(new wxStaticText(v.viewport, wxID_ANY, "/"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  v.total = makeField();
  strip->Add(v.total, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
  // Zoom and window/level of the view, empty at the fit without windowing;
  // wide enough for the longest it can say.
  v.viewLabel = new wxStaticText(v.viewport, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE | wxALIGN_CENTRE_HORIZONTAL);
  v.viewLabel->SetFont(smallFieldFont());
  v.viewLabel->SetToolTip(
      _("Ctrl + wheel: zoom; middle drag: pan; Ctrl + left drag: window (across) and level (up and down); "
        "View > Reset transformations: whole slice"));
  v.viewLabel->SetMinSize(wxSize(v.viewLabel->GetTextExtent("W 65536  L 65535").x + 4, -1));
  strip->Add(v.viewLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  // The stretch spacer pushes the Draw, Clip and maximize controls to the right edge of the strip.
  strip->AddStretchSpacer(1);
  v.draw = new wxCheckBox(v.viewport, drawId, _("Draw"));
  v.draw->Enable(false);
  v.clip = new wxCheckBox(v.viewport, clipId, _("Clip"));
  v.clip->SetToolTip(_("Whether to use this view plane as a clipping plane in 3D"));
  v.clip->Enable(false);
  v.maximize = makeBitmapButton(v.viewport, maximizeId, fiveStates("maximize"), wxBORDER_NONE, maximizeTooltip, "");
  v.maximize->Enable(false);
  strip->Add(v.draw, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
  strip->Add(v.clip, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
  strip->Add(v.maximize, 0, wxALIGN_CENTER_VERTICAL | wxALL, 1);
  column->Add(strip, 0, wxEXPAND, 0);

  auto* lower = new wxBoxSizer(wxHORIZONTAL);
  v.canvas = new wxPanel(v.viewport, panelId, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxTAB_TRAVERSAL);
  v.canvas->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));
  lower->Add(v.canvas, 1, wxEXPAND, 0);
  // The vertical scroll bar sits to the right of the canvas at its natural width, while the canvas
  // takes the rest of the row.
  v.scroll = new wxScrollBar(v.viewport, scrollId, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
  lower->Add(v.scroll, 0, wxEXPAND, 0);
  // In the one-column slice sizer every row gets the widest minimum. Sagittal's 280 therefore
  // widens all three views.
  if (sagittal) lower->SetMinSize(wxSize(280, -1));
  column->Add(lower, 1, wxEXPAND, 0);
  v.viewport->SetSizer(column);
  return v;
}

void MainWindows::connectEvents() {
  Bind(wxEVT_CLOSE_WINDOW, &MainWindows::CloseWindow, this);
  Bind(wxEVT_PAINT, &MainWindows::OnPaintFrame, this);

  // Menu events reach the frame, so each listed id is bound on the frame itself to the shared
  // OnButtonClick.
  for (int id : {ID_MENU_OPEN, ID_MENU_IMPORT_FILE, ID_MENU_IMPORT_DIRECTORY, ID_MENU_IMPORT_NIFTI, ID_MENU_SAVE_AS,
                 ID_MENU_SAVE_PICTURE, ID_MENU_SAVE_TURNTABLE, ID_MENU_EXIT, ID_MENU_RESET, ID_MENU_SHADING})
    Bind(wxEVT_MENU, &MainWindows::OnButtonClick, this, id);
  Bind(wxEVT_MENU, &MainWindows::OnClickMenuItemTFEditor, this, menuItemTFEditor->GetId());
  Bind(wxEVT_MENU, &MainWindows::OnClickMenuItemQTShow, this, menuItemQTShow->GetId());
  Bind(wxEVT_MENU, &MainWindows::OnClickAbout, this, menuItemAbout->GetId());

  // The list mixes wxBitmapButton and wxButton pointers. A braced list of differing types cannot
  // deduce one element type, so the base type is named explicitly.
  for (wxWindow* w : std::initializer_list<wxWindow*>{buttonOpen,
                                                      buttonImport,
                                                      buttonSave,
                                                      buttonZoomIn,
                                                      buttonZoomOut,
                                                      buttonEraser,
                                                      buttonBox,
                                                      buttonTF,
                                                      buttonQueryTools,
                                                      buttonFront,
                                                      buttonBack,
                                                      buttonRight,
                                                      buttonLeft,
                                                      buttonBottom,
                                                      buttonTop,
                                                      buttonPaint,
                                                      buttonCurvReset,
                                                      buttonCrop,
                                                      buttonNewPOR,
                                                      buttonNewPOI,
                                                      buttonNewLine,
                                                      buttonDelete,
                                                      buttonViewMeasurements,
                                                      buttonEraserReset,
                                                      buttonMaximize3D,
                                                      buttonMaximizeAxial,
                                                      buttonMaximizeSagittal,
                                                      buttonMaximizeCoronal})
    w->Bind(wxEVT_BUTTON, &MainWindows::OnButtonClick, this);
  checkFlipPlane->Bind(wxEVT_CHECKBOX, &MainWindows::OnButtonClick, this);
  checkEnableEraser->Bind(wxEVT_CHECKBOX, &MainWindows::OnButtonClick, this);
  // wxEVT_TEXT on the depth and brush fields also fires when code sets their value with SetValue,
  // so OnButtonClick runs for program updates too.
  textDepth->Bind(wxEVT_TEXT, &MainWindows::OnButtonClick, this);
  textBrush->Bind(wxEVT_TEXT, &MainWindows::OnButtonClick, this);

  // These sliders report only a finished change. The depth slider is also bound to thumb tracking
  // just below.
  for (wxSlider* s : {sliderDepth, sliderBrush, sliderNoise})
    s->Bind(wxEVT_SCROLL_CHANGED, &MainWindows::OnScroll, this);
  // The peeled depth follows the depth slider while it is dragged.
  sliderDepth->Bind(wxEVT_SCROLL_THUMBTRACK, &MainWindows::OnScroll, this);
  for (wxScrollBar* bar : {scrollAxial, scrollSagittal, scrollCoronal}) {
    // Each scroll type is a separate event, so all nine are bound. A single drag sends thumb-track
    // events and then a release, so OnScroll can run several times for one position.
    for (auto type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
          wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
      bar->Bind(type, &MainWindows::OnScroll, this);
  }
  treeMeasurements->Bind(wxEVT_TREE_SEL_CHANGED, &MainWindows::OnTreeClick, this);
  treeMeasurements->Bind(wxEVT_TREE_END_LABEL_EDIT, &MainWindows::OnTreeEndLabelEdit, this);
  // The Draw and Clip checkboxes of the slice strips go to OnCheckbox, apart from the flip-plane
  // and eraser checkboxes bound to OnButtonClick above.
  for (wxCheckBox* c :
       {checkDrawAxial, checkClipAxial, checkDrawSagittal, checkClipSagittal, checkDrawCoronal, checkClipCoronal})
    c->Bind(wxEVT_CHECKBOX, &MainWindows::OnCheckbox, this);
}
