#pragma once

#include "Balloon.h"
#include "PageJob.h"
#include "PictureLoader.h"
#include "PictureTable.h"
#include "Window.h"

#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kromatex::ui {

// Set on the main window while a picture loads: what the window shows as its busy pointer, and
// what a program that drives the window (a test, say) waits for.
inline constexpr wchar_t kLoadingProperty[] = L"kromatex.loading";

class ProgressWindow;
class SettingsWindow;

// frmKROMATEX: the picture path, the message and the four commands.
class MainWindow : public Window {
  public:
    // The system menu's "Copy page": below the system's own identifiers, a multiple of 16.
    static constexpr UINT kCopyPageItem = 0x0110;
    enum Control {
        label1 = 101,
        txtPathBmp,
        cmdBrowseBmp,
        Label2,
        txtMsg,
        cmdAdvanced,
        cmdPreview,
        cmdmakeHTML,
    };

    MainWindow();
    ~MainWindow() override;

    // Creates the window, hidden, and runs its load step; false when the system refused.
    bool create();

    // The next character of the message, advancing the message position.
    std::optional<char32_t> nowchar();

    win::PictureTable& picTable() { return picTable_; }
    // The message's characters.
    std::u32string message() const;
    // The position of the message character handed out last.
    std::uint64_t messagePosition() const { return messagePosition_; }
    void setMessagePosition(std::uint64_t position) { messagePosition_ = position; }
    // The settings and progress windows, created hidden on first use.
    SettingsWindow& frmAdvanced();
    ProgressWindow& frmProgress();

    // Hands a written page to the shell, which opens it with the program associated with it; the
    // reason when it cannot, empty when it did.
    using HandOver = std::function<std::wstring(HWND owner, const std::wstring& page)>;
    std::wstring handOver(const std::wstring& page) const { return handOver_(hwnd(), page); }
    void setHandOver(HandOver handOver) { handOver_ = std::move(handOver); }

    // Whether a picture is being loaded (on the loader's thread; the window answers meanwhile).
    bool loading() const { return hwnd() && GetPropW(hwnd(), kLoadingProperty) != nullptr; }

    // Why the last path that named a file gave no picture; empty after a load or a new path.
    const std::wstring& loadProblem() const { return loadProblem_; }
    // The page job of the window's inputs: the picture shown, the settings and the message, the
    // page `columns` characters a row (0: one a pixel; for mail, as wide as keeps it under
    // 100 kB) in `format`; compact where the settings or `compact` say so, for mail (and then
    // not compact) where they or `mail` do.
    win::PageJob pageJob(int columns, win::PageFormat format, bool compact = false,
                         bool mail = false);
    // What the HTML page of the settings will hold, where it is larger than browsers show well
    // (win::largePageOf); none otherwise.
    std::optional<PageEstimate> largePage();
    // What the balloon says of a loaded picture whose page would be very large; empty otherwise.
    const std::wstring& largePageHint() const { return largePageHint_; }
    const Balloon& balloon() const { return balloon_; }

    // Puts a path chosen or dropped into the path box, its end in view: the file's name.
    void showPicturePath(const std::wstring& path);
    // The file the path box names: its text, or the path inside the one pair of quotes that
    // Explorer's "Copy as path" puts around it.
    std::wstring pathNamed() const;
    // The pictures named on the program's command line (Open with, Send to, a drop on the
    // icon): the first is loaded as if typed; of more, a balloon says one is taken at a time.
    void openPictures(const std::vector<std::wstring>& pictures);
    // Ctrl+V in the control `focus`: a copied picture file, picture data or a path from the
    // clipboard, or a balloon that says there is none; false where the key is the control's own
    // (the message box, and the path box while the clipboard holds text).
    bool pasteKey(HWND focus);
    // Whether the picture shown was pasted, not loaded from a file.
    bool pictureWasPasted() const { return pasted_; }
    // After a page made `columns` characters wide, or compact, by the user's answer to the
    // large-page question: a balloon says so.
    void tellNarrowerPage(int columns);
    void tellCompactPage();
    void tellMailPage(int columns);
    // After "Copy page": what is on the clipboard, or why nothing is (`problem`).
    void tellCopiedPage(int columns, const std::optional<std::wstring>& problem);
    // After a run: the balloon shown before or during it is shown again, in front.
    void balloonToFront() { balloon_.showAgain(); }
    // The path box's text when the picture on the surface was loaded; empty before the first.
    const std::wstring& picturePath() const { return picturePath_; }
    // Before a command: whether the path box names the picture on the surface; where it does not
    // (a path that names no file, a folder, a file that gave no picture), a balloon says why, and
    // the command makes no page.
    bool namesThePictureShown();
    // While it lives, a run holds the picture on the surface: a path typed, set or dropped
    // meanwhile is loaded once the run is over.
    class PictureHold {
      public:
        explicit PictureHold(MainWindow& window) : window_(window) { ++window_.holds_; }
        ~PictureHold();
        PictureHold(const PictureHold&) = delete;
        PictureHold& operator=(const PictureHold&) = delete;

      private:
        MainWindow& window_;
    };

    // The folder the last page was saved in; empty before the first.
    const std::wstring& pageFolder() const { return pageFolder_; }
    void setPageFolder(std::wstring folder) { pageFolder_ = std::move(folder); }

  protected:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void pathChanged();
    // What every load begins with; the new load's ticket.
    std::uint64_t beginLoad();
    // Whether the next load takes every frame of an animation ("animate"), as remembered.
    bool framesWanted();
    // Shows the result that waits in the loader, if it is the newest path's.
    void pictureLoaded();
    // "preview" or "make html": at once, or once the picture being loaded is there.
    void command(int id);
    void fileDropped(HDROP drop);
    void applyEnablingRule();
    void showAdvanced();
    void tellLoadProblem(const std::wstring& path, const std::wstring& reason);
    void hintAtLargePage();
    bool commandEnabled(int id) const { return IsWindowEnabled(control(id)) != FALSE; }

    win::PictureLoader loader_;  // before the surface, which gives its cells back to it
    win::PictureTable picTable_;
    std::uint64_t loadTicket_ = 0;  // of the newest load asked for
    int waitingCommand_ = 0;        // pressed while the picture loads
    std::uint64_t messagePosition_ = 0;
    std::wstring loadProblem_;
    std::wstring largePageHint_;
    std::wstring picturePath_;
    std::wstring pageFolder_;
    bool pasted_ = false;       // the picture shown came from the clipboard
    bool framesAsked_ = false;  // the last load asked for every frame of an animation
    bool pastedText_ = false;   // the path box is being told what was pasted: nothing to load
    int holds_ = 0;             // runs that hold the picture
    bool pathChangedInHold_ = false;
    Balloon balloon_;
    std::unique_ptr<SettingsWindow> frmAdvanced_;
    std::unique_ptr<ProgressWindow> frmProgress_;
    HandOver handOver_;
};

}  // namespace kromatex::ui
