// The layout class Ui_mainWindow lives entirely in the uic-generated header. Compiling it here
// once gives the library a translation unit and checks the generated code against our warnings.
#include "ui_window.h"
