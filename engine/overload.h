// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace nsk {

// One visitor of several lambdas, one per alternative of a std::variant.
template <class... F>
struct TOverload : F... {
  using F::operator()...;
};
template <class... F>
TOverload(F...) -> TOverload<F...>;

}  // namespace nsk
