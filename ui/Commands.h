#pragma once

namespace kromatex::ui {

class MainWindow;

// "preview": writes the page to preview.html in the program's folder, with a progress window
// that can halt it, and hands it to the shell.
void previewCommand(MainWindow& window);

// "make html": asks where to save the page, writes it there and hands it to the shell.
void makeHtmlCommand(MainWindow& window);

// "...": asks for a picture and puts its path into the path box.
void browseCommand(MainWindow& window);

}  // namespace kromatex::ui
