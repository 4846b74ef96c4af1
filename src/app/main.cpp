// Program entry: the toolkit's entry point makes the application object.
#include "app/MyApp.h"

wxIMPLEMENT_APP(MyApp);
