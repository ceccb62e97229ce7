// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "engine/urltriple.h"

namespace nsk {

// A numbered pattern: the text before the number, the text after it, the range of numbers
// (either way round) and the width the number is padded to with leading zeros.
struct TBatchPattern {
  std::string Before;
  std::string After;
  int From = 0;
  int To = 0;
  int Width = 1;
};

// The URLs of the pattern in rising order, only those the program takes; a number longer
// than the width is written whole. The numbers are kept within 0..10000 and the width
// within 1..100, the ranges of the batch dialog. https:// URLs are taken when secureHttp is on.
std::vector<std::string> GenerateBatchURLs(const TBatchPattern& pattern, bool secureHttp);

// The items for the URL list dialog: each URL with its file name as comment, no referer.
TURLTriples BatchTriples(const std::vector<std::string>& urls);

}  // namespace nsk
