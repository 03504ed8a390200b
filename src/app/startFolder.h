#pragma once
// Where a start from the desktop menu works: the program writes into its working folder, and a
// menu starts it wherever the session stands (most often the home folder), so its desktop entry
// asks for the Varnholt folder of the user's documents folder instead (--documents). Main
// thread, from main() before the application object and any thread.
#include <QString>

namespace app {

// The documents folder as the desktop names it (XDG_DOCUMENTS_DIR of user-dirs.dirs, else
// ~/Documents) with "/Varnholt" after it; empty when there is no home folder.
QString documentsLogFolder();

// Makes `folder` when missing and makes it the working folder. False with the cause when it
// cannot; the working folder is then unchanged.
bool enterFolder(const QString& folder, QString* cause);

// Takes the option "--documents" (one dash or two) out of argv, so that Qt never sees it;
// true when it was there.
bool takeDocumentsOption(int& argc, char** argv);

} // namespace app
