// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/urltriple.h"

namespace nsk {

// Most bytes of a page that are fetched, loaded or searched for links: a hostile page must
// not exhaust memory.
inline constexpr std::size_t kMaxPageBytes = 8u * 1024 * 1024;

// The links of an HTML page (its first kMaxPageBytes bytes), in document order: every "a"
// element with an href, as (link, the element's text, referer).
//  - An href beginning with "http://" or "ftp://" (any letter case), or with "https://" when
//    secureHttp is on, is taken as it is.
//  - One beginning with "#", or with a scheme of any other kind ("mailto:", "https:" when
//    secureHttp is off, "javascript:", ...), is skipped.
//  - Any other is relative: one leading "/" is dropped and the referer, with a "/" added
//    when it has none at its end, is put in front (a site-absolute path therefore resolves
//    against the referer's folder, not its host).
// Links the program does not take (TripleURLAccepted) are skipped; the letter case of the
// href is kept. The text has its line breaks as blanks, character references decoded and
// no blanks at either end.
TURLTriples ExtractPageLinks(std::string_view html, const std::string& referer,
                             bool secureHttp);

}  // namespace nsk
