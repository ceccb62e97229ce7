// SPDX-License-Identifier: GPL-2.0-or-later
#include "send/urlrequest.h"

#include <algorithm>

#include "engine/urlintake.h"

namespace nsk::send {

std::string URLProblem(std::string_view url) {
  // Tested before the engine's rule so that an empty URL gets its own message.
  if (url.empty()) return "an empty URL";
  switch (URLInputProblem(url)) {
    case TInputProblem::None: return {};
    case TInputProblem::ControlCharacter:
      return "the URL \"" + VisibleText(url) + "\" holds a control character";
    case TInputProblem::DotName:
      return "the URL \"" + std::string(url) + "\" names a folder, not a file";
  }
  // Reached only for a problem value that the switch does not list, which counts as no problem.
  return {};
}

std::string RefererProblem(std::string_view referer) {
  if (TextInputProblem(referer) == TInputProblem::None) return {};
  return "the referer \"" + VisibleText(referer) + "\" holds a control character";
}

std::string RequestProblem(const TURLRequest& request) {
  // Only a single-URL request needs a link; an empty list passes this test.
  if (request.Links.empty() && !request.List) return "no URL given";
  // The referer is checked before the links, and only the first problem found is returned.
  if (std::string p = RefererProblem(request.Referer); !p.empty()) return p;
  for (const TLink& link : request.Links)
    if (std::string p = URLProblem(link.URL); !p.empty()) return p;
  return {};
}

std::string CleanComment(std::string_view text) {
  std::string out;
  bool space = false;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // A plain space counts with the control characters. A run of them sets the flag, which adds
    // one space before the next kept character, and only if text came before it, so "  a\t\n b  "
    // gives "a b".
    if (c < 0x20 || c == 0x7F || c == ' ') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += ch;
  }
  return out;
}

std::size_t DropRefusedLinks(TURLRequest& request) {
  // remove_if keeps the accepted links in their order ahead of the returned iterator. The distance
  // from there to the end is the number refused.
  const auto refused = std::remove_if(request.Links.begin(), request.Links.end(),
                                      [](const TLink& l) { return !URLProblem(l.URL).empty(); });
  const auto count = static_cast<std::size_t>(request.Links.end() - refused);
  request.Links.erase(refused, request.Links.end());
  return count;
}

std::vector<std::vector<std::string>> ListArrays(const TURLRequest& request,
                                                 std::size_t maxElements) {
  // Each array holds the referer and whole pairs only.
  const std::size_t pairsPerArray = (std::max<std::size_t>(maxElements, 3) - 1) / 2;
  std::vector<std::vector<std::string>> arrays;
  std::size_t next = 0;
  do {
    std::vector<std::string> array{request.Referer};
    const std::size_t end = std::min(request.Links.size(), next + pairsPerArray);
    for (; next < end; ++next) {
      array.push_back(request.Links[next].URL);
      array.push_back(request.Links[next].Comment);
    }
    arrays.push_back(std::move(array));
  } while (next < request.Links.size());
  return arrays;
}

}  // namespace nsk::send
