// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/deleteoffers.h"

#include <algorithm>

namespace nsk {

// jobs_ and urls_ grow together, so index i of both always describes the same job. The duplicate
// check is a linear search over the jobs.
bool TDeleteOffers::Offer(const TConfirmDeleteMessage& message) {
  if (std::find(jobs_.begin(), jobs_.end(), message.Job) != jobs_.end()) return false;
  jobs_.push_back(message.Job);
  urls_.push_back(message.URL);
  return true;
}

// The newline goes only between entries: no trailing newline, and an empty string when nothing is
// offered.
std::string TDeleteOffers::URLList() const {
  std::string out;
  for (const std::string& url : urls_) {
    if (!out.empty()) out += '\n';
    out += url;
  }
  return out;
}

}  // namespace nsk
