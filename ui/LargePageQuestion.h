#pragma once

#include "PageJob.h"
#include "convertPicture.h"

#include <windows.h>

namespace kromatex::ui {

// The caption of the question, by which a program that drives the window finds it.
inline constexpr wchar_t kLargePageCaption[] = L"kromatex: a large page";

using win::kNarrowerColumns;  // the page the question offers first

// What the user chose for a page larger than browsers show well.
enum class LargePageAnswer { Narrower, Full, Cancel };

// Asks, in the system's task dialog, what to make of a page of one character a pixel of
// `pixelsWide` x `pixelsHigh` pixels that will hold `page`: a page kNarrowerColumns characters
// wide (the default), the full page, or nothing. Cancel also where the dialog cannot be shown.
LargePageAnswer askAboutLargePage(HWND owner, const PageEstimate& page, int pixelsWide,
                                  int pixelsHigh);

// The buttons' identifiers in the dialog.
enum : int { kNarrowerButton = 1001, kFullButton = 1002 };

}  // namespace kromatex::ui
