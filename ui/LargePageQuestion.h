#pragma once

#include "PageJob.h"
#include "convertPicture.h"

#include <windows.h>

#include <optional>

namespace kromatex::ui {

// The caption of the question, by which a program that drives the window finds it.
inline constexpr wchar_t kLargePageCaption[] = L"kromatex: a large page";

using win::kNarrowerColumns;  // the page the question offers first

// What the user chose for a page larger than browsers show well.
enum class LargePageAnswer { Narrower, Compact, Full, Cancel };

// The page asked about and what the question offers beside a narrower page.
struct LargePageChoice {
    PageEstimate full;                    // the page as the settings make it
    std::optional<PageEstimate> compact;  // the whole picture as a compact page, where offered
    int columns;                          // of the full page; 0: one character a pixel
    int pixelsWide, pixelsHigh;           // of the picture
};

struct LargePageReply {
    LargePageAnswer answer;
    bool keep;  // "Do not ask again" was checked
};

// Asks, in the system's task dialog, what to make of a page that will hold `choice.full`: a page
// kNarrowerColumns characters wide (the default), the whole picture as a compact page, which
// browsers draw within seconds, the full page, or nothing; and whether to keep the answer.
// Cancel also where the dialog cannot be shown.
LargePageReply askAboutLargePage(HWND owner, const LargePageChoice& choice);

// The answer the user asked to keep, for every large page after it, in the user's part of the
// registry (HKCU\Software\kromatex); none where none is kept. Cancel is never kept.
std::optional<LargePageAnswer> keptLargePageAnswer();
void keepLargePageAnswer(LargePageAnswer answer);
void forgetLargePageAnswer();
// The answer in a few words: "200 wide", "compact", "full".
std::wstring shortWordsFor(LargePageAnswer answer);

// The buttons' identifiers in the dialog.
enum : int { kNarrowerButton = 1001, kFullButton = 1002, kCompactButton = 1003 };

}  // namespace kromatex::ui
