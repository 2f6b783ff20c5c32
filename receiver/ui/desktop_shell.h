// Joins the desktop pieces to the running main window: the connection code
// view on realwnd 1057 of the status page (rebuilt by the window's refresh
// calls), the tray icon (open shows the window, exit removes the icon and
// ends the program with code 0), the pop-up notices and the automatic-start
// launcher. While no tray host shows the icon, closing the window minimises
// it instead of hiding it, so that it can always be found again.
//
// Main thread; the pieces live to the end of the process, as the window does.
#pragma once

class CMainDlg;

void AttachDesktopShell(CMainDlg& dialog);
