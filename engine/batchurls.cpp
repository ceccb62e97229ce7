// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/batchurls.h"

#include <algorithm>
#include <utility>

#include "platform/textutil.h"

namespace nsk {

std::vector<std::string> GenerateBatchURLs(const TBatchPattern& pattern, bool secureHttp) {
  int from = std::clamp(pattern.From, 0, 10000);
  int to = std::clamp(pattern.To, 0, 10000);
  // A reversed range is swapped after clamping, so From 12 and To 3 give the numbers 3 to 12 in
  // rising order.
  if (to < from) std::swap(from, to);
  const auto width = static_cast<std::size_t>(std::clamp(pattern.Width, 1, 100));
  std::vector<std::string> urls;
  for (int n = from; n <= to; ++n) {
    std::string number = std::to_string(n);
    // Padding only adds digits: with width 3, 7 becomes 007, while 1234 stays whole.
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    std::string url = pattern.Before + number + pattern.After;
    // URLs that TripleURLAccepted refuses are dropped silently, so the result can be shorter than
    // the range, or empty.
    if (TripleURLAccepted(url, secureHttp)) urls.push_back(std::move(url));
  }
  return urls;
}

TURLTriples BatchTriples(const std::vector<std::string>& urls) {
  TURLTriples items;
  for (const std::string& url : urls) items.push_back({url, FileNameFromURL(url, true), {}});
  return items;
}

}  // namespace nsk
