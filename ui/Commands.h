#pragma once

#include <optional>
#include <string>

namespace kromatex::ui {

class MainWindow;

// The page a command makes: `columns` characters a row (0: one a pixel), compact where the
// settings or `compact` say so.
struct PageShape {
    int columns = 0;
    bool compact = false;
};

// Both commands make no page where the path box names no picture that is shown, and say why;
// where the page would be larger than browsers show well, they ask first what to make.

// "preview": writes the page to preview.html in the program's folder, with a progress window
// that can halt it, and hands it to the shell.
void previewCommand(MainWindow& window);

// "make html": asks where to save the page, then makes it.
void makeHtmlCommand(MainWindow& window);

// What "make html" does once it knows the path: writes the page there in `shape` (the settings'
// where none is given), with a progress window that does not halt it, and hands it to the shell.
void makeHtmlPage(MainWindow& window, const std::wstring& path,
                  std::optional<PageShape> shape = std::nullopt);

// "Copy page" (the system menu, Ctrl+Shift+C): puts the page for mail of the window's inputs on
// the clipboard, as formatted text, plain text and a picture, as narrow as keeps it under 100 kB
// where no width is set; a balloon says what was copied, or why nothing was.
void copyPageCommand(MainWindow& window);

// "...": asks for a picture and puts its path into the path box.
void browseCommand(MainWindow& window);

}  // namespace kromatex::ui
