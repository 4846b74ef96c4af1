// Layout of the main window: menus, tool row, the left tool book, the 3D
// viewport and the three slice viewports. Builds every control in its initial
// state and routes the controls' events to nine virtual handlers that do
// nothing here; NyraMainWindows gives them their behaviour.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choicebk.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

// Identifiers of the main window's controls.
enum {
  // The values run without gaps from 1000 to 1064, which keeps them below the range wxWidgets
  // reserves for its stock identifiers (wxID_LOWEST is 4999), so none of them can collide with a
  // built-in command.
  ID_MENU_OPEN = 1000,
  ID_MENU_IMPORT_FILE = 1001,
  ID_MENU_IMPORT_DIRECTORY = 1002,
  ID_MENU_SAVE_AS = 1003,
  ID_MENU_EXIT = 1004,
  ID_MENU_RESET = 1005,
  ID_MENU_TOOLS_CURVILINEAR = 1006,
  ID_MENU_TOOLS_MEASUREMENT = 1007,
  ID_BUTTON_OPEN = 1008,
  ID_BUTTON_IMPORT = 1009,
  ID_BUTTON_SAVE = 1010,
  ID_BUTTON_ZOOM_IN = 1011,
  ID_BUTTON_ZOOM_OUT = 1012,
  ID_BUTTON_ERASER = 1013,
  ID_BUTTON_BOX = 1014,
  ID_BUTTON_TF = 1015,
  ID_BUTTON_QUERY_TOOLS = 1016,
  ID_BUTTON_FRONT = 1017,
  ID_BUTTON_BACK = 1018,
  ID_BUTTON_RIGHT = 1019,
  ID_BUTTON_LEFT = 1020,
  ID_BUTTON_BOTTOM = 1021,
  ID_BUTTON_TOP = 1022,
  ID_CHECK_FLIP_PLANE = 1023,
  ID_BUTTON_PAINT = 1024,
  ID_BUTTON_CURV_RESET = 1025,
  ID_BUTTON_CROP = 1026,
  ID_SLIDER_DEPTH = 1027,
  ID_TEXT_DEPTH = 1028,
  ID_BUTTON_NEW_POR = 1029,
  ID_BUTTON_NEW_POI = 1030,
  ID_TREE_MEASUREMENTS = 1031,
  ID_BUTTON_NEW_LINE = 1032,
  ID_BUTTON_DELETE = 1033,
  ID_BUTTON_VIEW_MEASUREMENTS = 1034,
  ID_CHECK_ENABLE_ERASER = 1035,
  ID_BUTTON_ERASER_RESET = 1036,
  ID_SLIDER_BRUSH = 1037,
  ID_TEXT_BRUSH = 1038,
  ID_TEXT_NOISE = 1039,
  ID_SLIDER_NOISE = 1040,
  ID_BUTTON_MAXIMIZE_3D = 1041,
  ID_PANEL_CANVAS_3D = 1042,
  ID_LABEL_AXIAL = 1043,
  ID_CHECK_DRAW_AXIAL = 1044,
  ID_CHECK_CLIP_AXIAL = 1045,
  ID_BUTTON_MAXIMIZE_AXIAL = 1046,
  ID_PANEL_CANVAS_AXIAL = 1047,
  ID_SCROLL_AXIAL = 1048,
  ID_LABEL_SAGITTAL = 1049,
  ID_CHECK_DRAW_SAGITTAL = 1050,
  ID_CHECK_CLIP_SAGITTAL = 1051,
  ID_BUTTON_MAXIMIZE_SAGITTAL = 1052,
  ID_PANEL_CANVAS_SAGITTAL = 1053,
  ID_SCROLL_SAGITTAL = 1054,
  ID_LABEL_CORONAL = 1055,
  ID_CHECK_DRAW_CORONAL = 1056,
  ID_CHECK_CLIP_CORONAL = 1057,
  ID_BUTTON_MAXIMIZE_CORONAL = 1058,
  ID_PANEL_CANVAS_CORONAL = 1059,
  ID_SCROLL_CORONAL = 1060,
  // These four continue the sequence instead of sitting next to their menu siblings, so a new
  // identifier should take 1065; two controls sharing a value would be indistinguishable in any
  // handler that switches on the event's id.
  ID_MENU_IMPORT_NIFTI = 1061,
  ID_MENU_SHADING = 1062,
  ID_MENU_SAVE_PICTURE = 1063,
  ID_MENU_SAVE_TURNTABLE = 1064
};

// Every control pointer below stays null until the constructor builds it. The pointers are
// non-owning, because wxWidgets destroys child windows together with their parent and destroys
// menus together with the menu bar they are appended to.
class MainWindows : public wxFrame {
 public:
  // Parent may be null, as usual for a top-level frame; style takes the ordinary wxFrame style
  // flags.
  MainWindows(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size, long style);
  ~MainWindows() override;

