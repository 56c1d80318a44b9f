#pragma once

#include "ConsoleStop.h"
#include "PageOfPicture.h"

#include <string>
#include <vector>

namespace kromatex::cli {

struct BatchRequest {
    std::vector<std::wstring> pictures;  // as given: names and patterns
    std::wstring folder;                 // where the pages go
    int jobs;                            // pictures at once
    bool quiet;
    std::wstring pageEnding;  // of the pages' names: ".html", ".png" or ".webp"
};

// The pages of many pictures, each named after its picture in the folder, up to `jobs` decoded
// and converted at once while their cells fit in the memory budget. Its exit code: 0 when every
// picture gave its page, 1 when any failed or Ctrl+C stopped the run, 2 for a request that
// cannot be carried out as given (two pictures of one page name), said before anything is
// written.
int runBatch(const BatchRequest& request, const PageInputs& inputs, const ConsoleStop& stop);

// The memory that the pictures in flight may take at once: what their decodes hold, their cells
// and what the jobs keep for their next pictures.
constexpr std::uint64_t kCellBudget = std::uint64_t{1} << 30;

}  // namespace kromatex::cli
