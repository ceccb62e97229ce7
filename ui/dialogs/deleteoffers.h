// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "engine/ids.h"
#include "engine/windowpost.h"

namespace nsk {

// The jobs the confirm-delete window offers, in the order they were offered, each shown
// by its first URL.
class TDeleteOffers {
 public:
  // False when the job is offered already (the user asked to delete it twice while the
  // window showed); it is then listed and sent once.
  bool Offer(const TConfirmDeleteMessage& message);

  const std::vector<TJobId>& Jobs() const { return jobs_; }
  bool Empty() const { return jobs_.empty(); }
  // The URLs, one a line.
  std::string URLList() const;

 private:
  std::vector<TJobId> jobs_;
  std::vector<std::string> urls_;
};

}  // namespace nsk