 protected:
  // Skipping lets wxWidgets' default close handling destroy the frame; an override that neither
  // skips nor calls Destroy leaves the window open.
  virtual void CloseWindow(wxCloseEvent& event) { event.Skip(); }
  virtual void OnPaintFrame(wxPaintEvent& event) { event.Skip(); }
  // One handler serves many buttons, so an override can tell them apart by event.GetId(), compared
  // against the identifiers above.
  virtual void OnButtonClick(wxCommandEvent& event) { event.Skip(); }
  // Like every handler here it only skips, so without an override the event simply continues to
  // any other handler.
  virtual void OnClickMenuItemTFEditor(wxCommandEvent& event) { event.Skip(); }
  virtual void OnClickMenuItemQTShow(wxCommandEvent& event) { event.Skip(); }
  virtual void OnClickAbout(wxCommandEvent& event) { event.Skip(); }
  virtual void OnScroll(wxScrollEvent& event) { event.Skip(); }
  // Tree events come from the measurements tree, the only wxTreeCtrl in the window.
  virtual void OnTreeClick(wxTreeEvent& event) { event.Skip(); }
  // In wxWidgets, vetoing this event keeps the item's old label, and a cancelled edit reports
  // IsEditCancelled().
  virtual void OnTreeEndLabelEdit(wxTreeEvent& event) { event.Skip(); }
  virtual void OnCheckbox(wxCommandEvent& event) { event.Skip(); }

  // Menus.
  wxMenuBar* menuBar = nullptr;
  // The submenus are attached to menuBar, which takes over their lifetime once the bar is set on
  // the frame.
  wxMenu* menuFile = nullptr;
  wxMenu* menuDicom = nullptr;
  wxMenu* menuView = nullptr;
  wxMenu* menuTools = nullptr;
  wxMenu* menuTransferFunction = nullptr;
  wxMenu* menuQueryTools = nullptr;
  wxMenu* menuHelp = nullptr;
  wxMenuItem* menuItemOpen = nullptr;
  wxMenuItem* menuItemImportFile = nullptr;
  wxMenuItem* menuItemImportDirectory = nullptr;
  wxMenuItem* menuItemImportNifti = nullptr;
  wxMenuItem* menuItemSaveAs = nullptr;
  wxMenuItem* menuItemSavePicture = nullptr;
  wxMenuItem* menuItemSaveTurntable = nullptr;
  wxMenuItem* menuItemExit = nullptr;
  wxMenuItem* menuItemReset = nullptr;
  wxMenuItem* menuItemShading = nullptr;
  wxMenuItem* menuItemToolsCurvilinear = nullptr;
  wxMenuItem* menuItemToolsMeasurement = nullptr;
  wxMenuItem* menuItemTFEditor = nullptr;
  wxMenuItem* menuItemQTShow = nullptr;
  wxMenuItem* menuItemAbout = nullptr;

  // Tool row.
  wxBitmapButton* buttonOpen = nullptr;
  wxBitmapButton* buttonImport = nullptr;
  wxBitmapButton* buttonSave = nullptr;
  wxBitmapButton* buttonZoomIn = nullptr;
  wxBitmapButton* buttonZoomOut = nullptr;
  wxBitmapButton* buttonEraser = nullptr;
  wxBitmapButton* buttonArcBall = nullptr;
  wxBitmapButton* buttonCurvRef = nullptr;
  wxBitmapButton* buttonMeasure = nullptr;
  wxBitmapButton* buttonBox = nullptr;
  wxBitmapButton* buttonTF = nullptr;
  wxBitmapButton* buttonQueryTools = nullptr;
  wxBitmapButton* buttonFront = nullptr;
  wxBitmapButton* buttonBack = nullptr;
  wxBitmapButton* buttonRight = nullptr;
  wxBitmapButton* buttonLeft = nullptr;
  wxBitmapButton* buttonBottom = nullptr;
  wxBitmapButton* buttonTop = nullptr;
  wxCheckBox* checkFlipPlane = nullptr;

  // Work area.
  wxPanel* mainAreaPanel = nullptr;
  // The choicebook shows one page at a time, picked from its drop-down; the pages are the
  // curvilinear, measurement and eraser panels declared below.
  wxChoicebook* toolBook = nullptr;
  wxStaticLine* toolBookLine = nullptr;
  wxStaticLine* workAreaLine = nullptr;

  // Curvilinear reformatting page.
  wxPanel* pageCurvilinear = nullptr;
  wxButton* buttonPaint = nullptr;
  wxButton* buttonCurvReset = nullptr;
  wxButton* buttonCrop = nullptr;
  wxStaticText* labelDepth = nullptr;
  wxSlider* sliderDepth = nullptr;
  wxTextCtrl* textDepth = nullptr;
  wxStaticText* labelDepthUnit = nullptr;
  wxStaticText* helpCurvilinear = nullptr;

