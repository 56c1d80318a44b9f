#pragma once

#include <string>

namespace kromatex::ui {

class MainWindow;

// "preview": writes the page to preview.html in the program's folder, with a progress window
// that can halt it, and hands it to the shell.
void previewCommand(MainWindow& window);

// "make html": asks where to save the page, then makes it.
void makeHtmlCommand(MainWindow& window);

// What "make html" does once it knows the path: writes the page there, with a progress window
// that does not halt it, and hands it to the shell.
void makeHtmlPage(MainWindow& window, const std::wstring& path);

// "...": asks for a picture and puts its path into the path box.
void browseCommand(MainWindow& window);

}  // namespace kromatex::ui
