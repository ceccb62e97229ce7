// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "engine/states.h"
#include "settings/proxyinfo.h"

namespace nsk {

// One source URL of a job with its settings and its statistics of the current run.
struct TURLInfo {
  std::string URL;
  bool Auth = false;
  std::string User;
  std::string Password;
  std::int64_t Speed = -1;   // smoothed bytes per second of one connection; -1 = not measured
  std::uint8_t Users = 0;    // connections using the URL right now
  bool Failed = false;       // given up for this run
  std::int32_t Uses = 0;     // times a connection took this URL in this run
  TProxyInfo Proxy;
  std::string Referer;
  std::string UserAgent;
  std::int32_t ConnectTimeout = 0;  // seconds; 0 = no limit
  std::int32_t DataTimeout = 0;     // seconds; 0 = no limit
  TResumeState ResumeState = TResumeState::rsUnknown;

  // Speed -1, Users 0, Failed false, Uses 0: the state of a new or loaded record.
  void ClearRunStatistics();
  // Moves a login written into the URL ("ftp://alice:s3cret@host/file") into the login
  // fields, as if given there: Auth is set, the user and (when the URL has one, or for
  // http) the password are the URL's, decoded. The URL text keeps neither, so lists, logs
  // and views never show the password. False when the URL carries no login.
  bool TakeLoginFromURL();
};

}  // namespace nsk
