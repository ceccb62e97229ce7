// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/jobedit.h"
#include "engine/urltriple.h"
#include "settings/registryinfo.h"

namespace nsk {

// One row of the URL list dialog.
struct TURLListRow {
  std::string URL;
  std::string Suffix;
  std::string Comment;
  std::string Referer;
  bool Ticked = false;

  friend bool operator==(const TURLListRow&, const TURLListRow&) = default;
};

// The extension of the URL's file name without its dot; empty when the name has no dot.
std::string RowSuffix(std::string_view url);

// The rows for items, in order, not ticked; items whose URL is not taken (https:// when
// secureHttp is off) are left out.
std::vector<TURLListRow> URLListRows(const TURLTriples& items, bool secureHttp);
// The items of the rows (for the export), every row in order.
TURLTriples URLListItems(const std::vector<TURLListRow>& rows);

// Ticks (tick true) or unticks the rows whose suffix is one of the blank-separated words of
// suffixes (each word cut to 10 characters), compared without regard to letter case; with
// no word at all, every row. Other rows keep their state.
void SelectBySuffix(std::vector<TURLListRow>& rows, std::string_view suffixes, bool tick);

// The job settings the URL list dialog gives every job it makes.
struct TURLListJobForm {
  int Category = -1;  // index in Categories
  std::string Directory;
  bool AutoSkimblers = false;
  std::int32_t SkimblerCount = 5;
  std::int32_t MaxErrors = 10;
  bool AlwaysRetry = false;
  std::int32_t RetryDelay = 5;
  bool Now = false;
  std::int32_t Priority = 3;
};

// The form as the dialog opens: the current category (the first one when the current one is
// not in the list) and its folder, the job settings of the settings, priority 3.
TURLListJobForm NewURLListJobForm(const TRegistryInfo& settings);

// One new job for each ticked row whose URL is taken, in row order: one URL with the
// settings' per-URL defaults and the row's referer as it is (an empty one stays empty), the
// URL's file name in the form's folder (the user's download folder when none is given), the
// category's name, the row's comment and the form's job settings; queued when "now" is set
// and the priority is not 0, else stopped.
std::vector<TJobEdit> BuildURLListJobs(const TRegistryInfo& settings,
                                       const std::vector<TURLListRow>& rows,
                                       const TURLListJobForm& form);

}  // namespace nsk
