/*
 * Uploads a report as one multipart form through an HTTP client that is driven in steps, and
 * reports progress from the bytes the server has actually taken. It returns 1 on status 200 and 0
 * otherwise, logging any other status and any client exception.
 */
#include "net/report_upload.h"

#include <algorithm>
#include <memory>

#include "foundation/logger.h"
#include "net/http_client.h"
#include "net/http_client_exception.h"

int UploadReport(std::u16string_view url, std::u16string_view subject, std::u16string_view body,
                 std::u16string_view zipPath, const std::atomic<bool>* abortFlag,
                 const std::function<void(int percent)>& progress, const qav::net::HttpTimeouts& timeouts) {
  try {
    Vemra::CHttpClientT client;
    client.SetTimeouts(timeouts);
    client.SetAbortFlag(abortFlag);
    client.SetInternet(u"Zarvelin User Agent v1.0", 0, std::nullopt, std::nullopt, 0);
    client.SetUseUtf8(true);
    if (!subject.empty()) client.AddParam(u"Subject", subject, 0);
    if (!body.empty()) client.AddParam(u"Body", body, 0);
    if (!zipPath.empty()) client.AddParam(u"Attachment", zipPath, Vemra::kParamFile);
    client.BeginUpload(url, false);
    std::unique_ptr<Vemra::CHttpResponseT> response;
    // Starts at -1 so that the first percentage, even 0, is reported.
    int shown = -1;
    while (!(response = client.Proceed(1024))) {
      // What the server took, not what was handed over: a server that stops reading leaves the
      // report in the connection's buffers, which would pass for sent.
      const Vemra::CHttpPostStatT& stat = client.GetPostStat();
      const uint64_t posted = stat.ActualPostedByte();
      // The min keeps the unsigned subtraction from wrapping below zero. Example: 5000 bytes
      // posted with 1200 not yet taken gives 3800, which is 38 percent of a 10000-byte total.
      const uint64_t taken = posted - std::min(posted, client.PostedBytesNotYetTaken());
      // A zero total gives 0 instead of dividing by zero.
      const int percent = stat.ActualTotalByte() == 0 ? 0 : static_cast<int>(taken * 100 / stat.ActualTotalByte());
      // Only a changed percentage is passed on.
      if (progress && percent != shown) progress(shown = percent);
    }
    const uint32_t status = response->GetStatus();
    if (status == 200) {
      if (progress && shown != 100) progress(100);  // the server answered, so it took it all
      return 1;
    }
    QAV_LOG(LOG_WARNING, u"Web Access Reply: Failure Reason: [%d] %s", status, response->GetStatusText());
  } catch (const Vemra::httpclientexceptionW& error) {
    QAV_LOG(LOG_WARNING, u"Web Access Failure Reason: [%d.%d.%s]", error.GetErrorCode(), error.GetLastError(),
            error.errmsg());
  }
  return 0;
}
