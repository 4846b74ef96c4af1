#include "app/MyApp.h"

bool MyApp::OnInit() { return true; }
int MyApp::OnExit() { return 0; }
