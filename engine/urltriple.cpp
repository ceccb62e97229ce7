// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/urltriple.h"

#include "engine/urlintake.h"
#include "platform/textutil.h"

namespace nsk {

bool TripleURLAccepted(std::string_view url, bool secureHttp) {
  return !FileNameFromURL(url, secureHttp).empty() && URLInputProblem(url) == TInputProblem::None;
}

}  // namespace nsk
