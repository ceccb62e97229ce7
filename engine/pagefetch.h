// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/pagerequest.h"

namespace nsk {

class TWynHttp;

// The status texts of a page fetch, in the order a fetch passes them.
inline constexpr char kPageResolving[] = "解析中...";
inline constexpr char kPageResolved[] = "解析完毕";
inline constexpr char kPageConnecting[] = "连接中...";
inline constexpr char kPageConnected[] = "连接完毕";
inline constexpr char kPageRequest[] = "发送请求";
inline constexpr char kPageResponse[] = "等待响应...";
inline constexpr char kPageReceiving[] = "接收中...";
inline constexpr char kPageDone[] = "完成";

// Fetches one web page with the HTTP client on a thread of its own. Each step of the fetch
// is reported through status; whatever the outcome (failures are not reported), status then
// receives "完成" and done the bytes that arrived, at most kMaxPageBytes of them (the fetch
// ends when the page grows beyond). Both run on the fetch's thread. Abort may be called from
// any thread at any moment; destruction aborts and waits for the thread.
class TPageFetch final {
 public:
  using TStatusFn = std::function<void(const std::string& status)>;
  using TDoneFn = std::function<void(std::string page)>;

  TPageFetch(std::string url, TPageFetchOptions options, TStatusFn status, TDoneFn done);
  ~TPageFetch();
  TPageFetch(const TPageFetch&) = delete;
  TPageFetch& operator=(const TPageFetch&) = delete;

  void Abort();
  // Waits until done has returned.
  void Wait();

 private:
  void Run();
  void Fetch(std::string& page);

  const std::string url_;
  const TPageFetchOptions options_;
  const TStatusFn status_;
  const TDoneFn done_;
  std::atomic<bool> abort_ = false;
  std::mutex clientLock_;
  TWynHttp* client_ = nullptr;  // while a Get runs; guarded by clientLock_
  std::thread thread_;
};

}  // namespace nsk
