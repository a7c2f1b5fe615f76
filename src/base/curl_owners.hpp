#pragma once

// Owners of libcurl's easy handle and header list, for each part of the host that speaks HTTP.
#include <curl/curl.h>

#include <memory>

namespace parlowen {

struct CurlHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// An easy handle, cleaned up when it goes; null when curl_easy_init failed.
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

// A request's header lines, freed together when the list goes. Must outlive the transfer that
// was given get().
class CurlHeaderList {
 public:
  // False when libcurl is out of memory; the lines appended so far stay.
  bool append(const char* line) {
    curl_slist* grown = curl_slist_append(list_.get(), line);
    if (grown == nullptr) return false;
    if (!list_) list_.reset(grown);  // later appends return the same head
    return true;
  }

  curl_slist* get() const { return list_.get(); }

 private:
  struct Deleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  std::unique_ptr<curl_slist, Deleter> list_;
};

}  // namespace parlowen
