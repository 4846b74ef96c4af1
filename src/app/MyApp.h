/*
 * Application object: OnInit builds the windows, OnExit returns zero.
 */
#pragma once
#include <wx/wx.h>

class NyraMainWindows;

class MyApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;
};