  // Measurement page.
  wxPanel* pageMeasurement = nullptr;
  wxButton* buttonNewPOR = nullptr;
  wxButton* buttonNewPOI = nullptr;
  // A tree control rather than a list, so measurements can be grouped under parent items and
  // renamed in place through the label-edit event.
  wxTreeCtrl* treeMeasurements = nullptr;
  wxButton* buttonNewLine = nullptr;
  wxButton* buttonDelete = nullptr;
  wxButton* buttonViewMeasurements = nullptr;
  wxStaticText* helpMeasurement = nullptr;

  // Eraser page.
  wxPanel* pageEraser = nullptr;
  wxCheckBox* checkEnableEraser = nullptr;
  wxButton* buttonEraserReset = nullptr;
  wxStaticText* labelBrushSize = nullptr;
  wxSlider* sliderBrush = nullptr;
  wxTextCtrl* textBrush = nullptr;
  wxStaticText* labelBrushUnit = nullptr;
  wxStaticLine* eraserLine = nullptr;
  wxStaticText* labelNoise = nullptr;
  wxTextCtrl* textNoise = nullptr;
  wxSlider* sliderNoise = nullptr;
  wxStaticText* helpEraser = nullptr;

  // 3D viewport.
  wxPanel* viewport3D = nullptr;
  wxPanel* strip3D = nullptr;
  wxStaticText* labelInformation = nullptr;
  wxStaticText* labelPos3D = nullptr;
  wxStaticText* labelDataValue = nullptr;
  wxBitmapButton* buttonMaximize3D = nullptr;
  wxPanel* canvasPanel3D = nullptr;

  // Slice viewports, in the order axial, sagittal, coronal.
  wxPanel* viewportAxial = nullptr;
  wxPanel* viewportSagittal = nullptr;
  wxPanel* viewportCoronal = nullptr;
  wxStaticText* labelAxial = nullptr;
  wxStaticText* labelSagittal = nullptr;
  wxStaticText* labelCoronal = nullptr;
  // Zoom and window/level of each slice view, in its strip.
  wxStaticText* labelViewAxial = nullptr;
  wxStaticText* labelViewSagittal = nullptr;
  wxStaticText* labelViewCoronal = nullptr;
  wxTextCtrl* textSliceAxial = nullptr;
  wxTextCtrl* textTotalAxial = nullptr;
  wxTextCtrl* textSliceSagittal = nullptr;
  wxTextCtrl* textTotalSagittal = nullptr;
  wxTextCtrl* textSliceCoronal = nullptr;
  wxTextCtrl* textTotalCoronal = nullptr;
  wxCheckBox* checkDrawAxial = nullptr;
  wxCheckBox* checkClipAxial = nullptr;
  wxCheckBox* checkDrawSagittal = nullptr;
  wxCheckBox* checkClipSagittal = nullptr;
  wxCheckBox* checkDrawCoronal = nullptr;
  wxCheckBox* checkClipCoronal = nullptr;
  wxBitmapButton* buttonMaximizeAxial = nullptr;
  wxBitmapButton* buttonMaximizeSagittal = nullptr;
  wxBitmapButton* buttonMaximizeCoronal = nullptr;
  wxPanel* canvasPanelAxial = nullptr;
  wxPanel* canvasPanelSagittal = nullptr;
  wxPanel* canvasPanelCoronal = nullptr;
  // Scroll bars report through the wxScrollEvent handler, not the command handlers.
  wxScrollBar* scrollAxial = nullptr;
  wxScrollBar* scrollSagittal = nullptr;
  wxScrollBar* scrollCoronal = nullptr;

  wxStatusBar* statusBar = nullptr;

 private:
  void buildMenus();
  void buildToolRow(wxSizer* row);
  void buildToolBook();
  void build3DViewport();
  // Bundles the ten controls of one slice view, so that a single builder can create any of the
  // three views and return all of its pointers in one value. The members are left uninitialised
  // and are only meaningful in a value returned by buildSliceViewport.
  struct SliceViewport {
    wxPanel* viewport;
    wxStaticText* label;
    wxStaticText* viewLabel;
    wxTextCtrl* slice;
    wxTextCtrl* total;
    wxCheckBox* draw;
    wxCheckBox* clip;
    wxBitmapButton* maximize;
    wxPanel* canvas;
    wxScrollBar* scroll;
  };
  // Each identifier parameter takes the matching AXIAL, SAGITTAL or CORONAL value from the enum,
  // so that events from the three otherwise identical views stay distinguishable.
  SliceViewport buildSliceViewport(int labelId, const wxString& name, const wxString& nameTooltip, int drawId,
                                   int clipId, int maximizeId, const wxString& maximizeTooltip, int panelId,
                                   int scrollId, bool axial, bool sagittal);
  void connectEvents();
};

// Quick-help texts of the tool-book pages.
extern const char* const kCurvilinearHelpText;
// Declared here and defined in a single source file, so that every user of the header shares one
// copy of each text.
extern const char* const kMeasurementHelpText;
extern const char* const kEraserHelpText;
